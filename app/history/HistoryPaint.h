#pragma once

#include "design/DynamicColor.h"

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;

// Drawing helpers the history sheet and the task center share: colours of the current
// appearance, symbols, one-line texts and status pills.
namespace HistoryPaint {

QColor color(const DynamicColor& color);
QColor withAlpha(QColor color, qreal alpha);
void symbol(QPainter& painter, const QRectF& rect, const QString& name, const QColor& color);
// One line of text from `origin` (left, vertical centre), elided to `width`; returns its width.
qreal text(QPainter& painter, QPointF origin, const QString& text, const QFont& font, const QColor& color, qreal width,
           Qt::TextElideMode elide = Qt::ElideRight);
qreal textWidth(const QString& text, const QFont& font);
// A capsule pill whose right edge (alignRight) or left edge is at x, centred on y: the text in
// `color` on `color` at 0.14; returns its rectangle.
QRectF pill(QPainter& painter, qreal x, qreal centreY, const QString& text, const QFont& font, const QColor& color,
            bool alignRight, qreal padX = 7, qreal padY = 2);

}  // namespace HistoryPaint
