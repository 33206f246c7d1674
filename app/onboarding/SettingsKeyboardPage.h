#pragma once

#include "cull/CullShortcutAction.h"

#include <QList>
#include <QWidget>

#include <optional>

class CullShortcutCapture;
class CullShortcutSettings;
class DSPillButton;
class SettingsKeyCap;

// The settings window's keyboard tab: the cull workspace's single-key actions with their
// caps, the recording state and its messages, and the defaults. A click on a cap records the
// next letter or digit for that action.
class SettingsKeyboardPage : public QWidget {
  Q_OBJECT
 public:
  // Made anew at every change; `wasRecording`, the action the page before showed recording, lets
  // the caps that start or stop recording ease into their new look.
  SettingsKeyboardPage(CullShortcutSettings& keys, CullShortcutCapture& capture,
                       std::optional<CullShortcutAction> wasRecording = std::nullopt, QWidget* parent = nullptr);
  // The action shown recording.
  const std::optional<CullShortcutAction>& recording() const { return recording_; }
  // In the actions' order.
  const QList<SettingsKeyCap*>& caps() const { return caps_; }
  DSPillButton* resetButton() const { return reset_; }

 private:
  std::optional<CullShortcutAction> recording_;
  QList<SettingsKeyCap*> caps_;
  DSPillButton* reset_;
};
