#include "NativeStartupView.h"

#include "OrvaneAppIcon.h"

#include "design/Appearance.h"
#include "design/DS.h"
#include "design/DSSurface.h"

#include <QPainter>
#include <QPainterPath>

namespace {
constexpr qreal kSpacing = 18;
constexpr qreal kOrb = 104;
constexpr qreal kIcon = 74;
constexpr qreal kPillHeight = 28;

QFont pillFont() { return DS::Font::system(11.5, QFont::Medium); }
QFont noteFont() { return DS::Font::system(11); }
}  // namespace

NativeStartupView::NativeStartupView(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  // 1.6 s from 0.97 to 1.03 and back, ease-in-out, for ever.
  pulse_.setStartValue(0.0);
  pulse_.setKeyValueAt(0.5, 1.0);
  pulse_.setEndValue(0.0);
  pulse_.setDuration(3200);
  pulse_.setLoopCount(-1);
  connect(&pulse_, &QVariantAnimation::valueChanged, this, [this] { update(); });
  connect(&Appearance::shared(), &Appearance::changed, this, [this] { update(); });
}

qreal NativeStartupView::iconScale() const {
  if (!animate_) return 0.97;
  const qreal t = pulse_.currentValue().toReal();
  const qreal eased = QEasingCurve(QEasingCurve::InOutSine).valueForProgress(t);
  return 0.97 + 0.06 * eased;
}

void NativeStartupView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  animate_ = true;
  if (pulse_.state() != QAbstractAnimation::Running) pulse_.start();
}

void NativeStartupView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  pulse_.stop();  // nothing to draw while hidden
}

QRectF NativeStartupView::emblemRect() const {
  const qreal noteHeight = DS::Font::lineHeight(noteFont());
  const qreal total = kOrb + kSpacing + kPillHeight + kSpacing + noteHeight;
  const qreal top = (height() - total) / 2;
  return QRectF((width() - kOrb) / 2, top, kOrb, kOrb);
}

void NativeStartupView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.fillRect(rect(), DS::Color::canvas.current());

  // A blurred accent glow behind the icon.
  const QRectF orb = emblemRect();
  const QPointF centre = orb.center();
  QColor accent = DS::Color::accent.current();
  QRadialGradient glow(centre, kOrb / 2 + 26);
  QColor inner = accent;
  inner.setAlphaF(0.42f);
  QColor outer = accent;
  outer.setAlphaF(0);
  glow.setColorAt(0, inner);
  glow.setColorAt(0.55, QColor::fromRgbF(inner.redF(), inner.greenF(), inner.blueF(), 0.22f));
  glow.setColorAt(1, outer);
  p.setPen(Qt::NoPen);
  p.setBrush(glow);
  p.drawEllipse(centre, kOrb / 2 + 26, kOrb / 2 + 26);

  const qreal side = kIcon * iconScale();
  OrvaneAppIcon::icon().paint(&p, QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side).toRect());

  // The status capsule.
  const QFont font = pillFont();
  const qreal textWidth = QFontMetricsF(font).horizontalAdvance(kStatusText);
  const qreal dotSpace = 16;
  const QRectF pill((width() - (textWidth + dotSpace + 26)) / 2, orb.bottom() + kSpacing, textWidth + dotSpace + 26,
                    kPillHeight);
  DSSurface::glassCapsule(DS::Color::accent.withOpacity(0.12), false).paint(p, pill);
  // A running mark: an accent dot whose alpha follows the pulse.
  QColor dot = accent;
  dot.setAlphaF(float(0.45 + 0.55 * (animate_ ? pulse_.currentValue().toReal() : 0)));
  p.setBrush(dot);
  p.drawEllipse(QPointF(pill.left() + 13 + 4, pill.center().y()), 4, 4);
  p.setFont(font);
  p.setPen(DS::System::label.current());
  p.drawText(QRectF(pill.left() + 13 + dotSpace, pill.top(), textWidth + 2, pill.height()), Qt::AlignVCenter,
             kStatusText);

  const QFont note = noteFont();
  p.setFont(note);
  p.setPen(DS::System::secondaryLabel.current());
  p.drawText(QRectF(0, pill.bottom() + kSpacing, width(), DS::Font::lineHeight(note)), Qt::AlignHCenter | Qt::AlignVCenter,
             kNoteText);
}
