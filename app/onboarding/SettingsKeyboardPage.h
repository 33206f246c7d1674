#pragma once

#include "cull/CullShortcutAction.h"

#include <QList>
#include <QWidget>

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
  SettingsKeyboardPage(CullShortcutSettings& keys, CullShortcutCapture& capture, QWidget* parent = nullptr);
  // In the actions' order.
  const QList<SettingsKeyCap*>& caps() const { return caps_; }
  DSPillButton* resetButton() const { return reset_; }

 private:
  QList<SettingsKeyCap*> caps_;
  DSPillButton* reset_;
};
