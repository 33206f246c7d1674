#include "CullKeyCharacter.h"

#include <QKeyEvent>

namespace {
// The digit row's key codes under X11 and Wayland (evdev's codes plus 8): 1 … 9, then 0.
constexpr quint32 kDigitRowFirst = 10;
constexpr quint32 kDigitRowLast = 19;
}  // namespace

QString CullKeyCharacter::ofKey(int key) {
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return QString(QChar(char16_t(u'a' + (key - Qt::Key_A))));
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return QString(QChar(char16_t(u'0' + (key - Qt::Key_0))));
  return {};
}

QString CullKeyCharacter::of(const QKeyEvent& event) {
  if (QString character = ofKey(event.key()); !character.isEmpty()) return character;
  const quint32 code = event.nativeScanCode();
  if (code >= kDigitRowFirst && code <= kDigitRowLast) {
    return QString(QChar(char16_t(u'0' + (code - kDigitRowFirst + 1) % 10)));
  }
  return event.text().toLower();
}
