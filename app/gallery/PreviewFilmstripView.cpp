/*
 * Shows a row of stack tiles that scrolls sideways and keeps the current one centred. A new
 * current stack restarts the mark's spring and, once the strip has been centred, glides the
 * offset; the tile widths follow from the spring's value on each paint. Changes of the offset go
 * through setOffset, which clamps it and starts loading the thumbnails in view. Loaded pictures
 * are kept in images_, and the finished drawings made from them in tiles_, so a paint mostly just
 * places images. Clicks are only reported through onSelect; the owner moves the mark with
 * setCurrentStackID.
 */
#include "PreviewFilmstripView.h"

#include "NativeGalleryStore.h"

#include "design/Appearance.h"
#include "design/DS.h"
#include "design/DSAnimation.h"
#include "design/DSSpringValue.h"
#include "design/DSSurface.h"
#include "thumbnails/ThumbnailLoader.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QWheelEvent>

#include <cmath>

namespace {

// Thumbnails kept beyond the tiles in view, so scrolling back shows them at once while
// thousands of loaded stacks stay cheap.
constexpr int kKeptBeyondView = 60;

}  // namespace

PreviewFilmstripView::PreviewFilmstripView(NativeGalleryStore& store, ImageLoader loader, QWidget* parent)
    : QWidget(parent), store_(store), loader_(std::move(loader)) {
  if (!loader_) loader_ = [](QUrl url) { return ThumbnailLoader::shared().image(std::move(url)); };
  setFixedHeight(kHeight);
  setFocusPolicy(Qt::NoFocus);
  connect(&scroll_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setOffset(v.toReal()); });
  // The mark (width, outline and scale) springs from the old current tile to the new one.
  mark_ = new DSSpringValue(DSAnimation::spring(0.18, 0.85), [this] { update(); }, this, 1);
  // The drawn tiles have the accent colour baked in, so they are dropped on a change of
  // appearance. The loaded thumbnails stay and nothing is fetched again.
  connect(&Appearance::shared(), &Appearance::changed, this, [this] {
    tiles_.clear();
    update();
  });
}

void PreviewFilmstripView::setStacks(const std::vector<GalleryStack>& stacks, const QString& currentStackID) {
  stacks_ = stacks;
  // Forgetting the current id makes a non-empty one count as moved even if it is the same, so the
  // strip is centred again for the new list.
  current_.clear();
  setCurrentStackID(currentStackID);
}

void PreviewFilmstripView::setCurrentStackID(const QString& currentStackID) {
  const bool moved = currentStackID != current_;
  const int before = currentIndex_;
  current_ = currentStackID;
  currentIndex_ = -1;
  for (size_t i = 0; i < stacks_.size(); ++i) {
    if (stacks_[i].stackId == current_) {
      currentIndex_ = int(i);
      break;
    }
  }
  // The mark springs only between two known tiles of a visible strip that has been centred before;
  // otherwise it jumps.
  const bool spring = moved && centredOnce_ && isVisible() && before >= 0 && currentIndex_ >= 0;
  previousIndex_ = spring ? before : -1;
  // The value is first put back to 0 without motion, then sent to 1, so each move starts on the
  // old tile. Without a spring the second call sets 1 at once.
  mark_->setTarget(0, false);
  mark_->setTarget(1, spring);
  // The first centring jumps and later ones glide. For an unchanged id the offset is only clamped
  // again, which leaves a position reached by the wheel alone.
  if (moved || !centredOnce_) {
    centreCurrent(centredOnce_);
  } else {
    setOffset(offset_);
  }
  update();
}

qreal PreviewFilmstripView::markProgress() const { return mark_->value(); }

qreal PreviewFilmstripView::markWeight(int index, bool atRest) const {
  // The clamp holds back a spring that overshoots, so the weights of the old and new tile add up
  // to 1.
  const qreal progress = atRest ? 1.0 : std::clamp(mark_->value(), 0.0, 1.0);
  if (index == currentIndex_) return progress;
  if (index == previousIndex_) return 1.0 - progress;
  return 0;
}

