#pragma once

#include "core/NativeTab.h"
#include "history/UnifiedTaskItem.h"

#include "design/DynamicColor.h"

#include <QWidget>

#include <functional>

class DSPillButton;
class NativeTaskCenterStore;
class PaintedRowList;
class QPushButton;
class QStackedWidget;

// The task center's popover: a header with the history link and a refresh button, then one
// row per job with its progress, limitation note and actions (jump, history, stop, retry).
class NativeTaskCenterPopover : public QWidget {
  Q_OBJECT
 public:
  static constexpr qreal kRowHeight = 104;
  static constexpr qreal kRowSpacing = 10;

  NativeTaskCenterPopover(NativeTaskCenterStore& store, std::function<void(NativeTab)> onJumpTab,
                          std::function<void()> onOpenHistory, QWidget* parent = nullptr);

  static DynamicColor statusColor(const QString& status);
  // The list's height for n tasks: min(n × 114 + 28, 420).
  static int listHeight(int count);

  // The row's action buttons, left to right, as drawn: their titles and rectangles (row coordinates).
  struct Action {
    QString title;
    QRectF rect;
    std::function<void()> run;
  };
  std::vector<Action> actions(int row, const QSizeF& rowSize) const;
  PaintedRowList* list() const { return list_; }
  QPushButton* refreshButton() const { return refresh_; }
  QPushButton* historyLink() const { return history_; }
  bool showsEmpty() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void sync();
  void paintRow(QPainter& painter, int row, const QRectF& rect);

  NativeTaskCenterStore& store_;
  std::function<void(NativeTab)> onJumpTab_;
  std::function<void()> onOpenHistory_;
  QPushButton* refresh_;
  QPushButton* history_;
  QStackedWidget* body_;
  PaintedRowList* list_;
};
