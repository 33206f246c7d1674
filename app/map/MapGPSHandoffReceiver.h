#pragma once

#include "core/Handoff.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class MapGPSAssistStore;
class QWidget;

// Receives photo sets handed to the GPS studio: the panel opens on the set's photos without
// GPS. While a write runs, or the user has chosen a position not yet written, it asks first
// whether to load the new set.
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

 private:
  void load(const HandoffToken& token);

  MapGPSAssistStore& store_;
  Hooks hooks_;
  QPointer<QWidget> promptParent_;
  std::optional<HandoffToken> pending_;
};
