#include "CullKeyMonitor.h"

#include "CullKeyCharacter.h"
#include "CullShortcutCapture.h"
#include "CullShortcutSettings.h"
#include "NativeCullStore.h"

#include "core/TabTourRuntime.h"

#include <QKeyEvent>

CullKeyMonitor::CullKeyMonitor(QObject* parent) : QObject(parent) {}

CullKeyMonitor::~CullKeyMonitor() { stop(); }

void CullKeyMonitor::start(NativeCullStore& store, QWidget* page) {
  stop();
  store_ = &store;
  token_ = KeyRouter::add({.scope = page, .handler = [this](QKeyEvent& event) {
                             return handle(event) ? KeyRouter::Outcome::acted : KeyRouter::Outcome::pass;
                           }});
}

void CullKeyMonitor::stop() {
  KeyRouter::remove(token_);
  token_ = 0;
  store_ = nullptr;
}

bool CullKeyMonitor::handle(const QKeyEvent& event) {
  // While a key is recorded in the settings, or a workspace tour steps with the keys.
  if (CullShortcutCapture::isRecording() || TabTourRuntime::isActive) return false;
  return handle(event.key(), event.modifiers(), event.isAutoRepeat(), CullKeyCharacter::of(event));
}

bool CullKeyMonitor::handle(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat, const QString& typed) {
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
      return grid ? false : handleDecision(key, autoRepeat, typed);
  }
}

bool CullKeyMonitor::handleDecision(int key, bool autoRepeat, const QString& typed) {
  const QString character = typed.isEmpty() ? CullKeyCharacter::ofKey(key) : typed;
  if (character.isEmpty()) return false;
  const std::optional<CullShortcutAction> action = CullShortcutSettings::shared().action(character);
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
