#pragma once

#include <QString>

class QKeyEvent;

// The character a key stands for without its modifiers, lower-cased: what the cull's decision
// keys are bound to. Shift and the layout's other levels do not count, so Shift+1 is "1" on any
// layout: a letter or digit key gives its letter or digit, a key of the digit row its digit
// whatever the layout prints on it (its place, from the window system's key code), any other
// key what it typed.
struct CullKeyCharacter {
  static QString of(const QKeyEvent& event);
  // The letter or digit of a Qt key code; empty for any other key.
  static QString ofKey(int key);
};
