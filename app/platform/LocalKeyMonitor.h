#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <map>

class QKeyEvent;

// Local monitors of key presses: every handler sees each key press of the application before
// the widget with the focus does, newest handler first, and consumes it by returning true.
// Main thread only.
class LocalKeyMonitor final : public QObject {
  Q_OBJECT
 public:
  using Handler = std::function<bool(QKeyEvent& event)>;
  using Token = quint64;

  static Token add(Handler handler);
  // Removing a token that is gone already does nothing.
  static void remove(Token token);
  static bool isInstalled(Token token);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  LocalKeyMonitor();
  static LocalKeyMonitor& shared();

  Token next_ = 1;
  std::map<Token, Handler> handlers_;
  // A press that no widget takes travels up to the window, and each step passes this filter:
  // the handlers see it at its first widget only.
  const QEvent* lastSeen_ = nullptr;
  QPointer<QObject> lastReceiver_;
};
