#include "KeyRouter.h"

#include "DSSegmentedControl.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QWidget>

#include <algorithm>

namespace {

// Whether `a` lies above `b` on screen: a child above its parents, a later sibling (the one
// raised last) above an earlier one, and so on for the branches they lie in.
bool isAbove(const QWidget* a, const QWidget* b) {
  if (a == b) return false;
  std::vector<const QWidget*> upA;
  std::vector<const QWidget*> upB;
  for (const QWidget* w = a; w; w = w->parentWidget()) upA.push_back(w);
  for (const QWidget* w = b; w; w = w->parentWidget()) upB.push_back(w);
  auto ia = upA.rbegin();
  auto ib = upB.rbegin();
  const QWidget* common = nullptr;
  while (ia != upA.rend() && ib != upB.rend() && *ia == *ib) {
    common = *ia;
    ++ia;
    ++ib;
  }
  if (ia == upA.rend()) return false;  // a holds b
  if (ib == upB.rend()) return true;   // b holds a
  if (!common) return false;           // other windows
  const QObjectList& children = common->children();
  return children.indexOf(const_cast<QWidget*>(*ia)) > children.indexOf(const_cast<QWidget*>(*ib));
}

bool isArrow(int key) { return key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down; }

}  // namespace

KeyRouter::KeyRouter() {
  if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

KeyRouter& KeyRouter::shared() {
  static KeyRouter* router = new KeyRouter;  // lives as long as the process
  return *router;
}

KeyRouter::Token KeyRouter::add(Route route) {
  KeyRouter& self = shared();
  const Token token = self.next_++;
  self.routes_.emplace(token, Entry{route.scope, route.kind, std::move(route.handler), route.asideForAnyText});
  return token;
}

void KeyRouter::remove(Token token) { shared().routes_.erase(token); }

bool KeyRouter::isInstalled(Token token) { return shared().routes_.count(token) > 0; }

void KeyRouter::showPage(QWidget* deck, QWidget* page) {
  std::vector<Deck>& decks = shared().decks_;
  std::erase_if(decks, [deck](const Deck& d) { return !d.deck || d.deck == deck; });
  if (deck) decks.push_back({deck, page});
}

bool KeyRouter::takesTyping(const QWidget* widget) {
  if (const auto* line = qobject_cast<const QLineEdit*>(widget)) return !line->isReadOnly();
  if (const auto* text = qobject_cast<const QTextEdit*>(widget)) return !text->isReadOnly();
  if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget)) return !plain->isReadOnly();
  if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(widget)) return !spin->isReadOnly();
  if (const auto* combo = qobject_cast<const QComboBox*>(widget)) return combo->isEditable();
  return false;
}

bool KeyRouter::isTextView(const QWidget* widget) {
  return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget) ||
         qobject_cast<const QPlainTextEdit*>(widget) || takesTyping(widget);
}

bool KeyRouter::controlTakes(const QWidget* widget, const QKeyEvent& event) {
  // A button's arrows only walk the focus along its row: the page keeps them.
  return widget && widget == shared().tabbed_ && wouldTake(widget, event) &&
         !(qobject_cast<const QAbstractButton*>(widget) && isArrow(event.key()));
}

bool KeyRouter::wouldTake(const QWidget* widget, const QKeyEvent& event) {
  if (!widget || !widget->hasFocus() || !widget->isEnabled()) return false;
  if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
  const int key = event.key();
  if (qobject_cast<const QAbstractButton*>(widget)) {
    if (key == Qt::Key_Space || key == Qt::Key_Select || isArrow(key)) return true;
    const auto* push = qobject_cast<const QPushButton*>(widget);
    return push && (push->autoDefault() || push->isDefault()) && (key == Qt::Key_Return || key == Qt::Key_Enter);
  }
  if (qobject_cast<const DSSegmentedControl*>(widget)) {
    return key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Home || key == Qt::Key_End;
  }
  return false;
}

bool KeyRouter::onScreen(const QWidget* scope) const {
  for (const Deck& d : decks_) {
    if (!d.deck || !d.deck->isAncestorOf(scope)) continue;
    if (!d.page || (d.page != scope && !d.page->isAncestorOf(scope))) return false;
  }
  return true;
}

