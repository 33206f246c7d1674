/*
 * Strokes a rounded outline with a conical gradient whose angle is derived from a motion clock, on
 * a transparent child widget laid over the target. An event filter on the target keeps the
 * overlay's geometry in step with resizes and its place above children added later. The same size
 * limit of 2 pixels switches the clock and lets painting go ahead.
 */
#include "DSBorderBeamOverlay.h"

#include "design/Appearance.h"
#include "design/ColorMix.h"
#include "design/DSLayoutStyle.h"
#include "design/DSMotionClock.h"

#include <QConicalGradient>
#include <QEvent>
#include <QPainter>

#include <cmath>

DSBorderBeamOverlay* DSBorderBeamOverlay::install(QWidget* target, qreal radius, qreal lineWidth, qreal duration,
                                                  DynamicColor accent) {
  return new DSBorderBeamOverlay(target, radius, lineWidth, duration, accent);
}

// The target becomes the Qt parent and so owns the overlay, which is why a plain pointer to it is
// enough. The clock has to exist before followTarget() runs, since that switches it.
DSBorderBeamOverlay::DSBorderBeamOverlay(QWidget* target, qreal cornerRadius, qreal lineWidth, qreal duration,
                                         DynamicColor accent)
    : QWidget(target),
      target_(target),
      cornerRadius_(cornerRadius),
      lineWidth_(lineWidth),
      duration_(duration),
      accent_(accent),
      motion_(new DSMotionClock(this)) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_TranslucentBackground);
  setFocusPolicy(Qt::NoFocus);
  // Takes the present size at once; the filter installed next only reports later changes.
  followTarget();
  target->installEventFilter(this);
  raise();
}

void DSBorderBeamOverlay::configure(qreal cornerRadius, qreal lineWidth, DynamicColor accent) {
  cornerRadius_ = cornerRadius;
  lineWidth_ = lineWidth;
  accent_ = accent;
  update();
}

void DSBorderBeamOverlay::followTarget() {
  // Over the visible shape: widgets that keep room around it for a shadow say how much.
  setGeometry(target_->rect().marginsRemoved(DSLayoutStyle::room(target_)));
  motion_->setEnabled(width() > 2 && height() > 2);  // the spin starts with a usable size
}

// Keeps the fraction of the current turn: at 10.5 s with a duration of 7 s, 1.5 turns leave 0.5,
// which is 180 degrees.
qreal DSBorderBeamOverlay::spinDegrees() const { return std::fmod(motion_->seconds() / duration_, 1.0) * 360.0; }

bool DSBorderBeamOverlay::eventFilter(QObject* watched, QEvent* event) {
  if (watched == target_ && event->type() == QEvent::Resize) followTarget();
  if (watched == target_ && event->type() == QEvent::ChildAdded) raise();  // stay over the content
  // The events are only observed; the base class lets them go on to the target.
  return QWidget::eventFilter(watched, event);
}

void DSBorderBeamOverlay::paintEvent(QPaintEvent*) {
  if (width() <= 2 || height() <= 2) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor accent = accent_.resolve(Appearance::shared().isDark());
  auto at = [&](qreal alpha) { return ColorMix::withAlpha(accent, alpha); };
  // 70 % of the circle stays clear; the beam peaks in a warm highlight over the last 30 %.
  QConicalGradient beam(QRectF(rect()).center(), spinDegrees());
  beam.setColorAt(0, Qt::transparent);
  beam.setColorAt(0.7, Qt::transparent);
  beam.setColorAt(0.78, at(0.25));
  beam.setColorAt(0.84, at(0.95));
  beam.setColorAt(0.88, QColor::fromRgbF(1.0, 0.88, 0.72));
  beam.setColorAt(0.92, at(0.95));
  beam.setColorAt(0.96, at(0.25));
  // Clear stops on both sides of the point where the gradient closes on itself, so no hard edge
  // shows there.
  beam.setColorAt(0.99, Qt::transparent);
  beam.setColorAt(1, Qt::transparent);
  // A pen is centred on its path, so the outline moves in by half its width to stay inside the
  // widget, 0.75 for a line of 1.5.
  const qreal inset = lineWidth_ / 2;
  p.setPen(QPen(QBrush(beam), lineWidth_));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), cornerRadius_, cornerRadius_);
}
