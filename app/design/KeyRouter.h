#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <map>
#include <vector>

class QKeyEvent;
class QWidget;

// The one way key presses reach the pages and the layers over them (quick look, a studio
// panel, a tour). A route handles the keys of one widget, its scope. Each key press is routed
// once, at the widget its window hands it to, and only to the routes of that window, while that
// window is the active one (or none is) and that widget takes no typing. A scope counts
// while it is shown and, inside a workspace deck, while the deck shows its page. Routes are
// asked top-most first, as their scopes lie on screen, until one acts: a layer keeps Escape
// from everything under it, a layer that covers its window keeps every key, and an Escape that
// a route acts on goes no further. Main thread only.
class KeyRouter final : public QObject {
  Q_OBJECT
 public:
  enum class Kind { page, layer, cover };
  // pass: not this route's key; acted: done, and the key goes on to the widget it was for;
  // taken: done, and the key goes no further.
  enum class Outcome { pass, acted, taken };
  struct Route {
    QWidget* scope = nullptr;
    Kind kind = Kind::page;
    std::function<Outcome(QKeyEvent& event)> handler;
    // Also stands aside while a read-only text view has the keyboard.
    bool asideForAnyText = false;
  };
  using Token = quint64;

  static Token add(Route route);
  // A token that is gone already: nothing.
  static void remove(Token token);
  static bool isInstalled(Token token);

  // The shell says which of a deck's pages is on screen (none: none of them).
  static void showPage(QWidget* deck, QWidget* page);
  // Whether a key for `scope` would reach it now (the text rule aside): shown, on screen in its
  // deck, in the active window, with no covering layer above it.
  static bool isInFront(const QWidget* scope);

  // A field that types: an editable line, text view, spin box or combo box.
  static bool takesTyping(const QWidget* widget);
  // Any text view, read-only ones too.
  static bool isTextView(const QWidget* widget);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Entry {
    QPointer<QWidget> scope;
    Kind kind;
    std::function<Outcome(QKeyEvent& event)> handler;
    bool asideForAnyText;
  };
  struct Deck {
    QPointer<QWidget> deck;
    QPointer<QWidget> page;
  };

  KeyRouter();
  static KeyRouter& shared();
  bool route(QKeyEvent& event, QWidget& target);
  bool onScreen(const QWidget* scope) const;
  // The live routes of the window, top-most first.
  std::vector<Token> routesOf(const QWidget* window) const;
  bool isCovered(const QWidget* scope, const QWidget* window) const;

  Token next_ = 1;
  std::map<Token, Entry> routes_;
  std::vector<Deck> decks_;
  // The press that came to its window and waits for the widget it goes to; the press last
  // routed and the widget it reached last: it passes the filter again at each parent it
  // travels up to.
  const QKeyEvent* entered_ = nullptr;
  const QKeyEvent* routed_ = nullptr;
  QPointer<QWidget> receiver_;
};
