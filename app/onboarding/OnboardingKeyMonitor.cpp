#include "OnboardingKeyMonitor.h"

#include <QKeyEvent>

OnboardingKeyMonitor::~OnboardingKeyMonitor() {
  if (token_) KeyRouter::remove(*token_);
}

void OnboardingKeyMonitor::installIfNeeded(QWidget* view) {
  if (token_ || !view) return;
  token_ = KeyRouter::add(
      {.scope = view, .handler = [this](QKeyEvent& event) { return handle(event); }, .asideForAnyText = true});
}

void OnboardingKeyMonitor::stop() {
  if (token_) KeyRouter::remove(*token_);
  token_.reset();
  onBack = nullptr;
  onNext = nullptr;
  onEscape = nullptr;
}

KeyRouter::Outcome OnboardingKeyMonitor::handle(const QKeyEvent& event) {
  if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return KeyRouter::Outcome::pass;
  switch (event.key()) {
    case Qt::Key_Escape:
      if (const auto escape = onEscape) {
        escape();
        return KeyRouter::Outcome::taken;
      }
      return KeyRouter::Outcome::pass;
    case Qt::Key_Right:
      if (!canGoNext || !onNext) return KeyRouter::Outcome::pass;
      onNext();
      return KeyRouter::Outcome::acted;
    case Qt::Key_Left:
      if (!canGoBack || !onBack) return KeyRouter::Outcome::pass;
      onBack();
      return KeyRouter::Outcome::acted;
    default:
      return KeyRouter::Outcome::pass;
  }
}
