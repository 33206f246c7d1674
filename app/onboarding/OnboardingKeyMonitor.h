#pragma once

#include "design/KeyRouter.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QKeyEvent;

// The guide's keys: Esc finishes, → and ← turn pages. They reach it as the keys of its view
// (KeyRouter): only in its own window, not while a file panel or another sheet is in front, a
// text view of any kind has the keyboard or Ctrl, Alt or Meta is held. Turned pages leave the
// key to the window as well; an Esc it acted on is kept, since the guide is gone by then.
class OnboardingKeyMonitor {
 public:
  OnboardingKeyMonitor() = default;
  ~OnboardingKeyMonitor();
  OnboardingKeyMonitor(const OnboardingKeyMonitor&) = delete;
  OnboardingKeyMonitor& operator=(const OnboardingKeyMonitor&) = delete;

  // Starts the keys of `view`, once.
  void installIfNeeded(QWidget* view);
  // Removes the monitor and forgets the actions; the page flags stay.
  void stop();
  bool isInstalled() const { return token_.has_value(); }

  // Acts on a press as the monitor does once the router has given it the key.
  KeyRouter::Outcome handle(const QKeyEvent& event);

  bool canGoBack = false;
  bool canGoNext = false;
  std::function<void()> onBack;
  std::function<void()> onNext;
  std::function<void()> onEscape;

 private:
  std::optional<KeyRouter::Token> token_;
};
