#pragma once

#include "core/NativeTab.h"
#include "history/NativeTaskCenterPopover.h"

#include <QPointer>
#include <QToolButton>
#include <QVariantAnimation>

#include <functional>

class NativeTaskCenterStore;

// The toolbar's task center button: a spinner and "任务 · n" while jobs run, else "任务" with a
// checklist (a red exclamation mark after a failed job). It opens the task center popover.
class NativeTaskCenterButton : public QToolButton {
  Q_OBJECT
 public:
  NativeTaskCenterButton(NativeTaskCenterStore& store, std::function<void(NativeTab)> onJumpTab,
                         std::function<void()> onOpenHistory, QWidget* parent = nullptr);

  // "任务 · 2" or "任务".
  QString labelText() const;
  // "spinner", "failure" or "checklist".
  QString glyph() const;
  NativeTaskCenterPopover* popover() const { return popover_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void sync();
  void followPopover();

  NativeTaskCenterStore& store_;
  std::function<void(NativeTab)> onJumpTab_;
  std::function<void()> onOpenHistory_;
  QPointer<NativeTaskCenterPopover> popover_;
  QVariantAnimation spin_;
  bool hovered_ = false;
};
