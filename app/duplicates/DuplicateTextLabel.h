#pragma once

#include "design/DynamicColor.h"

#include <QLabel>

// A one-line label that elides what does not fit (in the middle for file names, at the end
// otherwise), in a design colour resolved at paint time.
class DuplicateTextLabel : public QLabel {
  Q_OBJECT
 public:
  DuplicateTextLabel(const QFont& font, DynamicColor color, Qt::TextElideMode elide, QWidget* parent = nullptr);
  // A layout may shrink it to nothing: the text is elided, never the row widened.
  QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  DynamicColor color_;
  Qt::TextElideMode elide_;
};
