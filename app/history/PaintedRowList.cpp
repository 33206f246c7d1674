#include "PaintedRowList.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>

#include <cmath>

PaintedRowList::PaintedRowList(qreal rowHeight, qreal spacing, Callbacks callbacks, QWidget* parent)
    : QAbstractScrollArea(parent), rowHeight_(rowHeight), spacing_(spacing), callbacks_(std::move(callbacks)) {
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  viewport()->setMouseTracking(true);
  viewport()->setAutoFillBackground(false);
  setFocusPolicy(Qt::NoFocus);
  verticalScrollBar()->setSingleStep(static_cast<int>(rowHeight));
}

QRectF PaintedRowList::rowRect(int row) const {
  const qreal top = spacing_ + row * (rowHeight_ + spacing_) - verticalScrollBar()->value();
  return QRectF(8, top, viewport()->width() - 16, rowHeight_);
}

int PaintedRowList::rowAt(const QPointF& point) const {
  const int count = callbacks_.rowCount ? callbacks_.rowCount() : 0;
  const qreal y = point.y() + verticalScrollBar()->value() - spacing_;
  if (y < 0) return -1;
  const int row = static_cast<int>(std::floor(y / (rowHeight_ + spacing_)));
  if (row >= count || !rowRect(row).contains(point)) return -1;
  return row;
}

void PaintedRowList::reload() {
  const int count = callbacks_.rowCount ? callbacks_.rowCount() : 0;
  const qreal content = spacing_ + count * (rowHeight_ + spacing_);
  verticalScrollBar()->setPageStep(viewport()->height());
  verticalScrollBar()->setRange(0, std::max(0, static_cast<int>(std::ceil(content)) - viewport()->height()));
  hovered_ = -1;
  viewport()->update();
}

void PaintedRowList::scrollToRow(int row) {
  const QRectF r = rowRect(row);
  if (r.top() < 0) verticalScrollBar()->setValue(verticalScrollBar()->value() + static_cast<int>(r.top()) - 4);
  if (r.bottom() > viewport()->height()) {
    verticalScrollBar()->setValue(verticalScrollBar()->value() + static_cast<int>(r.bottom()) - viewport()->height() + 4);
  }
}

void PaintedRowList::clickRow(int row, const QPointF& point) {
  if (callbacks_.clicked) callbacks_.clicked(row, point);
}

void PaintedRowList::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  painter.setRenderHint(QPainter::Antialiasing);
  const int count = callbacks_.rowCount ? callbacks_.rowCount() : 0;
  const int first = static_cast<int>(std::floor(std::max(0.0, verticalScrollBar()->value() - spacing_) / (rowHeight_ + spacing_)));
  for (int row = first; row < count; ++row) {
    const QRectF r = rowRect(row);
    if (r.top() > viewport()->height()) break;
    if (r.bottom() < 0) continue;
    painter.save();
    callbacks_.paintRow(painter, row, r, row == hovered_);
    painter.restore();
  }
}

void PaintedRowList::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  reload();
}

void PaintedRowList::mouseReleaseEvent(QMouseEvent* event) {
  const int row = rowAt(event->position());
  if (row < 0 || event->button() != Qt::LeftButton) return;
  clickRow(row, event->position() - rowRect(row).topLeft());
}

void PaintedRowList::mouseMoveEvent(QMouseEvent* event) {
  const int row = rowAt(event->position());
  if (row == hovered_) return;
  hovered_ = row;
  viewport()->update();
}

void PaintedRowList::leaveEvent(QEvent*) {
  hovered_ = -1;
  viewport()->update();
}

QString PaintedRowList::toolTipAt(const QPointF& point) const {
  const int row = rowAt(point);
  if (row < 0 || !callbacks_.toolTip) return {};
  return callbacks_.toolTip(row, point - rowRect(row).topLeft());
}

bool PaintedRowList::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    const auto* help = static_cast<QHelpEvent*>(event);
    const QString text = toolTipAt(help->pos());
    if (text.isEmpty()) {
      QToolTip::hideText();
      event->ignore();
    } else {
      QToolTip::showText(help->globalPos(), text, viewport());
    }
    return true;
  }
  return QAbstractScrollArea::viewportEvent(event);
}
