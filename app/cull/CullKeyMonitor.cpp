#include "CullKeyMonitor.h"

#include "CullShortcutCapture.h"
#include "CullShortcutSettings.h"
#include "NativeCullStore.h"

#include "core/TabTourRuntime.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

CullKeyMonitor::CullKeyMonitor(QObject* parent) : QObject(parent) {}

CullKeyMonitor::~CullKeyMonitor() { stop(); }

void CullKeyMonitor::start(NativeCullStore& store, QWidget* page) {
  stop();
  store_ = &store;
  page_ = page;
  qApp->installEventFilter(this);
  running_ = true;
}

void CullKeyMonitor::stop() {
  if (running_ && qApp) qApp->removeEventFilter(this);
  running_ = false;
  store_ = nullptr;
  page_ = nullptr;
}

bool CullKeyMonitor::isForPage(QObject* receiver) const {
  auto* widget = qobject_cast<QWidget*>(receiver);
  if (!widget || !page_ || !page_->isVisible()) return false;
  QWidget* window = page_->window();
  if (widget->window() != window) return false;
  // A key nobody accepts travels on to the parents, through this filter again: only its first
  // receiver, the focus widget (the window without one), counts.
  QWidget* first = QApplication::focusWidget() ? QApplication::focusWidget() : window;
  if (widget != first || QApplication::activeWindow() != window) return false;
  if (QApplication::activeModalWidget() || QApplication::activePopupWidget()) return false;
  QWidget* focus = QApplication::focusWidget();
  if (qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus) || qobject_cast<QPlainTextEdit*>(focus) ||
      qobject_cast<QAbstractSpinBox*>(focus)) {
    return false;
  }
  if (auto* combo = qobject_cast<QComboBox*>(focus); combo && combo->isEditable()) return false;
  return true;
}

bool CullKeyMonitor::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  // While a workspace tour is shown its keys step the tour, not the session.
  if (!store_ || CullShortcutCapture::isRecording() || TabTourRuntime::isActive || !isForPage(watched)) return false;
  handle(key->key(), key->modifiers(), key->isAutoRepeat());
  return false;
}

bool CullKeyMonitor::handle(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat) {
  NativeCullStore* store = store_;
  if (!store) return false;
  const CullViewMode mode = store->mode();
  if (modifiers & Qt::ControlModifier) {
    if (key == Qt::Key_Backspace || key == Qt::Key_Delete) {
      if (mode == CullViewMode::grid && store->currentGroup()) {
        const CullGroup group = *store->currentGroup();
        store->requestTrash(group);
        return true;
      }
      if (const CullPhoto* current = store->currentPhoto()) {
        const CullPhoto photo = *current;
        store->requestTrash(photo);
        return true;
      }
    }
    if (key == Qt::Key_Z) {
      if (modifiers & Qt::ShiftModifier) {
        store->redo();
      } else {
        store->undo();
      }
      return true;
    }
    return false;
  }
  if (modifiers & (Qt::AltModifier | Qt::MetaModifier)) return false;
  const bool grid = mode == CullViewMode::grid;
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      if (grid) {
        if (const CullGroup* current = store->currentGroup()) {
          const CullGroup group = *current;
          store->openGroup(group);
        }
        return true;
      }
      if (key == Qt::Key_Space && mode == CullViewMode::loupe) {
        store->setShowZoom(true);
        return true;
      }
      return false;
    case Qt::Key_Escape:
      if (mode == CullViewMode::loupe) store->setMode(CullViewMode::grid);
      if (mode == CullViewMode::compare) store->setMode(CullViewMode::loupe);
      return !grid;
    case Qt::Key_Left:
      grid ? store->stepGroup(-1) : store->stepPhoto(-1);
      return true;
    case Qt::Key_Right:
      grid ? store->stepGroup(1) : store->stepPhoto(1);
      return true;
    case Qt::Key_Down:
      store->stepGroup(1);
      return true;
    case Qt::Key_Up:
      store->stepGroup(-1);
      return true;
    default:
      return grid ? false : handleDecision(key, autoRepeat);
  }
}

bool CullKeyMonitor::handleDecision(int key, bool autoRepeat) {
  QString typed;
  if (key >= Qt::Key_A && key <= Qt::Key_Z) typed = QChar(char16_t(u'a' + (key - Qt::Key_A)));
  if (key >= Qt::Key_0 && key <= Qt::Key_9) typed = QChar(char16_t(u'0' + (key - Qt::Key_0)));
  if (typed.isEmpty()) return false;
  const std::optional<CullShortcutAction> action = CullShortcutSettings::shared().action(typed);
  if (!action || autoRepeat) return false;
  NativeCullStore& store = *store_;
  switch (*action) {
    case CullShortcutAction::pick:
      store.setFlag(QStringLiteral("pick"));
      break;
    case CullShortcutAction::reject:
      store.setFlag(QStringLiteral("reject"));
      break;
    case CullShortcutAction::none:
      store.setFlag(QStringLiteral("none"));
      break;
    case CullShortcutAction::compare:
      store.toggleCompare();
      break;
    case CullShortcutAction::zoom:
      store.setShowZoom(true);
      break;
    case CullShortcutAction::rating0:
    case CullShortcutAction::rating1:
    case CullShortcutAction::rating2:
    case CullShortcutAction::rating3:
    case CullShortcutAction::rating4:
    case CullShortcutAction::rating5:
      store.setRating(static_cast<qint64>(*action) - static_cast<qint64>(CullShortcutAction::rating0));
      break;
  }
  return true;
}
