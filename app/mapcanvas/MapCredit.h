#pragma once

#include <QRectF>
#include <QStringList>

class QPainter;

namespace mapcanvas {

// The plate in the bottom right corner of a picture of the map: the base map's credit (or what
// it lacks) at its right end and, before it on the same line, notes of what went wrong. The live
// map, the fly-in's stills and the stills laid over the map all draw it alike, so a picture from a
// tile server's tiles never goes without its credit. One line, so it stays under whatever a page
// floats over the map's bottom edge.
namespace MapCredit {

// Draws `lines` (the last one the credit) in the bottom right corner of `area`; the notes are cut
// short before the credit is.
void draw(QPainter& painter, const QRectF& area, const QStringList& lines, bool dark);

}  // namespace MapCredit

}  // namespace mapcanvas
