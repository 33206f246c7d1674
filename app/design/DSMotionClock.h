#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QVariantAnimation>

class QWidget;
class QWindow;

// Time for a widget's endless decorative motion (a spinning orb, drifting blobs, a border
// beam). It runs only while the widget can be seen: shown, in a window that is neither
// minimised nor unmapped (another workspace). While it runs the widget repaints once per
// frame on Qt's shared animation timer; while it is paused the time stands still and no
// frame work happens at all.
class DSMotionClock : public QObject {
  Q_OBJECT
 public:
  explicit DSMotionClock(QWidget* owner);

  // Seconds of motion shown so far.
  qreal seconds() const;
  bool isRunning() const { return ticker_.state() == QAbstractAnimation::Running; }
  // Whether the owner wants motion at all (an inactive orb rests); seen or not decides the rest.
  void setEnabled(bool enabled);
  bool isEnabled() const { return enabled_; }

  // Where an endless back-and-forth motion of `duration` seconds stands after `seconds`: 0 to
  // 1 and back, eased in and out on each leg.
  static qreal pingPong(qreal seconds, qreal duration);
  // The standard ease-in-ease-out curve.
  static qreal easeInOut(qreal progress);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool isSeen() const;
  void watchWindow();
  void reconsider();

  QWidget* owner_;
  QPointer<QWidget> topLevel_;
  QPointer<QWindow> window_;
  QVariantAnimation ticker_;
  QElapsedTimer running_;
  qreal banked_ = 0;
  bool enabled_ = true;
};
