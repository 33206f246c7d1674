#include "NativeTabTourOverlay.h"

#include "TabTourActivationState.h"
#include "TabTourAnchorStore.h"
#include "TabTourBubble.h"
#include "TabTourBubbleTransition.h"
#include "core/TabTourRuntime.h"

#include "design/Appearance.h"
#include "design/DS.h"
#include "design/DSPillButton.h"
#include "design/DSShadowCache.h"
#include "design/DSSurface.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QPushButton>

namespace {
constexpr int kPulseMs = 1400;
constexpr int kFadeMs = 180;

// Its texts wrap at the bubble's width, so its height is the one for that width.
int heightAtWidth(QWidget& bubble, int width) {
  const int height = bubble.heightForWidth(width);
  return height > 0 ? height : bubble.sizeHint().height();
}
}  // namespace

NativeTabTourOverlay::NativeTabTourOverlay(NativeTab tab, int stepIndex, Actions actions, QWidget* parent)
    : QWidget(parent), tab_(tab), stepIndex_(stepIndex), actions_(std::move(actions)) {
  setAttribute(Qt::WA_NoSystemBackground);
  if (parent) {
    setGeometry(parent->rect());
    parent->installEventFilter(this);
  }
  qApp->installEventFilter(this);
  TabTourRuntime::isActive = true;
  TabTourActivationState::shared().setActive(true);
  connect(&TabTourAnchorStore::shared(), &TabTourAnchorStore::framesChanged, this, &NativeTabTourOverlay::relayout);
  pulse_.setStartValue(0.0);
  pulse_.setEndValue(1.0);
  pulse_.setDuration(kPulseMs);
  pulse_.setEasingCurve(QEasingCurve::OutQuad);
  pulse_.setLoopCount(-1);
  connect(&pulse_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    pulseProgress_ = v.toReal();
    update();
  });
  if (!Appearance::shared().reduceMotion()) pulse_.start();
  QPointer<NativeTabTourOverlay> self(this);
  // The tour covers the window: no page under it hears a key while it is shown.
  keys_ = KeyRouter::add({.scope = this, .kind = KeyRouter::Kind::cover, .handler = [self](QKeyEvent& event) {
                            using Outcome = KeyRouter::Outcome;
                            if (!self || !self->keysApply(event) || !isTourKey(event)) return Outcome::pass;
                            const bool last = self->stepIndex_ >= int(TabTourCatalog::steps(self->tab_).size()) - 1;
                            switch (event.key()) {
                              case Qt::Key_Left:
                                self->back();
                                return Outcome::acted;
                              case Qt::Key_Escape:
                                self->finish();
                                return Outcome::taken;  // the tour ended: behind it nothing more happens
                              default:
                                self->advance();
                                return last ? Outcome::taken : Outcome::acted;
                            }
                          }});
  rebuildBubble();
  raise();
  show();
  if (bubble_) bubble_->raise();
  if (Appearance::shared().reduceMotion()) return;
  fade(this, true);
  if (bubble_) fade(bubble_, true);
}

NativeTabTourOverlay::~NativeTabTourOverlay() {
  shutDown();
  delete bubble_.data();
}

// Once: an overlay fading out must not end the tour of the one that replaced it.
void NativeTabTourOverlay::shutDown() {
  if (shutDown_) return;
  shutDown_ = true;
  if (keys_) KeyRouter::remove(*keys_);
  keys_.reset();
  if (qApp) qApp->removeEventFilter(this);
  pulse_.stop();
  TabTourRuntime::isActive = false;
  TabTourActivationState::shared().setActive(false);  // also empties the anchor store
}

void NativeTabTourOverlay::fade(QWidget* widget, bool in) {
  auto* effect = new QGraphicsOpacityEffect(widget);
  effect->setOpacity(in ? 0 : 1);
  widget->setGraphicsEffect(effect);
  auto* animation = new QPropertyAnimation(effect, "opacity", effect);
  animation->setDuration(kFadeMs);
  animation->setEndValue(in ? 1.0 : 0.0);
  if (in) {
    // Gone once in: the effect would slow every repaint of the pulse.
    connect(animation, &QAbstractAnimation::finished, widget, [widget] { widget->setGraphicsEffect(nullptr); });
  } else {
    connect(animation, &QAbstractAnimation::finished, widget, [widget] {
      widget->hide();
      widget->deleteLater();
    });
  }
  animation->start();
}

int NativeTabTourOverlay::safeIndex() const {
  const int count = int(TabTourCatalog::steps(tab_).size());
  return std::clamp(stepIndex_, 0, std::max(count - 1, 0));
}

void NativeTabTourOverlay::setStep(NativeTab tab, int stepIndex) {
  if (tab == tab_ && stepIndex == stepIndex_) return;
  tab_ = tab;
  stepIndex_ = stepIndex;
  rebuildBubble();
}

