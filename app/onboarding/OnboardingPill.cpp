#include "OnboardingPill.h"

#include "design/Appearance.h"
#include "design/DS.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

OnboardingPill::OnboardingPill(const QString& text, const QFont& font, DynamicColor textColor, DynamicColor fill,
                               qreal insetX, qreal insetY, QWidget* parent)
    : QWidget(parent), text_(text), font_(font), textColor_(textColor), fill_(fill), insetX_(insetX), insetY_(insetY) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  connect(&Appearance::shared(), &Appearance::changed, this, [this] { update(); });
}

QSize OnboardingPill::sizeHint() const {
  const qreal w = QFontMetricsF(font_).horizontalAdvance(text_) + 2 * insetX_;
  const qreal h = DS::Font::lineHeight(font_) + 2 * insetY_;
  return {int(std::ceil(w)), int(std::ceil(h))};
}

void OnboardingPill::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = rect();
  p.setPen(Qt::NoPen);
  p.setBrush(fill_.current());
  p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
  p.setFont(font_);
  p.setPen(textColor_.current());
  p.drawText(r, Qt::AlignCenter, text_);
}
