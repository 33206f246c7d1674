#pragma once

#include "core/NativeTab.h"
#include "history/UnifiedTaskItem.h"

#include <QWidget>

#include <functional>

class DSClampedLabel;
class DSPillButton;
class DSSymbolView;

// One job of the task center: its symbol, title and status pill, the detail and the limitation
// note (two lines each at most), a progress bar while it runs with a count, and its actions:
// "前往" + workspace, "历史明细", "停止", "重试", real buttons the keyboard reaches.
class NativeTaskCenterRow : public QWidget {
  Q_OBJECT
 public:
  struct Actions {
    std::function<void(NativeTab)> jump;
    std::function<void()> openHistory;
    std::function<void(const UnifiedTaskItem&)> stop;
    std::function<void(const UnifiedTaskItem&)> retry;
  };

  NativeTaskCenterRow(const UnifiedTaskItem& item, Actions actions, QWidget* parent = nullptr);

  void setItem(const UnifiedTaskItem& item);
  const UnifiedTaskItem& item() const { return item_; }

  DSPillButton* jumpButton() const { return jump_; }
  DSPillButton* historyButton() const { return history_; }
  DSPillButton* stopButton() const { return stop_; }
  DSPillButton* retryButton() const { return retry_; }
  DSClampedLabel* detailLabel() const { return detail_; }
  DSClampedLabel* limitationLabel() const { return limitation_; }
  // The buttons shown, left to right.
  std::vector<DSPillButton*> shownButtons() const;
  bool showsProgress() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  UnifiedTaskItem item_;
  Actions actions_;
  DSSymbolView* icon_;
  DSClampedLabel* title_;
  QWidget* pill_;
  DSClampedLabel* detail_;
  QWidget* bar_;
  DSClampedLabel* limitation_;
  DSPillButton* jump_;
  DSPillButton* history_;
  DSPillButton* stop_;
  DSPillButton* retry_;
};
