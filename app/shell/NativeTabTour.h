#pragma once

#include "core/NativeTab.h"

#include <QObject>

#include <functional>
#include <optional>

// When the in-page tour of a workspace starts and what the window records of it: a start is
// asked for with a delay and checked again when the delay is over (the first-run guide must
// be finished and not shown, the tour not seen, no tour shown, the tab still in front, and
// the tab must have steps); steps stay in range; a finished tour is marked seen, one ended
// early (another tab, a progress reset) is offered again on the next visit.
class NativeTabTour : public QObject {
  Q_OBJECT
 public:
  struct Host {
    std::function<NativeTab()> selectedTab;
    std::function<bool()> isShowingOnboarding;
  };
  static inline const QString kOnboardingCompletedKey = QStringLiteral("OrvaneOnboardingCompleted.v1");
  static constexpr int kResetRestartDelayMs = 650;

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

 private:
  bool isDue(NativeTab tab) const;

  Host host_;
  std::optional<NativeTab> activeTab_;
  int activeStep_ = 0;
};
