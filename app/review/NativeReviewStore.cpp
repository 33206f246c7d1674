#include "NativeReviewStore.h"

#include "ReviewCardLayout.h"
#include "ReviewDate.h"
#include "ReviewLocalStarStore.h"
#include "ReviewMediaLoader.h"
#include "ReviewPoolCoordinator.h"
#include "ReviewStackPaths.h"

#include "core/Settings.h"
#include "design/ReviewPalette.h"
#include "gallery/NativeGalleryStore.h"
#include "platform/VolumePaths.h"
#include "thumbnails/ThumbnailLoader.h"

#include <QDateTime>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>

using namespace std::chrono_literals;

namespace {
const ReviewMotion kStepSpring = ReviewMotion::springOf(0.24, 0.9);
const ReviewMotion kUndoSpring = ReviewMotion::springOf(0.24, 0.9);
const ReviewMotion kJumpSpring = ReviewMotion::springOf(0.38, 0.86);
const ReviewMotion kSummarySpring = ReviewMotion::springOf(0.34, 0.88);
const ReviewMotion kCutExitSpring = ReviewMotion::springOf(0.36, 0.88);
const ReviewMotion kKeepExitSpring = ReviewMotion::springOf(0.3, 0.86);
const ReviewMotion kQuickStep = ReviewMotion::easeOut(0.08);
}  // namespace

NativeReviewStore::NativeReviewStore(NativeGalleryStore& gallery, Clock& clock, ReviewDeck::Random random,
                                     ReviewMediaLoader* loader, QObject* parent)
    : QObject(parent),
      gallery_(gallery),
      clock_(clock),
      loader_(loader ? loader : &ReviewMediaLoader::shared()),
      pool_(new ReviewPoolCoordinator(this)),
      deck_(std::move(random)),
      isLightMode_(Settings::shared().boolValue(kLightModeKey, false)),
      sourceModeRaw_(Settings::shared().stringValue(kSourceModeKey, QStringLiteral("local"))),
      sparkColor_(ReviewPalette(false).keep()),
      localStarredPaths_(ReviewLocalStarStore::load()),
      galleryCount_(gallery.stacks().size()),
      exitTimer_(clock),
      sinkTimer_(clock),
      noticeTimer_(clock) {
  connect(&gallery_, &NativeGalleryStore::stacksChanged, this, &NativeReviewStore::onGalleryCountChanged);
  connect(&gallery_, &NativeGalleryStore::isLoadingChanged, this, &NativeReviewStore::loadingChanged);
  connect(pool_, &ReviewPoolCoordinator::isLoadingLocalChanged, this, &NativeReviewStore::loadingChanged);
  connect(pool_, &ReviewPoolCoordinator::isLoadingAppleChanged, this, &NativeReviewStore::loadingChanged);
}

NativeReviewStore::~NativeReviewStore() = default;

// ---- Settings and filters ----

ReviewSourceMode NativeReviewStore::sourceMode() const { return ReviewSourceModes::parse(sourceModeRaw_); }

void NativeReviewStore::setSourceMode(ReviewSourceMode mode) {
  const QString raw = ReviewSourceModes::rawValue(mode);
  if (raw == sourceModeRaw_) return;
  sourceModeRaw_ = raw;
  Settings::shared().setValue(kSourceModeKey, raw);
  clearDayContext();
  emit sourceModeChanged();
  syncSourcePoolAndValidateDeck(true);
}

void NativeReviewStore::setLightMode(bool light) {
  if (light == isLightMode_) return;
  isLightMode_ = light;
  Settings::shared().setValue(kLightModeKey, light);
  emit lightModeChanged();
}

void NativeReviewStore::setCategoryFilter(ReviewCategory category) {
  if (category == categoryFilter_) return;
  categoryFilter_ = category;
  emit filterChanged();
  buildDeck();
}

void NativeReviewStore::setGroupSize(int size) {
  if (size == groupSize_) return;
  groupSize_ = size;
  emit filterChanged();
  buildDeck();
}

std::vector<GalleryStack> NativeReviewStore::activeSourcePool() const {
  if (sourceMode() == ReviewSourceMode::applePhotos) return pool_->applePhotoStacks();
  const std::vector<GalleryStack>& base =
      pool_->onlineLocalStacks().empty() ? gallery_.stacks() : pool_->onlineLocalStacks();
  return ReviewPoolCoordinator::reachable(base);
}

