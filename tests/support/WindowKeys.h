#pragma once

#include <Qt>
#include <QString>

class QWidget;

// Keys as the window system sends them: to a top-level window, which hands them to its focus
// widget. A test gives a window the keyboard first, as a user's click on it would.
namespace WindowKeys {

// Activates the window and waits until it has the keyboard; false when it never got it.
bool activate(QWidget& window);

// A press and its release sent to the window of `widget` with a window system's key code (the
// X11 and Wayland code of the key's place on the keyboard) and the text the layout typed.
void press(QWidget& widget, int key, Qt::KeyboardModifiers modifiers, quint32 nativeScanCode, const QString& text);

}  // namespace WindowKeys
