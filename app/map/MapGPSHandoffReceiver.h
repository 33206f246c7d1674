#pragma once

#include "core/Handoff.h"

#include <QMessageBox>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class MapGPSAssistStore;
class QWidget;

// Receives photo sets handed to the GPS studio: the panel opens on the set's photos without
// GPS. While a write runs, or the open panel holds a position the user chose, it asks first
// whether to switch to the new set ("切换 GPS 补定位范围？"); keeping the current work drops it.
class MapGPSHandoffReceiver : public QObject {
  Q_OBJECT
 public:
  struct Hooks {
    std::function<bool()> isPanelShown;
    std::function<void()> showPanel;
  };
  MapGPSHandoffReceiver(MapGPSAssistStore& store, Hooks hooks, QWidget* promptParent);

  // Looks at the coordinator's GPS hand-off; also called once at start for a set that waits.
  void handleIncomingIfNeeded();
  // The set waiting for the user's answer.
  const std::optional<HandoffToken>& pending() const { return pending_; }
  void answer(bool loadNew);
  // The question's text and its action's title for a set.
  static QString promptMessage(const HandoffToken& token);
  static QString promptAction(const HandoffToken& token);
  QMessageBox* prompt() const { return prompt_; }

 private:
  void load(const HandoffToken& token);

  MapGPSAssistStore& store_;
  Hooks hooks_;
  QPointer<QWidget> promptParent_;
  QPointer<QMessageBox> prompt_;
  std::optional<HandoffToken> pending_;
};