std::vector<GalleryStack> NativeReviewStore::availableStacks() const {
  std::vector<GalleryStack> available;
  for (GalleryStack& stack : activeSourcePool()) {
    if (stack.displayPhoto.filePath.isEmpty() || !ReviewCategories::matches(categoryFilter_, stack)) continue;
    available.push_back(std::move(stack));
  }
  return available;
}

void NativeReviewStore::refreshFilterCounts() {
  QMap<ReviewCategory, int> counts;
  for (ReviewCategory category : ReviewCategories::allCases) counts.insert(category, 0);
  const QDate today = QDate::currentDate();
  for (const GalleryStack& stack : activeSourcePool()) {
    if (stack.displayPhoto.filePath.isEmpty()) continue;
    for (ReviewCategory category : ReviewCategories::allCases) {
      if (ReviewCategories::matches(category, stack, today)) ++counts[category];
    }
  }
  filterCounts_ = counts;
  emit filterChanged();
}

// ---- Drawing groups ----

void NativeReviewStore::buildDeck() {
  clearDayContext();
  cutStamps_.clear();
  clearSwipeFeedback();
  const std::vector<GalleryStack> available = availableStacks();
  deck_.build(available, groupSize_);
  lastMotion_ = ReviewMotion::easeOut(0);
  emit deckChanged();
  if (!available.empty()) prewarmAroundCurrent();
}

void NativeReviewStore::reshuffleCurrent() {
  clearDayContext();
  const bool wasEmpty = deck_.items().empty();
  deck_.reshuffle(availableStacks(), groupSize_, categoryFilter_ == ReviewCategory::recent);
  lastMotion_ = ReviewMotion::easeOut(0);
  emit deckChanged();
  if (!wasEmpty || !deck_.items().empty()) prewarmAroundCurrent();
}

void NativeReviewStore::loadGroup(const QString& monthKey) {
  clearDayContext();
  clearSwipeFeedback();
  if (!deck_.loadMonth(monthKey, availableStacks(), groupSize_)) return;
  lastMotion_ = ReviewMotion::springOf(0.38, 0.88);
  emit deckChanged();
  prewarmAroundCurrent();
}

// ---- Stepping and deciding ----

void NativeReviewStore::stepTo(int index, const ReviewMotion& spring) {
  const Clock::TimePoint now = clock_.now();
  const bool quick = lastNavigationAt_ != Clock::TimePoint{} && now - lastNavigationAt_ < kQuickStepWindow;
  lastNavigationAt_ = now;
  lastMotion_ = quick ? kQuickStep : spring;
  deck_.setIndex(index);
}

void NativeReviewStore::goNext() {
  if (deck_.items().empty()) return;
  exitTimer_.cancel();
  swipeExit_.reset();
  if (deck_.index() < static_cast<int>(deck_.items().size()) - 1) {
    stepTo(deck_.index() + 1, kStepSpring);
    emit feedbackChanged();
    emit deckChanged();
    prewarmAroundCurrent();
  } else {
    emit feedbackChanged();
    showSummary();
  }
}

void NativeReviewStore::goPrevious() {
  if (deck_.items().empty() || deck_.index() == 0) return;
  exitTimer_.cancel();
  swipeExit_.reset();
  stepTo(deck_.index() - 1, kStepSpring);
  emit feedbackChanged();
  emit deckChanged();
  prewarmAroundCurrent();
}

void NativeReviewStore::jump(int by) {
  if (deck_.items().empty()) return;
  exitTimer_.cancel();
  swipeExit_.reset();
  emit feedbackChanged();
  const int last = static_cast<int>(deck_.items().size()) - 1;
  const int target = std::max(0, std::min(deck_.index() + by, last));
  if (target != deck_.index()) {
    lastMotion_ = kJumpSpring;
    deck_.setIndex(target);
    emit deckChanged();
    prewarmAroundCurrent();
  } else if (by > 0) {
    showSummary();
  }
}

