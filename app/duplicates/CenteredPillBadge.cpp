#include "CenteredPillBadge.h"

#include "design/Appearance.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

CenteredPillBadge::CenteredPillBadge(const QFont& font, DynamicColor textColor, qreal hPad, qreal height, QWidget* parent)
    : QLabel(parent), textColor_(textColor), hPad_(hPad), intrinsic_(60, int(std::ceil(height))) {
  setFont(font);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  resize(intrinsic_);
}

void CenteredPillBadge::setText(const QString& text) {
  if (text == this->text()) return;
  QLabel::setText(text);
  const qreal width = std::ceil(QFontMetricsF(font()).horizontalAdvance(text));
  intrinsic_.setWidth(int(width + 2 * hPad_));
  update();
}

void CenteredPillBadge::setFill(DynamicColor fill) {
  fill_ = fill;
  update();
}

void CenteredPillBadge::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const bool dark = Appearance::shared().isDark();
  const QRectF r = rect();
  QPainterPath capsule;
  capsule.addRoundedRect(r, r.height() / 2, r.height() / 2);
  p.fillPath(capsule, fill_.resolve(dark));
  p.setPen(textColor_.resolve(dark));
  p.setFont(font());
  p.drawText(r, Qt::AlignCenter, text());
}
