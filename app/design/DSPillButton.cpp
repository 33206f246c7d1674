/*
 * Paints capsule buttons on top of QPushButton's own click handling. Setters store state and ask
 * for a repaint, and for a new layout where the label's width or the height may change. In
 * paintEvent() the press spring's value fades and shrinks the pill, paintFill() draws the body and
 * hands back the label colour, and the spinner or symbol and the text follow. labelWidth() serves
 * both sizeHint() and the painting, so the space asked for matches what is drawn.
 */
#include "DSPillButton.h"

#include "design/ColorMix.h"
#include "design/DS.h"
#include "design/DSActivitySpinner.h"
#include "design/DSFocusRing.h"
#include "design/DSLayoutStyle.h"
#include "design/DSShadowCache.h"
#include "design/DSSpringValue.h"
#include "design/DSSurface.h"
#include "design/SymbolRegistry.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace {
// Shared by updateRoom() and paintFill(): the room reserved must match the shadow drawn, or its
// edge is cut off.
constexpr qreal kShadowBlur = 6;
constexpr qreal kShadowDy = 2;
constexpr qreal kSymbolGap = 5;
}  // namespace

DSPillButton::DSPillButton(Kind kind, const QString& text, QWidget* parent)
    : QPushButton(text, parent),
      kind_(kind),
      height_(kind == Kind::Scroll ? 28 : 30),
      press_(new DSSpringValue(DSAnimation::spring(0.14, 0.85), [this] { update(); }, this)) {
  // Reached with Tab, never taken by a click; the shared ring rounds the capsule. Space presses
  // the pill with the focus; Return stays with a dialog's default button.
  setFocusPolicy(Qt::TabFocus);
  setAutoDefault(false);
  DSFocusRing::setShape(this, DSFocusRing::kCapsule);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setAttribute(Qt::WA_TranslucentBackground);
  updateRoom();
  // QAbstractButton also emits these when a held pointer leaves the button and comes back, so the
  // look follows. setDown() called from code emits neither.
  connect(this, &QAbstractButton::pressed, this, [this] { animatePress(true); });
  connect(this, &QAbstractButton::released, this, [this] { animatePress(false); });
}

DSPillButton* DSPillButton::primary(const QString& text, QWidget* parent, qreal height) {
  auto* b = new DSPillButton(Kind::Primary, text, parent);
  b->setPillHeight(height);
  return b;
}

DSPillButton* DSPillButton::secondary(const QString& text, QWidget* parent, qreal height, bool active) {
  auto* b = new DSPillButton(Kind::Secondary, text, parent);
  b->setPillHeight(height);
  b->setActive(active);
  return b;
}

DSPillButton* DSPillButton::scroll(const QString& text, QWidget* parent, qreal height, bool active) {
  auto* b = new DSPillButton(Kind::Scroll, text, parent);
  b->setPillHeight(height);
  b->setActive(active);
  return b;
}

// Changes only the size asked for; the painted capsule takes its height from the widget's real
// rectangle through pillRect().
void DSPillButton::setPillHeight(qreal height) {
  height_ = height;
  updateGeometry();
  update();
}

void DSPillButton::setLabelFont(const std::optional<QFont>& font) {
  labelFont_ = font;
  updateGeometry();
  update();
}

void DSPillButton::setHorizontalPadding(std::optional<qreal> padding) {
  padding_ = padding;
  updateGeometry();
  update();
}

void DSPillButton::setActive(bool active) {
  if (active_ == active) return;
  active_ = active;
  updateGeometry();  // the label's weight changes with it
  update();
}

void DSPillButton::setSymbol(const QString& name) {
  if (symbol_ == name) return;
  symbol_ = name;
  updateGeometry();
  update();
}

// Colours take no space, so no new layout is needed. The tint shows on borderless and secondary
// pills; the other kinds ignore it.
void DSPillButton::setTint(const std::optional<DynamicColor>& tint) {
  tint_ = tint;
  update();
}

// Replaces the look of the kind, but a borderless pill is decided first in paintFill() and ignores
// the face.
void DSPillButton::setFace(const std::optional<Face>& face) {
  face_ = face;
  update();
}

void DSPillButton::setBorderless(bool borderless) {
  if (borderless_ == borderless) return;
  borderless_ = borderless;
  update();
}

