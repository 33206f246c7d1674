/*
 * Draws the dimension chips and moves an accent tint between them. The store owns the chosen
 * dimension, while shown_ is where the tint is heading. A click goes through choose(), which
 * freezes the tint's present place, restarts the spring and then tells the store. The store's
 * signal comes back to the constructor's handler, which repaints and cuts the slide short only if
 * the change was not made here. Painting, clicks and accessibility share chipRect(), so they agree
 * on where a chip is.
 */
#include "LumenDimensionSwitcher.h"

#include "NativeLumenAtlasStore.h"

#include "design/Appearance.h"
#include "design/DS.h"
#include "design/DSAnimation.h"
#include "design/DSSpringValue.h"
#include "design/DSSurface.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <cmath>

namespace {

constexpr qreal kPad = 3;
constexpr qreal kSpacing = 4;
constexpr qreal kChipHeight = 27;

QFont chipFont(bool current) { return DS::Font::system(11.5, current ? QFont::DemiBold : QFont::Medium); }

}  // namespace

LumenDimensionSwitcher::LumenDimensionSwitcher(NativeLumenAtlasStore& store, QWidget* parent)
    : QWidget(parent),
      store_(store),
      slide_(new DSSpringValue(DSAnimation::spring(0.28, 0.84), [this] { update(); }, this, 1)),
      shown_(store.dimension()) {
  DSAccessibleItems::install();
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // The tint follows the store's dimension; from a chip it glides, from anywhere else it jumps.
  connect(&store_, &NativeLumenAtlasStore::dimensionChanged, this, [this] {
    // choose() sets shown_ before the store, so a difference here means the change came from
    // elsewhere.
    if (store_.dimension() != shown_) {
      shown_ = store_.dimension();
      slide_->setTarget(1, false);
    }
    update();
  });
  connect(&Appearance::shared(), &Appearance::changed, this, qOverload<>(&QWidget::update));
}

qreal LumenDimensionSwitcher::chipWidth(LumenDimension dimension) const {
  // Sized for the semibold label so the row does not move when the selection does.
  return std::ceil(QFontMetricsF(chipFont(true)).horizontalAdvance(LumenDimensions::title(dimension))) + 22;
}

QSize LumenDimensionSwitcher::sizeHint() const {
  qreal w = 2 * kPad;
  for (LumenDimension d : LumenDimensions::allCases()) w += chipWidth(d);
  w += kSpacing * (LumenDimensions::allCases().size() - 1);
  // The height is 27 plus 3 above and below, 33 in all.
  return {static_cast<int>(std::ceil(w)), static_cast<int>(kChipHeight + 2 * kPad)};
}

QRectF LumenDimensionSwitcher::chipRect(LumenDimension dimension) const {
  qreal x = kPad;
  for (LumenDimension d : LumenDimensions::allCases()) {
    if (d == dimension) return {x, kPad, chipWidth(d), kChipHeight};
    x += chipWidth(d) + kSpacing;
  }
  return {};
}

QRectF LumenDimensionSwitcher::tintRect() const {
  const QRectF to = chipRect(shown_);
  // slideFrom_ is null until the first choose(), so there is nothing to travel from before that.
  if (!slide_->isAnimating() || slideFrom_.isNull()) return to;
  const qreal t = slide_->value();
  // Position and width are both blended, because chips differ in width. From x 3 to x 103, a value
  // of 0.5 puts the tint at 53.
  return {slideFrom_.x() + (to.x() - slideFrom_.x()) * t, to.y(), slideFrom_.width() + (to.width() - slideFrom_.width()) * t,
          to.height()};
}

bool LumenDimensionSwitcher::isSliding() const { return slide_->isAnimating(); }

void LumenDimensionSwitcher::choose(LumenDimension dimension) {
  if (dimension == store_.dimension()) return;  // the current chip changes nothing
  // Read before shown_ and the spring change, as tintRect() depends on both. A choice made in
  // mid-slide thus starts from where the tint is drawn.
  slideFrom_ = tintRect();
  shown_ = dimension;
  // Back to 0 without animation, then on to 1. With reduced motion the second step does not
  // animate either, and the tint lands at once.
  slide_->setTarget(0, false);
  slide_->setTarget(1, !Appearance::shared().reduceMotion());
  store_.setDimension(dimension);
}

std::vector<DSAccessibleItem> LumenDimensionSwitcher::accessibleItems() const {
  std::vector<DSAccessibleItem> items;
  for (LumenDimension d : LumenDimensions::allCases()) {
    DSAccessibleItem chip;
    chip.key = LumenDimensions::title(d);
    chip.name = LumenDimensions::title(d);
    chip.rect = chipRect(d).toAlignedRect();
    chip.checkable = true;
    chip.checked = d == store_.dimension();
    chip.selected = chip.checked;
    // The closure may outlive the widget, so it holds a QPointer and does nothing once the widget
    // is gone.
    chip.press = [self = QPointer<const LumenDimensionSwitcher>(this), d] {
      if (self) const_cast<LumenDimensionSwitcher*>(self.data())->choose(d);
    };
    items.push_back(std::move(chip));
  }
  return items;
}

void LumenDimensionSwitcher::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // The point of release decides; the padding and the gaps between chips choose nothing.
  for (LumenDimension d : LumenDimensions::allCases()) {
    if (chipRect(d).contains(event->position())) {
      choose(d);
      return;
    }
  }
}

void LumenDimensionSwitcher::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
  const bool dark = Appearance::shared().isDark();
  DSSurface::glassCapsule(std::nullopt, false).paint(p, QRectF(rect()));
  for (LumenDimension d : LumenDimensions::allCases()) {
    const bool current = d == store_.dimension();
    const QRectF chip = chipRect(d);
    // The tint is painted in the first round, before any label, so that it lies beneath all of
    // them even while it crosses other chips.
    if (d == LumenDimensions::allCases().front()) {
      const QRectF tint = tintRect();
      QPainterPath capsule;
      capsule.addRoundedRect(tint, tint.height() / 2, tint.height() / 2);
      p.fillPath(capsule, DS::Color::accentSoft.resolve(dark));
    }
    p.setFont(chipFont(current));
    p.setPen(current ? DS::Color::accent.resolve(dark) : DS::System::secondaryLabel.resolve(dark));
    p.drawText(chip, Qt::AlignCenter, LumenDimensions::title(d));
  }
}