bool KeyRouter::isCovered(const QWidget* scope, const QWidget* window) const {
  for (const auto& [token, entry] : routes_) {
    const QWidget* cover = entry.scope;
    if (entry.kind != Kind::cover || !cover || cover == scope || cover->window() != window || !cover->isVisible()) {
      continue;
    }
    if (onScreen(cover) && isAbove(cover, scope)) return true;
  }
  return false;
}

bool KeyRouter::isInFront(const QWidget* scope) {
  if (!scope || !scope->isVisible()) return false;
  const KeyRouter& self = shared();
  const QWidget* window = scope->window();
  if (const QWidget* active = QApplication::activeWindow(); active && active != window) return false;
  return self.onScreen(scope) && !self.isCovered(scope, window);
}

std::vector<KeyRouter::Token> KeyRouter::routesOf(const QWidget* window) const {
  std::vector<Token> live;
  for (auto it = routes_.rbegin(); it != routes_.rend(); ++it) {
    const QWidget* scope = it->second.scope;
    if (scope && scope->window() == window && scope->isVisible() && onScreen(scope)) live.push_back(it->first);
  }
  // Newest first among routes of one scope.
  std::stable_sort(live.begin(), live.end(), [this](Token a, Token b) {
    return isAbove(routes_.at(a).scope, routes_.at(b).scope);
  });
  return live;
}

bool KeyRouter::route(QKeyEvent& event, QWidget& target) {
  const QWidget* window = target.window();
  if (const QWidget* active = QApplication::activeWindow(); active && active != window) return false;
  if (takesTyping(&target)) return false;
  const bool textView = isTextView(&target);
  const bool escape = event.key() == Qt::Key_Escape;
  // A control reached with the keyboard keeps its own keys from its page and from the layer it
  // lies in; a layer above it still has them.
  const bool controlKey = controlTakes(&target, event);
  for (const Token token : routesOf(window)) {
    const auto it = routes_.find(token);
    if (it == routes_.end()) continue;  // removed by a route asked before
    const Kind kind = it->second.kind;
    const QWidget* scope = it->second.scope;
    const bool forControl = controlKey && (kind == Kind::page || (scope && scope->isAncestorOf(&target)));
    if (it->second.handler && !(it->second.asideForAnyText && textView) && !forControl) {
      // A copy: the handler may remove its own route.
      const auto handler = it->second.handler;
      switch (handler(event)) {
        case Outcome::pass:
          break;
        case Outcome::acted:
          // Acted on, the key goes on, but not to press a control the user never chose.
          return escape || (!controlKey && wouldTake(&target, event));
        case Outcome::taken:
          return true;
      }
    }
    if (kind == Kind::cover || (kind == Kind::layer && escape)) return false;
  }
  return false;
}

bool KeyRouter::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type == QEvent::FocusIn) {
    if (watched->isWidgetType() && watched == QApplication::focusWidget()) {
      auto* widget = static_cast<QWidget*>(watched);
      const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
      const bool byKeyboard =
          reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason;
      const bool back = widget == tabbed_ && (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason);
      if (!back) tabbed_ = byKeyboard ? widget : nullptr;
    }
    return false;
  }
  if (type == QEvent::KeyRelease) {
    routed_ = nullptr;
    entered_ = nullptr;
    return false;
  }
  if (type != QEvent::KeyPress || routes_.empty()) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  // A press from the window system comes to its window first, which hands it to a widget:
  // routed there, at the widget it is for.
  if (watched->isWindowType()) {
    entered_ = key;
    return false;
  }
  if (!watched->isWidgetType()) return false;
  auto* widget = static_cast<QWidget*>(watched);
  if (key != entered_ && key == routed_ && receiver_ && widget != receiver_ && widget->isAncestorOf(receiver_)) {
    receiver_ = widget;  // passed up from the child that ignored it
    return false;
  }
  entered_ = nullptr;
  routed_ = key;
  receiver_ = widget;
  const bool taken = route(*key, *widget);
  // A route may have run a nested event loop that routed other presses meanwhile.
  routed_ = key;
  receiver_ = widget;
  return taken;
}
