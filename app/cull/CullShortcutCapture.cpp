/*
 * Watches key presses through an application-wide event filter and, while an action is being
 * recorded, offers the next usable key to the shortcut settings. begin() arms it and
 * startMonitoring() supplies the keys, so both are needed. A saved key or Escape ends the
 * recording through cancel(), while a refused key leaves it armed with a message. recordingAction_
 * belongs to one instance, whereas recording_ is shared by the whole process.
 */
#include "CullShortcutCapture.h"

#include "CullKeyCharacter.h"
#include "CullShortcutSettings.h"

#include "design/KeyRouter.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace {

// A window attached to another one, as a sheet is.
bool isSheet(const QWidget* window) {
  return (window->windowFlags() & Qt::WindowType_Mask) == Qt::Sheet ||
         (window->windowModality() == Qt::WindowModal && window->parentWidget() != nullptr);
}

}  // namespace

CullShortcutCapture::CullShortcutCapture(CullShortcutSettings& settings, QObject* parent)
    : QObject(parent), settings_(settings) {}

CullShortcutCapture::CullShortcutCapture() : CullShortcutCapture(CullShortcutSettings::shared()) {}

CullShortcutCapture::~CullShortcutCapture() {
  // The flag is shared, so an idle capture being destroyed must not clear it for another one that
  // is recording.
  if (recordingAction_) recording_ = false;
}

void CullShortcutCapture::setMessage(std::optional<QString> message) {
  message_ = std::move(message);
  emit messageChanged();
}

void CullShortcutCapture::begin(CullShortcutAction action) {
  recordingAction_ = action;
  emit recordingActionChanged();
  setMessage(std::nullopt);
  recording_ = true;
}

void CullShortcutCapture::cancel() {
  recordingAction_.reset();
  emit recordingActionChanged();
  setMessage(std::nullopt);
  recording_ = false;
}

void CullShortcutCapture::startMonitoring() {
  // Stopping first also clears recording_, so begin() has to come after this call for
  // isRecording() to report true.
  stopMonitoring();
  if (qApp) qApp->installEventFilter(this);
  monitoring_ = true;
}

void CullShortcutCapture::stopMonitoring() {
  if (monitoring_ && qApp) qApp->removeEventFilter(this);
  monitoring_ = false;
  recording_ = false;
}

bool CullShortcutCapture::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) handle(watched, static_cast<QKeyEvent*>(event));
  return false;  // the application still gets every key
}

void CullShortcutCapture::handle(QObject* receiver, QKeyEvent* key) {
  if (!recordingAction_) return;
  // Only the delivery to a widget counts, and not again as the press travels up to the
  // parents of the widget that ignored it.
  if (!receiver->isWidgetType()) return;
  auto* widget = static_cast<QWidget*>(receiver);
  // The same event pointer arriving at an ancestor of the last receiver is a press travelling up.
  // The pointer alone would not do, since a later event can reuse the address.
  const bool passedUp =
      key == lastEvent_ && lastReceiver_ && lastReceiver_ != widget && widget->isAncestorOf(lastReceiver_);
  lastEvent_ = key;
  lastReceiver_ = widget;
  if (passedUp) return;

  if (QGuiApplication::applicationState() != Qt::ApplicationActive) return;
  const QWidget* window = widget->window();
  if (!window || isSheet(window)) return;
  // Typing into a text field is never captured.
  if (KeyRouter::takesTyping(window->focusWidget()) || KeyRouter::takesTyping(QApplication::focusWidget())) return;
  if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return;
  // Tested before the auto-repeat check, so a held Escape cancels as well.
  if (key->key() == Qt::Key_Escape) {
    cancel();
    return;
  }
  if (key->isAutoRepeat()) return;

  const QString characters = CullKeyCharacter::of(*key);
  if (characters.isEmpty() || !CullShortcutSettings::normalizedKey(characters)) {
    setMessage(QStringLiteral("只支持单个字母或数字键。按 Esc 取消。"));
    return;
  }
  const CullShortcutUpdate update = settings_.setKey(characters, *recordingAction_);
  switch (update.kind) {
    case CullShortcutUpdate::Kind::saved:
      cancel();
      break;
    case CullShortcutUpdate::Kind::duplicate:
      // takenBy is set whenever setKey reports a duplicate, so the dereference holds.
      setMessage(QStringLiteral("这个键已被“") + cullshortcut::title(*update.takenBy) +
                 QStringLiteral("”使用，请换一个。"));
      break;
    case CullShortcutUpdate::Kind::invalid:
      setMessage(QStringLiteral("这个按键不可用，请按单个字母或数字。"));
      break;
  }
}
