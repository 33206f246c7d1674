/*
 * Lays out, paints and handles the mouse for a row of filter chips that may be wider than the
 * scroll area around it. The size hint, hit test, scrolling and painting all take their geometry
 * from chipRects(). magnifications_ holds one spring per chip at the same index, so setChips()
 * keeps both lists equally long and setHovered() gives the springs new targets. A click only emits
 * chipChosen; the selection mark changes when new chips are set.
 */
#include "GalleryChipStrip.h"

#include "design/ColorMix.h"
#include "design/DS.h"
#include "design/DSSurface.h"

#include <QHelpEvent>
#include <QLinearGradient>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>

namespace {
constexpr qreal kInsetH = 22;  // DS::Layout::headerH
constexpr qreal kInsetV = 5;
constexpr qreal kSpacing = 8;
constexpr qreal kPadH = 11.5;
constexpr qreal kInnerSpacing = 5;
constexpr qreal kEdgeFade = 28;  // chips running past an edge fade out over this width

// A scroll area holds its content in a viewport widget, so the area is two parents up. The result
// is null when the strip stands elsewhere, and callers then treat it as fully in view or do not
// scroll.
QScrollArea* enclosingScrollArea(const QWidget* strip) {
  QWidget* viewport = strip->parentWidget();
  return viewport ? qobject_cast<QScrollArea*>(viewport->parentWidget()) : nullptr;
}
}  // namespace

GalleryChipStrip::GalleryChipStrip(QWidget* parent) : QWidget(parent) {
  // Without tracking, move events come only while a button is held, and hovering would not be
  // noticed.
  setMouseTracking(true);
  setFixedHeight(40);
}

void GalleryChipStrip::setChips(std::vector<GalleryChip> chips) {
  chips_ = std::move(chips);
  // An index past the new end is cleared first, as the springs added below take their targets from
  // hovered_.
  if (hovered_ && *hovered_ >= int(chips_.size())) setHovered(std::nullopt);
  // Chips that join show their swelling at once; the others keep springing.
  if (magnifications_.size() > chips_.size())
    magnifications_.erase(magnifications_.begin() + std::ptrdiff_t(chips_.size()), magnifications_.end());
  while (magnifications_.size() < chips_.size())
    magnifications_.emplace_back([this] { update(); },
                                 GalleryHoverMagnification::chip(hovered_, int(magnifications_.size())));
  updateGeometry();
  // Resized now, not at a later layout pass: the scroll range has to match the new row before
  // ensureVisible() moves it.
  adjustSize();
  // The chosen filter stays in view, also when it is far along a long row of cameras.
  if (QScrollArea* area = enclosingScrollArea(this)) {
    const auto rects = chipRects();
    for (size_t i = 0; i < chips_.size(); ++i) {
      if (!chips_[i].selected) continue;
      const QRect r = rects[i].toAlignedRect();
      // The margin is half the chip plus the fade width, measured from its centre: a chip 80 wide
      // asks for 40 + 28 = 68 on each side, which keeps it clear of the faded end.
      area->ensureVisible(r.center().x(), r.center().y(), r.width() / 2 + int(kEdgeFade), 0);
      break;
    }
  }
  update();
}

// The part of the strip in view, in the strip's own coordinates: scrolled by 120 in a viewport 600
// wide, it spans x from 120 to 719.
QRect GalleryChipStrip::visibleArea() const {
  const QScrollArea* area = enclosingScrollArea(this);
  if (!area) return rect();
  const QWidget* viewport = area->viewport();
  return QRect(mapFrom(viewport, QPoint(0, 0)), viewport->size()).intersected(rect());
}

bool GalleryChipStrip::runsPastLeft() const { return visibleArea().left() > 0; }
// QRect::right() is the last column inside, hence the - 1: a strip 1000 wide seen up to 719 goes
// on, and one seen up to 999 does not.
bool GalleryChipStrip::runsPastRight() const { return visibleArea().right() < width() - 1; }

QFont GalleryChipStrip::labelFont(bool strong) const {
  return DS::Font::system(11, strong ? QFont::DemiBold : QFont::Medium);
}
QFont GalleryChipStrip::countFont(bool selected) const {
  return DS::Font::system(9.5, selected ? QFont::DemiBold : QFont::Normal, DS::Font::Design::Monospaced);
}
QString GalleryChipStrip::countText(const GalleryChip& chip) const { return QLocale().toString(chip.count); }

