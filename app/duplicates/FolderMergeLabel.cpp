#include "FolderMergeLabel.h"

#include "design/DSInk.h"

FolderMergeLabel::FolderMergeLabel(const QString& text, const QFont& font, DynamicColor color, bool wrap, QWidget* parent)
    : QLabel(text, parent), color_(color) {
  setFont(font);
  setWordWrap(wrap);
  setTextFormat(Qt::PlainText);
  applyColor();
}

void FolderMergeLabel::setColor(DynamicColor color) {
  color_ = color;
  applyColor();
}

void FolderMergeLabel::applyColor() { DSInk::set(this, color_); }
