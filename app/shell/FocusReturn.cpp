#include "FocusReturn.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace {
// How long after a sheet closed the loss of the keyboard is taken as the window system's
// reaction to it, not as the user going to another program.
constexpr qint64 kReactionMs = 500;
}  // namespace

void FocusReturn::install() {
  static FocusReturn* instance = nullptr;  // lives as long as the application
  if (instance || !qApp) return;
  instance = new FocusReturn(qApp);
  qApp->installEventFilter(instance);
}

FocusReturn::FocusReturn(QObject* parent) : QObject(parent) {
  connect(qApp, &QGuiApplication::focusWindowChanged, this, &FocusReturn::focusWindowChanged);
}

bool FocusReturn::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if ((type != QEvent::WindowDeactivate && type != QEvent::Hide) || !watched->isWidgetType()) return false;
  auto* closing = static_cast<QWidget*>(watched);
  // Sheets and dialogs; menus and tool tips come and go without the keyboard.
  const Qt::WindowType kind = closing->windowType();
  if (!closing->isWindow() || !closing->parentWidget() || (kind != Qt::Dialog && kind != Qt::Sheet)) return false;
  if (type == QEvent::Hide) {
    owner_ = closing->parentWidget()->window();
    closedAt_.start();
  }
  // A dialog that had the keyboard as it closed hands it on at once. One left for another
  // program first was deactivated while still shown, and that program keeps the keyboard. Qt
  // deactivates a closing window within the hide; a window manager may report it after.
  const bool closingWhileActive = type == QEvent::WindowDeactivate ? closing->isHidden()
                                                                   : closing == QApplication::activeWindow();
  if (closingWhileActive) {
    owner_ = closing->parentWidget()->window();
    closedAt_.start();
    QTimer::singleShot(0, this, &FocusReturn::returnFocus);
  }
  return false;
}

void FocusReturn::focusWindowChanged(QWindow* now) {
  // The window system may take the keyboard away a moment after the sheet has gone.
  if (!now && owner_ && closedAt_.isValid() && closedAt_.elapsed() < kReactionMs) {
    QTimer::singleShot(0, this, &FocusReturn::returnFocus);
  }
}

void FocusReturn::returnFocus() {
  // A window the window system activated meanwhile keeps the keyboard.
  if (!owner_ || !owner_->isVisible() || QApplication::activeWindow()) return;
  owner_->activateWindow();
}
