/*
 * Draws a short message in a floating capsule with a soft shadow, and lets mouse events pass
 * through to what lies beneath. setMessage() drives it: it stores the text and busy flag, sizes
 * the widget from sizeHint(), places the spinner and asks for a repaint. sizeHint() adds the
 * shadow's room around the capsule and capsuleRect() takes the same room off again, so the spinner
 * and the painting share one geometry.
 */
#include "volumes/DriveActionToast.h"

#include "design/DS.h"
#include "design/DSActivitySpinner.h"
#include "design/DSShadowCache.h"
#include "design/DSSurface.h"
#include "design/SymbolRegistry.h"
#include "volumes/DrivePaint.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace {
QFont toastFont() { return DS::Font::system(11.5, QFont::Medium); }
constexpr qreal kMaxTextWidth = 460;
constexpr qreal kShadowBlur = 12;
constexpr qreal kShadowDy = 5;
// Room for the shadow around the capsule.
QMarginsF room() {
  const qreal e = DSShadowCache::extent(kShadowBlur);
  // The shadow falls 5 pixels down, so that much room moves from the top margin to the bottom; the
  // two still add up to twice the extent.
  return {e, e - kShadowDy, e, e + kShadowDy};
}
}  // namespace

DriveActionToast::DriveActionToast(QWidget* parent) : QWidget(parent) {
  spinner_ = new DSActivitySpinner(14, DrivePaint::color(DS::System::secondaryLabel), this);
  spinner_->hide();
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void DriveActionToast::setMessage(const QString& message, bool busy) {
  message_ = message;
  busy_ = busy;
  spinner_->setInk(DrivePaint::color(DS::System::secondaryLabel));  // the appearance of now
  spinner_->setVisible(busy);
  resize(sizeHint());
  const QRectF capsule = capsuleRect();
  // The capsule is read after the resize because it follows from the widget's current rect. The 15
  // and 7 put the 14-pixel spinner where paintEvent() draws the checkmark.
  spinner_->move(static_cast<int>(capsule.left() + 15), static_cast<int>(capsule.center().y() - 7));
  update();
}

QRectF DriveActionToast::capsuleRect() const { return QRectF(rect()).marginsRemoved(room()); }

QSize DriveActionToast::sizeHint() const {
  const QFontMetricsF metrics(toastFont());
  // A message 200 pixels wide gets a 202-pixel text box and a capsule of 15 + 14 + 9 + 202 + 15 =
  // 255; one of 600 is capped at 460 and wraps.
  const qreal textWidth = std::min(kMaxTextWidth, metrics.horizontalAdvance(message_) + 2);
  const QRectF bounds = metrics.boundingRect(QRectF(0, 0, textWidth, 200), Qt::TextWordWrap, message_);
  // At least one line counts, so an empty message still gets a full capsule, and at most two.
  const qreal lines = std::min(2.0, std::max(1.0, std::round(bounds.height() / metrics.lineSpacing())));
  const QMarginsF r = room();
  return QSize(static_cast<int>(std::ceil(15 + 14 + 9 + textWidth + 15 + r.left() + r.right())),
               static_cast<int>(std::ceil(10 + lines * metrics.lineSpacing() + 10 + r.top() + r.bottom())));
}

void DriveActionToast::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF capsule = capsuleRect();
  // The regular material on a capsule, its soft shadow and a faint border.
  const qreal radius = capsule.height() / 2;
  DSShadowCache::paint(p, capsule, radius, kShadowBlur, QPointF(0, kShadowDy), QColor::fromRgbF(0, 0, 0, 0.08));
  const DynamicColor none = DynamicColor::fixed(Qt::transparent);
  DSSurface::glass(DSSurface::Shape::Capsule, 0, std::nullopt, false, DS::Color::controlFill, none, none)
      .paintBackground(p, capsule);
  QColor border = DrivePaint::color(DS::System::label);
  border.setAlphaF(0.09);
  DSSurface::strokeInside(p, capsule, radius, border, 0.8);
  // While busy, the spinner child occupies this square instead.
  if (!busy_) {
    SymbolRegistry::paint(p, QRectF(capsule.left() + 15, capsule.center().y() - 7, 14, 14),
                          QStringLiteral("checkmark.circle.fill"), DrivePaint::color(DS::System::orange));
  }
  const QRectF text(capsule.left() + 15 + 14 + 9, capsule.top() + 10, capsule.width() - 15 - 14 - 9 - 15,
                    capsule.height() - 20);
  p.setFont(toastFont());
  p.setPen(DrivePaint::color(DS::System::label));
  p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap, message_);
}
