/*
 * Paints a four-part filter switch with a sliding pill and labels that grow under the pointer. A
 * click goes through choose(), which starts the slide, stores the mode and then emits
 * selectionChanged; setSelection() takes a mode from outside and emits nothing. selection_ is the
 * bound mode, while visualSelection_ is the one the pill heads for and the painted labels follow.
 * Springs hold the pill's position and the label scales and ask for a repaint as they move, so
 * paintEvent() only reads their present values.
 */
#include "NativeGlassFilterControl.h"

#include "design/Appearance.h"
#include "design/ColorMix.h"
#include "design/DS.h"
#include "design/DSAccessibleItems.h"
#include "design/DSShadowCache.h"
#include "design/DSSpringValue.h"
#include "design/DSSurface.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {
// Loops below index GalleryFilterModes::allCases() up to this count, so that list must hold at
// least this many modes.
constexpr int kModes = 4;

// Both arguments run from 0 to 1: gray(0, 0.055) is black at 5.5 % opacity and gray(1, 1) is solid
// white.
QColor gray(qreal white, qreal alpha) { return QColor::fromRgbF(float(white), float(white), float(white), float(alpha)); }
}  // namespace

NativeGlassFilterControl::NativeGlassFilterControl(GalleryFilterMode selection, QWidget* parent)
    : QWidget(parent), selection_(selection), visualSelection_(selection) {
  setFocusPolicy(Qt::NoFocus);
  // Without tracking, Qt sends move events only while a button is held, and hovering would not be
  // noticed.
  setMouseTracking(true);
  setAttribute(Qt::WA_TranslucentBackground);
  setAccessibleName(QStringLiteral("图库筛选方式"));
  // Four buttons inside the one container, the bound mode selected; a press chooses as a click.
  DSAccessibleItems::install(this, QAccessible::Grouping, [this] {
    std::vector<DSAccessibleItems::Item> items;
    const auto& modes = GalleryFilterModes::allCases();
    for (int i = 0; i < int(modes.size()); ++i) {
      const GalleryFilterMode mode = modes[size_t(i)];
      items.push_back({.name = GalleryFilterModes::title(mode),
                       .rect = buttonRect(i).toAlignedRect(),
                       .selected = mode == selection_,
                       .press = [this, mode] { choose(mode); }});
    }
    return items;
  });
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFixedHeight(int(kTrackHeight));
  auto repaint = [this] { update(); };
  // The pill's value is a position in segments, not pixels, so a resize needs no new target. It
  // starts at the given mode and does not slide in.
  pill_ = new DSSpringValue(DSAnimation::spring(0.34, 0.84), repaint, this, indexOf(selection));
  for (auto& scale : scales_) scale = new DSSpringValue(DSAnimation::spring(0.22, 0.76), repaint, this, 1.0);
}

int NativeGlassFilterControl::indexOf(GalleryFilterMode mode) {
  const auto& modes = GalleryFilterModes::allCases();
  const auto it = std::find(modes.begin(), modes.end(), mode);
  // A mode outside the list falls back to the first segment.
  return it == modes.end() ? 0 : int(it - modes.begin());
}

QSize NativeGlassFilterControl::sizeHint() const { return QSize(344, int(kTrackHeight)); }

// At a width of 344 a segment is 86. The floor of 1 keeps the geometry positive in a widget
// without width.
qreal NativeGlassFilterControl::segmentWidth() const { return std::max(width() / qreal(kModes), 1.0); }

// With segments of 86 the pill is 80 wide. A value of 1.5 in mid-slide puts it halfway between the
// second and third places.
QRectF NativeGlassFilterControl::pillRect() const {
  const qreal s = segmentWidth();
  const qreal height = kTrackHeight - 2 * kInset;
  return QRectF(pill_->value() * s + kInset + 2, (this->height() - height) / 2, std::max(s - 6, 1.0), height);
}

bool NativeGlassFilterControl::isSliding() const { return pill_->isAnimating(); }

// Hit testing, accessibility and label placement share these rects, so a label is pressed where it
// is drawn. They span the full height, more than the pill does.
QRectF NativeGlassFilterControl::buttonRect(int index) const {
  const qreal margin = kInset + 2;
  const qreal column = std::max(0.0, width() - 2 * margin) / kModes;
  return QRectF(margin + index * column, 0, column, height());
}

// With button 1 hovered, 0 and 2 get the adjacent scale and 3 stays at 1.
qreal NativeGlassFilterControl::buttonScale(int index, std::optional<int> hovered) {
  if (!hovered) return 1;
  if (*hovered == index) return kHoveredScale;
  if (std::abs(*hovered - index) == 1) return kAdjacentScale;
  return 1;
}

qreal NativeGlassFilterControl::shownButtonScale(int index) const { return scales_[size_t(index)]->value(); }

void NativeGlassFilterControl::setSelection(GalleryFilterMode mode) {
  if (mode == selection_) return;
  selection_ = mode;
  // Skips the slide when the pill is already heading for this mode.
  if (visualSelection_ != mode) slideTo(mode);
}

