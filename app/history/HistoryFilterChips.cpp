/*
 * Builds a row of filter chips and keeps their checked state in step with a choice held elsewhere.
 * The two callbacks are the link to that choice: a click hands the kind to choose_, then sync()
 * reads current_ back and checks the chip that matches. The row has a fixed size; inside a scroll
 * area it moves that area itself, on wheel events and to reveal a clicked chip.
 */
#include "HistoryFilterChips.h"

#include "HistoryPaint.h"

#include "design/Appearance.h"
#include "design/DS.h"
#include "design/DSFocusRing.h"

#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>

namespace {

constexpr qreal kHeight = 40;
constexpr qreal kChipHeight = 24;
constexpr qreal kSpacing = 6;
QFont chipFont(bool selected) { return DS::Font::system(11.5, selected ? QFont::DemiBold : QFont::Normal); }

// One kind's chip: a capsule, accent-tinted while chosen. A click chooses it; what is chosen is
// the store's to say, so the click itself checks nothing.
class Chip : public QAbstractButton {
 public:
  explicit Chip(const QString& title) {
    setText(title);
    setCheckable(true);
    setFocusPolicy(Qt::TabFocus);
    DSFocusRing::setShape(this, DSFocusRing::kCapsule);
    setCursor(Qt::PointingHandCursor);
    // Measured in the selected font, so choosing a chip does not change its width or move its
    // neighbours.
    const qreal w = HistoryPaint::textWidth(title, chipFont(true)) + 20;
    setFixedSize(static_cast<int>(std::ceil(w)), static_cast<int>(kChipHeight));
    connect(&Appearance::shared(), &Appearance::changed, this, qOverload<>(&QWidget::update));
  }

 protected:
  // Stops QAbstractButton from toggling the chip on a click; sync() sets the state instead.
  void nextCheckState() override {}
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool selected = isChecked();
    const QRectF r(rect());
    QPainterPath path;
    path.addRoundedRect(r, r.height() / 2, r.height() / 2);
    const QColor accent = HistoryPaint::color(DS::Color::accent);
    // withAlpha() multiplies the alpha a colour already has, so the factor 0.08 / 0.5 = 0.16
    // brings a half-opaque colour to 0.08.
    p.fillPath(path, selected ? HistoryPaint::withAlpha(accent, 0.16)
                              : HistoryPaint::withAlpha(HistoryPaint::color(DS::System::secondaryLabel), 0.08 / 0.5));
    const QFont font = chipFont(selected);
    const qreal w = HistoryPaint::textWidth(text(), font);
    // The extra 1 keeps rounding from eliding a title that just fits.
    HistoryPaint::text(p, QPointF(r.center().x() - w / 2, r.center().y()), text(), font,
                       selected ? accent : HistoryPaint::color(DS::System::label), w + 1);
  }
};

}  // namespace

HistoryFilterChips::HistoryFilterChips(std::function<OperationKindFilter()> current,
                                       std::function<void(OperationKindFilter)> choose, QWidget* parent)
    : QWidget(parent), current_(std::move(current)), choose_(std::move(choose)) {
  qreal x = 12;
  for (OperationKindFilter f : OperationKindFilters::allCases()) {
    auto* chip = new Chip(OperationKindFilters::title(f));
    chip->setParent(this);
    chip->move(static_cast<int>(x), static_cast<int>((kHeight - kChipHeight) / 2));
    x += chip->width() + kSpacing;
    connect(chip, &QAbstractButton::clicked, this, [this, f] { click(f); });
    chips_[f] = chip;
  }
  // Must follow the loop, as sizeHint() reads a chip's final place. sync() then calls current_,
  // which has to work during construction already.
  setFixedSize(sizeHint());
  sync();
}

QSize HistoryFilterChips::sizeHint() const {
  // Takes this kind's chip as the rightmost one, so allCases() has to end with it. QRect::right()
  // is left + width - 1, hence the + 1 before the end margin of 12.
  const QAbstractButton* last = chip(OperationKindFilter::legacyTimeEdit);
  return QSize(last ? last->geometry().right() + 1 + 12 : 0, static_cast<int>(kHeight));
}

QAbstractButton* HistoryFilterChips::chip(OperationKindFilter filter) const {
  const auto it = chips_.find(filter);
  return it == chips_.end() ? nullptr : it->second;
}

QRectF HistoryFilterChips::chipRect(OperationKindFilter filter) const {
  const QAbstractButton* c = chip(filter);
  return c ? QRectF(c->geometry()) : QRectF();
}

QScrollArea* HistoryFilterChips::scrollArea() const {
  // A scroll area's content is a child of its viewport, so the area is two parents up. Placed
  // elsewhere, the row gets null.
  return parentWidget() ? qobject_cast<QScrollArea*>(parentWidget()->parentWidget()) : nullptr;
}

void HistoryFilterChips::sync() {
  const OperationKindFilter current = current_();
  for (const auto& [f, c] : chips_) c->setChecked(f == current);
}

void HistoryFilterChips::click(OperationKindFilter filter) {
  // The choice goes out before sync() reads it back; if the owner keeps the old one, the chips
  // still show the old one.
  choose_(filter);
  sync();
  // A chip half under the edge comes fully into view once chosen.
  if (QScrollArea* area = scrollArea()) {
    const QRect r = chipRect(filter).toAlignedRect();
    // The margin reaches from the chip's centre past its edge: a chip 60 wide asks for 30 + 12 =
    // 42 on either side.
    area->ensureVisible(r.center().x(), r.center().y(), r.width() / 2 + 12, 0);
  }
}

void HistoryFilterChips::wheelEvent(QWheelEvent* event) {
  QScrollArea* area = scrollArea();
  if (!area) return QWidget::wheelEvent(event);
  // The row only scrolls sideways: an upright wheel moves it too.
  const QPoint pixels = event->pixelDelta();
  const QPoint angle = event->angleDelta();
  // Pixel deltas win over angles, and sideways movement over upright. Angles are halved, so a
  // wheel notch of 120 scrolls by 60.
  const int delta = !pixels.isNull() ? (pixels.x() != 0 ? pixels.x() : pixels.y())
                                     : (angle.x() != 0 ? angle.x() : angle.y()) / 2;
  QScrollBar* bar = area->horizontalScrollBar();
  // setValue() clamps to the bar's range, so scrolling past an end is harmless.
  bar->setValue(bar->value() - delta);
  event->accept();
}
