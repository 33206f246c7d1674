/*
 * Draws a two-way switch in a single paint pass, with the two buttons serving only as click areas
 * and sources of geometry. A click emits picked() and changes nothing by itself; the owner answers
 * with setSelection(), which moves the spring's target. Each spring tick repaints the pill, and
 * paintEvent() derives the warm capsule's place, the ink colours and the font weights from that
 * one value.
 */
#include "ReviewSourcePickerPill.h"

#include "design/ColorMix.h"
#include "design/DS.h"
#include "design/DSAnimation.h"
#include "design/DSSpringValue.h"
#include "design/ReviewPalette.h"
#include "design/SymbolRegistry.h"

#include <QAbstractButton>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

constexpr qreal kHeight = 32;
constexpr qreal kPad = 3;
constexpr qreal kSpacing = 2;
constexpr qreal kButtonHeight = 26;

QString iconOf(ReviewSourceMode mode) {
  return mode == ReviewSourceMode::applePhotos ? QStringLiteral("icloud.and.arrow.down") : QStringLiteral("internaldrive");
}

// One choice: its symbol and short title, drawn by the pill, which knows how chosen it is.
class SourceButton : public QAbstractButton {
 public:
  SourceButton(ReviewSourceMode mode, QWidget* parent) : QAbstractButton(parent), mode_(mode) {
    setObjectName(QStringLiteral("review.source.") + ReviewSourceModes::rawValue(mode));
    setText(ReviewSourceModes::shortTitle(mode));
    setAccessibleName(text());
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
  }
  QSize sizeHint() const override {
    // Measured in the heavier weight, which the title takes when chosen, so the button need not
    // change size with the selection. The sum is padding, symbol, gap, title, padding: a title 22
    // wide gives 56.5, rounded up to 57.
    const qreal title = QFontMetricsF(DS::Font::system(11, QFont::DemiBold)).horizontalAdvance(text());
    return {int(std::ceil(10 + 10 + 4.5 + title + 10)), int(kButtonHeight)};
  }
  ReviewSourceMode mode() const { return mode_; }

 protected:
  // Left empty because children paint over their parent, and the pill has already drawn the symbol
  // and title beneath.
  void paintEvent(QPaintEvent*) override {}

 private:
  ReviewSourceMode mode_;
};

}  // namespace

ReviewSourcePickerPill::ReviewSourcePickerPill(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("review.source"));
  setToolTip(kHelp);
  position_ = new DSSpringValue(DSAnimation::spring(0.2, 0.85), [this] { update(); }, this);
  for (ReviewSourceMode mode : ReviewSourceModes::allCases) {
    auto* button = new SourceButton(mode, this);
    connect(button, &QAbstractButton::clicked, this, [this, mode] {
      if (mode != selection_) emit picked(mode);
    });
    // The slots follow the order on screen, local at 0 and the photo library at 1, which are also
    // the spring's two end values.
    buttons_[mode == ReviewSourceMode::local ? 0 : 1] = button;
  }
  // Needs both buttons, since sizeHint() adds up their widths and falls back to 160 without them.
  // place() is then called directly because a hidden widget gets its resize event only when shown.
  setFixedSize(sizeHint());
  place();
}

QAbstractButton* ReviewSourcePickerPill::button(ReviewSourceMode mode) const {
  return buttons_[mode == ReviewSourceMode::local ? 0 : 1];
}

qreal ReviewSourcePickerPill::position() const { return position_->value(); }

void ReviewSourcePickerPill::setSelection(ReviewSourceMode mode, bool animated) {
  // Compares the spring's target and not its current value, so repeating a choice while the
  // capsule is still travelling does not disturb it.
  if (mode == selection_ && position_->target() == (mode == ReviewSourceMode::applePhotos ? 1 : 0)) return;
  selection_ = mode;
  for (QAbstractButton* b : buttons_) b->setAccessibleDescription(b == button(mode) ? QStringLiteral("已选") : QString());
  position_->setTarget(mode == ReviewSourceMode::applePhotos ? 1 : 0, animated);
}

