/*
 * Draws a column of numbers under a caption and turns buttons, arrow keys, scrolling and dragging
 * into changes of one integer. All of these inputs end in step, which clamps the target, starts
 * the roll, stores the value and only then emits valueChanged. setValue changes the value with
 * neither a signal nor a new roll. Painting adds two offsets to each row, the live drag and what
 * remains of the roll, so the numbers don't jump when a drag hands over to a roll. The two
 * animations only request repaints; paintEvent reads their current amounts.
 */
#include "NativeDurationWheel.h"

#include "HistoryPaint.h"

#include "design/Appearance.h"
#include "design/DS.h"
#include "design/DSFocusRing.h"

#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

using HistoryPaint::color;
using HistoryPaint::withAlpha;

constexpr int kButtonSize = 26;
constexpr int kButtonInset = 4;
constexpr qreal kDragRows = 2.4;
// Points of precise scrolling per step; a line-based wheel steps once per line.
constexpr qreal kPreciseStep = 9;

// One round step button: its chevron on a faint circle.
class StepButton : public QPushButton {
 public:
  StepButton(bool upward, QWidget* parent) : QPushButton(parent), upward_(upward) {
    setFixedSize(kButtonSize, kButtonSize);
    setFocusPolicy(Qt::TabFocus);  // reached with Tab, never taken by a click
    // Otherwise Enter in a surrounding dialog could press the button.
    setAutoDefault(false);
    DSFocusRing::setShape(this, DSFocusRing::kCapsule);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool hovered = isEnabled() && underMouse();
    const QColor primary = color(DS::System::label);
    const qreal scale = isDown() ? 0.93 : 1.0;
    p.translate(width() / 2.0, height() / 2.0);
    p.scale(scale, scale);
    p.setOpacity(isDown() ? 0.88 : 1.0);
    // Inset by half a point so the one-point outline stays inside the widget: the circle runs from
    // −12.5 to 12.5 and its stroke reaches 13, the edge of the 26-point button.
    const QRectF circle(-kButtonSize / 2.0 + 0.5, -kButtonSize / 2.0 + 0.5, kButtonSize - 1, kButtonSize - 1);
    p.setPen(QPen(withAlpha(primary, hovered ? 0.18 : 0.1), 1));
    p.setBrush(withAlpha(primary, hovered ? 0.13 : 0.075));
    p.drawEllipse(circle);
    const QColor mark = !isEnabled() ? withAlpha(color(DS::System::secondaryLabel), 0.3)
                        : hovered    ? primary
                                     : withAlpha(color(DS::System::secondaryLabel), 0.82);
    QPainterPath chevron;
    // y grows downwards, so 1.5 puts the ends below and the tip above, which points up; −1.5
    // mirrors it.
    const qreal dy = upward_ ? 1.5 : -1.5;
    chevron.moveTo(-4, dy);
    chevron.lineTo(0, -dy);
    chevron.lineTo(4, dy);
    p.setPen(QPen(mark, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(chevron);
  }

 private:
  bool upward_;
};

}  // namespace

NativeDurationWheel::NativeDurationWheel(const QString& title, int minimum, int maximum, QWidget* parent,
                                         qreal bodyWidth, qreal bodyHeight)
    : QWidget(parent),
      title_(title),
      minimum_(minimum),
      maximum_(maximum),
      value_(minimum),
      bodyWidth_(bodyWidth),
      bodyHeight_(bodyHeight),
      up_(new StepButton(true, this)),
      down_(new StepButton(false, this)) {
  setAttribute(Qt::WA_Hover);
  // The keyboard turns it too: Up and Down step it while it has the focus.
  setFocusPolicy(Qt::StrongFocus);
  // sizeHint reads the body size, so those members must be set by now; the buttons must exist too,
  // because resizeEvent moves them.
  setFixedSize(sizeHint());
  DSFocusRing::setShape(this, 12, QMargins(0, int(captionHeight() + kCaptionGap), 0, 0));
  setToolTip(QStringLiteral("上下拖动、滚动滚轮，或点上下圆形按钮调整") + title_);
  up_->setToolTip(QStringLiteral("增加") + title_);
  up_->setAccessibleName(QStringLiteral("增加") + title_);
  down_->setToolTip(QStringLiteral("减少") + title_);
  down_->setAccessibleName(QStringLiteral("减少") + title_);
  connect(up_, &QPushButton::clicked, this, [this] { step(1); });
  connect(down_, &QPushButton::clicked, this, [this] { step(-1); });
  connect(&Appearance::shared(), &Appearance::changed, this, [this] { update(); });
  for (QVariantAnimation* a : {&stepRoll_, &hoverFade_}) {
    a->setEasingCurve(QEasingCurve::OutCubic);
    connect(a, &QVariantAnimation::valueChanged, this, [this] { update(); });
  }
  stepRoll_.setDuration(kStepMs);
  hoverFade_.setDuration(kHoverMs);
  refreshButtons();
}

// The numbers start where the old value left them and roll to rest.
void NativeDurationWheel::rollFrom(qreal offset) {
  stepRoll_.stop();
  if (std::abs(offset) < 0.5) return;
  // Limited to 72 points either way, so a jump of 10 rows (300 points) starts its roll at 72 and
  // not far outside the body.
  stepRoll_.setStartValue(std::clamp(offset, -kDragRows * kRowHeight, kDragRows * kRowHeight));
  stepRoll_.setEndValue(0.0);
  stepRoll_.start();
}

void NativeDurationWheel::fadeHover(bool in) {
  // Read before the animation is set up again, so a pointer that leaves halfway through the
  // fade-in fades out from the amount already reached.
  const qreal from = hoverAmount();
  hoverFade_.stop();
  hoverFade_.setStartValue(from);
  hoverFade_.setEndValue(in ? 1.0 : 0.0);
  hoverFade_.start();
}

qreal NativeDurationWheel::captionHeight() const { return std::ceil(DS::Font::lineHeight(DS::Font::system(10.5))); }

QSize NativeDurationWheel::sizeHint() const {
  return QSize(static_cast<int>(bodyWidth_), static_cast<int>(captionHeight() + kCaptionGap + bodyHeight_));
}

QRectF NativeDurationWheel::bodyRect() const {
  return QRectF((width() - bodyWidth_) / 2, captionHeight() + kCaptionGap, bodyWidth_, bodyHeight_);
}

// Neither clamps nor emits, so an owner can hand a value back from its valueChanged handler
// without starting a loop.
void NativeDurationWheel::setValue(int value) {
  if (value == value_) return;
  value_ = value;
  refreshButtons();
  update();
}

// The sum is widened first, so a value near the limits of int cannot overflow. In the range 0 to
// 23 with 23 shown, row 1 would be 24 and is blank, while row −1 gives 22.
QString NativeDurationWheel::rowText(int k) const {
  const long long shown = static_cast<long long>(value_) + k;
  return shown < minimum_ || shown > maximum_ ? QStringLiteral(" ") : QString::number(shown);
}

void NativeDurationWheel::step(int delta) {
  // A value set outside the range comes back to the nearest bound: with 0 to 365 and 400 shown, a
  // step of −1 gives 399, clamped to 365.
  const long long next = std::clamp<long long>(static_cast<long long>(value_) + delta, minimum_, maximum_);
  if (next == value_) return;
  // The new value was drawn (next − value) rows below the centre (less what a drag moved).
  rollFrom(stepOffset() + dragOffset_ + static_cast<qreal>(next - value_) * kRowHeight);
  // Must follow the roll, whose offset needs the old value. From 5 to 6 at rest that offset is 30,
  // so the 6 starts where the row below the centre showed it.
  setValue(static_cast<int>(next));
  emit valueChanged(value_);
}

void NativeDurationWheel::refreshButtons() {
  up_->setEnabled(value_ < maximum_);
  down_->setEnabled(value_ > minimum_);
}

void NativeDurationWheel::resizeEvent(QResizeEvent*) {
  const QRectF body = bodyRect();
  up_->move(static_cast<int>(body.right() - kButtonInset - kButtonSize), static_cast<int>(body.top() + kButtonInset));
  down_->move(static_cast<int>(body.right() - kButtonInset - kButtonSize),
              static_cast<int>(body.bottom() - kButtonInset - kButtonSize));
}

void NativeDurationWheel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor primary = color(DS::System::label);
  const QColor secondary = color(DS::System::secondaryLabel);
  // Caption.
  p.setFont(DS::Font::system(10.5, QFont::Medium));
  p.setPen(secondary);
  p.drawText(QRectF(0, 0, width(), captionHeight()), Qt::AlignCenter, title_);

