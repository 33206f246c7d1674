#include "NativeDockMagnificationList.h"

#include "DisplayLink.h"

#include "design/Appearance.h"
#include "design/ColorMix.h"
#include "design/DS.h"
#include "design/DSSurface.h"
#include "design/SymbolRegistry.h"

#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <numeric>

namespace {

struct DockPalette {
  QColor accent, accentSoft, accentBorder, countPill, hoverBg, hoverBorder, label, secondary, tertiary;
};

using ColorMix::withAlpha;

DockPalette currentPalette() {
  const bool dark = Appearance::shared().isDark();
  const QColor accent = DS::Color::accent.resolve(dark);
  const QColor white(255, 255, 255);
  return {accent,
          withAlpha(accent, dark ? 0.17 : 0.11),
          withAlpha(accent, dark ? 0.36 : 0.25),
          withAlpha(accent, 0.13),
          dark ? withAlpha(white, 0.085) : withAlpha(accent, 0.065),
          dark ? withAlpha(white, 0.12) : withAlpha(accent, 0.15),
          DS::System::label.resolve(dark),
          DS::System::secondaryLabel.resolve(dark),
          DS::System::tertiaryLabel.resolve(dark)};
}

void fillRounded(QPainter& p, const QRectF& r, qreal radius, const QColor& fill, const QColor& border, qreal width) {
  QPainterPath path;
  path.addRoundedRect(r, radius, radius);
  p.fillPath(path, fill);
  if (width > 0) DSSurface::strokeInside(p, r, radius, border, width);
}

QFont countFont(bool selected) {
  QFont f = DS::Font::system(10, selected ? QFont::DemiBold : QFont::Normal);
  f.setStyleHint(QFont::Monospace);
  return f;
}

}  // namespace

NativeDockMagnificationList::NativeDockMagnificationList(QWidget* parent)
    : QWidget(parent), link_(new DisplayLink(this)) {
  setMouseTracking(true);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  connect(link_, &DisplayLink::tick, this, &NativeDockMagnificationList::stepAnimation);
  connect(&Appearance::shared(), &Appearance::changed, this, [this] { update(); });
}

bool NativeDockMagnificationList::isAnimating() const { return !link_->isPaused(); }

QSize NativeDockMagnificationList::sizeHint() const {
  return {160, static_cast<int>(preferredHeight(static_cast<int>(items_.size())))};
}

void NativeDockMagnificationList::setItems(const std::vector<SidebarDockItem>& items, bool enabled,
                                           std::function<void(const QString&)> onSelect) {
  onSelect_ = std::move(onSelect);
  const bool enabledChanged = enabled != enabled_;
  enabled_ = enabled;
  // A disabled list never magnifies, also when it was disabled under the pointer.
  if (!enabled_ && model_.pointer()) {
    model_.setPointer(std::nullopt);
    ensureAnimating();
  }
  if (items == items_ && !enabledChanged) return;
  const bool countChanged = items.size() != items_.size();
  items_ = items;
  if (countChanged) {
    model_.setRowCount(static_cast<int>(items_.size()));
    updateGeometry();
  }
  const auto selected = std::find_if(items_.begin(), items_.end(), [](const auto& i) { return i.selected; });
  model_.setSelectedRow(selected == items_.end() ? std::nullopt
                                                 : std::optional<int>(static_cast<int>(selected - items_.begin())));
  update();
  ensureAnimating();
}

void NativeDockMagnificationList::simulateHoverForQA(std::optional<qreal> y) {
  model_.setPointer(y);
  ensureAnimating();
}

void NativeDockMagnificationList::ensureAnimating() {
  if (!isVisible()) return;
  if (link_->isPaused()) {
    lastTick_ = 0;
    link_->resume();
  }
}

void NativeDockMagnificationList::stepAnimation(double timestamp) {
  const double dt = DockMagnificationModel::tickInterval(timestamp, lastTick_);
  lastTick_ = timestamp;
  const bool moving = model_.step(dt);
  update();
  if (!moving) {
    link_->pause();
    lastTick_ = 0;
  }
}

void NativeDockMagnificationList::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  ensureAnimating();
}

void NativeDockMagnificationList::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  link_->pause();
  lastTick_ = 0;
  model_.setPointer(std::nullopt);
}

void NativeDockMagnificationList::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Hover follows the pointer only in the active window: a dialog or another window taking the
  // focus may come up over the list without a leave event, and the rows would stay grown.
  if (event->type() == QEvent::ActivationChange && !isActiveWindow() && model_.pointer()) {
    model_.setPointer(std::nullopt);
    ensureAnimating();
  }
}

// Rows grow as the pointer moves (a move follows every entry of the pointer), not when a view
// over the list goes away from a pointer resting there, as a tour ended with Esc does.
void NativeDockMagnificationList::mouseMoveEvent(QMouseEvent* event) {
  if (enabled_) {
    const QPointF p = event->position();
    const bool near = QRectF(rect()).adjusted(-8, -6, 8, 6).contains(p);
    model_.setPointer(near ? std::optional<qreal>(p.y()) : std::nullopt);
  }
  ensureAnimating();
}

