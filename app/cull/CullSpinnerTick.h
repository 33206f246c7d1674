#pragma once

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

// The turning of the spinners a painted cull view draws for its photos still loading: one
// clock per view, running only while the view is shown and something in it loads. The view
// draws each spinner with lead() and says after each paint whether one was drawn.
class CullSpinnerTick {
 public:
  // `repaint` redraws what shows the spinners; the owner's update() when none is given.
  explicit CullSpinnerTick(QWidget* owner, std::function<void()> repaint = {});
  CullSpinnerTick(const CullSpinnerTick&) = delete;
  CullSpinnerTick& operator=(const CullSpinnerTick&) = delete;

  // Called at the end of a paint: keeps the clock going while a spinner is on screen.
  void keep(bool spinning);
  int lead() const;
  bool isRunning() const { return spin_.state() == QAbstractAnimation::Running; }

 private:
  QPointer<QWidget> owner_;
  std::function<void()> repaint_;
  QVariantAnimation spin_;
};
