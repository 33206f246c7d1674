#include "DSSegmentedControl.h"

#include "design/Appearance.h"
#include "design/DS.h"
#include "design/DSAccessibleItems.h"
#include "design/DSFocusRing.h"
#include "design/DSShadowCache.h"
#include "design/DSSurface.h"
#include "design/SymbolRegistry.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {
constexpr qreal kPadding = 2;
constexpr qreal kSpacing = 2;
constexpr qreal kSymbolGap = 4;
}  // namespace

DSSegmentedControl::DSSegmentedControl(const QVariantList& options, TitleFunction title, QWidget* parent)
    : QWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  DSFocusRing::drawnBy(this);  // the track's hairline turns into the ring
  setAccessibleName(QStringLiteral("分段选择"));
  setAttribute(Qt::WA_TranslucentBackground);
  // One container named by the label; each segment a button that says whether it is the choice.
  DSAccessibleItems::install(this, QAccessible::Grouping, [this] {
    std::vector<DSAccessibleItems::Item> items;
    for (int i = 0; i < int(options_.size()); ++i) {
      items.push_back({.name = title_ ? title_(options_[i]) : QString(),
                       .rect = segmentRect(i).toAlignedRect(),
                       .selected = options_[i] == selection_,
                       .enabled = isEnabled(),
                       .press = [this, i] { select(i); }});
    }
    return items;
  });
  const DSAnimation spring = DSAnimation::spring(0.18, 0.85);
  slide_.setEasingCurve(spring.easing());
  slide_.setDuration(spring.durationMs());
  connect(&slide_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    slidingPill_ = v.toRectF();
    update();
  });
  connect(&slide_, &QVariantAnimation::finished, this, [this] {
    slidingPill_.reset();
    update();
  });
  setOptions(options, std::move(title));
}

DSSegmentedControl::DSSegmentedControl(const QStringList& titles, QWidget* parent)
    : DSSegmentedControl(QVariant(titles).toList(), [](const QVariant& v) { return v.toString(); }, parent) {}

void DSSegmentedControl::setOptions(const QVariantList& options, TitleFunction title) {
  options_ = options;
  title_ = std::move(title);
  slide_.stop();
  slidingPill_.reset();
  updateGeometry();
  update();
}

void DSSegmentedControl::setSymbols(TitleFunction symbol) {
  symbol_ = std::move(symbol);
  updateGeometry();
  update();
}

int DSSegmentedControl::selectedIndex() const { return int(options_.indexOf(selection_)); }

void DSSegmentedControl::setSelection(const QVariant& option) {
  if (option == selection_) return;
  selection_ = option;
  slide_.stop();
  slidingPill_.reset();
  update();
}

void DSSegmentedControl::setControlHeight(qreal height) {
  height_ = height;
  updateGeometry();
  update();
}

void DSSegmentedControl::setEqualWidth(bool equal) {
  equalWidth_ = equal;
  setSizePolicy(equal ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
  updateGeometry();
  update();
}

void DSSegmentedControl::setAccentSelection(bool accent) {
  accentSelection_ = accent;
  update();
}

void DSSegmentedControl::setAccessibilityLabel(const QString& label) { setAccessibleName(label); }

QFont DSSegmentedControl::titleFont(bool selected) const {
  return DS::Font::system(height_ <= 25 ? 10.5 : 11, selected ? QFont::DemiBold : QFont::Medium);
}

qreal DSSegmentedControl::segmentHeight() const { return std::max(height_ - 4, 20.0); }

qreal DSSegmentedControl::naturalWidth(int index) const {
  // Wide enough for the bolder selected weight, so selecting never changes the layout.
  const QString text = title_ ? title_(options_[index]) : QString();
  const qreal symbol = symbolOf(index).isEmpty() ? 0 : symbolSide() + kSymbolGap;
  return QFontMetricsF(titleFont(true)).horizontalAdvance(text) + symbol + 2 * segmentPadding();
}

QSize DSSegmentedControl::sizeHint() const {
  const int n = int(options_.size());
  qreal w = 2 * kPadding + kSpacing * std::max(0, n - 1);
  qreal widest = 0;
  for (int i = 0; i < n; ++i) widest = std::max(widest, naturalWidth(i));
  for (int i = 0; i < n; ++i) w += equalWidth_ ? widest : naturalWidth(i);
  return QSize(int(std::ceil(w)), int(std::ceil(height_)));
}

QSize DSSegmentedControl::minimumSizeHint() const {
  return equalWidth_ ? QSize(int(2 * kPadding), int(std::ceil(height_))) : sizeHint();
}

QRectF DSSegmentedControl::segmentRect(int index) const {
  const int n = int(options_.size());
  if (index < 0 || index >= n) return {};
  const qreal h = segmentHeight();
  const qreal top = (height() - h) / 2;
  if (equalWidth_) {
    const qreal w = std::max(0.0, (width() - 2 * kPadding - kSpacing * (n - 1)) / n);
    return QRectF(kPadding + index * (w + kSpacing), top, w, h);
  }
  qreal x = kPadding;
  for (int i = 0; i < index; ++i) x += naturalWidth(i) + kSpacing;
  return QRectF(x, top, naturalWidth(index), h);
}

QRectF DSSegmentedControl::pillRect() const {
  if (slidingPill_) return *slidingPill_;
  return segmentRect(selectedIndex());
}

int DSSegmentedControl::segmentAt(const QPointF& point) const {
  for (int i = 0; i < int(options_.size()); ++i)
    if (segmentRect(i).contains(point)) return i;
  return -1;
}

void DSSegmentedControl::select(int index) {
  if (!isEnabled() || index < 0 || index >= int(options_.size())) return;
  if (options_[index] == selection_) return;
  const QRectF from = pillRect();
  selection_ = options_[index];
  slide_.stop();
  slidingPill_.reset();
  if (!Appearance::shared().reduceMotion() && !from.isEmpty()) {
    slide_.setStartValue(from);
    slide_.setEndValue(segmentRect(index));
    slidingPill_ = from;
    slide_.start();
  }
  update();
  emit selectionChanged(selection_);
}

void DSSegmentedControl::mousePressEvent(QMouseEvent* event) {
  pressedSegment_ = event->button() == Qt::LeftButton ? segmentAt(event->position()) : -1;
  event->accept();
}

void DSSegmentedControl::mouseReleaseEvent(QMouseEvent* event) {
  const int segment = segmentAt(event->position());
  if (event->button() == Qt::LeftButton && segment >= 0 && segment == pressedSegment_) {
    select(segment);
    if (isEnabled()) emit segmentClicked(options_[segment]);
  }
  pressedSegment_ = -1;
  event->accept();
}

void DSSegmentedControl::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  const bool ours = key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Home || key == Qt::Key_End;
  const int count = int(options_.size());
  if (!ours || !isEnabled() || count == 0) {
    QWidget::keyPressEvent(event);
    return;
  }
  const int current = std::max(0, selectedIndex());
  int target = 0;
  switch (key) {
    case Qt::Key_Left:
      target = std::max(current - 1, 0);
      break;
    case Qt::Key_Right:
      target = std::min(current + 1, count - 1);
      break;
    case Qt::Key_Home:
      target = 0;
      break;
    default:
      target = count - 1;
      break;
  }
  select(target);
  event->accept();
}

