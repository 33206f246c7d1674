#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

// Runs a task once the user has left keyboard and pointer alone for a while: for start-up work
// that holds the main thread for a moment and would otherwise break into a scroll or a step.
class InputRest : public QObject {
  Q_OBJECT

 public:
  // Not before `after`, and only once no input came for `rest`.
  static void runOnce(std::chrono::milliseconds after, std::chrono::milliseconds rest, std::function<void()> task);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  InputRest(std::chrono::milliseconds rest, std::function<void()> task);
  void check();

  std::chrono::milliseconds rest_;
  std::function<void()> task_;
  QElapsedTimer sinceInput_;
  QTimer timer_;
};
