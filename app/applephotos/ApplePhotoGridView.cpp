#include "ApplePhotoGridView.h"

#include "ApplePhotoGridAccessibility.h"

#include "core/ServiceHttp.h"
#include "design/Appearance.h"
#include "design/DSSpringValue.h"
#include "thumbnails/ThumbnailLoader.h"

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace {

constexpr qreal kHoverScale = 1.025;

}  // namespace

ApplePhotoGridView::ApplePhotoGridView(QWidget* parent) : QAbstractScrollArea(parent) {
  // Before anything asks for the grid's interface (naming it does).
  ApplePhotoGridAccessibility::install();
  setObjectName(QStringLiteral("applePhotos.grid"));
  setAccessibleName(QStringLiteral("待导入的照片"));
  setFrameShape(QFrame::NoFrame);
  setFocusPolicy(Qt::NoFocus);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  viewport()->setMouseTracking(true);
  viewport()->setAutoFillBackground(false);
  verticalScrollBar()->setSingleStep(24);
  colorsDark_ = Appearance::shared().isDark();
  selectionFade_ = new DSSpringValue(DSAnimation::spring(0.16, 0.85), [this] { viewport()->update(); }, this, 1);
  colors_ = ApplePhotoGridCard::Colors::resolve(colorsDark_);
  // A thumbnail that arrives repaints the cards on screen.
  connect(&ThumbnailLoader::shared(), &ThumbnailLoader::imageReady, viewport(), [this] { viewport()->update(); });
}

QUrl ApplePhotoGridView::thumbnailURL(const ApplePhotoItem& item) const {
  if (!parent_.baseURL.isValid()) return {};
  return ServiceHttp::endpoint(parent_.baseURL, QStringLiteral("api/thumbnail"),
                               {{QStringLiteral("path"), item.filePath}, {QStringLiteral("size"), QString::number(kThumbnailSize)}});
}

const ApplePhotoItem* ApplePhotoGridView::itemAtIndex(int index) const {
  if (index < 0 || index >= currentItemIDs_.size() || index >= static_cast<int>(parent_.items.size())) return nullptr;
  return &parent_.items[static_cast<size_t>(index)];
}

bool ApplePhotoGridView::importVisible(const ApplePhotoItem& item) const { return !(parent_.skipsRAW && item.isRAWFile()); }

QRectF ApplePhotoGridView::itemFrame(int index) const { return layout_.frame(index).translated(0, -verticalScrollBar()->value()); }

int ApplePhotoGridView::itemAt(QPoint point) const {
  return layout_.itemAt(QPointF(point) + QPointF(0, verticalScrollBar()->value()));
}

qreal ApplePhotoGridView::selectionFadeShown() const { return selectionFade_->value(); }

qreal ApplePhotoGridView::hoverScale(const QString& path) const { return hoverScales_.value(path, 1.0); }

std::pair<int, int> ApplePhotoGridView::onscreenRange() const {
  const qreal top = verticalScrollBar()->value();
  const auto [first, last] = layout_.itemsIn(top, top + viewport()->height());
  return {first, std::min<int>(last, static_cast<int>(parent_.items.size()))};
}

void ApplePhotoGridView::toggleSelection(const ApplePhotoItem& item) {
  if (onToggleSelect) onToggleSelect(item.filePath);
}

void ApplePhotoGridView::importSingle(const ApplePhotoItem& item) {
  if (importEnabled(item) && onImportSingle) onImportSingle(item);
}

// ---- the reload-or-restyle rule

