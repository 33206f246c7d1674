#pragma once

#include "design/KeyRouter.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

class QKeyEvent;

// The keys of pro culling: routed to it as the keys of its view (KeyRouter), they turn ←, →, P,
// Return, Enter, X, R, Z, Ctrl+Z and Escape into culling actions while its activity check says
// yes. Keys are matched by the key, whatever the keypad or Caps Lock; Shift, Ctrl, Alt or Meta
// block every key but Ctrl+Z. It lets every key go on, but an Escape it acted on.
class BurstProKeyMonitor : public QObject {
 public:
  using Callback = std::function<void()>;

  explicit BurstProKeyMonitor(QObject* parent = nullptr);
  ~BurstProKeyMonitor() override;

  // The view whose keys these are.
  QPointer<QWidget> scope;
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
  // Removes the route and the activity check; the other callbacks stay.
  void stop();
  bool isInstalled() const { return token_ != 0; }

  // Runs the key's action when the activity check says yes; true when an action ran.
  bool handle(const QKeyEvent& event);

 private:
  KeyRouter::Token token_ = 0;
};
