#pragma once

#include <QAbstractButton>
#include <QPainter>

#include <functional>

// A plain-style button its owner draws: clickable over its whole area, taking no focus (the map
// page is keyboard-driven). The drawing gets the button's rect with antialiasing on.
class MapDrawnButton : public QAbstractButton {
 public:
  std::function<void(QPainter&, const QRectF&)> draw;
  std::function<QSize()> size;  // its preferred size; none: whatever it is given

  // Reached with Tab, never taken by a click.
  explicit MapDrawnButton(QWidget* parent = nullptr) : QAbstractButton(parent) { setFocusPolicy(Qt::TabFocus); }
  QSize sizeHint() const override { return size ? size() : QAbstractButton::sizeHint(); }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!draw) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p, QRectF(rect()));
  }
};
