#pragma once

#include <QHash>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <optional>

class QWidget;

// When and over which window the system photo library's access prompt may come up. While the
// first-run guide shows, nothing else may open over or under it: the guide (and the window
// that is about to show it) hold the prompt back, and a request made meanwhile is asked once
// the last holder has let go, unless it was answered in the meantime.
class PhotoAccessPromptGate final : public QObject {
  Q_OBJECT
 public:
  // The program's own, for the main window and the guide.
  static PhotoAccessPromptGate& shared();

  explicit PhotoAccessPromptGate(QObject* parent = nullptr);

  // Kept back until every holder has let go or is gone; holding twice counts once.
  void hold(const QObject* holder);
  void release(const QObject* holder);
  bool isHeld() const { return !holders_.isEmpty(); }

  // The window a prompt is modal to; without one, the active window.
  void setWindow(QWidget* window);
  QWidget* window() const;

  // Whether a prompt can be seen at all: not on the offscreen or minimal platforms, unless a
  // test of the prompt's comings and goings says so.
  bool canShow() const;
  void setCanShow(bool canShow);

 signals:
  // The last holder let go.
  void released();

 private:
  QHash<const QObject*, QMetaObject::Connection> holders_;
  QPointer<QWidget> window_;
  std::optional<bool> canShow_;
};
