/*
 * Presents controls that a widget merely paints as accessible children, so that screen readers can
 * list and press them. A widget takes part by implementing the item source interface or by being
 * registered with a provider, and the factory wraps either kind in a SourceAccessible. That
 * container asks the source for its items on every query and hands out one ItemAccessible per key,
 * which looks its item up again in the same way. Keys are therefore the only lasting link between
 * a painted control and its interface. The static items and press functions go through this same
 * accessible tree.
 */
#include "DSAccessibleItems.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <map>

namespace {

// A widget registered with a provider answers through this stand-in source.
class RegisteredSource : public DSAccessibleItemSource {
 public:
  RegisteredSource(QAccessible::Role role, DSAccessibleItems::Provider items) : role_(role), items_(std::move(items)) {}
  std::vector<DSAccessibleItem> accessibleItems() const override {
    std::vector<DSAccessibleItem> all = items_ ? items_() : std::vector<DSAccessibleItem>();
    // An item without a key gets its position as one, so a third unkeyed item becomes "2". Its
    // identity is then its place: inserting an item before it makes the existing interface for "2"
    // describe a different control.
    for (size_t i = 0; i < all.size(); ++i) {
      if (all[i].key.isEmpty()) all[i].key = QString::number(i);
    }
    return all;
  }
  // The provider's list stands for the whole content, so real child widgets are left out of the
  // tree.
  bool accessibleChildWidgetsHidden() const override { return true; }
  QAccessible::Role role() const { return role_; }

 private:
  QAccessible::Role role_;
  DSAccessibleItems::Provider items_;
};

// The map owns its raw pointers by convention: an entry is deleted when its widget is registered
// again or destroyed.
QHash<const QObject*, RegisteredSource*>& registrations() {
  static QHash<const QObject*, RegisteredSource*> map;
  return map;
}

// A registration takes precedence over an interface the widget implements itself. The result is
// null for a null widget and for one that offers neither.
DSAccessibleItemSource* sourceOf(QWidget* widget) {
  if (!widget) return nullptr;
  if (RegisteredSource* registered = registrations().value(widget)) return registered;
  return dynamic_cast<DSAccessibleItemSource*>(widget);
}

QAccessible::State stateOf(const DSAccessibleItem& item, bool visible) {
  QAccessible::State s;
  s.invisible = !visible;
  s.disabled = !item.enabled;
  s.checkable = item.checkable;
  s.checked = item.checkable && item.checked;
  s.selectable = item.selected;
  s.selected = item.selected;
  return s;
}

QString textOf(const DSAccessibleItem& item, QAccessible::Text t) {
  switch (t) {
    case QAccessible::Name:
      return item.name;
    case QAccessible::Description:
      return item.description;
    case QAccessible::Value:
      return item.value;
    default:
      return {};
  }
}

// Both doAction methods check against this list, so an item that is disabled or has no press
// handler cannot be triggered by name. A checkable item offers toggle instead of press, though
// both end in the same handler.
QStringList actionsOf(const DSAccessibleItem& item) {
  if (!item.press || !item.enabled) return {};
  return {item.checkable ? QAccessibleActionInterface::toggleAction() : QAccessibleActionInterface::pressAction()};
}

// One painted control of a source widget, found again by its key on every question.
class ItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  ItemAccessible(QWidget* widget, QString key) : widget_(widget), key_(std::move(key)) {}

  // The source builds a new list for each call, so the match can be moved out of it. With
  // duplicate keys the first item wins. Nothing is returned once the widget is gone or has stopped
  // listing the key.
  std::optional<DSAccessibleItem> item() const {
    if (DSAccessibleItemSource* source = sourceOf(widget_)) {
      for (DSAccessibleItem& candidate : source->accessibleItems()) {
        if (candidate.key == key_) return std::move(candidate);
      }
    }
    return std::nullopt;
  }

