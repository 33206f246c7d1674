/*
 * Decides when a tab's tour may begin and keeps its state: activeTab_ holds a tab only while its
 * tour is shown, and activeStep_ is the position in it. A start passes isDue twice, at the request
 * and again when the timer fires. A modal dialog found at that moment diverts the start to an
 * event filter, which asks again once the dialog has hidden.
 */
#include "NativeTabTour.h"

#include "core/Settings.h"
#include "onboarding/TabTourActivationState.h"
#include "onboarding/TabTourCatalog.h"
#include "onboarding/TabTourProgress.h"
#include "core/TabTourRuntime.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

NativeTabTour::NativeTabTour(Host host, QObject* parent) : QObject(parent), host_(std::move(host)) {}

bool NativeTabTour::isDue(NativeTab tab) const {
  // Without a stored flag the guide counts as unfinished, so no tour is due. An unset
  // isShowingOnboarding counts as not showing, whereas selectedTab is called unchecked and must be
  // set.
  return Settings::shared().boolValue(kOnboardingCompletedKey, false) &&
         !(host_.isShowingOnboarding && host_.isShowingOnboarding()) && !TabTourProgress::hasSeen(tab) &&
         !activeTab_ && !TabTourCatalog::steps(tab).isEmpty();
}

void NativeTabTour::maybeStart(NativeTab tab, int delayMs) {
  if (!isDue(tab)) return;
  // Several starts may wait at once; the first that still finds the tour due wins.
  QTimer::singleShot(delayMs, this, [this, tab] {
    if (!isDue(tab) || host_.selectedTab() != tab) return;
    // Never under a dialog, where it could be neither seen nor answered.
    if (QWidget* dialog = QApplication::activeModalWidget()) {
      startAfterDialog(dialog);
      return;
    }
    TabTourActivationState::shared().setActive(true);
    activeStep_ = 0;
    activeTab_ = tab;
    // A focused field gives up the keys to the tour.
    if (QWidget* focus = QApplication::focusWidget()) focus->clearFocus();
    emit changed();
  });
}

void NativeTabTour::startAfterDialog(QWidget* dialog) {
  // The same dialog needs no second filter; a different one takes over the wait.
  if (blockingDialog_ == dialog) return;
  if (blockingDialog_) blockingDialog_->removeEventFilter(this);
  blockingDialog_ = dialog;
  dialog->installEventFilter(this);
}

bool NativeTabTour::eventFilter(QObject* watched, QEvent* event) {
  if (watched == blockingDialog_ && (event->type() == QEvent::Hide || event->type() == QEvent::DeferredDelete)) {
    blockingDialog_->removeEventFilter(this);
    // Cleared so that the same dialog can be waited for again if it reopens.
    blockingDialog_ = nullptr;
    // The tab in front then; another dialog still up puts it off again.
    maybeStart(host_.selectedTab(), kAfterDialogDelayMs);
  }
  return QObject::eventFilter(watched, event);
}

void NativeTabTour::step(int index) {
  if (!activeTab_) return;
  const int last = int(TabTourCatalog::steps(*activeTab_).size()) - 1;
  // With 5 steps last is 4, so 7 becomes 4 and -1 becomes 0. An empty list gives -1, which max
  // lifts to 0 to keep clamp's bounds in order.
  activeStep_ = std::clamp(index, 0, std::max(last, 0));
  emit changed();
}

void NativeTabTour::finish() {
  if (!activeTab_) return;
  TabTourRuntime::isActive = false;
  TabTourActivationState::shared().setActive(false);
  // Reads activeTab_, so it has to come before the reset.
  TabTourProgress::markSeen(*activeTab_);
  activeTab_.reset();
  activeStep_ = 0;
  emit changed();
}

void NativeTabTour::endEarly() {
  TabTourRuntime::isActive = false;
  TabTourActivationState::shared().setActive(false);
  // The shared flags drop in either case; listeners hear of it only if there was a tour or step to
  // clear.
  if (!activeTab_ && activeStep_ == 0) return;
  activeTab_.reset();
  activeStep_ = 0;
  emit changed();
}

void NativeTabTour::progressReset() {
  endEarly();
  QTimer::singleShot(kResetRestartDelayMs, this, [this] { maybeStart(host_.selectedTab(), 0); });
}