std::vector<QRectF> GalleryChipStrip::chipRects() const {
  std::vector<QRectF> rects;
  qreal x = kInsetH;
  const qreal h = height() - 2 * kInsetV;
  for (const auto& chip : chips_) {
    // Measured in the bold weights, so a chip does not change width when it is hovered.
    const qreal w = 2 * kPadH + QFontMetricsF(labelFont(true)).horizontalAdvance(chip.label) + kInnerSpacing +
                    QFontMetricsF(countFont(true)).horizontalAdvance(countText(chip));
    // The rounded-up width also sets the next chip's start. A label of 40.3 and a count of 12.1
    // give 23 + 40.3 + 5 + 12.1 = 80.4, so 81, and the next chip begins at 22 + 81 + 8 = 111.
    rects.emplace_back(x, kInsetV, std::ceil(w), h);
    x += std::ceil(w) + kSpacing;
  }
  return rects;
}

QSize GalleryChipStrip::sizeHint() const {
  const auto rects = chipRects();
  const qreal right = rects.empty() ? 0 : rects.back().right();
  return QSize(int(std::ceil(right + kInsetH)), 40);
}

// Gaps between chips and the insets belong to no chip and give no index.
std::optional<int> GalleryChipStrip::indexAt(QPointF pos) const {
  const auto rects = chipRects();
  for (int i = 0; i < int(rects.size()); ++i) {
    if (rects[size_t(i)].contains(pos)) return i;
  }
  return std::nullopt;
}

QString GalleryChipStrip::toolTipFor(int index) const {
  const auto& chip = chips_.at(size_t(index));
  return chip.selected ? QStringLiteral("当前筛选：") + chip.label : QStringLiteral("筛选 ") + chip.label;
}

