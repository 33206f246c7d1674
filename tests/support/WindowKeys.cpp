/*
 * Activates a window and sends it synthetic key strokes.
 */
#include "WindowKeys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QWidget>
#include <QWindow>

namespace WindowKeys {

bool activate(QWidget& window) {
  window.activateWindow();
  QApplication::setActiveWindow(&window);
  return QTest::qWaitForWindowActive(&window);
}

void press(QWidget& widget, int key, Qt::KeyboardModifiers modifiers, quint32 nativeScanCode, const QString& text) {
  // The events go to the native window, so Qt chooses the receiving widget as for real keys; the
  // window must have been created, or this handle is null.
  QWindow* window = widget.window()->windowHandle();
  QKeyEvent down(QEvent::KeyPress, key, modifiers, nativeScanCode, 0, 0, text);
  QKeyEvent up(QEvent::KeyRelease, key, modifiers, nativeScanCode, 0, 0, text);
  QApplication::sendEvent(window, &down);
  QApplication::sendEvent(window, &up);
}

}  // namespace WindowKeys