void NativeReviewStore::advanceWithExit(const GalleryStack& stack, ReviewDecision decision, DeckSwipeDirection direction) {
  const QString id = stack.stackId;
  const ReviewPalette palette(isLightMode_);
  sparkColor_ = decision == ReviewDecision::remove ? palette.warm() : palette.keep();
  ++sparkToken_;
  emit sparkFired();

  sinkTimer_.cancel();
  if (direction == DeckSwipeDirection::up) {
    deleteSinkVisible_ = true;
    sinkTimer_.start(kSinkLifetime, [this] {
      deleteSinkVisible_ = false;
      emit feedbackChanged();
    });
  } else {
    deleteSinkVisible_ = false;
  }

  const bool isLast = deck_.index() >= static_cast<int>(deck_.items().size()) - 1;
  lastMotion_ = direction == DeckSwipeDirection::up ? kCutExitSpring : kKeepExitSpring;
  lastNavigationAt_ = clock_.now();
  exitTimer_.cancel();
  deck_.decide(id, decision);
  if (decision == ReviewDecision::remove && !ReviewStackPaths::isApplePhotoAsset(stack)) {
    cutStamps_.insert(stack.displayPhoto.filePath, stampOf(stack.displayPhoto.filePath));
  }
  swipeExit_ = DeckSwipeExit{id, direction};
  if (!isLast) deck_.setIndex(deck_.index() + 1);
  emit feedbackChanged();
  emit deckChanged();

  const auto clearExit = [this, id] {
    if (swipeExit_ && swipeExit_->stackId == id) {
      swipeExit_.reset();
      emit feedbackChanged();
    }
  };
  if (!isLast) {
    prewarmAroundCurrent();
    if (decision == ReviewDecision::keep) showNotice(kKeptNotice, kKeptNoticeDuration);
    exitTimer_.start(direction == DeckSwipeDirection::up ? kCutExit : kKeepExit, clearExit);
    return;
  }
  exitTimer_.start(kKeepExit, [this, clearExit] {
    if (deck_.phase() != ReviewPhase::deck) return;
    showSummary();
    exitTimer_.start(kSummaryAfterExit, clearExit);
  });
}

void NativeReviewStore::undoLastAction() {
  const std::optional<ReviewDeck::Undone> undone = deck_.undo();
  if (!undone) return;
  if (undone->position) stepTo(*undone->position, kUndoSpring);
  emit deckChanged();
}

void NativeReviewStore::showSummary() {
  if (deck_.items().empty()) return;
  deck_.setPhase(ReviewPhase::summary);
  lastMotion_ = kSummarySpring;
  emit deckChanged();
}

void NativeReviewStore::resetAfterSummary() {
  clearDayContext();
  clearSwipeFeedback();
  deck_.setPhase(ReviewPhase::deck);
  deck_.setIndex(0);
  deck_.clearUndo();
  lastMotion_ = kSummarySpring;
  emit deckChanged();
}

NativeReviewStore::FileStamp NativeReviewStore::stampOf(const QString& path) {
  const QFileInfo info(path);
  if (!info.exists()) return {};
  return {info.size(), info.lastModified().toMSecsSinceEpoch()};
}

void NativeReviewStore::commitDeletion() {
  std::vector<GalleryStack> cuts = deck_.deleteItems();
  if (cuts.empty() || committing_) return;
  if (sourceMode() == ReviewSourceMode::applePhotos) {
    commitAppleDeletion(std::move(cuts));
    return;
  }
  // A file changed or gone since it was cut is not what the user decided on: it stays.
  QStringList changed;
  std::vector<GalleryStack> unchanged;
  for (GalleryStack& stack : cuts) {
    const QString& path = stack.displayPhoto.filePath;
    const FileStamp now = stampOf(path);
    const auto decided = cutStamps_.constFind(path);
    if (now.size < 0 || (decided != cutStamps_.cend() && *decided != now)) {
      changed << stack.fileName();
    } else {
      unchanged.push_back(std::move(stack));
    }
  }
  if (unchanged.empty()) {
    showNotice(QStringLiteral("这些照片在标记后被改动或移走，未移到回收站：%1").arg(changed.join(QStringLiteral("、"))));
    return;
  }
  // The marks stay until the service answers; a move that cannot start answers at once.
  committing_ = true;
  disconnect(trashEnded_);
  trashEnded_ = connect(&gallery_, &NativeGalleryStore::trashFinished, this,
                        [this, sent = unchanged.size()](const GalleryTrashFlow::Outcome& outcome) {
                          disconnect(trashEnded_);
                          finishLocalCommit(outcome, sent);
                        });
  if (!gallery_.trashImmediately(unchanged)) {
    // Nothing moved: the marks and the summary stay, and the user learns why.
    disconnect(trashEnded_);
    committing_ = false;
    showNotice(gallery_.isShowingSnapshot() ? kTrashOfflineNotice : kTrashBusyNotice);
    return;
  }
  if (!committing_) return;  // it has ended already
  QString notice = QStringLiteral("正在把 %1 张照片移到回收站…").arg(unchanged.size());
  if (!changed.isEmpty()) {
    notice += QStringLiteral("标记后被改动或移走的未移动：%1").arg(changed.join(QStringLiteral("、")));
  }
  showNotice(notice);
  emit deckChanged();
}

