#pragma once

#include "design/KeyRouter.h"

#include <QObject>
#include <QPointer>

class NativeCullStore;
class QKeyEvent;
class QWidget;

// Turns the key presses of the cull page into store operations: moving between photos and
// groups, opening a group, leaving a mode, the 1:1 zoom, undo and redo, the Trash, and the
// rebindable decision keys. While started it gets the page's keys (KeyRouter: the page on
// screen in the active window, no text field taking the typing, no sheet, dialog or tour in
// front) and lets every one go on, but an Escape it acted on.
class CullKeyMonitor : public QObject {
  Q_OBJECT
 public:
  explicit CullKeyMonitor(QObject* parent = nullptr);
  ~CullKeyMonitor() override;

  // Replaces any running watch; `page` is the widget whose keys these are.
  void start(NativeCullStore& store, QWidget* page);
  void stop();
  bool isRunning() const { return token_ != 0; }

  // The key map itself, without the window checks: whether the key did something. A decision
  // key is read as its character without modifiers (`typed`, lower-cased; the key's own letter
  // or digit when empty). Modifiers as Qt names them: Ctrl stands for the command key, Alt for
  // option, Meta for control.
  bool handle(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat, const QString& typed = {});
  // The same for a key press as it comes.
  bool handle(const QKeyEvent& event);

 private:
  bool handleDecision(int key, bool autoRepeat, const QString& typed);

  QPointer<NativeCullStore> store_;
  KeyRouter::Token token_ = 0;
};
