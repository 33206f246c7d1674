/*
 * Turns key events for one view into culling callbacks. The owner fills in the scope, the activity
 * check and the callbacks, then installs one KeyRouter route, which passes its events to handle()
 * and reports the answer as acted or pass.
 */
#include "BurstProKeyMonitor.h"

#include <QKeyEvent>

BurstProKeyMonitor::BurstProKeyMonitor(QObject* parent) : QObject(parent) {}

BurstProKeyMonitor::~BurstProKeyMonitor() { KeyRouter::remove(token_); }

// The token doubles as the installed flag, so a repeated call adds no second route. With no scope
// it does nothing, and a later call can still install.
void BurstProKeyMonitor::installIfNeeded() {
  if (token_ || !scope) return;
  token_ = KeyRouter::add({.scope = scope, .handler = [this](QKeyEvent& event) {
                             return handle(event) ? KeyRouter::Outcome::acted : KeyRouter::Outcome::pass;
                           }});
}

void BurstProKeyMonitor::stop() {
  KeyRouter::remove(token_);
  token_ = 0;
  isActiveCheck = {};
}

bool BurstProKeyMonitor::handle(const QKeyEvent& event) {
  if (!isActiveCheck || !isActiveCheck()) return false;
  // The mask drops the keypad flag, so Enter on the keypad still counts as unmodified.
  const Qt::KeyboardModifiers held =
      event.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  Callback* action = nullptr;
  if (held) {
    if (held == Qt::ControlModifier && event.key() == Qt::Key_Z) action = &onUndo;
  } else {
    switch (event.key()) {
      case Qt::Key_Left: action = &onPrev; break;
      case Qt::Key_Right: action = &onNext; break;
      case Qt::Key_P:
      case Qt::Key_Return:
      case Qt::Key_Enter: action = &onToggleKeep; break;
      case Qt::Key_X: action = &onRejectOrExclude; break;
      case Qt::Key_R: action = &onPromoteRef; break;
      case Qt::Key_Z: action = &onToggleZoom; break;
      case Qt::Key_Escape: action = &onExit; break;
      default: break;
    }
  }
  if (!action) return false;
  if (*action) (*action)();
  return true;
}
