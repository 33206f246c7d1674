#include "LumenDimensionSwitcher.h"

#include "NativeLumenAtlasStore.h"

#include "design/Appearance.h"
#include "design/DS.h"
#include "design/DSSurface.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

constexpr qreal kPad = 3;
constexpr qreal kSpacing = 4;
constexpr qreal kChipHeight = 27;

QFont chipFont(bool current) { return DS::Font::system(11.5, current ? QFont::DemiBold : QFont::Medium); }

}  // namespace

LumenDimensionSwitcher::LumenDimensionSwitcher(NativeLumenAtlasStore& store, QWidget* parent) : QWidget(parent), store_(store) {
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  connect(&store_, &NativeLumenAtlasStore::dimensionChanged, this, qOverload<>(&QWidget::update));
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

void LumenDimensionSwitcher::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  for (LumenDimension d : LumenDimensions::allCases()) {
    if (chipRect(d).contains(event->position())) {
      store_.setDimension(d);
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
    if (current) {
      QPainterPath capsule;
      capsule.addRoundedRect(chip, chip.height() / 2, chip.height() / 2);
      p.fillPath(capsule, DS::Color::accentSoft.resolve(dark));
    }
    p.setFont(chipFont(current));
    p.setPen(current ? DS::Color::accent.resolve(dark) : DS::System::secondaryLabel.resolve(dark));
    p.drawText(chip, Qt::AlignCenter, LumenDimensions::title(d));
  }
}