  // Validity follows the current list: an interface whose key disappears turns invalid, and turns
  // valid again if the key comes back.
  bool isValid() const override { return item().has_value(); }
  // There is no QObject behind a painted control, so no object's destruction removes this
  // interface; the container's destructor does.
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return widget_ && widget_->window() ? widget_->window()->windowHandle() : nullptr; }
  QAccessibleInterface* focusChild() const override { return nullptr; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessibleInterface* parent() const override {
    return widget_ ? QAccessible::queryAccessibleInterface(widget_.data()) : nullptr;
  }
  int childCount() const override { return 0; }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  void setText(QAccessible::Text, const QString&) override {}
  QAccessible::Role role() const override {
    const auto shown = item();
    return shown ? shown->role : QAccessible::NoRole;
  }
  QAccessible::State state() const override {
    const auto shown = item();
    if (!shown) {
      QAccessible::State gone;
      gone.invisible = true;
      return gone;
    }
    return stateOf(*shown, widget_ && widget_->isVisible());
  }
  QString text(QAccessible::Text t) const override {
    const auto shown = item();
    return shown ? textOf(*shown, t) : QString();
  }
  QRect rect() const override {
    const auto shown = item();
    if (!shown || !widget_) return {};
    // Item rectangles are in widget coordinates and accessibility wants screen ones. An item at
    // (10, 4) in a widget whose corner is at (200, 100) is reported at (210, 104).
    return QRect(widget_->mapToGlobal(shown->rect.topLeft()), shown->rect.size());
  }
  // The cast matters because the class has two bases: the returned void pointer must point at the
  // action part of the object.
  void* interface_cast(QAccessible::InterfaceType type) override {
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
  }

  QStringList actionNames() const override {
    const auto shown = item();
    return shown ? actionsOf(*shown) : QStringList();
  }
  void doAction(const QString& name) override {
    const auto shown = item();
    // The item is a local copy, so its handler may change the widget's list while it runs.
    if (shown && actionsOf(*shown).contains(name)) shown->press();
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  QPointer<QWidget> widget_;
  QString key_;
};

// The source widget: its own control when it is one, and its painted controls as children
// (after any child widgets it has).
class SourceAccessible : public QAccessibleWidget {
 public:
  // The role is read once, here, whereas text and state are asked for again on each query. roleOf
  // is static because it runs before this object's members exist.
  explicit SourceAccessible(QWidget* widget)
      : QAccessibleWidget(widget, roleOf(widget)) {}
  ~SourceAccessible() override {
    for (const auto& [key, id] : items_) QAccessible::deleteAccessibleInterface(id);
  }

  DSAccessibleItemSource* source() const { return sourceOf(widget()); }
  std::vector<DSAccessibleItem> items() const { return source() ? source()->accessibleItems() : std::vector<DSAccessibleItem>(); }
  std::optional<DSAccessibleItem> self() const { return source() ? source()->accessibleSelf() : std::nullopt; }

  QString text(QAccessible::Text t) const override {
    if (const auto own = self()) {
      const QString value = textOf(*own, t);
      // An empty name or description falls back to what the widget itself provides, but an empty
      // value is passed on as empty.
      if (!value.isEmpty() || t == QAccessible::Value) return value;
    }
    return QAccessibleWidget::text(t);
  }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    if (const auto own = self()) {
      // The widget's own disabled state is kept even if the item says it is enabled.
      s.disabled = s.disabled || !own->enabled;
      s.checkable = own->checkable;
      s.checked = own->checkable && own->checked;
    }
    return s;
  }
  int widgetChildren() const {
    return source() && source()->accessibleChildWidgetsHidden() ? 0 : QAccessibleWidget::childCount();
  }
  int childCount() const override { return widgetChildren() + int(items().size()); }
  // Child widgets come first, painted items after them. With 2 child widgets and 3 items, index 3
  // gives at = 1, the second item; index 5 gives null.
  QAccessibleInterface* child(int index) const override {
    const int widgets = widgetChildren();
    if (index < widgets) return QAccessibleWidget::child(index);
    const auto all = items();
    const int at = index - widgets;
    if (at < 0 || at >= int(all.size())) return nullptr;
    return interfaceFor(all[size_t(at)].key);
  }
  // The reverse of child(), with the same offset. It only looks up interfaces already made, since
  // one that was never created cannot be the argument.
  int indexOfChild(const QAccessibleInterface* child) const override {
    const int own = widgetChildren() > 0 ? QAccessibleWidget::indexOfChild(child) : -1;
    if (own >= 0) return own;
    const auto all = items();
    for (int i = 0; i < int(all.size()); ++i) {
      const auto it = items_.find(all[size_t(i)].key);
      if (it != items_.end() && QAccessible::accessibleInterface(it->second) == child) {
        return widgetChildren() + i;
      }
    }
    return -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    if (widgetChildren() > 0) {
      if (QAccessibleInterface* own = QAccessibleWidget::childAt(x, y)) return own;
    }
    const QPoint local = widget()->mapFromGlobal(QPoint(x, y));
    // Where items overlap, the first in the list gets the hit, and any child widget at the point
    // has already been preferred.
    for (const DSAccessibleItem& item : items()) {
      if (item.rect.contains(local)) return interfaceFor(item.key);
    }
    return nullptr;
  }
  QStringList actionNames() const override {
    const auto own = self();
    return own ? actionsOf(*own) : QAccessibleWidget::actionNames();
  }
  void doAction(const QString& name) override {
    const auto own = self();
    if (!own) {
      QAccessibleWidget::doAction(name);
      return;
    }
    if (actionsOf(*own).contains(name)) own->press();
  }

 private:
  static QAccessible::Role roleOf(QWidget* widget) {
    if (const RegisteredSource* registered = registrations().value(widget)) return registered->role();
    DSAccessibleItemSource* source = sourceOf(widget);
    const auto own = source ? source->accessibleSelf() : std::nullopt;
    return own ? own->role : QAccessible::Grouping;
  }

  // One interface per control, kept while the widget holds it, as screen readers hold on to them.
  QAccessibleInterface* interfaceFor(const QString& key) const {
    auto it = items_.find(key);
    if (it == items_.end()) {
      // The id is stored rather than the pointer, and each use resolves it through Qt's registry.
      // Entries whose key is no longer listed stay until the container is destroyed.
      it = items_.emplace(key, QAccessible::registerAccessibleInterface(new ItemAccessible(widget(), key))).first;
    }
    return QAccessible::accessibleInterface(it->second);
  }

  // Mutable because child() and childAt() are const but create interfaces on first request.
  mutable std::map<QString, QAccessible::Id> items_;
};

