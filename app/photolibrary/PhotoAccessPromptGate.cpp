/*
 * Keeps the set of objects that hold the prompt back and picks the window it belongs to. A holder
 * enters through hold() and leaves through release() or by being destroyed; when the last one
 * leaves, released() is emitted.
 */
#include "PhotoAccessPromptGate.h"

#include "photolibrary/PhotoAccessPrompt.h"

#include <QApplication>
#include <QWidget>

PhotoAccessPromptGate& PhotoAccessPromptGate::shared() {
  // Lives as long as the process, on the GUI thread whichever thread asked first.
  static PhotoAccessPromptGate* gate = [] {
    auto* made = new PhotoAccessPromptGate;
    if (QCoreApplication::instance()) made->moveToThread(QCoreApplication::instance()->thread());
    return made;
  }();
  return *gate;
}

PhotoAccessPromptGate::PhotoAccessPromptGate(QObject* parent) : QObject(parent) {}

void PhotoAccessPromptGate::hold(const QObject* holder) {
  if (!holder || holders_.contains(holder)) return;
  // The lambda uses the holder only as a lookup key, since it is already being destroyed by then.
  holders_.insert(holder, connect(holder, &QObject::destroyed, this, [this, holder] { release(holder); }));
}

void PhotoAccessPromptGate::release(const QObject* holder) {
  const auto it = holders_.find(holder);
  if (it == holders_.end()) return;
  // Otherwise the old connection would stay on a living holder and another would join it with each
  // new hold.
  disconnect(*it);
  holders_.erase(it);
  if (holders_.isEmpty()) emit released();
}

void PhotoAccessPromptGate::setWindow(QWidget* window) { window_ = window; }

QWidget* PhotoAccessPromptGate::window() const {
  if (window_) return window_;
  return qobject_cast<QApplication*>(QCoreApplication::instance()) ? QApplication::activeWindow() : nullptr;
}

bool PhotoAccessPromptGate::canShow() const { return canShow_.value_or(PhotoAccessPrompt::canShow()); }

void PhotoAccessPromptGate::setCanShow(bool canShow) { canShow_ = canShow; }