void NativeReviewStore::finishLocalCommit(const GalleryTrashFlow::Outcome& outcome, size_t sent) {
  committing_ = false;
  QSet<QString> gone;
  for (const GalleryStack& stack : outcome.moved.stacks) {
    gone.insert(stack.stackId);
    cutStamps_.remove(stack.displayPhoto.filePath);
  }
  const size_t moved = outcome.moved.stacks.size();
  const QString why = outcome.problem.isEmpty() ? QString() : QStringLiteral("：") + outcome.problem;
  if (moved == 0) {
    showNotice(QStringLiteral("未能移到回收站，标记已保留") + why);
    emit deckChanged();
    return;
  }
  // What went leaves the group and the pool; the marks of the rest stay.
  deck_.remove(gone);
  pool_->forgetLocalStacks(gone);
  refreshFilterCounts();
  if (moved < sent) {
    showNotice(QStringLiteral("已移到回收站 %1 张，%2 张未能移走，标记已保留").arg(moved).arg(sent - moved) + why);
  } else {
    showNotice(QStringLiteral("已移到回收站：%1 张").arg(moved));
  }
  if (deck_.phase() == ReviewPhase::summary && deck_.deleteItems().empty()) {
    // The whole group's cuts went: back to the deck, then a new group from the fresh pool.
    deck_.setPhase(ReviewPhase::deck);
    deck_.setIndex(0);
    deck_.clearDecisions();
    lastMotion_ = ReviewMotion::springOf(0.34, 0.88);
    emit deckChanged();
    redrawAfterCommit();
    return;
  }
  emit deckChanged();
}

QCoro::Task<> NativeReviewStore::commitAppleDeletion(std::vector<GalleryStack> cuts) {
  QPointer<NativeReviewStore> self(this);
  committing_ = true;
  emit deckChanged();
  const ReviewLibraryChange change = co_await pool_->deleteApplePhotos(std::move(cuts));
  if (!self) co_return;
  committing_ = false;
  if (!change.done) {
    // The library said no: the marks and the summary stay.
    showNotice(change.reason);
    emit deckChanged();
    co_return;
  }
  refreshFilterCounts();
  buildDeck();
  // Photos that had left the library already are no part of the count.
  showNotice(QStringLiteral("已移至系统相册「最近删除」：%1 张").arg(change.count));
}

QCoro::Task<> NativeReviewStore::redrawAfterCommit() {
  QPointer<NativeReviewStore> self(this);
  co_await pool_->refreshOnlineLocalPool(gallery_.baseUrl());
  if (!self) co_return;
  refreshFilterCounts();
  buildDeck();
}

void NativeReviewStore::keepAllAndSummarize() {
  deck_.clearDecisions();
  cutStamps_.clear();
  emit deckChanged();
  showSummary();
}

void NativeReviewStore::toggleLocalStar(const GalleryStack& stack) {
  const QString key = stack.displayPhoto.filePath;
  if (key.isEmpty()) return;
  if (localStarredPaths_.remove(key)) {
    showNotice(QStringLiteral("已取消本地精选星标"));
  } else {
    localStarredPaths_.insert(key);
    sparkColor_ = starGold();
    ++sparkToken_;
    emit sparkFired();
    showNotice(QStringLiteral("已加入本地精选星标 ★（共 %1 张）").arg(localStarredPaths_.size()));
  }
  ReviewLocalStarStore::save(localStarredPaths_);
  emit starsChanged();
}

