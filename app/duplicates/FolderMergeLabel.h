#pragma once

#include "design/DynamicColor.h"

#include <QLabel>

// A label in a design colour that follows the appearance; wraps when asked.
class FolderMergeLabel : public QLabel {
  Q_OBJECT
 public:
  FolderMergeLabel(const QString& text, const QFont& font, DynamicColor color, bool wrap = false, QWidget* parent = nullptr);
  void setColor(DynamicColor color);

 private:
  void applyColor();
  DynamicColor color_;
};