void GalleryChipStrip::paintEvent(QPaintEvent*) {
  // The chips are drawn on a layer of the part in view, whose ends fade where more chips lie
  // beyond them, so a row wider than the window shows it goes on instead of ending mid-word.
  const QRect visible = visibleArea();
  if (visible.isEmpty()) return;
  const qreal dpr = devicePixelRatioF();
  // Sized in device pixels to stay sharp: a part of 600 × 40 at a ratio of 1.5 needs 900 × 60. The
  // ratio set next lets the painting go on in logical units.
  QImage layer((QSizeF(visible.size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
  layer.setDevicePixelRatio(dpr);
  layer.fill(Qt::transparent);
  {
    QPainter lp(&layer);
    // Moves strip coordinates onto the layer, whose origin is the visible corner. The mask below
    // is in layer coordinates, so the shift is reset before it.
    lp.translate(-visible.topLeft());
    paintChips(lp);
    const bool fadeLeft = runsPastLeft();
    const bool fadeRight = runsPastRight();
    if (fadeLeft || fadeRight) {
      lp.resetTransform();
      const qreal w = visible.width();
      // Gradient stops are fractions of the width, 28 / 600 or about 0.047 here. The cap at 0.5
      // keeps the two inner stops from crossing in a part narrower than 56.
      const qreal f = std::min(kEdgeFade / w, 0.5);
      QLinearGradient mask(0, 0, w, 0);
      mask.setColorAt(0, QColor(0, 0, 0, fadeLeft ? 0 : 255));
      mask.setColorAt(f, Qt::black);
      mask.setColorAt(1 - f, Qt::black);
      mask.setColorAt(1, QColor(0, 0, 0, fadeRight ? 0 : 255));
      // This mode keeps the painted pixels and multiplies them by the mask's alpha, so the black
      // of the gradient never shows.
      lp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
      lp.fillRect(QRectF(0, 0, w, visible.height()), mask);
    }
  }
  QPainter p(this);
  p.drawImage(visible.topLeft(), layer);
}

void GalleryChipStrip::paintChips(QPainter& p) {
  p.setRenderHint(QPainter::Antialiasing);
  const auto rects = chipRects();
  // Lower z first, so a swollen chip lies over its neighbours.
  std::vector<int> order(chips_.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = int(i);
  // Stable, so chips of equal z keep their order from left to right.
  std::stable_sort(order.begin(), order.end(), [this](int a, int b) {
    return magnifications_[size_t(a)].target().z < magnifications_[size_t(b)].target().z;
  });
  for (int i : order) {
    const GalleryChip& chip = chips_[size_t(i)];
    const QRectF r = rects[size_t(i)];
    const GalleryHoverMagnificationSpring& m = magnifications_[size_t(i)];
    const bool hovered = hovered_ == i;
    p.save();
    // The call nearest the drawing applies first: the chip's centre goes to the origin, is scaled
    // there, then goes back with the lift added. At a scale of 1.1, a point 40 right of the centre
    // lands 44 right of it.
    p.translate(r.center() + QPointF(0, m.lift()));
    p.scale(m.scale(), m.scale());
    p.translate(-r.center());
    const auto surface = chip.selected ? DSSurface::glassCapsule(DS::Color::accent.withOpacity(0.24), false)
                                       : DSSurface::glassCapsule(std::nullopt, false);
    surface.paint(p, r);
    const QColor fg = chip.selected ? DS::Color::accent.current()
                                    : (hovered ? DS::System::label.current() : DS::System::secondaryLabel.current());
    const QFont lf = labelFont(chip.selected || hovered);
    const QFont cf = countFont(chip.selected);
    const qreal lw = QFontMetricsF(lf).horizontalAdvance(chip.label);
    const qreal cw = QFontMetricsF(cf).horizontalAdvance(countText(chip));
    // The chip was measured in bold, so lighter text is narrower; label and count are centred as a
    // pair to share the spare room.
    qreal x = r.center().x() - (lw + kInnerSpacing + cw) / 2;
    p.setFont(lf);
    p.setPen(fg);
    p.drawText(QRectF(x, r.top(), lw + 1, r.height()), Qt::AlignVCenter | Qt::AlignLeft, chip.label);
    x += lw + kInnerSpacing;
    const QColor countColor = ColorMix::faded(fg, chip.selected ? 0.9 : 0.68);
    p.setFont(cf);
    p.setPen(countColor);
    p.drawText(QRectF(x, r.top(), cw + 1, r.height()), Qt::AlignVCenter | Qt::AlignLeft, countText(chip));
    p.restore();
  }
}

void GalleryChipStrip::mouseMoveEvent(QMouseEvent* event) {
  // Between chips the last one stays hovered: leaving a chip only clears its own index.
  if (const auto index = indexAt(event->position()); index && index != hovered_) setHovered(index);
}

void GalleryChipStrip::leaveEvent(QEvent*) { setHovered(std::nullopt); }

void GalleryChipStrip::wheelEvent(QWheelEvent* event) {
  // A mouse has only the vertical wheel: it moves the row sideways.
  QScrollArea* area = enclosingScrollArea(this);
  if (!area) return QWidget::wheelEvent(event);
  const QPoint pixels = event->pixelDelta();
  const QPoint angle = event->angleDelta();
  int step = 0;
  // Pixel deltas are used when the device sends them, otherwise the angle; in both, the larger
  // axis counts, so a sideways swipe works too.
  if (!pixels.isNull()) {
    step = std::abs(pixels.x()) > std::abs(pixels.y()) ? pixels.x() : pixels.y();
  } else {
    step = (std::abs(angle.x()) > std::abs(angle.y()) ? angle.x() : angle.y()) / 2;  // 60 px a notch
  }
  QScrollBar* bar = area->horizontalScrollBar();
  const int before = bar->value();
  // A positive delta moves the row back towards its start. The bar holds the value within its
  // range.
  bar->setValue(before - step);
  // At an end of the row nothing moved, so the event is left for a parent to use.
  if (bar->value() == before) return event->ignore();
  event->accept();
}

void GalleryChipStrip::moveEvent(QMoveEvent* event) {
  // Scrolled: the fades move to the new ends of the part in view.
  QWidget::moveEvent(event);
  update();
}

void GalleryChipStrip::setHovered(std::optional<int> index) {
  hovered_ = index;
  // All springs get a target, not only the chips entered and left, since each target is worked out
  // from the hovered index and the chip's own.
  for (size_t i = 0; i < magnifications_.size(); ++i)
    magnifications_[i].setTarget(GalleryHoverMagnification::chip(hovered_, int(i)));
  update();
}

void GalleryChipStrip::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const auto index = indexAt(event->position());
  if (!index) return;
  // A copy, because a slot may call setChips() and replace chips_ while the signal is still being
  // delivered.
  const GalleryChip chip = chips_[size_t(*index)];
  if (!chip.selected) emit chipChosen(chip);
}

bool GalleryChipStrip::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    // The text depends on the chip under the pointer, so it is looked up for each request; between
    // chips an open tip is hidden.
    if (const auto index = indexAt(help->pos())) {
      QToolTip::showText(help->globalPos(), toolTipFor(*index), this);
    } else {
      QToolTip::hideText();
    }
    return true;
  }
  return QWidget::event(event);
}
