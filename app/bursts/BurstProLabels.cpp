#include "BurstProLabels.h"

#include <QLabel>

namespace BurstProLabels {

QLabel* make(const QFont& font, const QColor& color, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setFont(font);
  setColor(label, color);
  return label;
}

void setColor(QLabel* label, const QColor& color) {
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, color);
  label->setPalette(pal);
}

}  // namespace BurstProLabels