void DSSegmentedControl::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange) {
    setFocusPolicy(isEnabled() ? Qt::StrongFocus : Qt::NoFocus);
    update();
  }
  QWidget::changeEvent(event);
}

void DSSegmentedControl::resizeEvent(QResizeEvent* event) {
  slide_.stop();  // a slide towards the old geometry would end in the wrong place
  slidingPill_.reset();
  QWidget::resizeEvent(event);
}

void DSSegmentedControl::focusInEvent(QFocusEvent* event) {
  update();
  QWidget::focusInEvent(event);
}

void DSSegmentedControl::focusOutEvent(QFocusEvent* event) {
  update();
  QWidget::focusOutEvent(event);
}

void DSSegmentedControl::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (!isEnabled()) p.setOpacity(0.52);
  const QRectF track(0, 0, width(), height_);
  const qreal trackRadius = track.height() / 2;
  p.setPen(Qt::NoPen);
  p.setBrush(DS::Color::subtleFill.current());
  p.drawRoundedRect(track, trackRadius, trackRadius);

  const QRectF pill = pillRect();
  if (!pill.isEmpty()) {
    const qreal r = pill.height() / 2;
    QColor shadow = DS::Color::contactShadow.withOpacity(0.75).current();
    DSShadowCache::paint(p, pill, r, 2, QPointF(0, 1), shadow);
    p.setPen(Qt::NoPen);
    p.setBrush((accentSelection_ ? DS::Color::accentSoft : DS::Color::cardFill).current());
    p.drawRoundedRect(pill, r, r);
    DSSurface::strokeInside(p, pill, r, (accentSelection_ ? DS::Color::accentBorder : DS::Color::hairline).current(), 0.75);
  }

  const int selected = selectedIndex();
  for (int i = 0; i < int(options_.size()); ++i) {
    const bool isSelected = i == selected;
    const QRectF seg = segmentRect(i);
    const QFont font = titleFont(isSelected);
    const QFontMetricsF fm(font);
    const QString symbol = symbolOf(i);
    const qreal symbolWidth = symbol.isEmpty() ? 0 : symbolSide() + kSymbolGap;
    const QString text = fm.elidedText(title_ ? title_(options_[i]) : QString(), Qt::ElideRight,
                                       std::max(0.0, seg.width() - 2 * segmentPadding() - symbolWidth));
    QColor color = !isSelected ? DS::System::secondaryLabel.current()
                               : (accentSelection_ ? DS::Color::accent.current() : DS::System::label.current());
    const qreal left = seg.center().x() - (symbolWidth + fm.horizontalAdvance(text)) / 2;
    if (!symbol.isEmpty()) {
      const qreal side = symbolSide();
      SymbolRegistry::paint(p, QRectF(left, seg.center().y() - side / 2, side, side), symbol, color);
    }
    p.setFont(font);
    p.setPen(color);
    p.drawText(QPointF(left + symbolWidth, DS::Font::baselineCentredOn(font, seg.center().y())), text);
  }

  // The focus ring replaces the track's hairline.
  if (hasFocus())
    DSFocusRing::paint(p, track, trackRadius);
  else
    DSSurface::strokeInside(p, track, trackRadius, DS::Color::hairline.current(), 0.75);
}
