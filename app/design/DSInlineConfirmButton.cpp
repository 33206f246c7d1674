/*
 * Makes an action take two clicks: the first arms the button, the second emits confirmed(). Mouse,
 * keyboard and screen readers all go through clickMain() and cancel(), and every change of state
 * passes through setArmed(). An armed button falls back by itself after a delay; resetTicket_
 * tells a waiting disarm whether it still counts, so whatever ends or renews the armed state has
 * to raise it. Layout and hit testing follow armed_ at once, while the spring only drives the
 * look.
 */
#include "DSInlineConfirmButton.h"

#include "design/Appearance.h"
#include "design/ColorMix.h"
#include "design/DS.h"
#include "design/DSAccessibleItems.h"
#include "design/DSFocusRing.h"
#include "design/DSSpringValue.h"
#include "design/DSSurface.h"
#include "design/SymbolRegistry.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace {
constexpr qreal kHeight = 28;
constexpr qreal kCancel = 24;
constexpr qreal kSpacing = 6;
constexpr qreal kIcon = 11;
}  // namespace

DSInlineConfirmButton::DSInlineConfirmButton(const QString& title, const QString& confirmTitle, const QString& icon,
                                             QWidget* parent, Clock& clock)
    : QWidget(parent),
      title_(title),
      confirmTitle_(confirmTitle),
      icon_(icon),
      clock_(clock),
      armedProgress_(new DSSpringValue(DSAnimation::spring(0.28, 0.78), [this] { update(); }, this)) {
  setAttribute(Qt::WA_TranslucentBackground);
  // Reached with Tab, never taken by a click, so keyboard-driven pages keep their keys.
  setFocusPolicy(Qt::TabFocus);
  DSFocusRing::drawnBy(this);  // around the main button, not the cancel beside it
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // Two buttons for screen readers: the main one (its title follows the state) and, while
  // armed, the round cancel button.
  DSAccessibleItems::install(this, QAccessible::Grouping, [this] {
    std::vector<DSAccessibleItems::Item> items;
    items.push_back({.name = armed_ ? confirmTitle_ : title_,
                     .rect = mainButtonRect().toAlignedRect(),
                     .enabled = !disabled_,
                     .press = [this] { clickMain(); }});
    if (armed_) {
      items.push_back({.name = QStringLiteral("取消"), .rect = cancelButtonRect().toAlignedRect(), .press = [this] { cancel(); }});
    }
    return items;
  });
  setAccessibleName(title);
}

// Raising the ticket makes the waiting disarm lapse, so it cannot cut short a later arming.
void DSInlineConfirmButton::cancel() {
  ++resetTicket_;
  setArmed(false);
}

void DSInlineConfirmButton::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
      clickMain();
      return;
    case Qt::Key_Escape:
      if (armed_) {
        cancel();
        return;
      }
      // At rest Escape goes on to the base class, so a surrounding dialog can still use it.
      break;
    default:
      break;
  }
  QWidget::keyPressEvent(event);
}

QFont DSInlineConfirmButton::titleFont() const { return DS::Font::system(11.5, QFont::DemiBold); }

// A title 40 wide gives 22 + 11 + 6 + 40 = 79 at rest; the same title armed gives 83, from the
// wider padding.
qreal DSInlineConfirmButton::mainWidth(bool armed) const {
  const qreal pad = armed ? 13 : 11;
  const qreal text = QFontMetricsF(titleFont()).horizontalAdvance(armed ? confirmTitle_ : title_);
  return std::ceil(pad * 2 + kIcon + kSpacing + text);
}

QSize DSInlineConfirmButton::sizeHint() const {
  const qreal w = armed_ ? kCancel + kSpacing + mainWidth(true) : mainWidth(false);
  return {int(w), int(kHeight)};
}

QRectF DSInlineConfirmButton::cancelButtonRect() const {
  // The empty rectangle contains no point, so targetAt() cannot hit the cancel button at rest.
  if (!armed_) return {};
  return {0, (height() - kCancel) / 2, kCancel, kCancel};
}

QRectF DSInlineConfirmButton::mainButtonRect() const {
  const qreal w = mainWidth(armed_);
  // Held to the right edge, which leaves the room gained by arming to the cancel button on the
  // left.
  return {width() - w, (height() - kHeight) / 2, w, kHeight};
}

bool DSInlineConfirmButton::isSettled() const { return !armedProgress_->isAnimating(); }

// Stops the main button only: an armed button stays armed and can still be cancelled or time out.
void DSInlineConfirmButton::setActionDisabled(bool disabled) {
  disabled_ = disabled;
  update();
}

void DSInlineConfirmButton::setArmed(bool armed) {
  // Setting the same state again emits nothing and leaves the spring alone, so callers need not
  // check first.
  if (armed_ == armed) return;
  armed_ = armed;
  armedProgress_->setTarget(armed ? 1 : 0);
  updateGeometry();
  update();
  emit armedChanged(armed);
}