void ApplePhotoGridView::applyData(Input next, bool force) {
  const Input& previous = parent_;
  const bool groupChanged = previous.groupID != next.groupID;
  const bool rawChanged = previous.skipsRAW != next.skipsRAW;
  const bool structural = force || groupChanged || rawChanged;
  QStringList ids;
  bool listChanged = false;
  if (structural || previous.itemRevision != next.itemRevision) {
    ids.reserve(static_cast<qsizetype>(next.items.size()));
    for (const ApplePhotoItem& item : next.items) ids << item.filePath;
    listChanged = force || ids != currentItemIDs_;
  } else {
    ids = currentItemIDs_;
  }
  const bool selectionChanged = previous.selectedIDs != next.selectedIDs;
  if (const std::optional<DSAnimation> motion = std::exchange(nextSelectionMotion_, std::nullopt);
      motion && selectionChanged && !next.reduceMotion && isVisible()) {
    fadingFrom_ = previous.selectedIDs;
    selectionFade_->setMotion(*motion);
    selectionFade_->setTarget(0, false);
    selectionFade_->setTarget(1);
  }
  const bool importChanged = rawChanged || previous.canImportSingle != next.canImportSingle;
  const bool motionChanged = previous.reduceMotion != next.reduceMotion;
  if (rawChanged || groupChanged || next.expandedGroupPanelHeight > previous.expandedGroupPanelHeight) collapsedByScrolling_ = false;
  parent_ = std::move(next);
  updateLayoutWidth(force);

  const auto n0 = currentItemIDs_.size();
  const auto n1 = ids.size();
  if (n0 == 0 || n1 <= n0 || structural) {
    if (listChanged) {
      currentItemIDs_ = std::move(ids);
      lastLoadMoreItemCount_ = -1;
      reload(true);
    }
    if (groupChanged || rawChanged) {
      verticalScrollBar()->setValue(0);
      lastScrollY_ = verticalScrollBar()->value();
    }
  } else {
    const bool appended = std::equal(currentItemIDs_.begin(), currentItemIDs_.end(), ids.begin());
    currentItemIDs_ = std::move(ids);
    lastLoadMoreItemCount_ = -1;
    if (appended && n1 - n0 <= kInsertLimit) {
      // New rows below: the scroll position stays where it is.
      ++stats_.inserts;
      layout_.prepare(layout_.viewportWidth(), static_cast<int>(currentItemIDs_.size()));
      updateScrollRange();
      viewport()->update();
    } else if (appended) {
      const int keep = verticalScrollBar()->value();
      reload(false);
      verticalScrollBar()->setValue(keep);
      lastScrollY_ = verticalScrollBar()->value();
    } else {
      reload(true);
    }
  }
  if (motionChanged) {
    for (auto it = hoverAnimations_.begin(); it != hoverAnimations_.end(); ++it) it.value()->stop();
    for (auto it = hoverScales_.begin(); it != hoverScales_.end(); ++it) {
      it.value() = (it.key() == hoveredPath_ && !parent_.reduceMotion) ? kHoverScale : 1.0;
    }
  }
  if (selectionChanged || importChanged || motionChanged) {
    ++stats_.restyles;
    viewport()->update();
  }
}

void ApplePhotoGridView::reload(bool prewarm) {
  ++stats_.reloads;
  layout_.prepare(layout_.viewportWidth() > 0 ? layout_.viewportWidth() : viewport()->width(),
                  static_cast<int>(currentItemIDs_.size()));
  updateScrollRange();
  hoveredIndex_ = -1;
  viewport()->update();
  if (prewarm) prewarmInitialBatch();
}

void ApplePhotoGridView::updateLayoutWidth(bool force) {
  const qreal width = viewport()->width();
  if (width > 0 && (force || std::abs(width - lastLaidOutWidth_) >= 1)) {
    lastLaidOutWidth_ = width;
    layout_.prepare(width, static_cast<int>(currentItemIDs_.size()));
    updateScrollRange();
    viewport()->update();
  }
}

void ApplePhotoGridView::updateScrollRange() {
  const int content = static_cast<int>(std::ceil(layout_.contentHeight()));
  verticalScrollBar()->setPageStep(viewport()->height());
  verticalScrollBar()->setRange(0, std::max(0, content - viewport()->height()));
}

// ---- scrolling

void ApplePhotoGridView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  updateLayoutWidth(false);
  updateScrollRange();
  handleScroll();
}

void ApplePhotoGridView::scrollContentsBy(int, int) {
  viewport()->update();
  handleScroll();
}

void ApplePhotoGridView::handleScroll() {
  const qreal content = layout_.contentHeight();
  if (content <= 0) return;
  const qreal height = viewport()->height();
  const qreal heightChange = std::abs(height - lastViewportHeight_);
  lastViewportHeight_ = height;
  const qreal y = verticalScrollBar()->value();
  const qreal previousY = lastScrollY_;
  lastScrollY_ = y;
  // A change of the viewport's size is no scroll: it never folds or opens the panel.
  if (heightChange <= 0.5) {
    if (parent_.expandedGroupPanelHeight > 0 && !collapsedByScrolling_ && y >= kCollapseOffset && y > previousY &&
        content - height >= kCollapseOffset) {
      collapsedByScrolling_ = true;
      if (onGroupPanelScrollChange) onGroupPanelScrollChange(true);
    } else if (parent_.expandedGroupPanelHeight == 0 && collapsedByScrolling_ && y <= kRestoreOffset && y < previousY) {
      collapsedByScrolling_ = false;
      if (onGroupPanelScrollChange) onGroupPanelScrollChange(false);
    }
  }
  const auto count = static_cast<qint64>(parent_.items.size());
  if (parent_.canLoadMore && y + height >= content - kLoadMoreDistance && lastLoadMoreItemCount_ != count) {
    lastLoadMoreItemCount_ = count;
    if (onLoadMore) onLoadMore();
  }
}

