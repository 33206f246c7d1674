#pragma once

#include "core/NativeTab.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class QWidget;

// When the in-page tour of a workspace starts and what the window records of it: a start is
// asked for with a delay and checked again when the delay is over (the first-run guide must
// be finished and not shown, the tour not seen, no tour shown, the tab still in front, and
// the tab must have steps); a dialog up at that moment (the photo library's access prompt)
// puts the start off until it has gone; steps stay in range; a finished tour is marked seen,
// one ended early (another tab, a progress reset) is offered again on the next visit.
class NativeTabTour : public QObject {
  Q_OBJECT
 public:
  struct Host {
    std::function<NativeTab()> selectedTab;
    std::function<bool()> isShowingOnboarding;
  };
  static inline const QString kOnboardingCompletedKey = QStringLiteral("OrvaneOnboardingCompleted.v1");
  static constexpr int kResetRestartDelayMs = 650;
  // After the dialog that put a start off has gone.
  static constexpr int kAfterDialogDelayMs = 250;

  explicit NativeTabTour(Host host, QObject* parent = nullptr);

  void maybeStart(NativeTab tab, int delayMs);
  // The overlay's step request, kept within the tab's steps.
  void step(int index);
  // The overlay's finish: marks the tour seen.
  void finish();
  // Ends a shown tour without marking it seen.
  void endEarly();
  // The tour progress was reset: the shown tour ends and the tab in front starts its tour
  // again a moment later.
  void progressReset();

  const std::optional<NativeTab>& activeTab() const { return activeTab_; }
  int activeStep() const { return activeStep_; }

 signals:
  void changed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool isDue(NativeTab tab) const;
  // Considers the tab in front once the dialog has gone.
  void startAfterDialog(QWidget* dialog);

  Host host_;
  QPointer<QWidget> blockingDialog_;
  std::optional<NativeTab> activeTab_;
  int activeStep_ = 0;
};
