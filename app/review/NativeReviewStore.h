#pragma once

#include "ReviewCategory.h"
#include "ReviewDayGrid.h"
#include "ReviewDeck.h"
#include "ReviewSourceMode.h"
#include "ReviewTimer.h"

#include "core/Clock.h"
#include "gallery/GalleryTrashFlow.h"

#include <QColor>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QSizeF>

#include <optional>

class NativeGalleryStore;
class ReviewMediaLoader;
class ReviewPoolCoordinator;

enum class DeckSwipeDirection { up, down };

// The card that is leaving the deck while its animation lasts.
struct DeckSwipeExit {
  QString stackId;
  DeckSwipeDirection direction = DeckSwipeDirection::up;
  bool operator==(const DeckSwipeExit&) const = default;
};

// How the views animate the change they are told of: a spring (response, damping) or an
// ease-out of a duration, in seconds.
struct ReviewMotion {
  bool spring = true;
  qreal response = 0.24;
  qreal damping = 0.9;
  qreal duration = 0;
  static ReviewMotion springOf(qreal response, qreal damping) { return {true, response, damping, 0}; }
  static ReviewMotion easeOut(qreal seconds) { return {false, 0, 1, seconds}; }
};

// The review deck's page state: the pool of the chosen source narrowed by the category, the
// drawn group with its decisions, stepping, deciding with the card's exit and the delete
// sink, undo, the transient notice, and keeping the group in step with the source and the
// drives. Timers run on the given Clock. Main thread only.
class NativeReviewStore : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString notice READ notice NOTIFY noticeChanged)
  Q_PROPERTY(bool isLightMode READ isLightMode WRITE setLightMode NOTIFY lightModeChanged)

 public:
  static inline const QString kLightModeKey = QStringLiteral("orvane.review.lightMode");
  static inline const QString kSourceModeKey = QStringLiteral("orvane.review.sourceMode");
  static inline const QString kKeptNotice = QStringLiteral("已保留 · Ctrl+Z 撤回");
  static inline const QString kMissingDriveNotice = QStringLiteral("外接硬盘未连接，已自动切换为本机照片组");
  static inline const QString kUnmountedNotice = QStringLiteral("外接硬盘已断开，已自动刷新为本机照片组");
  static inline const QString kTrashBusyNotice = QStringLiteral("另一批照片正在移到回收站，完成后再确认删除。");
  static inline const QString kFavoriteFailedNotice = QStringLiteral("无法更新系统相册收藏状态，请检查系统相册权限");
  static inline const QString kTrashOfflineNotice = QStringLiteral("照片引擎尚未连接，标记已保留，连接后再确认删除。");
  static constexpr Clock::Duration kNoticeDuration{2400};
  static constexpr Clock::Duration kKeptNoticeDuration{1400};
  static constexpr Clock::Duration kQuickStepWindow{220};
  static constexpr Clock::Duration kCutExit{640};
  static constexpr Clock::Duration kKeepExit{460};
  static constexpr Clock::Duration kSummaryAfterExit{220};
  static constexpr Clock::Duration kSinkLifetime{560};

  NativeReviewStore(NativeGalleryStore& gallery, Clock& clock = Clock::system(), ReviewDeck::Random random = {},
                    ReviewMediaLoader* loader = nullptr, QObject* parent = nullptr);
  ~NativeReviewStore() override;

  NativeGalleryStore& gallery() const { return gallery_; }
  ReviewPoolCoordinator& pool() const { return *pool_; }
  const ReviewDeck& deck() const { return deck_; }
  const std::vector<GalleryStack>& items() const { return deck_.items(); }
  int index() const { return deck_.index(); }
  ReviewPhase phase() const { return deck_.phase(); }
  const GalleryStack* current() const { return deck_.current(); }
  QString groupTitle() const { return deck_.groupTitle(); }

  ReviewSourceMode sourceMode() const;
  void setSourceMode(ReviewSourceMode mode);
  bool isLightMode() const { return isLightMode_; }
  void setLightMode(bool light);
  ReviewCategory categoryFilter() const { return categoryFilter_; }
  void setCategoryFilter(ReviewCategory category);
  int groupSize() const { return groupSize_; }
  void setGroupSize(int size);
  const QMap<ReviewCategory, int>& filterCounts() const { return filterCounts_; }

  // The pool of the chosen source, reachable stacks only.
  std::vector<GalleryStack> activeSourcePool() const;
  // The pool narrowed by the category.
  std::vector<GalleryStack> availableStacks() const;
  std::vector<ReviewMonthOption> monthOptions() const { return ReviewDeck::monthOptions(availableStacks()); }
  void refreshFilterCounts();
  void buildDeck();
  void reshuffleCurrent();
  void loadGroup(const QString& monthKey);

  // Stepping and deciding.
  void goNext();
  void goPrevious();
  void jump(int by);
  void advanceWithExit(const GalleryStack& stack, ReviewDecision decision, DeckSwipeDirection direction);
  void undoLastAction();
  void showSummary();
  void resetAfterSummary();
  // Moves the cut photos to the Trash through the gallery, or a system-library group's to the
  // library's "Recently Deleted". The marks stay until the answer: a move refused or failed
  // keeps them and the summary and says why; what went leaves the group, and when the whole
  // cut went a new group is drawn. A local file changed or gone since it was cut stays where
  // it is and is named.
  void commitDeletion();
  // A commit is waiting for its answer.
  bool isCommitting() const { return committing_; }
  // Every card counts as kept, and the summary opens.
  void keepAllAndSummarize();

  // The day grid: every photo of the front card's day; choosing one brings it into the group.
  const std::optional<ReviewDayContext>& dayContext() const { return dayContext_; }
  void openDayGrid(const GalleryStack& stack);
  void selectDayStack(const GalleryStack& stack);
  void closeDayGrid();

  // Local stars: the display paths of the photos starred as picks, kept across launches.
  const QSet<QString>& localStarredPaths() const { return localStarredPaths_; }
  bool isStarred(const GalleryStack& stack) const { return localStarredPaths_.contains(stack.displayPhoto.filePath); }
  void toggleLocalStar(const GalleryStack& stack);
  static QColor starGold() { return QColor::fromRgbF(0.96f, 0.68f, 0.16f); }

  // The full-size file to share: a local photo's own file while it can be read, a system-library
  // photo's original bytes exported. Without one the deck says why and the result is empty.
  QCoro::Task<QString> shareableFile(GalleryStack stack);
  // The system library's favourite mark of the photo, flipped there.
  QCoro::Task<> toggleAppleFavorite(GalleryStack stack);
  bool isAppleFavorite(const GalleryStack& stack) const;
  static QColor favoritePink() { return QColor::fromRgbF(1.0f, 0.23f, 0.36f); }
  // The bytes the cut photos free: display files and their RAW twins, where known.
  qint64 freedBytes() const;
  const ReviewMotion& lastMotion() const { return lastMotion_; }

  // The swipe feedback the cards draw.
  const std::optional<DeckSwipeExit>& swipeExit() const { return swipeExit_; }
  bool deleteSinkVisible() const { return deleteSinkVisible_; }
  std::optional<ReviewDecision> verticalHint() const { return verticalHint_; }
  void setVerticalHint(std::optional<ReviewDecision> hint);
  qreal verticalAccumulator() const { return verticalAccumulator_; }
  void setVerticalAccumulator(qreal value);
  qreal cardDrag() const { return cardDrag_; }
  void setCardDrag(qreal value);
  void clearSwipeFeedback();
  int decisionSparkToken() const { return sparkToken_; }
  QColor decisionSparkColor() const { return sparkColor_; }

  const QString& notice() const { return notice_; }
  void showNotice(const QString& text, Clock::Duration duration = kNoticeDuration);

  // The measured card stage, which sizes the prewarm; empty sizes are ignored.
  void setStageSize(QSizeF size);
  void setDisplayScale(qreal scale) { displayScale_ = scale; }
  // The card size the prewarm decodes for: the stage's card, or the largest before it is measured.
  static QSizeF cardSize(QSizeF stage);
  void prewarmAroundCurrent();

  // The page's lifecycle.
  void pageShown();
  void pageHidden();
  void syncSourcePoolAndValidateDeck(bool isInitial);
  void handleVolumeUnmount();
  void handleVolumeMount();

 signals:
  void deckChanged();
  void feedbackChanged();
  void noticeChanged();
  void sparkFired();
  void lightModeChanged();
  void sourceModeChanged();
  void filterChanged();
  void loadingChanged();
  void starsChanged();
  void dayContextChanged();

 private:
  void stepTo(int index, const ReviewMotion& spring);
  void clearDayContext();
  bool anyOffline() const;
  QCoro::Task<> refreshAndRedraw(bool isInitial, bool offline);
  QCoro::Task<> refreshAfterUnmount(bool offline);
  QCoro::Task<> refreshAfterMount();
  QCoro::Task<> redrawAfterCommit();
  QCoro::Task<> commitAppleDeletion(std::vector<GalleryStack> cuts);
  void finishLocalCommit(const GalleryTrashFlow::Outcome& outcome, size_t sent);
  QCoro::Task<> refreshApplePool(bool isInitial);
  // The size and modification time of a cut file when it was cut.
  struct FileStamp {
    qint64 size = -1;
    qint64 mtimeMs = -1;
    bool operator==(const FileStamp&) const = default;
  };
  static FileStamp stampOf(const QString& path);
  void onGalleryCountChanged();

  NativeGalleryStore& gallery_;
  Clock& clock_;
  ReviewMediaLoader* loader_;
  ReviewPoolCoordinator* pool_;
  ReviewDeck deck_;
  bool isLightMode_ = false;
  QString sourceModeRaw_;
  ReviewCategory categoryFilter_ = ReviewCategory::all;
  int groupSize_ = 20;
  QMap<ReviewCategory, int> filterCounts_;
  bool didBootstrap_ = false;
  Clock::TimePoint lastNavigationAt_{};
  ReviewMotion lastMotion_;

  std::optional<DeckSwipeExit> swipeExit_;
  bool deleteSinkVisible_ = false;
  std::optional<ReviewDecision> verticalHint_;
  qreal verticalAccumulator_ = 0;
  qreal cardDrag_ = 0;
  int sparkToken_ = 0;
  QColor sparkColor_;
  QString notice_;
  QSizeF stageSize_;
  QSet<QString> localStarredPaths_;
  qreal displayScale_ = 1;
  size_t galleryCount_ = 0;
  std::optional<ReviewDayContext> dayContext_;
  QHash<QString, FileStamp> cutStamps_;  // display path → stamp
  bool committing_ = false;
  quint64 nextDayId_ = 1;

  ReviewTimer exitTimer_;
  ReviewTimer sinkTimer_;
  ReviewTimer noticeTimer_;
  QMetaObject::Connection trashEnded_;
};
