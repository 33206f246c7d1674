#include "BurstKeyFilter.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

bool BurstKeyFilter::isTextInput(QWidget* w) {
  if (!w) return false;
  if (qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w)) return true;
  if (auto* edit = qobject_cast<QTextEdit*>(w)) return !edit->isReadOnly();
  if (auto* spin = qobject_cast<QAbstractSpinBox*>(w)) return !spin->isReadOnly();
  if (auto* combo = qobject_cast<QComboBox*>(w)) return combo->isEditable();
  return false;
}

BurstKeyFilter::BurstKeyFilter(std::map<int, Action> keys, QObject* parent) : QObject(parent), keys_(std::move(keys)) {}

BurstKeyFilter::~BurstKeyFilter() { stop(); }

std::map<int, BurstKeyFilter::Action> BurstKeyFilter::browseKeys() {
  return {{Qt::Key_Space, Action::Space}, {Qt::Key_Return, Action::Return}, {Qt::Key_Enter, Action::Return}};
}

std::map<int, BurstKeyFilter::Action> BurstKeyFilter::previewKeys() {
  return {{Qt::Key_Left, Action::Prev},         {Qt::Key_Up, Action::Prev},
          {Qt::Key_Right, Action::Next},        {Qt::Key_Down, Action::Next},
          {Qt::Key_S, Action::ToggleKeep},      {Qt::Key_P, Action::ToggleKeep},
          {Qt::Key_Return, Action::ToggleKeep}, {Qt::Key_Enter, Action::ToggleKeep},
          {Qt::Key_Space, Action::Close},       {Qt::Key_Escape, Action::Close}};
}

void BurstKeyFilter::install() {
  if (installed_ || !qApp) return;
  qApp->installEventFilter(this);
  installed_ = true;
}

void BurstKeyFilter::stop() {
  if (installed_ && qApp) qApp->removeEventFilter(this);
  installed_ = false;
  handler_ = {};
}

bool BurstKeyFilter::handle(QKeyEvent* event, QWidget* eventWindow) {
  if (!eventWindow) return false;
  if (target_ && target_ != eventWindow) return false;
  if (isTextInput(QApplication::focusWidget())) return false;
  if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
  const auto it = keys_.find(event->key());
  if (it == keys_.end()) return false;
  if (handler_) handler_(it->second);
  return true;
}

bool BurstKeyFilter::eventFilter(QObject* watched, QEvent* event) {
  // A key passes the filter once for every widget it propagates through; only the first counts.
  // Its release ends it: the next press is a new key even where it reuses the same storage.
  if (event->type() == QEvent::KeyRelease) {
    lastEvent_ = nullptr;
    return false;
  }
  if (event->type() != QEvent::KeyPress) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  if (key == lastEvent_ && key->timestamp() == lastTimestamp_) return false;
  lastEvent_ = key;
  lastTimestamp_ = key->timestamp();
  if (auto* widget = qobject_cast<QWidget*>(watched)) handle(key, widget->window());
  return false;
}