QRectF PreviewFilmstripView::layoutRect(int index, bool atRest) const {
  if (index < 0 || index >= int(stacks_.size())) return {};
  constexpr qreal kWider = kCurrentTileWidth - kTileWidth;
  qreal x = kPadding + index * (kTileWidth + kSpacing);
  // Tiles to the right of a marked one shift by its extra width of up to 10. With the mark at rest
  // on tile 1, tile 3 starts at 14 + 3 * 50 + 10 = 174. Halfway through a spring from 1 to 2 it
  // gets 5 + 5 and stays at 174, so tiles beyond both do not move.
  for (int marked : {currentIndex_, previousIndex_}) {
    if (marked >= 0 && index > marked) x += kWider * markWeight(marked, atRest);
  }
  return {x, (kHeight - kTileHeight) / 2.0, kTileWidth + kWider * markWeight(index, atRest), kTileHeight};
}

QRectF PreviewFilmstripView::tileRect(int index) const { return layoutRect(index, false); }

qreal PreviewFilmstripView::contentWidth() const {
  if (stacks_.empty()) return 2 * kPadding;
  // With ten stacks and the mark on one of the first nine, the last tile starts at 474 and ends at
  // 518, which makes the content 532 wide.
  return layoutRect(int(stacks_.size()) - 1, true).right() + kPadding;
}

qreal PreviewFilmstripView::maxOffset() const { return std::max(0.0, contentWidth() - width()); }

qreal PreviewFilmstripView::centredOffset() const {
  // Where the current tile will be once the mark has sprung onto it.
  const QRectF tile = layoutRect(currentIndex_, true);
  if (tile.isEmpty()) return offset_;
  // In a strip 300 wide, tile 5 at rest has its centre at 264 + 27 = 291, which gives the offset
  // 141. For tile 0 the result would be 41 - 150, so the clamp leaves it at the start.
  return std::clamp(tile.center().x() - width() / 2.0, 0.0, maxOffset());
}

void PreviewFilmstripView::setOffset(qreal offset) {
  offset_ = std::clamp(offset, 0.0, maxOffset());
  loadVisible();
  update();
}

void PreviewFilmstripView::centreCurrent(bool animated) {
  if (width() <= 0 || currentIndex_ < 0) return;
  centredOnce_ = isVisible() || centredOnce_;
  // A glide still running would write its own offsets over the new position.
  scroll_.stop();
  const qreal target = centredOffset();
  if (!animated || !isVisible()) {
    setOffset(target);
    return;
  }
  const DSAnimation motion = DSAnimation::easeOut(0.22);
  scroll_.setStartValue(offset_);
  scroll_.setEndValue(target);
  scroll_.setDuration(motion.durationMs());
  scroll_.setEasingCurve(motion.easing());
  scroll_.start();
}

std::pair<int, int> PreviewFilmstripView::visibleRange() const {
  // The range 0 to -1 makes the callers' loops run zero times.
  if (stacks_.empty()) return {0, -1};
  const qreal pitch = kTileWidth + kSpacing;
  // The range is worked out from the plain pitch of 50 and made wide enough for the mark's shift.
  // At offset 500 and width 300 the first is int(432 / 50) = 8 and the last int(786 / 50) + 1 =
  // 16, though tiles 8 and 16 lie just outside.
  const int first = std::max(0, int((offset_ - kPadding - kCurrentTileWidth) / pitch));
  const int last = std::min(int(stacks_.size()) - 1, int((offset_ + width() - kPadding) / pitch) + 1);
  return {first, last};
}

int PreviewFilmstripView::tileAt(QPointF point) const {
  // The point comes in widget coordinates, while tile rectangles are in content coordinates. A
  // point in a gap between tiles gives -1.
  const QPointF content = point + QPointF(offset_, 0);
  const auto [first, last] = visibleRange();
  for (int i = first; i <= last; ++i) {
    if (tileRect(i).contains(content)) return i;
  }
  return -1;
}

