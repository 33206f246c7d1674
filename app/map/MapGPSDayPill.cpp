/*
 * Draws one day as a checkable button. The checked state sets the target of a spring, the spring's
 * callback asks for a repaint, and paintEvent blends from the plain to the accent look by the
 * spring's value. The size hint and the painting take their widths from the same fonts and
 * constants, so a change of text or spacing in one has to be made in the other too.
 */
#include "MapGPSDayPill.h"

#include "MapGPSPalette.h"
#include "design/ColorMix.h"
#include "design/DS.h"
#include "design/DSShadowCache.h"
#include "design/DSSpringValue.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {
constexpr qreal kDot = 5.5;
constexpr qreal kSpacing = 5;
constexpr qreal kPaddingH = 11;
constexpr qreal kPaddingV = 6;
constexpr qreal kShadowRoom = 4;  // above and below, for the chosen pill's shadow
}  // namespace

MapGPSDayPill::MapGPSDayPill(MissingGPSDaySummary day, QWidget* parent)
    : QAbstractButton(parent),
      day_(std::move(day)),
      lit_(new DSSpringValue(DSAnimation::spring(0.36, 0.78), [this] { update(); }, this)) {
  // The texts below read day_, since the parameter day has already been moved from.
  setObjectName(QStringLiteral("map.gps.day"));
  setCheckable(true);
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::PointingHandCursor);
  setText(day_.shortDate());
  setToolTip(day_.date);
  setAccessibleName(QStringLiteral("%1 · %2 张待补").arg(day_.date).arg(day_.photoCount));
  // A pill chosen before it is on screen starts lit.
  connect(this, &QAbstractButton::toggled, this, [this](bool on) { lit_->setTarget(on ? 1 : 0, isVisible()); });
}

qreal MapGPSDayPill::litProgress() const { return lit_->value(); }

QFont MapGPSDayPill::dateFont() const { return DS::Font::system(11.5, QFont::DemiBold, DS::Font::Design::Rounded); }

QFont MapGPSDayPill::countFont() const { return DS::Font::system(10, QFont::Medium, DS::Font::Design::Monospaced); }

QSize MapGPSDayPill::sizeHint() const {
  qreal w = 2 * kPaddingH + QFontMetricsF(dateFont()).horizontalAdvance(day_.shortDate()) + kSpacing +
            QFontMetricsF(countFont()).horizontalAdvance(QString::number(day_.photoCount));
  // The dot and the gap after it widen the pill by 5.5 + 5 = 10.5; paintEvent moves x on by the
  // same amount.
  if (day_.hasAnchor) w += kDot + kSpacing;
  const qreal h = 2 * kPaddingV + DS::Font::lineHeight(dateFont()) + 2 * kShadowRoom;
  return QSize(int(std::ceil(w)), int(std::ceil(h)));
}

void MapGPSDayPill::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QSize size = sizeHint();
  const qreal h = size.height() - 2 * kShadowRoom;
  // The pill keeps its hinted size at the left edge and is centred vertically when the layout
  // gives the widget more height.
  const QRectF pill(0, (height() - h) / 2.0, size.width(), h);
  const qreal r = pill.height() / 2;
  // The clamp keeps a spring value outside 0 to 1 away from setOpacity and the colour mixes.
  const qreal t = std::clamp(lit_->value(), 0.0, 1.0);
  const QColor accent = DS::Color::accent.current();
  p.setPen(Qt::NoPen);
  // The plain fill stays underneath until the accent fill covers it fully.
  if (t < 1) {
    p.setBrush(ColorMix::faded(palette().color(QPalette::Base), 0.75));
    p.drawRoundedRect(pill, r, r);
  }
  if (t > 0) {
    // The saved state confines the opacity to the shadow and gradient; the dot and texts below
    // fade by mixing colours instead.
    p.save();
    p.setOpacity(t);
    DSShadowCache::paint(p, pill, r, 6, QPointF(0, 2), ColorMix::withAlpha(accent, 0.32));
    QLinearGradient fill(pill.topLeft(), pill.bottomRight());
    fill.setColorAt(0, accent);
    fill.setColorAt(1, ColorMix::faded(accent, 0.86));
    p.setBrush(fill);
    p.drawRoundedRect(pill, r, r);
    p.restore();
  }
  qreal x = pill.left() + kPaddingH;
  const qreal cy = pill.center().y();
  if (day_.hasAnchor) {
    p.setBrush(ColorMix::mix(DS::Color::success.current(), Qt::white, t));
    p.drawEllipse(QRectF(x, cy - kDot / 2, kDot, kDot));
    x += kDot + kSpacing;
  }
  const QColor ink = ColorMix::mix(DS::System::label.current(), Qt::white, t);
  p.setFont(dateFont());
  p.setPen(ink);
  p.drawText(QPointF(x, DS::Font::baselineCentredOn(dateFont(), cy)), day_.shortDate());
  x += QFontMetricsF(dateFont()).horizontalAdvance(day_.shortDate()) + kSpacing;
  p.setFont(countFont());
  p.setPen(ColorMix::mix(DS::System::secondaryLabel.current(), ColorMix::withAlpha(Qt::white, 0.86), t));
  p.drawText(QPointF(x, DS::Font::baselineCentredOn(countFont(), cy)), QString::number(day_.photoCount));
}