  const QRectF body = bodyRect();
  QPainterPath shape;
  shape.addRoundedRect(body, 12, 12);
  const qreal hover = hoverAmount();
  p.fillPath(shape, withAlpha(primary, 0.04 + 0.025 * hover));
  // Selection band.
  const QRectF band(body.left() + 9, body.center().y() - kRowHeight / 2, body.width() - 18, kRowHeight);
  QColor control = palette().color(QPalette::Base);
  control.setAlphaF(0.62);
  p.setPen(QPen(withAlpha(color(DS::Color::accent), 0.16 + 0.16 * hover), 1));
  p.setBrush(control);
  p.drawRoundedRect(band, 7, 7);

  // Numbers, following a drag, fading out at the top and bottom.
  QImage layer(body.size().toSize() * devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
  layer.setDevicePixelRatio(devicePixelRatioF());
  layer.fill(Qt::transparent);
  {
    // On a layer of its own the fade mask below cuts only the numbers, not the band behind them.
    // The scope ends this painter before the layer is drawn.
    QPainter numbers(&layer);
    numbers.setRenderHint(QPainter::TextAntialiasing);
    const qreal rowWidth = body.width() - 30;
    for (int k = -2; k <= 2; ++k) {
      // Five rows of 30 fill the default height of 150 exactly: at rest row −2 starts at 0 and row
      // 2 at 120. Each row sits 8 points left of the middle, away from the step buttons.
      const QRectF row((body.width() - rowWidth) / 2 - 8, body.height() / 2 - kRowHeight / 2 + k * kRowHeight + dragOffset_ + stepOffset(),
                       rowWidth, kRowHeight);
      const bool centre = k == 0;
      numbers.setOpacity(centre ? 1.0 : std::max(0.9 - 0.13 * std::abs(k), 0.25) * 0.72);
      numbers.setFont(DS::Font::system(centre ? 17 : 12.5, centre ? QFont::DemiBold : QFont::Normal,
                                       DS::Font::Design::Rounded));
      numbers.setPen(centre ? primary : secondary);
      numbers.drawText(row, Qt::AlignCenter, rowText(k));
    }
    numbers.setOpacity(1);
    // Scales the numbers by the mask's alpha, so black here means opaque and is not a colour that
    // shows. At a height of 150 the fade covers the outer 21 points at each end.
    numbers.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    QLinearGradient mask(0, 0, 0, body.height());
    mask.setColorAt(0, Qt::transparent);
    mask.setColorAt(0.14, Qt::black);
    mask.setColorAt(0.86, Qt::black);
    mask.setColorAt(1, Qt::transparent);
    numbers.fillRect(QRectF(QPointF(0, 0), body.size()), mask);
  }
  p.setClipPath(shape);
  p.drawImage(body.topLeft(), layer);
}

void NativeDurationWheel::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !bodyRect().contains(event->position())) return QWidget::mousePressEvent(event);
  dragging_ = true;
  dragStartY_ = event->position().y();
  event->accept();
}

