#include "OnboardingKeyMonitor.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

bool isTextInput(const QWidget* focus) {
  if (!focus) return false;
  if (qobject_cast<const QLineEdit*>(focus) || qobject_cast<const QPlainTextEdit*>(focus)) return true;
  if (auto* text = qobject_cast<const QTextEdit*>(focus)) return !text->isReadOnly();
  if (auto* spin = qobject_cast<const QAbstractSpinBox*>(focus)) return !spin->isReadOnly();
  return false;
}

}  // namespace

bool OnboardingKeyMonitor::hasSheetAttached(const QWidget* window) {
  for (const QObject* child : window->children()) {
    const auto* dialog = qobject_cast<const QDialog*>(child);
    if (dialog && dialog->isVisible() && dialog->isModal()) return true;
  }
  return false;
}

OnboardingKeyMonitor::~OnboardingKeyMonitor() {
  if (token_) LocalKeyMonitor::remove(*token_);
}

void OnboardingKeyMonitor::installIfNeeded() {
  if (token_) return;
  token_ = LocalKeyMonitor::add([this](QKeyEvent& event) {
    QWidget* focus = QApplication::focusWidget();
    return handle(event, focus ? focus->window() : QApplication::activeWindow());
  });
}

void OnboardingKeyMonitor::stop() {
  if (token_) LocalKeyMonitor::remove(*token_);
  token_.reset();
  onBack = nullptr;
  onNext = nullptr;
  onEscape = nullptr;
}

bool OnboardingKeyMonitor::appliesTo(const QKeyEvent& event, QWidget* eventWindow) const {
  if (!eventWindow) return false;
  if (targetWindow && targetWindow != eventWindow) return false;
  if (qobject_cast<QFileDialog*>(eventWindow)) return false;
  if (hasSheetAttached(eventWindow)) return false;
  if (isTextInput(QApplication::focusWidget())) return false;
  return !(event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

bool OnboardingKeyMonitor::handle(QKeyEvent& event, QWidget* eventWindow) {
  if (!appliesTo(event, eventWindow)) return false;
  switch (event.key()) {
    case Qt::Key_Escape:
      if (const auto escape = onEscape) {
        escape();
        return true;
      }
      return false;
    case Qt::Key_Right:
      if (canGoNext && onNext) onNext();
      return false;
    case Qt::Key_Left:
      if (canGoBack && onBack) onBack();
      return false;
    default:
      return false;
  }
}