void NativeDockMagnificationList::leaveEvent(QEvent*) {
  model_.setPointer(std::nullopt);
  ensureAnimating();
}

void NativeDockMagnificationList::wheelEvent(QWheelEvent* event) {
  event->ignore();  // the enclosing scroll area scrolls
  if (!enabled_) return;
  const QPointF p = mapFromGlobal(QCursor::pos());
  model_.setPointer(rect().contains(p.toPoint()) ? std::optional<qreal>(p.y()) : std::nullopt);
  ensureAnimating();
}

void NativeDockMagnificationList::mousePressEvent(QMouseEvent* event) {
  if (!enabled_ || !QRectF(rect()).adjusted(-4, -2, 4, 2).contains(event->position())) return;
  const auto row = DockMagnificationModel::rowAt(event->position().y(), static_cast<int>(items_.size()));
  if (row && onSelect_) onSelect_(items_[static_cast<size_t>(*row)].id);
}

void NativeDockMagnificationList::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  if (!enabled_) p.setOpacity(0.48);
  const DockPalette palette = currentPalette();
  const qreal w = DockMagnificationModel::rowWidth(width());
  const auto offsets = DockMagnificationModel::neighbourOffsets(model_.weights());

  if (const auto sel = model_.selectedRow(); sel && *sel < model_.rowCount()) {
    p.save();
    p.translate(2, model_.pillY() + offsets[static_cast<size_t>(*sel)]);
    if (model_.weight(*sel) > 0.001) p.setTransform(DockMagnificationModel::magnification(model_.weight(*sel), w), true);
    fillRounded(p, QRectF(0, 0, DockMagnificationModel::fittedRowWidth(model_.weight(*sel), w), DockMagnificationModel::kRowHeight),
                8.5, palette.accentSoft, palette.accentBorder, 0.75);
    fillRounded(p, QRectF(3, 8.5, 2.5, 14), 1.25, palette.accent, {}, 0);
    p.restore();
  }

  // Larger rows are painted over smaller ones.
  std::vector<int> order(items_.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return model_.weight(a) < model_.weight(b); });
  for (int row : order) paintRow(p, row, w, offsets[static_cast<size_t>(row)]);
}

void NativeDockMagnificationList::paintRow(QPainter& p, int row, qreal w, qreal offset) const {
  const SidebarDockItem& item = items_[static_cast<size_t>(row)];
  const DockPalette palette = currentPalette();
  const qreal v = model_.weight(row);
  const qreal fullWidth = w;
  w = DockMagnificationModel::fittedRowWidth(v, fullWidth);
  p.save();
  p.translate(2, DockMagnificationModel::rowTop(row) + offset);
  if (v > 0.001) p.setTransform(DockMagnificationModel::magnification(v, fullWidth), true);
  if (!item.enabled) p.setOpacity(p.opacity() * kDisabledRowOpacity);

  if (!item.selected && item.enabled && v > 0) {
    p.save();
    p.setOpacity(p.opacity() * std::min<qreal>(v, 1));
    fillRounded(p, QRectF(0, 0, w, DockMagnificationModel::kRowHeight), 8.5, palette.hoverBg, palette.hoverBorder, 0.65);
    p.restore();
  }

  // Highlight: selected, hovered (weight above 0.3) or at rest.
  const bool hovered = !item.selected && item.enabled && v > 0.3;
  const QColor iconColor = item.selected || hovered ? palette.accent : palette.secondary;
  const QColor titleColor = item.selected || hovered ? palette.label : palette.secondary;
  const QColor countColor = item.selected ? palette.accent : hovered ? palette.secondary : palette.tertiary;

  if (SymbolRegistry::contains(item.icon)) {
    SymbolRegistry::paint(p, QRectF(9, 7, 18, 17).adjusted(1.5, 1, -1.5, -1), item.icon, iconColor);
  }

  const qreal r = w - 9;
  qreal reach = r;
  if (item.count) {
    const QFont font = countFont(item.selected);
    const QString text = QLocale().toString(*item.count);
    const QFontMetricsF fm(font);
    const qreal cw = std::ceil(fm.horizontalAdvance(text));
    const qreal ch = std::ceil(fm.height());
    qreal x;
    if (item.selected) {
      const QRectF pill(r - (cw + 12), 7, cw + 12, 17);
      fillRounded(p, pill, 7.5, palette.countPill, {}, 0);
      x = pill.x() + 6;
      reach = r - (pill.width() + 6);
    } else {
      x = r - cw;
      reach = r - (cw + 6);
    }
    p.setFont(font);
    p.setPen(countColor);
    p.drawText(QRectF(x, (DockMagnificationModel::kRowHeight - ch) * 0.5 - 0.5, cw, ch), Qt::AlignRight | Qt::AlignVCenter,
               text);
  }

  const QFont titleFont = DS::Font::system(12.3, item.selected ? QFont::DemiBold : QFont::Normal);
  const QRectF titleRect(34.5, 6.5, std::max<qreal>(reach - 34.5, 24), 17);
  p.setFont(titleFont);
  p.setPen(titleColor);
  p.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetricsF(titleFont).elidedText(item.title, Qt::ElideRight, titleRect.width()));
  p.restore();
}
