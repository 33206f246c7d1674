/*
 * Routes the keys of one widget to actions through KeyRouter: install registers the table for the
 * scope, and stop takes it out again.
 */
#include "BurstKeyFilter.h"

#include <QKeyEvent>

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

// Does nothing without a scope or when already installed, so setScope must come first, and a scope
// changed later takes effect only after stop and a new install.
void BurstKeyFilter::install() {
  if (token_ || !scope_) return;
  token_ = KeyRouter::add({.scope = scope_, .handler = [this](QKeyEvent& event) {
                             return handle(event) ? KeyRouter::Outcome::acted : KeyRouter::Outcome::pass;
                           }});
}

// Also drops the handler, so set it again before reinstalling. The destructor relies on this,
// since the registered function holds this object.
void BurstKeyFilter::stop() {
  if (token_) KeyRouter::remove(token_);
  token_ = 0;
  handler_ = {};
}

bool BurstKeyFilter::handle(const QKeyEvent& event) {
  if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
  const auto it = keys_.find(event.key());
  if (it == keys_.end()) return false;
  // A key of the table counts as handled even with no handler set.
  if (handler_) handler_(it->second);
  return true;
}
