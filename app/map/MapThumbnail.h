#pragma once

#include <QString>
#include <QUrl>

// The thumbnail address of a map photo at a pixel size, for the one thumbnail loader: the core
// service's "api/thumbnail" for a file, the photo library's "phasset" address for a "phasset://"
// path. An empty address for an empty path or a library path without an identifier.
QUrl mapThumbnailURL(const QString& path, int size);
// The pixel size a map photo view of `size` points asks for: twice the size, at least 240.
int mapThumbnailPixelSize(double size);