void NativeGlassFilterControl::choose(GalleryFilterMode mode) {
  if (mode == selection_) return;
  slideTo(mode);  // the pill starts at once; the caller's state changes without animation
  selection_ = mode;
  // Emitted last, so a handler that passes the same mode back to setSelection() returns early
  // there, and one that passes the old mode makes the pill slide back.
  emit selectionChanged(mode);
}

void NativeGlassFilterControl::slideTo(GalleryFilterMode mode) {
  visualSelection_ = mode;
  // With reduced motion the target is set without animation.
  pill_->setTarget(indexOf(mode), !Appearance::shared().reduceMotion());
  update();
}

void NativeGlassFilterControl::setHovered(std::optional<int> index) {
  // Mouse moves arrive constantly; leaving early here spares the springs a new target until the
  // pointer reaches another button.
  if (index == hoveredIndex_) return;
  hoveredIndex_ = index;
  for (int i = 0; i < kModes; ++i) scales_[size_t(i)]->setTarget(buttonScale(i, hoveredIndex_));
  update();
}

// QRectF::contains() includes the edges, so a point on a shared border goes to the left button.
// The side margins give -1.
int NativeGlassFilterControl::buttonAt(QPointF point) const {
  for (int i = 0; i < kModes; ++i)
    if (buttonRect(i).contains(point)) return i;
  return -1;
}

void NativeGlassFilterControl::mouseMoveEvent(QMouseEvent* event) {
  const int index = buttonAt(event->position());
  setHovered(index >= 0 ? std::optional<int>(index) : std::nullopt);
}

void NativeGlassFilterControl::leaveEvent(QEvent*) { setHovered(std::nullopt); }

void NativeGlassFilterControl::mousePressEvent(QMouseEvent* event) {
  pressed_ = event->button() == Qt::LeftButton ? buttonAt(event->position()) : -1;
}

void NativeGlassFilterControl::mouseReleaseEvent(QMouseEvent* event) {
  const int index = buttonAt(event->position());
  // Press and release must hit the same button, so dragging away before letting go cancels the
  // click.
  if (event->button() == Qt::LeftButton && index >= 0 && index == pressed_)
    choose(GalleryFilterModes::allCases()[size_t(index)]);
  pressed_ = -1;
}

void NativeGlassFilterControl::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const bool dark = Appearance::shared().isDark();
  const QRectF track(0, (height() - kTrackHeight) / 2, width(), kTrackHeight);
  const qreal trackRadius = track.height() / 2;
  p.setPen(Qt::NoPen);
  p.setBrush(dark ? gray(1, 0.07) : gray(0, 0.055));
  p.drawRoundedRect(track, trackRadius, trackRadius);

  const QRectF pill = pillRect();
  const qreal pillRadius = pill.height() / 2;
  DSShadowCache::paint(p, pill, pillRadius, 2.5, QPointF(0, 1), gray(0, dark ? 0.16 : 0.08));
  p.setPen(Qt::NoPen);
  p.setBrush(dark ? gray(1, 0.16) : gray(1, 1));
  p.drawRoundedRect(pill, pillRadius, pillRadius);
  DSSurface::strokeInside(p, pill, pillRadius, dark ? gray(1, 0.14) : gray(0, 0.07), 0.65);

  const QColor label = DS::System::label.resolve(dark);
  for (int i = 0; i < kModes; ++i) {
    const GalleryFilterMode mode = GalleryFilterModes::allCases()[size_t(i)];
    // Follows visualSelection_, so the new label turns bold as the slide starts. An empty
    // hoveredIndex_ equals no index.
    const bool strong = mode == visualSelection_ || hoveredIndex_ == i;
    QFont font = DS::Font::system(12, strong ? QFont::DemiBold : QFont::Medium);
    const QRectF column = buttonRect(i);
    const QString title = GalleryFilterModes::title(mode);
    // Measured after the weight is chosen, since a heavier face can be wider.
    const qreal natural = QFontMetricsF(font).horizontalAdvance(title);
    // A column of 60 for a text of 80 gives 0.75, which is raised to 0.9; a pixel size of 12 then
    // becomes 10.8 and is floored to 10.
    if (natural > column.width() && natural > 0)  // one line, shrinking to 0.9 at most
      font.setPixelSize(std::max(1, int(std::floor(font.pixelSize() * std::max(0.9, column.width() / natural)))));
    // Measured anew because the size may just have changed, and centring needs the final width.
    const QFontMetricsF fm(font);
    const QColor colour = ColorMix::faded(label, strong ? 1.0f : 0.72f);
    p.save();
    const qreal s = shownButtonScale(i);
    // Moving the centre to the origin and back makes the label grow around its own middle instead
    // of drifting from the widget's corner.
    p.translate(column.center());
    p.scale(s, s);
    p.translate(-column.center());
    p.setFont(font);
    p.setPen(colour);
    p.drawText(QPointF(column.center().x() - fm.horizontalAdvance(title) / 2,
                       DS::Font::baselineCentredOn(font, column.center().y())),
               title);
    p.restore();
  }
  // Drawn last so the track's edge lies over the pill and the labels.
  DSSurface::strokeInside(p, track, trackRadius, dark ? gray(1, 0.10) : gray(0, 0.07), 0.8);
}
