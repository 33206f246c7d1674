#pragma once

#include "ReviewScrollInput.h"

#include "design/KeyRouter.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class NativeReviewStore;
class QWidget;

// The review page's key and scroll handling. While started it gets the page's keys (KeyRouter:
// the page on screen in the active window, no dialog, menu, text field or tour in front) and
// sees the application's wheel events before the widget under the pointer, counting them only
// over the page while it is in front. It consumes what it acts on.
class ReviewInputMonitor : public QObject {
  Q_OBJECT
 public:
  // Whether a tab tour runs; the window sets it (the tour lives above this module).
  static inline std::function<bool()> tourActive;

  ReviewInputMonitor(NativeReviewStore& store, QWidget* page, Clock& clock = Clock::system());
  ~ReviewInputMonitor() override;

  void start();
  void stop();
  bool isRunning() const { return token_ != 0; }

  // The key table without the window checks: whether the key was consumed.
  bool handleKey(int key, Qt::KeyboardModifiers modifiers);
  ReviewScrollInput& scroll() { return scroll_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool tourRuns() const { return tourActive && tourActive(); }

  NativeReviewStore& store_;
  QPointer<QWidget> page_;
  ReviewScrollInput scroll_;
  bool momentum_ = false;
  KeyRouter::Token token_ = 0;
};
