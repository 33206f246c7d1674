/*
 * Passes a painter and the widget's full rectangle to the owner's callback on each paint.
 */
#include "HistoryPaintedBox.h"

#include "design/Appearance.h"

#include <QPainter>

HistoryPaintedBox::HistoryPaintedBox(std::function<void(QPainter&, const QRectF&)> paint, QWidget* parent)
    : QWidget(parent), paint_(std::move(paint)) {
  connect(&Appearance::shared(), &Appearance::changed, this, qOverload<>(&QWidget::update));
}

void HistoryPaintedBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The callback is required: calling an empty std::function throws.
  paint_(painter, QRectF(rect()));
}
