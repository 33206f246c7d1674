#pragma once

#include "LumenDimension.h"

#include <QWidget>

class NativeLumenAtlasStore;

// The header's three dimension chips on a glass capsule; the current one is accent-tinted.
class LumenDimensionSwitcher : public QWidget {
  Q_OBJECT
 public:
  explicit LumenDimensionSwitcher(NativeLumenAtlasStore& store, QWidget* parent = nullptr);

  QRectF chipRect(LumenDimension dimension) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  qreal chipWidth(LumenDimension dimension) const;

  NativeLumenAtlasStore& store_;
};
