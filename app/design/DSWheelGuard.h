#pragma once

#include <QObject>

class QWidget;

// Value controls (sliders, spin boxes, combo boxes) inside a scrolling panel take the wheel only
// while they have the keyboard focus. A wheel turned over one on the way down the panel scrolls
// the panel and leaves the value as it was: a slider passed under the pointer would otherwise
// move, and with it what it sets (a position about to be written, say).
class DSWheelGuard : public QObject {
  Q_OBJECT
 public:
  // Watches every widget of the application; once per process.
  static void install();
  // Whether a wheel over this widget goes to the scrolling panel around it instead.
  static bool passesWheelOn(const QWidget* widget);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  using QObject::QObject;
};
