#pragma once

#include <QRectF>
#include <QString>

class CullHitMap;
class NativeCullStore;
class QPainter;

// The two lower cards of the cull inspector: the AI technical card (how the analysis judged
// the group's recommended frame and the current frame, and the button that runs it) and the
// optical metadata card (camera, lens, file facts, the RAW companion, reveal in the file
// manager). Each lays itself out at the width of `rect`, paints when given a painter,
// records its clickable places and returns its height.
namespace cullinspector {

// `spinLead`: the spinner's leading spoke while the group is analysed.
qreal aiTechnicalCard(QPainter* p, const QRectF& rect, NativeCullStore& store, CullHitMap& hits, bool dark,
                      int spinLead = 0);
qreal opticalMetadataCard(QPainter* p, const QRectF& rect, NativeCullStore& store, CullHitMap& hits, bool dark);

// The text trimmed, or "—" when nothing is left.
QString shortDateOnly(const QString& text);
// The folder of a file path, the home folder written "~" (only a whole leading component).
QString compactFolderPath(const QString& path, const QString& home);
QString compactFolderPath(const QString& path);
// "RAW + JPEG" with a RAW companion, else the extension in upper case, "—" without one.
QString formatText(const QString& path, bool hasRaw);

}  // namespace cullinspector