void DSInlineConfirmButton::arm() {
  setArmed(true);
  disarmLater(++resetTicket_);
}

// Waits without blocking, then disarms only if its ticket is still the latest. If the button was
// armed with ticket 3 and then cancelled, the ticket is 4 and the wait ends without effect.
QCoro::Task<> DSInlineConfirmButton::disarmLater(quint64 ticket) {
  QPointer<DSInlineConfirmButton> self(this);
  co_await clock_.sleep(kDisarmAfter);
  // The pointer is tested first, because the widget may have been destroyed during the wait and
  // resetTicket_ with it.
  if (!self || ticket != resetTicket_) co_return;
  setArmed(false);
}

void DSInlineConfirmButton::clickMain() {
  if (disabled_) return;
  if (!armed_) {
    arm();
    return;
  }
  // The button is back at rest before confirmed() goes out, so a slot sees it disarmed and a
  // further click arms it again instead of confirming twice.
  ++resetTicket_;
  setArmed(false);
  emit confirmed();
}

DSInlineConfirmButton::Target DSInlineConfirmButton::targetAt(QPointF pos) const {
  if (cancelButtonRect().contains(pos)) return Target::Cancel;
  if (mainButtonRect().contains(pos)) return Target::Main;
  return Target::None;
}

void DSInlineConfirmButton::mousePressEvent(QMouseEvent* event) {
  pressed_ = event->button() == Qt::LeftButton ? targetAt(event->position()) : Target::None;
  update();
}

void DSInlineConfirmButton::mouseReleaseEvent(QMouseEvent* event) {
  const Target pressed = std::exchange(pressed_, Target::None);
  update();
  // Press and release must fall on the same part, so dragging off calls the click off. If the
  // button disarms while the main part is held, the release only arms it again.
  if (event->button() != Qt::LeftButton || pressed == Target::None || targetAt(event->position()) != pressed) return;
  if (pressed == Target::Cancel) {
    cancel();
  } else {
    clickMain();
  }
}

void DSInlineConfirmButton::hideEvent(QHideEvent* event) {
  ++resetTicket_;  // leaving the screen drops the pending disarm; the armed look stays
  QWidget::hideEvent(event);
}

void DSInlineConfirmButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const bool dark = Appearance::shared().isDark();
  // The spring may overshoot: t up to 1.2 lets the cancel button swell to 1.08 of its size, while
  // opacity and colours use the value capped at 1.
  const qreal t = std::clamp(armedProgress_->value(), 0.0, 1.2);
  const qreal shown = std::clamp(t, 0.0, 1.0);
  const QColor danger = DS::Color::danger.resolve(dark);

  // The cancel button fades and grows in at the leading side.
  if (shown > 0.001 && armed_) {
    const QRectF c = cancelButtonRect();
    p.save();
    p.setOpacity(shown);
    p.translate(c.center());
    const qreal s = 0.6 + 0.4 * t;
    p.scale(s, s);
    p.translate(-c.center());
    p.setPen(Qt::NoPen);
    p.setBrush(DS::Color::subtleFill.resolve(dark));
    p.drawEllipse(c);
    SymbolRegistry::paint(p, QRectF(c.center() - QPointF(5, 5), QSizeF(10, 10)), QStringLiteral("xmark"),
                          DS::System::secondaryLabel.resolve(dark));
    p.restore();
  }

  const QRectF m = mainButtonRect();
  p.save();
  if (disabled_) p.setOpacity(0.5);
  const qreal radius = m.height() / 2;
  p.setPen(Qt::NoPen);
  p.setBrush(ColorMix::mix(ColorMix::faded(danger, 0.11), danger, shown));
  p.drawRoundedRect(m, radius, radius);
  // The border fades out as the fill grows solid: halfway its strength is 0.15.
  DSSurface::strokeInside(p, m, radius, ColorMix::faded(danger, 0.3 * (1 - shown)), 0.75);
  if (pressed_ == Target::Main) {
    p.setBrush(QColor(0, 0, 0, 24));
    p.drawRoundedRect(m, radius, radius);
  }
  // Ink, icon, padding and title switch with armed_ and not with the spring, so they match the
  // width that mainButtonRect() measured.
  const QColor ink = armed_ ? QColor(Qt::white) : danger;
  const QFont font = titleFont();
  const qreal pad = armed_ ? 13 : 11;
  const QRectF icon(m.left() + pad, m.center().y() - kIcon / 2, kIcon, kIcon);
  SymbolRegistry::paint(p, icon, armed_ ? QStringLiteral("exclamationmark.triangle.fill") : icon_, ink);
  p.setFont(font);
  p.setPen(ink);
  p.drawText(QPointF(icon.right() + kSpacing, DS::Font::baselineCentredOn(font, m.center().y())),
             armed_ ? confirmTitle_ : title_);
  p.restore();
  // Drawn after the restore, so the ring keeps full strength around a dimmed button.
  if (hasFocus()) DSFocusRing::paint(p, m, radius);
}
