#include "OnboardingPanel.h"

#include "design/Appearance.h"
#include "design/DS.h"

#include <QPainter>

OnboardingPanel::OnboardingPanel(qreal radius, DynamicColor fill, DynamicColor border, qreal borderWidth, QWidget* parent)
    : QWidget(parent), radius_(radius), fill_(fill), border_(border), borderWidth_(borderWidth) {
  connect(&Appearance::shared(), &Appearance::changed, this, [this] { update(); });
}

OnboardingPanel::OnboardingPanel(const DSSurface& surface, QWidget* parent)
    : OnboardingPanel(surface.radius(), DS::Color::cardFill, DS::Color::hairline, 0.75, parent) {
  surface_ = surface;
}

void OnboardingPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (surface_) {
    surface_->paint(p, QRectF(rect()));
    return;
  }
  p.setPen(Qt::NoPen);
  p.setBrush(fill_.current());
  p.drawRoundedRect(QRectF(rect()), radius_, radius_);
  DSSurface::strokeInside(p, QRectF(rect()), radius_, border_.current(), borderWidth_);
}