void ReviewSourcePickerPill::setLightMode(bool light) {
  light_ = light;
  update();
}

QSize ReviewSourcePickerPill::sizeHint() const {
  const int width = buttons_[0] ? buttons_[0]->sizeHint().width() + int(kSpacing) + buttons_[1]->sizeHint().width() : 160;
  return {width + int(2 * kPad), int(kHeight)};
}

// Must agree with sizeHint(). With buttons 57 and 79 wide they start at 3 and 62, the second ends
// at 141, and the closing pad makes 144.
void ReviewSourcePickerPill::place() {
  qreal x = kPad;
  for (QAbstractButton* b : buttons_) {
    const QSize size = b->sizeHint();
    b->setGeometry(int(x), int((height() - size.height()) / 2), size.width(), size.height());
    x += size.width() + kSpacing;
  }
}

void ReviewSourcePickerPill::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place();
}

void ReviewSourcePickerPill::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ReviewPalette palette(light_);
  // The deck's glass capsule: its fallback fill and stroke.
  const QRectF pill = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath capsule;
  capsule.addRoundedRect(pill, pill.height() / 2, pill.height() / 2);
  p.fillPath(capsule, light_ ? QColor::fromRgbF(1, 1, 1, 0.88f) : QColor::fromRgbF(0, 0, 0, 0.42f));
  // The half-point inset of the rectangle keeps this one-point stroke inside the widget's edge.
  p.setPen(QPen(light_ ? QColor::fromRgbF(0, 0, 0, 0.09f) : QColor::fromRgbF(1, 1, 1, 0.14f), 1));
  p.drawPath(capsule);

  // Clamped for width and colour only. The capsule's left edge uses the raw value, so at 1.05 it
  // runs slightly past the second button while its width stays that button's.
  const qreal t = std::clamp(position_->value(), 0.0, 1.0);
  const QRectF a = QRectF(buttons_[0]->geometry());
  const QRectF b = QRectF(buttons_[1]->geometry());
  // The warm capsule springs from one choice to the other.
  const QRectF warm(a.left() + (b.left() - a.left()) * position_->value(), a.top(), a.width() + (b.width() - a.width()) * t,
                    a.height());
  QPainterPath selected;
  selected.addRoundedRect(warm, warm.height() / 2, warm.height() / 2);
  p.fillPath(selected, ColorMix::withAlpha(palette.warm(), 0.92));

  for (size_t i = 0; i < buttons_.size(); ++i) {
    // The cast holds because the constructor fills the array with SourceButton objects alone.
    auto* button = static_cast<SourceButton*>(buttons_[i]);
    // The two shares add up to 1: at t = 0.25 the first button is 0.75 chosen and the second 0.25.
    // The ink blends by this share, while the font weight switches once it passes one half.
    const qreal chosen = i == 0 ? 1 - t : t;
    const QColor ink = ColorMix::mix(palette.secondaryText(), Qt::white, chosen);
    const QRectF r = QRectF(button->geometry());
    const QFont font = DS::Font::system(11, chosen > 0.5 ? QFont::DemiBold : QFont::Medium);
    const qreal title = QFontMetricsF(font).horizontalAdvance(button->text());
    const qreal width = 10 + 4.5 + title;
    qreal x = r.center().x() - width / 2;
    // Set anew for each button, so the dimming of a pressed one does not carry over to the next.
    p.setOpacity(button->isDown() ? 0.75 : 1);
    SymbolRegistry::paint(p, QRectF(x, r.center().y() - 5, 10, 10), iconOf(button->mode()), ink);
    p.setFont(font);
    p.setPen(ink);
    p.drawText(QRectF(x + 10 + 4.5, r.top(), title + 2, r.height()), Qt::AlignLeft | Qt::AlignVCenter, button->text());
  }
}
