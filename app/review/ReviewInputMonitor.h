#pragma once

#include "ReviewScrollInput.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class NativeReviewStore;
class QWidget;

// The review page's key and scroll handling. While started it sees the application's key
// presses and wheel events before the focused widget; it acts only while the page is the
// visible workspace of the active window with no dialog, menu, text field or tour in front,
// and consumes what it acts on. Wheel events count only over the page.
class ReviewInputMonitor : public QObject {
  Q_OBJECT
 public:
  // Whether a tab tour runs; the window sets it (the tour lives above this module).
  static inline std::function<bool()> tourActive;

  ReviewInputMonitor(NativeReviewStore& store, QWidget* page, Clock& clock = Clock::system());
  ~ReviewInputMonitor() override;

  void start();
  void stop();
  bool isRunning() const { return running_; }

  // The key table without the window checks: whether the key was consumed.
  bool handleKey(int key, Qt::KeyboardModifiers modifiers);
  ReviewScrollInput& scroll() { return scroll_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool pageHasAttention(QObject* receiver, bool requireFirstReceiver) const;

  NativeReviewStore& store_;
  QPointer<QWidget> page_;
  ReviewScrollInput scroll_;
  bool momentum_ = false;
  bool running_ = false;
};