bool NativeTabTourOverlay::isTourKey(const QKeyEvent& event) {
  switch (event.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
    case Qt::Key_Right:
    case Qt::Key_Left:
    case Qt::Key_Escape:
      return true;
    default:
      return false;
  }
}

bool NativeTabTourOverlay::keysApply(const QKeyEvent& event) const {
  if (!TabTourRuntime::isActive || finished_) return false;
  return !(event.modifiers() & Qt::ControlModifier);
}

void NativeTabTourOverlay::advance() {
  const int count = int(TabTourCatalog::steps(tab_).size());
  if (stepIndex_ < count - 1) {
    if (actions_.onStep) actions_.onStep(stepIndex_ + 1);
  } else {
    finish();
  }
}

void NativeTabTourOverlay::back() {
  if (stepIndex_ >= 1 && actions_.onStep) actions_.onStep(stepIndex_ - 1);
}

void NativeTabTourOverlay::finish() {
  if (finished_) return;
  finished_ = true;
  shutDown();
  if (actions_.onFinish) actions_.onFinish();
}

void NativeTabTourOverlay::leave() {
  finished_ = true;
  shutDown();
  // While it fades out, the page under it has its clicks again.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  if (bubble_) bubble_->setAttribute(Qt::WA_TransparentForMouseEvents);
  if (Appearance::shared().reduceMotion() || !isVisible()) {
    if (bubble_) bubble_->deleteLater();
    hide();
    deleteLater();
    return;
  }
  if (bubble_) {
    bubble_->setGraphicsEffect(nullptr);
    fade(bubble_, false);
  }
  fade(this, false);
}

// The step's bubble fades and grows in while the old one fades and shrinks out where it stood.
void NativeTabTourOverlay::rebuildBubble() {
  const QList<TabTourCatalog::Step> steps = TabTourCatalog::steps(tab_);
  if (steps.isEmpty()) return;
  const int index = safeIndex();
  const bool hadBubble = bubble_;
  if (QPointer<TabTourBubble> old = bubble_.data()) {
    old->disconnect(this);
    old->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (Appearance::shared().reduceMotion()) {
      old->deleteLater();
    } else {
      auto* out = new TabTourBubbleTransition(TabTourBubbleTransition::Direction::leaving, old);
      old->setGraphicsEffect(out);
      connect(out, &TabTourBubbleTransition::finished, old, &QObject::deleteLater);
      out->start();
    }
  }
  const QSizeF bubbleSize = TabTourGeometry::bubbleSize(size(), measuredBubbleHeight_);
  // Beside the overlay, not in it, so that an old one can fade out over the new one.
  auto* bubble = new TabTourBubble(tab_, steps[index], index, int(steps.size()), bubbleSize.width(),
                                   parentWidget() ? parentWidget() : this);
  connect(bubble, &TabTourBubble::exitClicked, this, &NativeTabTourOverlay::finish);
  connect(bubble, &TabTourBubble::backClicked, this, &NativeTabTourOverlay::back);
  connect(bubble, &TabTourBubble::forwardClicked, this, &NativeTabTourOverlay::advance);
  bubble_ = bubble;
  const qreal measured = heightAtWidth(*bubble, int(bubbleSize.width()));
  if (TabTourGeometry::acceptsMeasuredHeight(measuredBubbleHeight_, measured)) measuredBubbleHeight_ = measured;
  relayout();
  bubble->show();
  bubble->raise();
  if (Appearance::shared().reduceMotion() || !hadBubble) return;
  // A new step's bubble eases in, growing from just under its size.
  auto* in = new TabTourBubbleTransition(TabTourBubbleTransition::Direction::entering, bubble);
  bubble->setGraphicsEffect(in);
  connect(in, &TabTourBubbleTransition::finished, bubble, [bubble] { bubble->setGraphicsEffect(nullptr); });
  in->start();
}

