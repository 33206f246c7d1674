#pragma once

#include "ReviewDayGridOverlay.h"

#include "core/WorkspaceRegistry.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

class DSPillButton;
class DSShutterSparkBurstView;
class NativeReviewStore;
class QHBoxLayout;
class QLabel;
class QMenu;
class QStackedWidget;
class QToolButton;
class NextStepHandoffMenu;
class ReviewActionDock;
class ReviewBackdrop;
class ReviewCardStage;
class ReviewInputMonitor;
class ReviewSummaryView;

// The review workspace ("去留"): a random group of one month's photos as a fanned card stack,
// kept or cut card by card from the keyboard, the wheel or a swipe, with undo. The top bar
// names the group and shows the position; empty and loading states stand in for the stage;
// a short notice at the top tells what just happened.
class NativeReviewView : public QWidget {
  Q_OBJECT
 public:
  static inline const QString kGestureHint = QStringLiteral("← → 切换 · 上滑剪掉 · 下滑留下 · 空格 保留 · 捏合 回到当天");

  explicit NativeReviewView(NativeReviewStore& store, QWidget* parent = nullptr);
  ~NativeReviewView() override;

  static void registerWorkspace(WorkspaceRegistry& registry);
  static NativeReviewStore& storeOf(WorkspaceContext& context);

  NativeReviewStore& store() const { return store_; }
  ReviewCardStage* stage() const { return stage_; }
  ReviewInputMonitor* input() const { return input_; }
  ReviewSummaryView* summary() const { return summary_; }
  ReviewActionDock* dock() const { return dock_; }
  QToolButton* lightSwitch() const { return lightSwitch_; }
  ReviewBackdrop* backdrop() const { return backdrop_; }
  // The day grid while it is open.
  ReviewDayGridOverlay* dayGrid() const { return dayGrid_; }
  QString counterText() const;
  QString groupLine() const;
  // What the empty deck says now ("" while the stage shows).
  QString emptyTitle() const;
  // The buttons of the source switch, local first.
  const std::vector<QToolButton*>& sourceButtons() const { return sourceButtons_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  QWidget* buildHeader();
  QWidget* buildEmpty();
  QWidget* buildSummary();
  // The alert before the Trash: "移到回收站？", then "删除" commits.
  void confirmDeletion();
  void syncDeck();
  void syncEmpty();
  void syncNotice();
  void syncPalette();
  void syncSourcePill();
  void rebuildCategoryMenu();
  void placeOverlays();
  void syncDayGrid();
  QCoro::Task<> share();

  NativeReviewStore& store_;
  ReviewInputMonitor* input_ = nullptr;
  QWidget* header_ = nullptr;
  QLabel* title_ = nullptr;
  QLabel* group_ = nullptr;
  QLabel* counter_ = nullptr;
  QWidget* progress_ = nullptr;
  QToolButton* categoryButton_ = nullptr;
  QWidget* sourcePill_ = nullptr;
  std::vector<QToolButton*> sourceButtons_;
  QMenu* categoryMenu_ = nullptr;
  QStackedWidget* body_ = nullptr;
  ReviewCardStage* stage_ = nullptr;
  QWidget* empty_ = nullptr;
  QLabel* emptySymbol_ = nullptr;
  QLabel* emptyTitle_ = nullptr;
  QLabel* emptyHint_ = nullptr;
  DSPillButton* reloadButton_ = nullptr;
  ReviewSummaryView* summary_ = nullptr;
  QLabel* hint_ = nullptr;
  ReviewActionDock* dock_ = nullptr;
  ReviewBackdrop* backdrop_ = nullptr;
  QToolButton* lightSwitch_ = nullptr;
  QToolButton* shareButton_ = nullptr;
  NextStepHandoffMenu* handoff_ = nullptr;
  QString handoffTitle_;
  QHBoxLayout* headerRow_ = nullptr;
  QLabel* notice_ = nullptr;
  DSShutterSparkBurstView* spark_ = nullptr;
  QPointer<ReviewDayGridOverlay> dayGrid_;
  bool preparingShare_ = false;
};
