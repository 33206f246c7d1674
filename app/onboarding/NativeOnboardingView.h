#pragma once

#include "OnboardingGuideModel.h"
#include "OnboardingKeyMonitor.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class DSPillButton;
class OnboardingStepDots;
class QPushButton;
class QLabel;
class QScrollArea;
class WorkspaceRegistry;

// The first-run guide: six pages between a top bar (icon, step counter, "跳过") and a bottom
// bar (step dots, key hint, "上一步", "下一步" / "完成并开始使用"). It never stores that it was
// finished and never scans by itself: skip, Esc, closing its window and the last page's button
// all call onFinish once, and its presenter decides what finishing means.
class NativeOnboardingView : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kPageCount = 6;
  static constexpr int kPageFadeMs = 160;

  NativeOnboardingView(NativeEngine& engine, OnboardingGuideModel::Dependencies dependencies,
                       std::function<void()> onFinish, QWidget* parent = nullptr);
  ~NativeOnboardingView() override;

  // The shell's first-run sheet: finishing stores "OrvaneOnboardingCompleted.v1" and closes it.
  static void registerSheet(WorkspaceRegistry& registry);
  // The program's own: the system photo library's access and its settings pages.
  static OnboardingGuideModel::Dependencies systemDependencies();

  int page() const { return page_; }
  // The single way the page changes; clamped to the six pages.
  void jumpToPage(int target);
  // Skip, Esc, closing the window, the last page's button.
  void finish();
  bool isFinished() const { return finished_; }

  OnboardingGuideModel& model() const { return *model_; }
  OnboardingKeyMonitor& keyMonitor() { return keyMonitor_; }
  QWidget* pageWidget() const { return pageWidget_; }
  QLabel* stepCounter() const { return counter_; }
  OnboardingStepDots* dots() const { return dots_; }
  QPushButton* skipButton() const { return skip_; }
  DSPillButton* backButton() const { return back_; }
  DSPillButton* primaryButton() const { return primary_; }
  QSize sizeHint() const override { return {748, 588}; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* buildTopBar();
  QWidget* buildBottomBar();
  void chooseTrialFolder();
  void scheduleRebuild();
  void showPage(bool fade);
  void updateBars();
  void syncKeyMonitor();
  void windowChanged(QWidget* window);

  NativeEngine& engine_;
  OnboardingGuideModel* model_;
  std::function<void()> onFinish_;
  OnboardingKeyMonitor keyMonitor_;
  QPointer<QWidget> hostWindow_;
  int page_ = 0;
  bool finished_ = false;
  bool appeared_ = false;
  bool rebuildPending_ = false;

  QLabel* counter_ = nullptr;
  QPushButton* skip_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QPointer<QWidget> pageWidget_;
  OnboardingStepDots* dots_ = nullptr;
  DSPillButton* back_ = nullptr;
  DSPillButton* primary_ = nullptr;
};
