/*
 * Turns key presses and wheel events aimed at the review page into calls on the review store. Keys
 * arrive through a KeyRouter handler and go to handleKey, while wheel events are caught by an
 * application-wide event filter and handed to the scroll input, which is built on the same store.
 * start() sets up both paths and stop() takes both down, with token_ doubling as the running flag.
 */
#include "ReviewInputMonitor.h"

#include "NativeReviewStore.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWheelEvent>
#include <QWidget>

ReviewInputMonitor::ReviewInputMonitor(NativeReviewStore& store, QWidget* page, Clock& clock)
    : QObject(page), store_(store), page_(page), scroll_(store, clock) {}

ReviewInputMonitor::~ReviewInputMonitor() { stop(); }

void ReviewInputMonitor::start() {
  if (token_) return;
  qApp->installEventFilter(this);
  token_ = KeyRouter::add({.scope = page_, .handler = [this](QKeyEvent& event) {
                             if (tourRuns() || !handleKey(event.key(), event.modifiers())) return KeyRouter::Outcome::pass;
                             return KeyRouter::Outcome::taken;
                           }});
}

void ReviewInputMonitor::stop() {
  if (!token_) return;
  // qApp is null once the application object is gone, and stop() also runs from the destructor.
  if (qApp) qApp->removeEventFilter(this);
  KeyRouter::remove(token_);
  token_ = 0;
  scroll_.cancelTimers();
}

bool ReviewInputMonitor::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::Wheel) return false;
  // An application filter also sees events sent to objects that are not widgets, such as a
  // QWindow; the cast gives null and they pass.
  auto* widget = qobject_cast<QWidget*>(watched);
  // Only over the page, and only in the deck phase with nothing over it.
  if (!widget || !page_ || (widget != page_ && !page_->isAncestorOf(widget))) return false;
  if (!KeyRouter::isInFront(page_) || QApplication::activeModalWidget() || QApplication::activePopupWidget() ||
      tourRuns() || KeyRouter::takesTyping(QApplication::focusWidget())) {
    return false;
  }
  if (store_.phase() != ReviewPhase::deck || store_.dayContext()) return false;
  scroll_.handle(ReviewScrollInput::fromWheel(*static_cast<QWheelEvent*>(event), momentum_));
  return true;
}

bool ReviewInputMonitor::handleKey(int key, Qt::KeyboardModifiers modifiers) {
  // The day grid keeps every key but Escape, which closes it.
  if (store_.dayContext()) {
    if (key != Qt::Key_Escape) return false;
    store_.closeDayGrid();
    return true;
  }
  // Tested before the modifier check below, which would turn Ctrl+Z away. Undo works in the
  // summary too, but not under the day grid, which has returned by now.
  if ((modifiers & Qt::ControlModifier) && key == Qt::Key_Z) {
    store_.undoLastAction();
    return true;
  }
  // Shift and the keypad flag are let through, so Enter on the keypad still counts.
  if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
  if (store_.phase() == ReviewPhase::summary) {
    if (key != Qt::Key_Escape) return false;
    store_.resetAfterSummary();
    return true;
  }
  // May be null; Space, Delete and Enter are then consumed without effect. The calls get a copy of
  // the stack, so their argument does not depend on this pointer while the store moves on.
  const GalleryStack* current = store_.current();
  switch (key) {
    case Qt::Key_Left:
      store_.goPrevious();
      return true;
    case Qt::Key_Right:
      store_.goNext();
      return true;
    case Qt::Key_Down:
      store_.jump(5);
      return true;
    case Qt::Key_Up:
      store_.jump(-5);
      return true;
    case Qt::Key_Space:
      if (current) store_.advanceWithExit(GalleryStack(*current), ReviewDecision::keep, DeckSwipeDirection::down);
      return true;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
      if (current) store_.advanceWithExit(GalleryStack(*current), ReviewDecision::remove, DeckSwipeDirection::up);
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (current) store_.openDayGrid(GalleryStack(*current));
      return true;
    default:
      return false;
  }
}
