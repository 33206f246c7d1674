#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

class QKeyEvent;

// The keys of pro culling: an application-wide key-down watcher that turns ←, →, P, Return,
// Enter, X, R, Z, Ctrl+Z and Escape into culling actions while its activity check says yes,
// for keys from its window (any window before one is known) when no text field has focus.
// Keys are matched by the key, whatever the keypad or Caps Lock; Shift, Ctrl, Alt or Meta
// block every key but Ctrl+Z. It never consumes a key: the event goes on as if unseen.
class BurstProKeyMonitor : public QObject {
 public:
  using Callback = std::function<void()>;

  explicit BurstProKeyMonitor(QObject* parent = nullptr);
  ~BurstProKeyMonitor() override;

  QPointer<QWidget> targetWindow;
  std::function<bool()> isActiveCheck;
  Callback onPrev;
  Callback onNext;
  Callback onToggleKeep;
  Callback onRejectOrExclude;
  Callback onPromoteRef;
  Callback onToggleZoom;
  Callback onUndo;
  Callback onExit;

  void installIfNeeded();
  // Removes the watcher and the activity check; the other callbacks stay.
  void stop();
  bool isInstalled() const { return installed_; }

  // Runs the key's action when the event passes; for tests as for the watcher. True when an
  // action ran.
  bool handle(const QKeyEvent& event, QWidget* eventWindow);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool installed_ = false;
  const QKeyEvent* lastEvent_ = nullptr;
  QPointer<QWidget> lastReceiver_;
};
