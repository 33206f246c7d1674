#include "DSAccessibleItems.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <map>

namespace {

struct Registration {
  QAccessible::Role role;
  DSAccessibleItems::Provider items;
};

QHash<const QObject*, Registration>& registrations() {
  static QHash<const QObject*, Registration> map;
  return map;
}

std::vector<DSAccessibleItems::Item> itemsOf(const QWidget* widget) {
  const auto it = registrations().constFind(widget);
  return it == registrations().cend() || !it->items ? std::vector<DSAccessibleItems::Item>{} : it->items();
}

const QString& pressName() { return QAccessibleActionInterface::pressAction(); }

class PartAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  PartAccessible(QWidget* widget, int index) : widget_(widget), index_(index) {}

  bool isValid() const override { return widget_ && index_ < int(itemsOf(widget_).size()); }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return widget_ ? widget_->window()->windowHandle() : nullptr; }
  QAccessibleInterface* focusChild() const override { return nullptr; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessibleInterface* parent() const override { return widget_ ? QAccessible::queryAccessibleInterface(widget_) : nullptr; }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  void setText(QAccessible::Text, const QString&) override {}
  QAccessible::Role role() const override { return isValid() ? item().role : QAccessible::NoRole; }
  QAccessible::State state() const override {
    QAccessible::State s;
    if (!isValid()) {
      s.invisible = true;
      return s;
    }
    const DSAccessibleItems::Item part = item();
    s.selectable = true;
    s.selected = part.selected;
    s.disabled = !part.enabled;
    if (!widget_->isVisible()) s.invisible = true;
    return s;
  }
  QString text(QAccessible::Text t) const override {
    if (!isValid()) return {};
    if (t == QAccessible::Name) return item().name;
    if (t == QAccessible::Description) return item().description;
    return {};
  }
  QRect rect() const override {
    if (!isValid()) return {};
    const QRect r = item().rect;
    return QRect(widget_->mapToGlobal(r.topLeft()), r.size());
  }
  void* interface_cast(QAccessible::InterfaceType type) override {
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
  }
  QStringList actionNames() const override {
    return isValid() && item().press && item().enabled ? QStringList{pressName()} : QStringList{};
  }
  void doAction(const QString& name) override {
    if (!isValid() || name != pressName()) return;
    const DSAccessibleItems::Item part = item();
    if (part.press && part.enabled) part.press();
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  DSAccessibleItems::Item item() const { return itemsOf(widget_)[size_t(index_)]; }

  QPointer<QWidget> widget_;
  int index_;
};

class ContainerAccessible : public QAccessibleWidget {
 public:
  ContainerAccessible(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}
  ~ContainerAccessible() override {
    for (const auto& [index, id] : parts_) QAccessible::deleteAccessibleInterface(id);
  }

  int childCount() const override { return int(itemsOf(widget()).size()); }
  QAccessibleInterface* child(int index) const override {
    if (index < 0 || index >= childCount()) return nullptr;
    // One interface per position, kept for the control's life: screen readers hold on to them.
    auto it = parts_.find(index);
    if (it == parts_.end()) {
      it = parts_.emplace(index, QAccessible::registerAccessibleInterface(new PartAccessible(widget(), index))).first;
    }
    return QAccessible::accessibleInterface(it->second);
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    for (const auto& [index, id] : parts_) {
      if (QAccessible::accessibleInterface(id) == child) return index < childCount() ? index : -1;
    }
    return -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    for (int i = 0; i < childCount(); ++i) {
      QAccessibleInterface* part = child(i);
      if (part && part->rect().contains(x, y)) return part;
    }
    return nullptr;
  }

 private:
  mutable std::map<int, QAccessible::Id> parts_;
};

QAccessibleInterface* factory(const QString&, QObject* object) {
  const auto it = registrations().constFind(object);
  if (it == registrations().cend()) return nullptr;
  return new ContainerAccessible(static_cast<QWidget*>(object), it->role);
}

}  // namespace

void DSAccessibleItems::install(QWidget* widget, QAccessible::Role role, Provider items) {
  static const bool installed = [] {
    QAccessible::installFactory(factory);
    return true;
  }();
  (void)installed;
  registrations().insert(widget, {role, std::move(items)});
  QObject::connect(widget, &QObject::destroyed, [widget] { registrations().remove(widget); });
  // An interface made for the widget before now (a name set, a child added while a screen reader
  // listens) would stand in the way: it goes, and the next query makes the container.
  if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(widget);
      made && !dynamic_cast<ContainerAccessible*>(made)) {
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
  }
}

std::vector<DSAccessibleItems::Item> DSAccessibleItems::items(const QWidget* widget) {
  std::vector<Item> out;
  QAccessibleInterface* container = QAccessible::queryAccessibleInterface(const_cast<QWidget*>(widget));
  if (!container) return out;
  for (int i = 0; i < container->childCount(); ++i) {
    QAccessibleInterface* part = container->child(i);
    if (!part) continue;
    Item item;
    item.name = part->text(QAccessible::Name);
    item.description = part->text(QAccessible::Description);
    item.role = part->role();
    item.selected = part->state().selected;
    item.enabled = !part->state().disabled;
    const QPoint origin = widget->mapToGlobal(QPoint());
    item.rect = part->rect().translated(-origin);
    out.push_back(std::move(item));
  }
  return out;
}

bool DSAccessibleItems::press(QWidget* widget, int index) {
  QAccessibleInterface* container = QAccessible::queryAccessibleInterface(widget);
  QAccessibleInterface* part = container ? container->child(index) : nullptr;
  QAccessibleActionInterface* actions = part ? part->actionInterface() : nullptr;
  if (!actions || !actions->actionNames().contains(pressName())) return false;
  actions->doAction(pressName());
  return true;
}
