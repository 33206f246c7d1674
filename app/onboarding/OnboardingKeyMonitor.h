#pragma once

#include "platform/LocalKeyMonitor.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QKeyEvent;

// The guide's keys: Esc finishes, → and ← turn pages. It looks at every key press of the
// program and acts only for its own window, and not while a file panel or another sheet is in
// front, a text field has the keyboard or Ctrl, Alt or Meta is held. Turned pages leave the
// key to the window as well; an Esc it acted on is kept, since the guide is gone by then.
class OnboardingKeyMonitor {
 public:
  OnboardingKeyMonitor() = default;
  ~OnboardingKeyMonitor();
  OnboardingKeyMonitor(const OnboardingKeyMonitor&) = delete;
  OnboardingKeyMonitor& operator=(const OnboardingKeyMonitor&) = delete;

  void installIfNeeded();
  // Removes the monitor and forgets the actions; the window and page flags stay.
  void stop();
  bool isInstalled() const { return token_.has_value(); }

  // Whether this press concerns the guide's window at all (the rules above, but the keys).
  bool appliesTo(const QKeyEvent& event, QWidget* eventWindow) const;
  // Acts on a press as the monitor would; true when the press is to be kept from the window.
  bool handle(QKeyEvent& event, QWidget* eventWindow);

  // Whether a blocking dialog (a sheet) is open over the window; key monitors then stand aside.
  static bool hasSheetAttached(const QWidget* window);

  QPointer<QWidget> targetWindow;
  bool canGoBack = false;
  bool canGoNext = false;
  std::function<void()> onBack;
  std::function<void()> onNext;
  std::function<void()> onEscape;

 private:
  std::optional<LocalKeyMonitor::Token> token_;
};
