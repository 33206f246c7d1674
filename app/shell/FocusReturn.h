#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

class QWidget;
class QWindow;

// When a sheet or dialog that has the keyboard closes, the keyboard goes back to the window it
// belongs to. Window managers mostly do this themselves; where one does not, no window has the
// keyboard after an Esc, and the menu's shortcuts (Ctrl+Q) and the workspaces' keys do nothing
// until the user clicks.
class FocusReturn : public QObject {
  Q_OBJECT
 public:
  // Watches every window of the application; once per process.
  static void install();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit FocusReturn(QObject* parent);
  void focusWindowChanged(QWindow* now);
  void returnFocus();

  QPointer<QWidget> owner_;  // the window of the last sheet closed with the keyboard
  QElapsedTimer closedAt_;
};
