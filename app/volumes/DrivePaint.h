#pragma once

#include "design/DynamicColor.h"

#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;

// The small drawing steps the drive views share: a line of text at a baseline centred in a
// row, and its width.
namespace DrivePaint {
// Draws `text` on one line, left-aligned in `rect` and centred vertically, elided at the
// right (or in the middle) when too wide; returns the width drawn.
qreal line(QPainter& p, const QRectF& rect, const QFont& font, const QColor& color, const QString& text,
           Qt::TextElideMode elide = Qt::ElideRight, Qt::Alignment align = Qt::AlignLeft);
qreal width(const QFont& font, const QString& text);
bool dark();
// The label colours and the warning orange of the appearance in effect.
struct Ink {
  QColor primary, secondary, tertiary, orange;
};
Ink ink();
QColor color(const DynamicColor& c);
}  // namespace DrivePaint