// Null for objects that are not sources leaves them to Qt's other factories.
QAccessibleInterface* factory(const QString&, QObject* object) {
  auto* widget = qobject_cast<QWidget*>(object);
  return sourceOf(widget) ? new SourceAccessible(widget) : nullptr;
}

}  // namespace

void DSAccessibleItems::install() {
  // The static initialiser runs once, so repeated calls install the factory a single time.
  static const bool installed = [] {
    QAccessible::installFactory(factory);
    return true;
  }();
  (void)installed;
}

void DSAccessibleItems::install(QWidget* widget, QAccessible::Role role, Provider items) {
  install();
  delete registrations().value(widget);
  registrations().insert(widget, new RegisteredSource(role, std::move(items)));
  // The entry must go with the widget, or a later object at the same address would inherit it. The
  // pointer serves only as a key here. Registering twice leaves two connections; the second finds
  // no entry and deletes null, which does nothing.
  QObject::connect(widget, &QObject::destroyed, [widget] { delete registrations().take(widget); });
  // An interface made for the widget before now (a name set, a child added while a screen reader
  // listens) would stand in the way: it goes, and the next query makes the container.
  if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(widget);
      made && !dynamic_cast<SourceAccessible*>(made)) {
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
  }
}

std::vector<DSAccessibleItems::Item> DSAccessibleItems::items(const QWidget* widget) {
  std::vector<Item> out;
  QAccessibleInterface* container = QAccessible::queryAccessibleInterface(const_cast<QWidget*>(widget));
  if (!container) return out;
  const QPoint origin = widget->mapToGlobal(QPoint());
  for (int i = 0; i < container->childCount(); ++i) {
    QAccessibleInterface* part = container->child(i);
    if (!part) continue;
    Item item;
    item.name = part->text(QAccessible::Name);
    item.description = part->text(QAccessible::Description);
    item.value = part->text(QAccessible::Value);
    item.role = part->role();
    item.selected = part->state().selected;
    item.enabled = !part->state().disabled;
    item.checkable = part->state().checkable;
    item.checked = part->state().checked;
    // Undoes the mapping to the screen: (210, 104) less the corner (200, 100) is (10, 4) again.
    item.rect = part->rect().translated(-origin);
    out.push_back(std::move(item));
  }
  return out;
}

// The index counts all accessible children, so any exposed child widgets come before the painted
// items. False means there is no such child or it offers neither action, as with a disabled item.
bool DSAccessibleItems::press(QWidget* widget, int index) {
  QAccessibleInterface* container = QAccessible::queryAccessibleInterface(widget);
  QAccessibleInterface* part = container ? container->child(index) : nullptr;
  QAccessibleActionInterface* actions = part ? part->actionInterface() : nullptr;
  if (!actions) return false;
  // Both names are tried because a checkable item lists only toggle and other items only press.
  for (const QString& name : {QAccessibleActionInterface::pressAction(), QAccessibleActionInterface::toggleAction()}) {
    if (actions->actionNames().contains(name)) {
      actions->doAction(name);
      return true;
    }
  }
  return false;
}