void PreviewFilmstripView::loadVisible() {
  // A hidden strip requests nothing; showEvent calls this again.
  if (!isVisible()) return;
  const auto [first, last] = visibleRange();
  QSet<QString> keep;
  for (int i = std::max(0, first - kKeptBeyondView); i <= std::min(int(stacks_.size()) - 1, last + kKeptBeyondView); ++i) {
    keep.insert(stacks_[size_t(i)].stackId);
  }
  for (auto it = images_.begin(); it != images_.end();) {
    it = keep.contains(it.key()) ? std::next(it) : images_.erase(it);
  }
  for (auto it = tiles_.begin(); it != tiles_.end();) {
    // Both forms of a tile go with their stack: the part of the key before the first bar is taken
    // as the id.
    it = keep.contains(it.key().section(QLatin1Char('|'), 0, 0)) ? std::next(it) : tiles_.erase(it);
  }
  for (int i = first; i <= last; ++i) {
    const GalleryStack& stack = stacks_[size_t(i)];
    // A failed thumbnail is stored as a null image and so counts as present here. Once its entry
    // has been dropped far out of view, scrolling back asks for it again.
    if (images_.contains(stack.stackId) || loading_.contains(stack.stackId)) continue;
    const QUrl url = store_.thumbnailURL(stack.filePath(), kThumbnailSize);
    if (url.isEmpty()) continue;
    loadTile(stack.stackId, url);
  }
}

// The id and the URL are taken by value because they must outlive the caller's loop while the
// coroutine is suspended.
QCoro::Task<> PreviewFilmstripView::loadTile(QString stackId, QUrl url) {
  QPointer<PreviewFilmstripView> self(this);
  // Marked before the wait, so that further scroll steps do not request the same thumbnail twice.
  loading_.insert(stackId);
  QCoro::Task<QImage> loading = loader_(url);
  const QImage image = co_await std::move(loading);
  // The strip may have been destroyed during the wait, so no member may be touched before this
  // check.
  if (!self) co_return;
  loading_.remove(stackId);
  // A failed thumbnail keeps its placeholder and is not asked for again in this strip.
  images_.insert(stackId, image);
  // Both drawn forms may still show the placeholder; the next paint draws the one it needs with
  // the picture.
  tiles_.remove(stackId);
  tiles_.remove(stackId + QStringLiteral("|current"));
  update();
}

void PreviewFilmstripView::resizeEvent(QResizeEvent*) { centreCurrent(false); }

void PreviewFilmstripView::showEvent(QShowEvent*) {
  centreCurrent(false);
  centredOnce_ = true;
  // centreCurrent returns early when there is no current tile, so the thumbnails are requested
  // here as well.
  loadVisible();
}

QImage PreviewFilmstripView::renderTile(const GalleryStack& stack, bool selected) const {
  const QSizeF size = selected ? QSizeF(kCurrentTileWidth, kTileHeight) * kSelectedScale : QSizeF(kTileWidth, kTileHeight);
  const qreal dpr = devicePixelRatioF();
  // The size is rounded up to whole device pixels so that no edge is cut: at ratio 2 the selected
  // tile of 55.62 × 49.44 becomes 112 × 99.
  QImage out(QSize(int(std::ceil(size.width() * dpr)), int(std::ceil(size.height() * dpr))),
             QImage::Format_ARGB32_Premultiplied);
  out.setDevicePixelRatio(dpr);
  out.fill(Qt::transparent);
  QPainter p(&out);
  p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
  const QRectF tile(QPointF(0, 0), size);
  QPainterPath shape;
  shape.addRoundedRect(tile, 7, 7);
  p.fillPath(shape, QColor(255, 255, 255, int(0.08 * 255)));
  if (const QImage image = images_.value(stack.stackId); !image.isNull()) {
    p.save();
    p.setClipPath(shape, Qt::IntersectClip);
    // The picture covers the tile and the clip cuts the excess: 180 × 120 becomes 72 × 48 in a
    // tile of 44 × 48, losing 14 on each side.
    const QSizeF filled = QSizeF(image.size()).scaled(tile.size(), Qt::KeepAspectRatioByExpanding);
    p.drawImage(QRectF(tile.center() - QPointF(filled.width() / 2, filled.height() / 2), filled), image);
    p.restore();
  }
  const QColor accent = DS::Color::accent.current();
  if (stack.hasRaw) {
    p.setPen(Qt::NoPen);
    p.setBrush(accent);
    p.drawEllipse(QRectF(tile.right() - 3.5 - 5, tile.bottom() - 3.5 - 5, 5, 5));
  }
  if (selected) {
    DSSurface::strokeInside(p, tile, 7, accent, 2);
  } else {
    DSSurface::strokeInside(p, tile, 7, QColor(255, 255, 255, int(0.14 * 255)), 0.6);
  }
  return out;
}

