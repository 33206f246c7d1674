#pragma once

#include <QColor>
#include <QLabel>

// The yearbook's labels take their text colour from the appearance and the active arc.
class LumenLabelTint {
 public:
  static void apply(QLabel* label, const QColor& color) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
  }
};
