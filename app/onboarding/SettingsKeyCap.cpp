/*
 * Draws a key cap that blends between its ordinary and its recording colours by a single spring
 * value. The state is fixed at construction: to change it, the owner builds a new cap and passes
 * the former state, from which the spring starts. A click only raises the button's signal; the
 * owner decides what it means.
 */
#include "SettingsKeyCap.h"

#include "design/Appearance.h"
#include "design/ColorMix.h"
#include "design/DS.h"
#include "design/DSFocusRing.h"
#include "design/DSSpringValue.h"
#include "design/DSSurface.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {
// Used for both measuring and drawing; the width from sizeHint fits the text only while the two
// share this font.
QFont capFont() { return DS::Font::system(11, QFont::DemiBold, DS::Font::Design::Monospaced); }
}  // namespace

// Passing the same state twice starts the spring at its target, so the cap appears without motion.
SettingsKeyCap::SettingsKeyCap(const QString& key, bool recording, QWidget* parent)
    : SettingsKeyCap(key, recording, recording, parent) {}

SettingsKeyCap::SettingsKeyCap(const QString& key, bool recording, bool wasRecording, QWidget* parent)
    : QAbstractButton(parent),
      recording_(recording),
      look_(new DSSpringValue(DSAnimation::spring(kResponse, kDamping), [this] { update(); }, this, wasRecording ? 1 : 0)) {
  setText(recording ? QStringLiteral("按下新键") : key);
  // Reached with Tab; Space starts or stops the recording as a click does.
  setFocusPolicy(Qt::TabFocus);
  DSFocusRing::setShape(this, 6);
  setCursor(Qt::PointingHandCursor);
  setToolTip(recording ? QStringLiteral("按下新的单个字母或数字，Esc 取消") : QStringLiteral("点击后按下新的快捷键"));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // A cap that has just begun recording starts at 0 and heads for 1. With reduced motion the
  // change is not animated.
  look_->setTarget(recording ? 1 : 0, !Appearance::shared().reduceMotion());
}

// The clamp keeps the colour weights and the border width in range whatever the spring returns.
qreal SettingsKeyCap::recordingAmount() const { return std::clamp(look_->value(), 0.0, 1.0); }

// Text 30 px wide needs 44 and gets the minimum of 54; text 60 px wide gets 74. Rounding up avoids
// cutting a fraction of a pixel.
QSize SettingsKeyCap::sizeHint() const {
  const qreal w = std::max(54.0, QFontMetricsF(capFont()).horizontalAdvance(text()) + 14);
  return {int(std::ceil(w)), 24};
}

void SettingsKeyCap::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = rect();
  const qreal t = recordingAmount();
  const QColor orange = DS::System::orange.current();
  p.setPen(Qt::NoPen);
  p.setBrush(ColorMix::mix(DS::Color::controlFill.current(), ColorMix::withAlpha(orange, 0.14), t));
  p.drawRoundedRect(r, 6, 6);
  DSSurface::strokeInside(p, r, 6, ColorMix::mix(DS::Color::hairline.current(), ColorMix::withAlpha(orange, 0.8), t),
                          0.7 + (1.2 - 0.7) * t);
  p.setFont(capFont());
  p.setPen(ColorMix::mix(DS::System::label.current(), orange, t));
  p.drawText(r, Qt::AlignCenter, text());
}
