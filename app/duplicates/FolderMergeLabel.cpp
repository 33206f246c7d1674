#include "FolderMergeLabel.h"

#include "design/Appearance.h"

FolderMergeLabel::FolderMergeLabel(const QString& text, const QFont& font, DynamicColor color, bool wrap, QWidget* parent)
    : QLabel(text, parent), color_(color) {
  setFont(font);
  setWordWrap(wrap);
  setTextFormat(Qt::PlainText);
  applyColor();
  connect(&Appearance::shared(), &Appearance::changed, this, [this] { applyColor(); });
}

void FolderMergeLabel::setColor(DynamicColor color) {
  color_ = color;
  applyColor();
}

void FolderMergeLabel::applyColor() {
  QPalette palette = this->palette();
  palette.setColor(QPalette::WindowText, color_.resolve(Appearance::shared().isDark()));
  setPalette(palette);
}
