#pragma once

#include "design/DSInk.h"

#include <QColor>
#include <QLabel>

// The yearbook's labels take their text colour from the appearance and the active arc; their
// owners set it again at every switch of either.
class LumenLabelTint {
 public:
  static void apply(QLabel* label, const QColor& color) {
    DSInk::editPalette(label, [&color](QPalette& palette) { palette.setColor(QPalette::WindowText, color); });
  }
};
