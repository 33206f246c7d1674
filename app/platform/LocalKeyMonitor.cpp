#include "LocalKeyMonitor.h"

#include <QCoreApplication>
#include <QKeyEvent>

#include <vector>

LocalKeyMonitor::LocalKeyMonitor() {
  if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

LocalKeyMonitor& LocalKeyMonitor::shared() {
  static LocalKeyMonitor* monitor = new LocalKeyMonitor;  // lives as long as the process
  return *monitor;
}

LocalKeyMonitor::Token LocalKeyMonitor::add(Handler handler) {
  LocalKeyMonitor& self = shared();
  const Token token = self.next_++;
  self.handlers_.emplace(token, std::move(handler));
  return token;
}

void LocalKeyMonitor::remove(Token token) { shared().handlers_.erase(token); }

bool LocalKeyMonitor::isInstalled(Token token) { return shared().handlers_.count(token) > 0; }

bool LocalKeyMonitor::eventFilter(QObject* watched, QEvent* event) {
  // Widgets only: a window hands its key presses on to its focus widget.
  if (event->type() != QEvent::KeyPress || handlers_.empty() || !watched->isWidgetType()) {
    return QObject::eventFilter(watched, event);
  }
  const bool propagated = event == lastSeen_ && lastReceiver_ && watched == lastReceiver_->parent();
  lastSeen_ = event;
  lastReceiver_ = watched;
  if (propagated) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  // A handler may add or remove monitors.
  std::vector<Token> tokens;
  for (auto it = handlers_.rbegin(); it != handlers_.rend(); ++it) tokens.push_back(it->first);
  for (Token token : tokens) {
    const auto it = handlers_.find(token);
    if (it == handlers_.end()) continue;
    const Handler handler = it->second;
    if (handler(*key)) return true;
  }
  return false;
}
