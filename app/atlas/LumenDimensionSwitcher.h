#pragma once

#include "LumenDimension.h"

#include "design/DSAccessibleItems.h"

#include <QWidget>

class DSSpringValue;
class NativeLumenAtlasStore;

// The header's three dimension chips on a glass capsule; the current one is accent-tinted, and
// the tint springs over to a newly chosen chip. Each chip is a button for assistive technology.
class LumenDimensionSwitcher : public QWidget, public DSAccessibleItemSource {
  Q_OBJECT
 public:
  explicit LumenDimensionSwitcher(NativeLumenAtlasStore& store, QWidget* parent = nullptr);

  QRectF chipRect(LumenDimension dimension) const;
  // Where the accent capsule is drawn now (between two chips while it springs).
  QRectF tintRect() const;
  bool isSliding() const;
  // Chooses a dimension as a click on its chip does.
  void choose(LumenDimension dimension);

  std::vector<DSAccessibleItem> accessibleItems() const override;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  qreal chipWidth(LumenDimension dimension) const;

  NativeLumenAtlasStore& store_;
  DSSpringValue* slide_;
  QRectF slideFrom_;
  LumenDimension shown_;  // the dimension the tint travels to
};
