#pragma once

#include "design/DynamicColor.h"

#include <QVariantAnimation>
#include <QWidget>

// A small spinning arc: the busy sign of the cleanup button, the loading card and the preview.
// It turns only while shown.
class DuplicatesSpinner : public QWidget {
  Q_OBJECT
 public:
  DuplicatesSpinner(DynamicColor color, int side, QWidget* parent = nullptr);
  QSize sizeHint() const override { return {side_, side_}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  DynamicColor color_;
  int side_;
  QVariantAnimation turn_;
};