void DSPillButton::setBusy(bool busy) {
  if (busy_ == busy) return;
  busy_ = busy;
  // Created at the first busy state and then reused. A busy pill therefore has a spinner
  // animation, which paintEvent() relies on when it reads the current value without a null test.
  if (busy && !spin_) {
    spin_ = new QVariantAnimation(this);
    DSActivitySpinner::configure(*spin_);
    connect(spin_, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
  }
  if (busy) {
    spin_->start();
  } else if (spin_) {
    // Stopped when idle, or it would go on repainting the pill for nothing.
    spin_->stop();
  }
  updateGeometry();
  update();
}

void DSPillButton::updateRoom() {
  if (kind_ != Kind::Primary) return;
  const int e = int(DSShadowCache::extent(kShadowBlur));
  // The shadow lies 2 lower than the pill, so the top needs 2 less room and the bottom 2 more. Set
  // once for a primary pill, and kept even if a face or the borderless look draws no shadow.
  DSLayoutStyle::giveRoom(this, QMargins(e, e - int(kShadowDy), e, e + int(kShadowDy)));
}

qreal DSPillButton::pressProgress() const { return press_->value(); }

void DSPillButton::animatePress(bool down) {
  const qreal target = down ? 1.0 : 0.0;
  press_->setTarget(target, kind_ != Kind::Scroll);  // the scroll pill only fades its fill, at once
}

// A font set by the caller wins outright, so the active state then no longer changes the weight or
// the width.
QFont DSPillButton::labelFont() const {
  if (labelFont_) return *labelFont_;
  const bool strong = kind_ == Kind::Primary || active_;
  return DS::Font::system(11.5, strong ? QFont::DemiBold : QFont::Medium);
}

qreal DSPillButton::labelWidth() const {
  qreal w = QFontMetricsF(labelFont()).horizontalAdvance(text());
  // Spinner and symbol share one slot, so a pill with a symbol keeps its width when it turns busy,
  // while one without grows by 11.5 + 5. A text 40 wide with a symbol makes 56.5, and a primary
  // pill then asks for ceil(56.5 + 26) = 83 plus its room.
  if (!symbol_.isEmpty() || busy_) w += 11.5 + (text().isEmpty() ? 0 : kSymbolGap);
  return w;
}

QSize DSPillButton::sizeHint() const {
  const QMargins room = DSLayoutStyle::room(this);
  const int w = int(std::ceil(labelWidth() + 2 * horizontalPadding()));
  return QSize(w + room.left() + room.right(), int(std::ceil(height_)) + room.top() + room.bottom());
}

QRectF DSPillButton::pillRect() const { return QRectF(rect().marginsRemoved(DSLayoutStyle::room(this))); }

void DSPillButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF pill = pillRect();
  const qreal radius = pill.height() / 2;
  const qreal t = press_->value();

  // Set before anything is drawn, so shadow, fill and label change together. Fully pressed, a
  // primary pill has opacity 0.86, other kinds 0.82, and a width of 100 becomes 97.5.
  if (kind_ != Kind::Scroll) {  // pressed: the whole button fades and shrinks about its centre
    p.setOpacity(1.0 - t * (kind_ == Kind::Primary ? 0.14 : 0.18));
    const qreal scale = 1.0 - t * 0.025;
    p.translate(pill.center());
    p.scale(scale, scale);
    p.translate(-pill.center());
  }

  const QColor labelColor = paintFill(p, pill, radius, t);

  const QFont font = labelFont();
  const QFontMetricsF fm(font);
  qreal x = pill.center().x() - labelWidth() / 2;
  if (busy_) {
    // The spinner is 13.5 wide in a slot of 11.5 and starts 1 early, so it overhangs evenly and
    // the text stays where a symbol would put it.
    DSActivitySpinner::paint(p, QRectF(x - 1, pill.center().y() - 13.5 / 2, 13.5, 13.5), labelColor,
                             spin_->currentValue().toInt());
    x += 11.5 + kSymbolGap;
  } else if (!symbol_.isEmpty()) {
    SymbolRegistry::paint(p, QRectF(x, pill.center().y() - 11.5 / 2, 11.5, 11.5), symbol_, labelColor);
    x += 11.5 + kSymbolGap;
  }
  p.setFont(font);
  p.setPen(labelColor);
  // Centres the font's full height on the pill. With ascent 11, descent 3 and a centre at 15 the
  // baseline is 19, and the text spans 8 to 22.
  const qreal baseline = pill.center().y() + (fm.ascent() - fm.descent()) / 2;
  p.drawText(QPointF(x, baseline), text());
}

