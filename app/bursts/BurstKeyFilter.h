#pragma once

#include "design/KeyRouter.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>

class QKeyEvent;

// The key table of one burst screen, routed to it as the keys of its widget (KeyRouter): it
// runs the action of a key of its table when no Ctrl, Alt or Meta is held, and lets the key go
// on. The browse and preview monitors are two tables of it.
class BurstKeyFilter : public QObject {
 public:
  enum class Action { Space, Return, Prev, Next, ToggleKeep, Close };

  explicit BurstKeyFilter(std::map<int, Action> keys, QObject* parent = nullptr);
  ~BurstKeyFilter() override;

  // The browse list: Space previews, Return and Enter keep.
  static std::map<int, Action> browseKeys();
  // The preview sheet: arrows step, S, P, Return and Enter keep, Space and Escape close.
  static std::map<int, Action> previewKeys();

  // The widget whose keys these are.
  void setScope(QWidget* scope) { scope_ = scope; }
  void setHandler(std::function<void(Action)> handler) { handler_ = std::move(handler); }
  void install();
  void stop();
  bool isInstalled() const { return token_ != 0; }

  // Whether a text field (or another editor that types) is the widget; keys go to it then.
  static bool isTextInput(QWidget* widget) { return KeyRouter::takesTyping(widget); }

  // Runs the key's action when the key is one of the table's; true when it did.
  bool handle(const QKeyEvent& event);

 private:
  std::map<int, Action> keys_;
  QPointer<QWidget> scope_;
  std::function<void(Action)> handler_;
  KeyRouter::Token token_ = 0;
};
