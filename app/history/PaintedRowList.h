#pragma once

#include <QAbstractScrollArea>

#include <functional>

// A scrolling list of fixed-height rows that the owner paints and answers clicks for: only
// the rows in view are painted, so a long list costs what a screenful does.
class PaintedRowList : public QAbstractScrollArea {
  Q_OBJECT
 public:
  struct Callbacks {
    std::function<int()> rowCount;
    std::function<void(QPainter&, int row, const QRectF& rect, bool hovered)> paintRow;
    // A click at `point` (row coordinates).
    std::function<void(int row, const QPointF& point)> clicked;
    // The tooltip at `point` (row coordinates); empty for none.
    std::function<QString(int row, const QPointF& point)> toolTip = {};
  };

  PaintedRowList(qreal rowHeight, qreal spacing, Callbacks callbacks, QWidget* parent = nullptr);

  qreal rowHeight() const { return rowHeight_; }
  // The row's rectangle in viewport coordinates.
  QRectF rowRect(int row) const;
  int rowAt(const QPointF& viewportPoint) const;
  // The rows changed: recompute the scroll range and repaint.
  void reload();
  void scrollToRow(int row);
  // Sends a click as the user would (tests).
  void clickRow(int row, const QPointF& point);
  // The tooltip shown at a viewport point.
  QString toolTipAt(const QPointF& viewportPoint) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  bool viewportEvent(QEvent* event) override;

 private:
  qreal rowHeight_;
  qreal spacing_;
  Callbacks callbacks_;
  int hovered_ = -1;
};