QCoro::Task<QString> NativeReviewStore::shareableFile(GalleryStack stack) {
  QPointer<NativeReviewStore> self(this);
  const bool library = ReviewStackPaths::isApplePhotoAsset(stack);
  const QString file = co_await pool_->exportShareableFile(std::move(stack));
  if (!self) co_return QString();
  if (file.isEmpty()) {
    showNotice(library ? QStringLiteral("暂时无法从系统相册导出该照片") : QStringLiteral("原片文件不可用或外接盘未连接"));
  }
  co_return file;
}

bool NativeReviewStore::isAppleFavorite(const GalleryStack& stack) const { return pool_->isAppleFavorite(stack); }

QCoro::Task<> NativeReviewStore::toggleAppleFavorite(GalleryStack stack) {
  QPointer<NativeReviewStore> self(this);
  const ReviewLibraryChange change = co_await pool_->toggleAppleFavorite(stack);
  if (!self) co_return;
  if (!change.done) {
    showNotice(change.reason.isEmpty() ? kFavoriteFailedNotice : kFavoriteFailedNotice + QStringLiteral("（") + change.reason + QStringLiteral("）"));
    co_return;
  }
  if (pool_->isAppleFavorite(stack)) {
    sparkColor_ = favoritePink();
    ++sparkToken_;
    emit sparkFired();
    showNotice(QStringLiteral("已加入系统相册个人收藏 ♥"));
  } else {
    showNotice(QStringLiteral("已取消系统相册个人收藏"));
  }
  emit starsChanged();
}

qint64 NativeReviewStore::freedBytes() const {
  qint64 bytes = 0;
  for (const GalleryStack& stack : deck_.deleteItems()) {
    bytes += std::max<qint64>(0, stack.displayPhoto.fileSize.value_or(0));
    // The RAW twin goes to the Trash with its photo.
    if (stack.rawInfo && stack.rawInfo->fileSizeMb && stack.rawInfo->filePath != stack.displayPhoto.filePath) {
      bytes += static_cast<qint64>(std::max(0.0, *stack.rawInfo->fileSizeMb) * 1048576.0);
    }
  }
  return bytes;
}

// ---- Day grid ----

void NativeReviewStore::openDayGrid(const GalleryStack& stack) {
  if (dayContext_) return;
  const std::optional<QString> key = ReviewDate::dayKey(stack);
  if (!key) {
    showNotice(ReviewDayGrid::kNoDateNotice);
    return;
  }
  std::vector<GalleryStack> items = ReviewDayGrid::dayItems(activeSourcePool(), *key, categoryFilter_);
  if (items.empty()) return;
  dayContext_ = ReviewDayContext{nextDayId_++, *key, QString(*key).replace(QLatin1Char('-'), QLatin1Char('/')), std::move(items),
                                 stack.stackId};
  emit dayContextChanged();
}

void NativeReviewStore::selectDayStack(const GalleryStack& stack) {
  deck_.bringToFront(stack);
  lastMotion_ = ReviewMotion::springOf(0.3, 0.9);
  dayContext_.reset();
  emit dayContextChanged();
  emit deckChanged();
  prewarmAroundCurrent();
}

void NativeReviewStore::closeDayGrid() { clearDayContext(); }

void NativeReviewStore::clearDayContext() {
  if (!dayContext_) return;
  dayContext_.reset();
  emit dayContextChanged();
}

// ---- Feedback ----

void NativeReviewStore::setVerticalHint(std::optional<ReviewDecision> hint) {
  if (hint == verticalHint_) return;
  verticalHint_ = hint;
  emit feedbackChanged();
}

void NativeReviewStore::setVerticalAccumulator(qreal value) {
  if (value == verticalAccumulator_) return;
  verticalAccumulator_ = value;
  emit feedbackChanged();
}

void NativeReviewStore::setCardDrag(qreal value) {
  if (value == cardDrag_) return;
  cardDrag_ = value;
  emit feedbackChanged();
}

void NativeReviewStore::clearSwipeFeedback() {
  exitTimer_.cancel();
  sinkTimer_.cancel();
  deleteSinkVisible_ = false;
  swipeExit_.reset();
  verticalHint_.reset();
  emit feedbackChanged();
}

void NativeReviewStore::showNotice(const QString& text, Clock::Duration duration) {
  notice_ = text;
  emit noticeChanged();
  noticeTimer_.start(duration, [this] {
    notice_.clear();
    emit noticeChanged();
  });
}

// ---- Prewarm ----