void NativeTabTourOverlay::relayout() {
  const QList<TabTourCatalog::Step> steps = TabTourCatalog::steps(tab_);
  if (steps.isEmpty()) return;
  const TabTourCatalog::Step& step = steps[safeIndex()];
  // Anchor frames are in window coordinates; the overlay may sit below a menu bar.
  const QPoint origin = parentWidget() ? mapTo(window(), QPoint(0, 0)) : QPoint();
  QHash<QString, QRectF> local;
  const QHash<QString, QRectF>& frames = TabTourAnchorStore::shared().windowFrames();
  for (auto it = frames.begin(); it != frames.end(); ++it) local.insert(it.key(), it.value().translated(-origin));
  const QRectF target = TabTourGeometry::targetRect(step.anchorId, tab_, local, size());
  layout_ = TabTourGeometry::layout(step, target, size(), measuredBubbleHeight_);
  if (bubble_) {
    const QSizeF bubbleSize = TabTourGeometry::bubbleSize(size(), measuredBubbleHeight_);
    const int height = heightAtWidth(*bubble_, int(bubbleSize.width()));
    // Centred on the placed rectangle, as tall as its texts need, and never past the bottom edge.
    QRect placed(int(layout_.bubble.x()), int(layout_.bubble.y() + (bubbleSize.height() - height) / 2),
                 int(bubbleSize.width()), height);
    if (placed.bottom() > this->height() - 8) placed.moveBottom(this->height() - 8);
    if (placed.top() < 8) placed.moveTop(8);
    if (bubble_->parentWidget() != this) placed.translate(pos());
    bubble_->setGeometry(placed);
  }
  update();
}

void NativeTabTourOverlay::resizeEvent(QResizeEvent*) { relayout(); }

bool NativeTabTourOverlay::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
  if (takesClickAbove(watched, event)) return true;
  // The tour's keys come to it as key presses: a workspace's shortcut does not take them first.
  if (event->type() == QEvent::ShortcutOverride) {
    const auto& key = *static_cast<QKeyEvent*>(event);
    const auto* widget = qobject_cast<QWidget*>(watched);
    if (widget && widget->window() == window() && KeyRouter::isInFront(this) && keysApply(key) && isTourKey(key)) {
      event->accept();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// A window-level widget raised over the overlay after it came (the memory-card prompt, the
// feedback banner) takes no click during the tour: the overlay takes every click outside the
// bubble, wherever it lands on the window's content.
bool NativeTabTourOverlay::takesClickAbove(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseButtonDblClick &&
      type != QEvent::Wheel) {
    return false;
  }
  auto* widget = qobject_cast<QWidget*>(watched);
  QWidget* host = parentWidget();
  if (finished_ || !widget || !host || !isVisible() || widget == this || isAncestorOf(widget)) return false;
  if (bubble_ && (widget == bubble_ || bubble_->isAncestorOf(widget))) return false;
  // The host itself only sees what its children let through (a click beside the bubble's shape).
  if (widget == host || !host->isAncestorOf(widget)) return false;
  const auto* pointer = static_cast<QSinglePointEvent*>(event);
  if (!rect().contains(mapFromGlobal(pointer->globalPosition().toPoint()))) return false;
  if (type == QEvent::MouseButtonPress && pointer->button() == Qt::LeftButton) advance();
  event->accept();
  return true;
}

// The bubble lies above the overlay and takes its own clicks; every other one ends here.
void NativeTabTourOverlay::mousePressEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() == Qt::LeftButton && !finished_) advance();
}

void NativeTabTourOverlay::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }

void NativeTabTourOverlay::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = layout_.spotlight;
  const qreal c = layout_.cornerRadius;
  const bool area = layout_.area;
  QPainterPath scrim;
  scrim.setFillRule(Qt::OddEvenFill);
  scrim.addRect(rect());
  if (r.width() > 1 && r.height() > 1) {
    const qreal radius = std::min(c, std::min(r.width(), r.height()) / 2);
    scrim.addRoundedRect(r, radius, radius);
  }
  p.fillPath(scrim, QColor::fromRgbF(0, 0, 0, area ? 0.44f : 0.56f));

  QColor accent = DS::Color::accent.current();
  QColor glow = accent;
  glow.setAlphaF(area ? 0.18f : 0.36f);
  p.setPen(QPen(glow, 6));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(r.adjusted(-2, -2, 2, 2), c + 2, c + 2);
  accent.setAlphaF(area ? 0.65f : 0.95f);
  DSSurface::strokeInside(p, r, c, accent, area ? 1.25 : 1.75);

  if (bubble_) {
    QRectF bubble(bubble_->geometry());
    if (bubble_->parentWidget() != this) bubble.translate(-QPointF(pos()));
    DSShadowCache::paint(p, bubble, TabTourBubble::kRadius, 22, QPointF(0, 10),
                         QColor::fromRgbF(0, 0, 0, 0.42f));
  }

  if (!area && pulse_.state() == QAbstractAnimation::Running) {
    const qreal scale = 0.995 + (1.03 - 0.995) * pulseProgress_;
    const qreal opacity = 0.44 + (0.08 - 0.44) * pulseProgress_;
    QRectF ring(0, 0, (r.width() + 10) * scale, (r.height() + 10) * scale);
    ring.moveCenter(r.center());
    QColor pulse = DS::Color::accent.current();
    pulse.setAlphaF(float(0.32 * opacity / 0.44));
    p.setPen(QPen(pulse, 1));
    p.drawRoundedRect(ring, c + 3, c + 3);
  }
}
