#include "OnboardingPanel.h"

#include "design/Appearance.h"
#include "design/DSSurface.h"

#include <QPainter>

OnboardingPanel::OnboardingPanel(qreal radius, DynamicColor fill, DynamicColor border, qreal borderWidth, QWidget* parent)
    : QWidget(parent), radius_(radius), fill_(fill), border_(border), borderWidth_(borderWidth) {
  connect(&Appearance::shared(), &Appearance::changed, this, [this] { update(); });
}

void OnboardingPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(fill_.current());
  p.drawRoundedRect(QRectF(rect()), radius_, radius_);
  DSSurface::strokeInside(p, QRectF(rect()), radius_, border_.current(), borderWidth_);
}
