#pragma once

#include "design/DSMenu.h"

#include <QColor>

// The review deck's colours. The deck has a light and a dark mode of its own, independent of
// the program's appearance, so every colour is a fixed pair chosen by one flag.
class ReviewPalette {
 public:
  explicit ReviewPalette(bool isLight) : isLight_(isLight) {}
  bool isLight() const { return isLight_; }

  QColor canvas() const;
  QColor canvasTop() const;
  QColor canvasBottom() const;
  QColor backdropVeil() const;
  QColor focusScrim() const;
  QColor text() const;
  QColor secondaryText() const;
  QColor muted() const;
  QColor subtleText() const;
  QColor warm() const;
  QColor keep() const;
  QColor danger() const;
  QColor pillFill() const;
  QColor pillStroke() const;
  QColor dockFill() const;
  QColor dockInnerFill() const;
  QColor dockActionFill() const;
  QColor dockShadow() const;
  QColor summaryCardFill() const;
  QColor divider() const;
  QColor cardPlaceholder() const;
  // A menu opened from the deck's controls.
  DSMenu::Colors menu() const;

 private:
  QColor pick(const QColor& light, const QColor& dark) const { return isLight_ ? light : dark; }
  bool isLight_;
};