void NativeDurationWheel::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_) return QWidget::mouseMoveEvent(event);
  const qreal translation = event->position().y() - dragStartY_;
  dragOffset_ = std::clamp(translation, -kDragRows * kRowHeight, kDragRows * kRowHeight);
  update();
}

void NativeDurationWheel::mouseReleaseEvent(QMouseEvent* event) {
  if (!dragging_) return QWidget::mouseReleaseEvent(event);
  dragging_ = false;
  const qreal translation = event->position().y() - dragStartY_;
  // Halves away from zero; the whole drag counts, not the limited offset.
  const int n = static_cast<int>(std::round(-translation / kRowHeight));
  // Must run while dragOffset_ still holds the drag. For 100 points up the numbers followed only
  // to −72, but n is 3, so the roll starts at −72 + 90 = 18. With no step the numbers go straight
  // back.
  if (n != 0) step(n);  // rolls on from where the drag left the numbers
  dragOffset_ = 0;
  update();
}

void NativeDurationWheel::keyPressEvent(QKeyEvent* event) {
  // Arrow keys carry the keypad modifier on macOS, so that one is let through; with any other
  // modifier the key goes to the base class.
  if (event->modifiers() & ~Qt::KeypadModifier) return QWidget::keyPressEvent(event);
  switch (event->key()) {
    case Qt::Key_Up: step(1); break;
    case Qt::Key_Down: step(-1); break;
    default: QWidget::keyPressEvent(event); return;
  }
  event->accept();
}

void NativeDurationWheel::wheelEvent(QWheelEvent* event) {
  const bool precise = !event->pixelDelta().isNull();
  const qreal delta = precise ? event->pixelDelta().y() : event->angleDelta().y() / 120.0;
  scrollAccum_ += delta;
  const int n = static_cast<int>(std::trunc(scrollAccum_ / (precise ? kPreciseStep : 1.0)));
  if (n != 0) {
    // The remainder is dropped: precise moves of 4, 4 and 3 add up to 11, give one step and leave
    // 0, not 2.
    scrollAccum_ = 0;
    step(n);
  }
  // Every scroll over the wheel is the wheel's, also at a bound: the page behind stays put.
  event->accept();
}

void NativeDurationWheel::enterEvent(QEnterEvent* event) {
  hovering_ = true;
  fadeHover(true);
  QWidget::enterEvent(event);
}

void NativeDurationWheel::leaveEvent(QEvent* event) {
  hovering_ = false;
  // A part-finished scroll must not complete a step on the pointer's next visit.
  scrollAccum_ = 0;
  fadeHover(false);
  QWidget::leaveEvent(event);
}

void NativeDurationWheel::hideEvent(QHideEvent* event) {
  scrollAccum_ = 0;
  QWidget::hideEvent(event);
}
