#include "GalleryChipStrip.h"

#include "design/ColorMix.h"
#include "design/DS.h"
#include "design/DSSurface.h"

#include <QHelpEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>

namespace {
constexpr qreal kInsetH = 22;  // DS::Layout::headerH
constexpr qreal kInsetV = 5;
constexpr qreal kSpacing = 8;
constexpr qreal kPadH = 11.5;
constexpr qreal kInnerSpacing = 5;
}  // namespace

GalleryChipStrip::GalleryChipStrip(QWidget* parent) : QWidget(parent) {
  setMouseTracking(true);
  setFixedHeight(40);
}

void GalleryChipStrip::setChips(std::vector<GalleryChip> chips) {
  chips_ = std::move(chips);
  if (hovered_ && *hovered_ >= int(chips_.size())) setHovered(std::nullopt);
  // Chips that join show their swelling at once; the others keep springing.
  if (magnifications_.size() > chips_.size())
    magnifications_.erase(magnifications_.begin() + std::ptrdiff_t(chips_.size()), magnifications_.end());
  while (magnifications_.size() < chips_.size())
    magnifications_.emplace_back([this] { update(); },
                                 GalleryHoverMagnification::chip(hovered_, int(magnifications_.size())));
  updateGeometry();
  adjustSize();
  update();
}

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
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto rects = chipRects();
  // Lower z first, so a swollen chip lies over its neighbours.
  std::vector<int> order(chips_.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = int(i);
  std::stable_sort(order.begin(), order.end(), [this](int a, int b) {
    return magnifications_[size_t(a)].target().z < magnifications_[size_t(b)].target().z;
  });
  for (int i : order) {
    const GalleryChip& chip = chips_[size_t(i)];
    const QRectF r = rects[size_t(i)];
    const GalleryHoverMagnificationSpring& m = magnifications_[size_t(i)];
    const bool hovered = hovered_ == i;
    p.save();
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

void GalleryChipStrip::setHovered(std::optional<int> index) {
  hovered_ = index;
  for (size_t i = 0; i < magnifications_.size(); ++i)
    magnifications_[i].setTarget(GalleryHoverMagnification::chip(hovered_, int(i)));
  update();
}

void GalleryChipStrip::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const auto index = indexAt(event->position());
  if (!index) return;
  const GalleryChip chip = chips_[size_t(*index)];
  if (!chip.selected) emit chipChosen(chip);
}

bool GalleryChipStrip::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    if (const auto index = indexAt(help->pos())) {
      QToolTip::showText(help->globalPos(), toolTipFor(*index), this);
    } else {
      QToolTip::hideText();
    }
    return true;
  }
  return QWidget::event(event);
}
