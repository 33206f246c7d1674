#include "ReviewInputMonitor.h"

#include "NativeReviewStore.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWheelEvent>
#include <QWidget>

ReviewInputMonitor::ReviewInputMonitor(NativeReviewStore& store, QWidget* page, Clock& clock)
    : QObject(page), store_(store), page_(page), scroll_(store, clock) {}

ReviewInputMonitor::~ReviewInputMonitor() { stop(); }

void ReviewInputMonitor::start() {
  if (running_) return;
  qApp->installEventFilter(this);
  running_ = true;
}

void ReviewInputMonitor::stop() {
  if (!running_) return;
  if (qApp) qApp->removeEventFilter(this);
  running_ = false;
  scroll_.cancelTimers();
}

bool ReviewInputMonitor::pageHasAttention(QObject* receiver, bool requireFirstReceiver) const {
  auto* widget = qobject_cast<QWidget*>(receiver);
  // A hidden page (another workspace in front) never acts.
  if (!widget || !page_ || !page_->isVisible()) return false;
  QWidget* window = page_->window();
  // Another window of ours in front (settings, a sheet) keeps its keys; without a window
  // manager no window counts as active, and events reach us only while ours has the input.
  QWidget* active = QApplication::activeWindow();
  if (widget->window() != window || (active && active != window)) return false;
  if (QApplication::activeModalWidget() || QApplication::activePopupWidget()) return false;
  if (tourActive && tourActive()) return false;
  if (requireFirstReceiver) {
    // A key nobody takes travels on to the parents, through this filter again.
    QWidget* first = QApplication::focusWidget() ? QApplication::focusWidget() : window;
    if (widget != first) return false;
  }
  QWidget* focus = QApplication::focusWidget();
  return !(qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus) ||
           qobject_cast<QPlainTextEdit*>(focus) || qobject_cast<QAbstractSpinBox*>(focus));
}

bool ReviewInputMonitor::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    if (!pageHasAttention(watched, true)) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    return handleKey(key->key(), key->modifiers());
  }
  if (event->type() == QEvent::Wheel) {
    auto* widget = qobject_cast<QWidget*>(watched);
    // Only over the page, and only in the deck phase with nothing over it.
    if (!widget || !page_ || (widget != page_ && !page_->isAncestorOf(widget))) return false;
    if (!pageHasAttention(watched, false) || store_.phase() != ReviewPhase::deck || store_.dayContext()) return false;
    scroll_.handle(ReviewScrollInput::fromWheel(*static_cast<QWheelEvent*>(event), momentum_));
    return true;
  }
  return false;
}

bool ReviewInputMonitor::handleKey(int key, Qt::KeyboardModifiers modifiers) {
  // The day grid keeps every key but Escape, which closes it.
  if (store_.dayContext()) {
    if (key != Qt::Key_Escape) return false;
    store_.closeDayGrid();
    return true;
  }
  if ((modifiers & Qt::ControlModifier) && key == Qt::Key_Z) {
    store_.undoLastAction();
    return true;
  }
  if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
  if (store_.phase() == ReviewPhase::summary) {
    if (key != Qt::Key_Escape) return false;
    store_.resetAfterSummary();
    return true;
  }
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