void ApplePhotoGridView::wheelEvent(QWheelEvent* event) {
  QAbstractScrollArea::wheelEvent(event);
  // Already at the top no scroll arrives: an upward wheel still opens the panel the grid folded.
  if (event->angleDelta().y() > 0 && event->phase() != Qt::ScrollMomentum) restoreGroupPanelAtTop();
}

void ApplePhotoGridView::restoreGroupPanelAtTop() {
  if (parent_.expandedGroupPanelHeight == 0 && collapsedByScrolling_ && verticalScrollBar()->value() <= kRestoreOffset) {
    collapsedByScrolling_ = false;
    if (onGroupPanelScrollChange) onGroupPanelScrollChange(false);
  }
}

// ---- thumbnails

void ApplePhotoGridView::prewarmInitialBatch() {
  QList<QUrl> urls;
  const int count = std::min<int>(kPrewarmCount, static_cast<int>(parent_.items.size()));
  for (int i = 0; i < count; ++i) {
    if (const QUrl url = thumbnailURL(parent_.items[static_cast<size_t>(i)]); url.isValid()) urls << url;
  }
  if (urls.isEmpty()) return;
  ++stats_.prewarms;
  ThumbnailLoader::shared().prefetch(urls);
}

void ApplePhotoGridView::requestVisibleThumbnails(int first, int last) {
  QList<QUrl> urls;
  for (int i = first; i < last; ++i) {
    const ApplePhotoItem* item = itemAtIndex(i);
    if (!item) continue;
    const QUrl url = thumbnailURL(*item);
    if (url.isValid() && ThumbnailLoader::syncCachedImage(url).isNull()) urls << url;
  }
  if (!urls.isEmpty()) ThumbnailLoader::shared().prefetch(urls);
}

// ---- painting

void ApplePhotoGridView::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange ||
      event->type() == QEvent::StyleChange) {
    colorsDark_ = Appearance::shared().isDark();
    colors_ = ApplePhotoGridCard::Colors::resolve(colorsDark_);
    viewport()->update();
  }
}

void ApplePhotoGridView::paintEvent(QPaintEvent* event) {
  if (Appearance::shared().isDark() != colorsDark_) {
    colorsDark_ = Appearance::shared().isDark();
    colors_ = ApplePhotoGridCard::Colors::resolve(colorsDark_);
  }
  QPainter p(viewport());
  const qreal offset = verticalScrollBar()->value();
  const QRectF dirty = QRectF(event->rect()).translated(0, offset);
  const auto [first, last] = layout_.itemsIn(dirty.top(), dirty.bottom());
  const bool canImport = parent_.canImportSingle;
  for (int i = first; i < last; ++i) {
    const ApplePhotoItem* item = itemAtIndex(i);
    if (!item) continue;
    const QRectF frame = layout_.frame(i);
    if (!frame.intersects(dirty)) continue;
    ApplePhotoGridCard::State state;
    state.selected = parent_.selectedIDs.contains(item->filePath);
    state.hovered = i == hoveredIndex_;
    state.importVisible = importVisible(*item);
    state.importEnabled = canImport && state.importVisible;
    state.scale = hoverScales_.value(item->filePath, 1.0);
    const QUrl url = thumbnailURL(*item);
    const QImage thumb = url.isValid() ? ThumbnailLoader::syncCachedImage(url) : QImage();
    const QRectF target = frame.translated(0, -offset);
    if (const qreal fade = selectionFade_->value(); fade < 1 && fadingFrom_.contains(item->filePath) != state.selected) {
      // A card the selection turned: its old look, and the new one fading in over it.
      ApplePhotoGridCard::State before = state;
      before.selected = !state.selected;
      ApplePhotoGridCard::paint(p, target, *item, thumb, before, colors_);
      p.setOpacity(fade);
      ApplePhotoGridCard::paint(p, target, *item, thumb, state, colors_);
      p.setOpacity(1);
      continue;
    }
    if (state.hovered || state.scale != 1.0) {
      ApplePhotoGridCard::paint(p, target, *item, thumb, state, colors_);
      continue;
    }
    const QString key = item->filePath + QLatin1Char('|') + QString::number(frame.width()) + QLatin1Char('|') +
                        QString::number(int(state.selected) | int(state.importVisible) << 1 | int(state.importEnabled) << 2 |
                                        int(colorsDark_) << 3) +
                        QLatin1Char('|') + QString::number(thumb.cacheKey());
    auto cached = cardCache_.constFind(key);
    if (cached == cardCache_.constEnd()) {
      if (cardCache_.size() >= kCardCacheLimit) cardCache_.clear();
      cached = cardCache_.insert(key, ApplePhotoGridCard::render(frame.size(), devicePixelRatioF(), *item, thumb, state, colors_));
    }
    p.drawPixmap(target.topLeft(), *cached);
  }
  // Thumbnails still missing on screen, and a row either side of it, are asked for after the frame.
  const int ahead = layout_.columnCount();
  QMetaObject::invokeMethod(
      this, [this, first = std::max(0, first - ahead), last = last + 2 * ahead] { requestVisibleThumbnails(first, last); },
      Qt::QueuedConnection);
}

