#include "DuplicateTextLabel.h"

#include "design/Appearance.h"

#include <QPainter>

DuplicateTextLabel::DuplicateTextLabel(const QFont& font, DynamicColor color, Qt::TextElideMode elide, QWidget* parent)
    : QLabel(parent), color_(color), elide_(elide) {
  setFont(font);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void DuplicateTextLabel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setFont(font());
  p.setPen(color_.resolve(Appearance::shared().isDark()));
  const QString shown = fontMetrics().elidedText(text(), elide_, width());
  p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shown);
}
