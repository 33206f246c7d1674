#pragma once

#include "core/NativeTab.h"
#include "history/UnifiedTaskItem.h"

#include "design/DynamicColor.h"

#include <QWidget>

#include <functional>
#include <map>

class HistoryPlainButton;
class NativeTaskCenterRow;
class NativeTaskCenterStore;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

// The task center's popover: a header with the history link and a refresh button, then one
// row per job with its progress, limitation note and actions (jump, history, stop, retry).
// Tab walks the header's buttons and every row's actions; Esc closes it.
class NativeTaskCenterPopover : public QWidget {
  Q_OBJECT
 public:
  NativeTaskCenterPopover(NativeTaskCenterStore& store, std::function<void(NativeTab)> onJumpTab,
                          std::function<void()> onOpenHistory, QWidget* parent = nullptr);

  static DynamicColor statusColor(const QString& status);
  // The list's height for n tasks: min(n × 114 + 28, 420).
  static int listHeight(int count);

  // The rows in the store's order.
  std::vector<NativeTaskCenterRow*> rows() const;
  QScrollArea* list() const { return list_; }
  HistoryPlainButton* refreshButton() const { return refresh_; }
  HistoryPlainButton* historyLink() const { return history_; }
  bool showsEmpty() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void sync();

  NativeTaskCenterStore& store_;
  std::function<void(NativeTab)> onJumpTab_;
  std::function<void()> onOpenHistory_;
  HistoryPlainButton* refresh_;
  HistoryPlainButton* history_;
  QStackedWidget* body_;
  QScrollArea* list_;
  QVBoxLayout* rowsLayout_;
  std::map<QString, NativeTaskCenterRow*> rows_;
};