void PreviewFilmstripView::paintEvent(QPaintEvent*) {
  // Tiles are drawn once into images and only placed here: clipping and antialiased fills for
  // every tile on every step of a held arrow key cost more than a frame.
  QPainter p(this);
  // Drawn tiles fit one pixel ratio only, so a move to another screen may require drawing them
  // again.
  if (tilesDpr_ != devicePixelRatioF()) {
    tiles_.clear();
    tilesDpr_ = devicePixelRatioF();
  }
  DSSurface::glassRect(16, DynamicColor::fixed(QColor(0, 0, 0, int(0.28 * 255))), false).paint(p, QRectF(rect()));
  // Tiles pass under the bar's ends; at their height the rounded corners are within 2 pixels of its sides.
  p.setClipRect(QRectF(rect()).adjusted(2, 0, -2, 0));
  const auto [first, last] = visibleRange();
  for (int i = first; i <= last; ++i) {
    const GalleryStack& stack = stacks_[size_t(i)];
    const qreal weight = markWeight(i, false);
    // The outline goes with the greater half of the spring.
    const bool selected = weight > 0.5 || (i == currentIndex_ && weight >= 0.5);
    QRectF tile = tileRect(i);
    if (weight > 0) {
      const qreal scale = 1 + (kSelectedScale - 1) * weight;
      // The mark's scale grows the tile around its centre, so the neighbours keep their places.
      tile = QRectF(tile.center() - QPointF(tile.width(), tile.height()) * scale / 2, tile.size() * scale);
    }
    const QString key = selected ? stack.stackId + QStringLiteral("|current") : stack.stackId;
    auto it = tiles_.find(key);
    if (it == tiles_.end()) it = tiles_.insert(key, renderTile(stack, selected));
    // During the spring the drawn tile is stretched to the width of the moment, which needs
    // smoothing. At rest it is placed unscaled at a rounded position, which avoids blur from
    // fractional offsets.
    if (weight > 0 && weight < 1) {
      p.save();
      p.setRenderHint(QPainter::SmoothPixmapTransform);
      p.drawImage(tile.translated(-offset_, 0), *it);
      p.restore();
    } else {
      p.drawImage(QPointF(std::round(tile.x() - offset_), std::round(tile.y())), *it);
    }
  }
}

void PreviewFilmstripView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const int index = tileAt(event->position());
  if (index >= 0 && onSelect) onSelect(stacks_[size_t(index)]);
}

void PreviewFilmstripView::wheelEvent(QWheelEvent* event) {
  // Touchpads report pixels. A mouse notch is commonly 120 units, which halves to 60, a little
  // more than one tile.
  const QPoint delta = event->pixelDelta().isNull() ? event->angleDelta() / 2 : event->pixelDelta();
  // The stronger axis wins, so a vertical wheel also moves the strip sideways.
  const int step = std::abs(delta.x()) > std::abs(delta.y()) ? delta.x() : delta.y();
  // Turning the wheel takes over from a centring glide, which would otherwise pull the strip back.
  scroll_.stop();
  setOffset(offset_ - step);
  event->accept();
}
