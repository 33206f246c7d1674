#pragma once

#include <QObject>
#include <QPointer>

class NativeCullStore;
class QKeyEvent;
class QWidget;

// Turns the key presses of the cull page into store operations: moving between photos and
// groups, opening a group, leaving a mode, the 1:1 zoom, undo and redo, the Trash, and the
// rebindable decision keys. It watches the application's key presses while started and never
// consumes one. Keys only act while the page's own window is the active one with no dialog
// over it, no text field taking the typing and no workspace tour shown: keys meant for another
// window (settings, a sheet, a confirmation) or for the tour never reach the session.
class CullKeyMonitor : public QObject {
  Q_OBJECT
 public:
  explicit CullKeyMonitor(QObject* parent = nullptr);
  ~CullKeyMonitor() override;

  // Replaces any running watch; `page` is the widget whose window the keys must be for.
  void start(NativeCullStore& store, QWidget* page);
  void stop();
  bool isRunning() const { return running_; }

  // The key map itself, without the window checks: whether the key did something.
  // Modifiers as Qt names them: Ctrl stands for the command key, Alt for option, Meta for control.
  bool handle(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool isForPage(QObject* receiver) const;
  bool handleDecision(int key, bool autoRepeat);

  QPointer<NativeCullStore> store_;
  QPointer<QWidget> page_;
  bool running_ = false;
};