QSizeF NativeReviewStore::cardSize(QSizeF stage) {
  // Before the stage is measured the prewarm assumes the largest card.
  return stage.width() > 10 ? ReviewCardLayout::cardSize(stage) : QSizeF(380, 494);
}

void NativeReviewStore::setStageSize(QSizeF size) {
  if (size.isEmpty()) return;
  stageSize_ = size;
}

void NativeReviewStore::prewarmAroundCurrent() {
  loader_->updateSlidingPrewarm(deck_.items(), deck_.index(), cardSize(stageSize_), displayScale_);
}

// ---- Lifecycle and the source ----

void NativeReviewStore::pageShown() {
  syncSourcePoolAndValidateDeck(!didBootstrap_);
  didBootstrap_ = true;
}

void NativeReviewStore::pageHidden() {
  noticeTimer_.cancel();
  loader_->cancelPrewarm();
}

bool NativeReviewStore::anyOffline() const {
  if (deck_.items().empty()) return false;
  const QStringList mounts = VolumePaths::currentMountPoints();
  return std::any_of(deck_.items().begin(), deck_.items().end(), [&](const GalleryStack& stack) {
    return !ReviewStackPaths::isOnlineLocalPath(stack.displayPhoto.filePath, mounts);
  });
}

void NativeReviewStore::syncSourcePoolAndValidateDeck(bool isInitial) {
  if (sourceMode() == ReviewSourceMode::applePhotos) {
    refreshApplePool(isInitial);
    return;
  }
  const bool offline = anyOffline();
  if (offline) {
    pool_->evictUnmountedLocalStacks();
    // Its day grid would show the missing photos until the pool is back: it closes now.
    clearDayContext();
  }
  refreshAndRedraw(isInitial, offline);
}

QCoro::Task<> NativeReviewStore::refreshAndRedraw(bool isInitial, bool offline) {
  QPointer<NativeReviewStore> self(this);
  co_await pool_->refreshOnlineLocalPool(gallery_.baseUrl());
  if (!self) co_return;
  refreshFilterCounts();
  if (isInitial || deck_.items().empty() || offline) {
    buildDeck();
    if (offline) showNotice(kMissingDriveNotice);
  } else if (ReviewStackPaths::isApplePhotoAsset(deck_.items().front())) {
    buildDeck();
  }
}

QCoro::Task<> NativeReviewStore::refreshApplePool(bool isInitial) {
  QPointer<NativeReviewStore> self(this);
  co_await pool_->loadApplePhotosIfNeeded(false);
  if (!self) co_return;
  refreshFilterCounts();
  const bool keep = !isInitial && !deck_.items().empty() && ReviewStackPaths::isApplePhotoAsset(deck_.items().front());
  if (!keep) buildDeck();
}

void NativeReviewStore::handleVolumeUnmount() {
  if (sourceMode() == ReviewSourceMode::applePhotos) return;
  pool_->evictUnmountedLocalStacks();
  const bool offline = anyOffline();
  // A card of the group went with the drive: its day grid closes at once, before the reload.
  if (offline) clearDayContext();
  refreshAfterUnmount(offline);
}

QCoro::Task<> NativeReviewStore::refreshAfterUnmount(bool offline) {
  QPointer<NativeReviewStore> self(this);
  co_await pool_->refreshOnlineLocalPool(gallery_.baseUrl());
  if (!self) co_return;
  refreshFilterCounts();
  if (!offline && !deck_.items().empty()) co_return;
  buildDeck();
  showNotice(kUnmountedNotice);
}

void NativeReviewStore::handleVolumeMount() {
  if (sourceMode() == ReviewSourceMode::applePhotos) return;
  // Thumbnails that failed while the drive was away may load now.
  ThumbnailLoader::shared().clearFailures();
  refreshAfterMount();
}

QCoro::Task<> NativeReviewStore::refreshAfterMount() {
  QPointer<NativeReviewStore> self(this);
  co_await pool_->refreshOnlineLocalPool(gallery_.baseUrl());
  if (!self) co_return;
  refreshFilterCounts();
  if (deck_.items().empty()) buildDeck();
}

void NativeReviewStore::onGalleryCountChanged() {
  const size_t count = gallery_.stacks().size();
  if (count == galleryCount_) return;
  galleryCount_ = count;
  if (count == 0) return;
  refreshFilterCounts();
  if (deck_.items().empty()) buildDeck();
}
