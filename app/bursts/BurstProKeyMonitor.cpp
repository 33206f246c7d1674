#include "BurstProKeyMonitor.h"

#include "BurstKeyFilter.h"

#include <QApplication>
#include <QKeyEvent>

BurstProKeyMonitor::BurstProKeyMonitor(QObject* parent) : QObject(parent) {}

BurstProKeyMonitor::~BurstProKeyMonitor() {
  if (installed_ && qApp) qApp->removeEventFilter(this);
}

void BurstProKeyMonitor::installIfNeeded() {
  if (installed_ || !qApp) return;
  qApp->installEventFilter(this);
  installed_ = true;
}

void BurstProKeyMonitor::stop() {
  if (installed_ && qApp) qApp->removeEventFilter(this);
  installed_ = false;
  isActiveCheck = {};
}

bool BurstProKeyMonitor::handle(const QKeyEvent& event, QWidget* eventWindow) {
  if (!isActiveCheck || !isActiveCheck()) return false;
  if (!eventWindow) return false;
  if (targetWindow && targetWindow != eventWindow) return false;
  if (BurstKeyFilter::isTextInput(QApplication::focusWidget())) return false;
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

bool BurstProKeyMonitor::eventFilter(QObject* watched, QEvent* event) {
  // A key passes the filter once for every widget it propagates through, up the parents;
  // only the first counts.
  if (event->type() != QEvent::KeyPress) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!widget) return false;
  if (key == lastEvent_ && lastReceiver_ && widget != lastReceiver_ && widget->isAncestorOf(lastReceiver_)) return false;
  lastEvent_ = key;
  lastReceiver_ = widget;
  handle(*key, widget->window());
  return false;
}
