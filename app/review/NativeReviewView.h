#pragma once

#include "ReviewDayGridOverlay.h"

#include "core/WorkspaceRegistry.h"

#include <QPointer>
#include <QWidget>

class DSActivitySpinner;
class DSBottomSlide;
class DSPillButton;
class DSScaleFadeEffect;
class DSShutterSparkBurstView;
class NativeReviewStore;
class QLabel;
class QStackedWidget;
class QToolButton;
class QVariantAnimation;
class ReviewActionDock;
class ReviewBackdrop;
class ReviewCardStage;
class ReviewInputMonitor;
class ReviewSummaryView;
class ReviewTopBar;

// The review workspace ("去留"): a random group of one month's photos as a fanned card stack,
// kept or cut card by card from the keyboard, the wheel or a swipe, with undo. In the deck
// phase a column holds the top bar, the stage (or the empty and loading states) and the bottom
// bar with the photo's dock and the gesture hint; in the summary phase the summary takes the
// whole page. A short notice slides in at the top to tell what just happened.
class NativeReviewView : public QWidget {
  Q_OBJECT
 public:
  static inline const QString kGestureHint = QStringLiteral("← → 切换 · 上滑剪掉 · 下滑留下 · 空格 保留 · 捏合 回到当天");

  explicit NativeReviewView(NativeReviewStore& store, QWidget* parent = nullptr);
  ~NativeReviewView() override;

  static void registerWorkspace(WorkspaceRegistry& registry);
  static NativeReviewStore& storeOf(WorkspaceContext& context);

  NativeReviewStore& store() const { return store_; }
  ReviewTopBar* topBar() const { return topBar_; }
  ReviewCardStage* stage() const { return stage_; }
  ReviewInputMonitor* input() const { return input_; }
  ReviewSummaryView* summary() const { return summary_; }
  ReviewActionDock* dock() const { return dock_; }
  QLabel* gestureHint() const { return hint_; }
  QWidget* deckColumn() const { return deckColumn_; }
  QToolButton* lightSwitch() const;
  ReviewBackdrop* backdrop() const { return backdrop_; }
  // The day grid while it is open.
  ReviewDayGridOverlay* dayGrid() const { return dayGrid_; }
  QString counterText() const;
  QString groupLine() const;
  // What the empty deck says now ("" while the stage shows).
  QString emptyTitle() const;
  // The large spinner of the loading state, while it shows.
  DSActivitySpinner* loadingSpinner() const { return loadingSpinner_; }
  DSBottomSlide* noticeSlide() const { return noticeSlide_; }
  // The scale and fade the summary enters with.
  DSScaleFadeEffect* summaryEntrance() const { return summaryEntrance_; }
  // The picture of the page before a switch of light or dark, fading out over the new look.
  QWidget* crossFade() const { return crossFade_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  QWidget* buildEmpty();
  QWidget* buildBottomBar();
  QRect noticeRestingRect() const;
  // The alert before the Trash: "移到回收站？", then "删除" commits.
  void confirmDeletion();
  void syncDeck();
  void syncEmpty();
  void syncNotice();
  void syncPalette();
  void placeOverlays();
  void syncDayGrid();
  void enterSummary();
  // Flips light and dark under a cross-fade of the page.
  void toggleLightMode();

  NativeReviewStore& store_;
  ReviewInputMonitor* input_ = nullptr;
  QStackedWidget* phase_ = nullptr;
  QWidget* deckColumn_ = nullptr;
  ReviewTopBar* topBar_ = nullptr;
  QStackedWidget* body_ = nullptr;
  ReviewCardStage* stage_ = nullptr;
  QWidget* empty_ = nullptr;
  QLabel* emptySymbol_ = nullptr;
  QLabel* emptyTitle_ = nullptr;
  QLabel* emptyHint_ = nullptr;
  DSActivitySpinner* loadingSpinner_ = nullptr;
  DSPillButton* reloadButton_ = nullptr;
  ReviewSummaryView* summary_ = nullptr;
  DSScaleFadeEffect* summaryEntrance_ = nullptr;
  QVariantAnimation* summaryMotion_ = nullptr;
  QLabel* hint_ = nullptr;
  ReviewActionDock* dock_ = nullptr;
  ReviewBackdrop* backdrop_ = nullptr;
  QLabel* notice_ = nullptr;
  DSBottomSlide* noticeSlide_ = nullptr;
  DSShutterSparkBurstView* spark_ = nullptr;
  QPointer<ReviewDayGridOverlay> dayGrid_;
  QPointer<QWidget> crossFade_;
  bool summaryShown_ = false;
};
