#pragma once

#include <QWidget>

#include <functional>

// A widget its owner paints (a pill, a bar, a row of chips), repainted when the appearance
// changes.
class HistoryPaintedBox : public QWidget {
  Q_OBJECT
 public:
  explicit HistoryPaintedBox(std::function<void(QPainter&, const QRectF&)> paint, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::function<void(QPainter&, const QRectF&)> paint_;
};