// ---- pointer

void ApplePhotoGridView::setHovered(int index) {
  if (index == hoveredIndex_) return;
  if (!hoveredPath_.isEmpty()) animateHover(hoveredPath_, 1.0);
  hoveredIndex_ = index;
  const ApplePhotoItem* item = itemAtIndex(index);
  hoveredPath_ = item ? item->filePath : QString();
  if (item) animateHover(hoveredPath_, parent_.reduceMotion ? 1.0 : kHoverScale);
  viewport()->update();
}

void ApplePhotoGridView::animateHover(const QString& path, qreal target) {
  QVariantAnimation*& animation = hoverAnimations_[path];
  if (!animation) {
    animation = new QVariantAnimation(this);
    animation->setDuration(160);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    connect(animation, &QVariantAnimation::valueChanged, this, [this, path](const QVariant& value) {
      hoverScales_[path] = value.toReal();
      viewport()->update();
    });
    connect(animation, &QVariantAnimation::finished, this, [this, path] {
      if (hoverScales_.value(path) == 1.0) {
        hoverScales_.remove(path);
        if (QVariantAnimation* done = hoverAnimations_.take(path)) done->deleteLater();
      }
    });
  }
  animation->stop();
  const qreal from = hoverScales_.value(path, 1.0);  // from where it is on screen
  if (parent_.reduceMotion || from == target) {
    hoverScales_[path] = target;
    return;
  }
  animation->setStartValue(from);
  animation->setEndValue(target);
  animation->start();
}

void ApplePhotoGridView::mouseMoveEvent(QMouseEvent* event) {
  setHovered(itemAt(event->position().toPoint()));
  QAbstractScrollArea::mouseMoveEvent(event);
}

void ApplePhotoGridView::leaveEvent(QEvent* event) {
  setHovered(-1);
  QAbstractScrollArea::leaveEvent(event);
}

void ApplePhotoGridView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const int index = itemAt(event->position().toPoint());
  const ApplePhotoItem* item = itemAtIndex(index);
  if (!item) return;
  const QRectF frame = itemFrame(index);
  if (!ApplePhotoGridCard::surface(frame).contains(event->position())) return;
  if (importVisible(*item) && ApplePhotoGridCard::importHitArea(frame).contains(event->position())) {
    // The button's own click: it imports this photo while importing is allowed.
    if (ApplePhotoGridCard::importButton(frame).contains(event->position())) importSingle(*item);
    return;
  }
  toggleSelection(*item);
}

bool ApplePhotoGridView::viewportEvent(QEvent* event) {
  if (event->type() != QEvent::ToolTip) return QAbstractScrollArea::viewportEvent(event);
  const auto* help = static_cast<QHelpEvent*>(event);
  const int index = itemAt(help->pos());
  const ApplePhotoItem* item = itemAtIndex(index);
  const QRectF button = item ? ApplePhotoGridCard::importButton(itemFrame(index)) : QRectF();
  if (item && importVisible(*item) && button.contains(help->pos())) {
    QToolTip::showText(help->globalPos(), kImportToolTip, viewport(), button.toAlignedRect());
  } else {
    QToolTip::hideText();
    event->ignore();
  }
  return true;
}

void ApplePhotoGridView::contextMenuEvent(QContextMenuEvent* event) {
  const ApplePhotoItem* found = itemAtIndex(itemAt(event->pos()));
  if (!found) return;
  const ApplePhotoItem item = *found;
  QMenu menu(this);
  menu.addAction(QStringLiteral("在文件管理器中显示"), this, [this, item] {
    if (onReveal) onReveal(item);
  });
  if (importEnabled(item)) {
    menu.addAction(QStringLiteral("导入这张到系统相册"), this, [this, item] { importSingle(item); });
  }
  menu.addAction(isSelected(item) ? QStringLiteral("取消选择") : QStringLiteral("选择"), this,
                 [this, item] { toggleSelection(item); });
  menu.exec(event->globalPos());
}
