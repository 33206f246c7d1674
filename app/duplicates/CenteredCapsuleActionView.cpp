#include "CenteredCapsuleActionView.h"

#include "design/Appearance.h"
#include "design/DS.h"
#include "design/SymbolRegistry.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

CenteredCapsuleActionView::CenteredCapsuleActionView(const QString& symbolName, QWidget* parent)
    : QAbstractButton(parent), symbol_(symbolName) {
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::PointingHandCursor);
  setFont(DS::Font::system(11.5, QFont::DemiBold));
  resize(intrinsicWidth_, kPillHeight);
}

void CenteredCapsuleActionView::setTitle(const QString& title) {
  if (title == text()) return;
  setText(title);
  setAccessibleName(title);
  const int w = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(title)));
  // Padding, a 13-pixel symbol and its gap, the title, padding.
  intrinsicWidth_ = w + 30 + kHPad;
  updateGeometry();
  update();
}

void CenteredCapsuleActionView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const bool dark = Appearance::shared().isDark();
  p.setOpacity(!isEnabled() ? 0.45 : isDown() ? 0.65 : 1.0);
  const QColor accent = DS::Color::accent.resolve(dark);
  const QRectF r = QRectF(rect()).adjusted(0.375, 0.375, -0.375, -0.375);
  QPainterPath capsule;
  capsule.addRoundedRect(r, r.height() / 2, r.height() / 2);
  QColor fill = accent;
  fill.setAlphaF(dark ? 0.16f : 0.10f);
  QColor border = accent;
  border.setAlphaF(dark ? 0.34f : 0.24f);
  p.fillPath(capsule, fill);
  p.setPen(QPen(border, 0.75));
  p.drawPath(capsule);
  SymbolRegistry::paint(p, QRectF(12, 7.5, 13, 13), symbol_, accent);
  p.setPen(accent);
  p.setFont(font());
  p.drawText(QRectF(30, 0, width() - 30, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}
