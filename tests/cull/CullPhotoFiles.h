#pragma once

#include <QImage>
#include <QSize>
#include <QString>

// Photo files on disk for the tests that read originals themselves.
namespace cullfiles {

// A JPEG (quality 95) of a fine pattern of `upright` size, stored turned and mirrored so that
// a viewer honouring EXIF orientation `orientation` shows it upright; a pixel's shift shows.
bool writePatternJpeg(const QString& path, QSize upright, int orientation = 1);
// The mean difference of two images' channels, 0 to 255; 255 when their sizes differ.
double meanDifference(const QImage& a, const QImage& b);

}  // namespace cullfiles