// The cases are tried in order and the first match returns: borderless, face, muted, then the
// kind. Moving one changes which look wins when several apply.
QColor DSPillButton::paintFill(QPainter& p, const QRectF& pill, qreal radius, qreal t) const {
  const bool muted = !isEnabled() && !busy_;
  if (borderless_) {
    const QColor label = (tint_ ? *tint_ : DS::System::secondaryLabel).current();
    if (muted) return ColorMix::faded(label, 0.55);
    // At rest nothing is filled, and the label stands alone.
    if (t > 0) {
      p.setPen(Qt::NoPen);
      p.setBrush(DS::Color::subtleFill.withOpacity(t * 1.6).current());
      p.drawRoundedRect(pill, radius, radius);
    }
    return label;
  }
  if (face_) {
    QColor fill = face_->fill;
    if (t > 0) fill = ColorMix::mix(fill, face_->ink, 0.12 * t);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(pill, radius, radius);
    DSSurface::strokeInside(p, pill, radius, face_->stroke, face_->strokeWidth);
    // A disabled face keeps its fill and stroke; only the ink fades.
    return muted ? ColorMix::faded(face_->ink, 0.45) : face_->ink;
  }
  if (muted) {
    // Muted whatever the kind: no accent and no shadow, so it never reads as a button that acts.
    p.setPen(Qt::NoPen);
    p.setBrush(DS::Color::subtleFill.current());
    p.drawRoundedRect(pill, radius, radius);
    DSSurface::strokeInside(p, pill, radius, DS::Color::hairline.current(), 0.75);
    return ColorMix::faded(DS::System::secondaryLabel.current(), 0.75);
  }
  QColor labelColor;
  switch (kind_) {
    case Kind::Primary: {
      QColor shadow = DS::Color::accent.current();
      // The shadow weakens from 0.24 to 0.12 as the pill goes down, on top of the fade of the
      // whole button.
      shadow.setAlphaF(0.24 - 0.12 * t);
      DSShadowCache::paint(p, pill, radius, kShadowBlur, QPointF(0, kShadowDy), shadow);
      QLinearGradient fill(pill.topLeft(), pill.bottomLeft());
      fill.setColorAt(0, DS::Color::accent.current());
      fill.setColorAt(1, DS::Color::accentDeep.current());
      p.setPen(Qt::NoPen);
      p.setBrush(fill);
      p.drawRoundedRect(pill, radius, radius);
      QLinearGradient rim(pill.topLeft(), pill.bottomLeft());
      rim.setColorAt(0, QColor::fromRgbF(1, 1, 1, 0.32));
      rim.setColorAt(1, QColor::fromRgbF(1, 1, 1, 0.06));
      DSSurface::strokeInside(p, pill, radius, rim, 0.75);
      labelColor = Qt::white;
      break;
    }
    case Kind::Secondary:
      // A tint wins over the active state, because this branch returns before active_ is looked
      // at. Its fill goes from 0.13 at rest to 0.13 * 1.6 = 0.208 fully pressed.
      if (tint_) {
        const QColor tint = tint_->current();
        p.setPen(Qt::NoPen);
        p.setBrush(ColorMix::faded(tint, 0.13 * (1.0 + t * 0.6)));
        p.drawRoundedRect(pill, radius, radius);
        DSSurface::strokeInside(p, pill, radius, ColorMix::faded(tint, 0.32), 0.75);
        return tint;
      }
      // An untinted secondary pill shares the scroll pill's drawing and differs only in base
      // colour and strengths.
      [[fallthrough]];
    case Kind::Scroll: {
      const bool secondary = kind_ == Kind::Secondary;
      const DynamicColor& base = active_ ? DS::Color::accentSoft : (secondary ? DS::Color::controlFill : DS::Color::subtleFill);
      p.setPen(Qt::NoPen);
      // Down to 0.72 for a secondary pill and 0.65 for a scroll pill, whose only sign of being
      // pressed this is, as paintEvent() neither fades nor shrinks it.
      p.setBrush(base.withOpacity(1.0 - t * (secondary ? 0.28 : 0.35)).current());
      p.drawRoundedRect(pill, radius, radius);
      DSSurface::strokeInside(p, pill, radius, (active_ ? DS::Color::accentBorder : DS::Color::hairline).current(), 0.75);
      labelColor = active_ ? DS::Color::accent.current() : DS::System::label.current();
      if (!active_) labelColor = ColorMix::faded(labelColor, secondary ? 0.88 : 0.86);
      break;
    }
  }
  return labelColor;
}
