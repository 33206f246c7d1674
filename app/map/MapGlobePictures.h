#pragma once

#include <QImage>
#include <QString>

// The globe pictures of the fly-in: the lit earth straight on, centred on a place and filling its
// square edge to edge, drawn from the offline earth picture and kept in memory by place (four
// decimals), so the intro decodes nothing in its first frames.
namespace MapGlobePictures {

constexpr int kSide = 1200;

QString key(double latitude, double longitude);
// Draws the picture for the place now, if it is not held.
void preload(double latitude, double longitude);
// The picture for the place; while the earth picture is not loaded yet, a sea-coloured globe
// that is not kept.
QImage image(double latitude, double longitude);
// How many pictures were drawn so far; for tests.
int drawn();

}  // namespace MapGlobePictures
