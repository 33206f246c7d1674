#include "AppWheelAccessibility.h"

#include "AppWheelActionPanel.h"

#include <QAccessibleWidget>
#include <QPointer>
#include <QWindow>

#include <map>

namespace {

using Action = AppWheelActionPanel::Action;
constexpr Action kActions[] = {Action::airDrop, Action::finder, Action::otherApps, Action::copyPath};

// One painted button of the card: tiles first, then the "+", then the drawer's actions.
class ItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  ItemAccessible(AppWheelActionPanel* panel, int index) : panel_(panel), index_(index) {}

  bool isValid() const override { return panel_ && index_ < itemCount(panel_); }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return panel_ ? panel_->window()->windowHandle() : nullptr; }
  QAccessibleInterface* focusChild() const override { return nullptr; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessibleInterface* parent() const override { return panel_ ? QAccessible::queryAccessibleInterface(panel_) : nullptr; }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  void setText(QAccessible::Text, const QString&) override {}
  QAccessible::Role role() const override { return QAccessible::Button; }
  QAccessible::State state() const override {
    QAccessible::State s;
    if (!isValid()) s.invisible = true;
    return s;
  }
  QString text(QAccessible::Text t) const override {
    if (!isValid() || (t != QAccessible::Name && t != QAccessible::Description)) return {};
    const int tiles = int(panel_->tiles().size());
    if (index_ < tiles) return AppWheelActionPanel::tileToolTip(panel_->tiles()[size_t(index_)].app);
    if (index_ == tiles) return AppWheelActionPanel::plusTitle();
    return AppWheelActionPanel::actionTitle(kActions[index_ - tiles - 1]);
  }
  QRect rect() const override {
    if (!isValid()) return {};
    const int tiles = int(panel_->tiles().size());
    const auto geometry = panel_->geometry();
    const QRectF local = index_ < tiles    ? geometry.tiles[size_t(index_)]
                         : index_ == tiles ? geometry.plus
                                           : panel_->actionRect(kActions[index_ - tiles - 1]);
    const QRect r = local.toAlignedRect();
    return QRect(panel_->mapToGlobal(r.topLeft()), r.size());
  }
  void* interface_cast(QAccessible::InterfaceType type) override {
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
  }

  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& name) override {
    if (!isValid() || name != pressAction()) return;
    const int tiles = int(panel_->tiles().size());
    if (index_ < tiles) {
      panel_->pressTile(index_);
    } else if (index_ == tiles) {
      panel_->pressPlus();
    } else {
      panel_->pressAction(kActions[index_ - tiles - 1]);
    }
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

  // Tiles, the "+", and the drawer's buttons while it takes clicks.
  static int itemCount(const AppWheelActionPanel* panel) {
    return int(panel->tiles().size()) + 1 + (panel->drawerShown() ? int(std::size(kActions)) : 0);
  }

 private:
  QPointer<AppWheelActionPanel> panel_;
  int index_;
};

class PanelAccessible : public QAccessibleWidget {
 public:
  explicit PanelAccessible(AppWheelActionPanel* panel) : QAccessibleWidget(panel, QAccessible::Grouping) {}
  ~PanelAccessible() override {
    for (const auto& [index, id] : items_) QAccessible::deleteAccessibleInterface(id);
  }

  AppWheelActionPanel* panel() const { return static_cast<AppWheelActionPanel*>(widget()); }

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) return panel()->fileName();
    return QAccessibleWidget::text(t);
  }
  int childCount() const override { return ItemAccessible::itemCount(panel()); }
  QAccessibleInterface* child(int index) const override {
    if (index < 0 || index >= childCount()) return nullptr;
    // One interface per position, kept for the card's life, as screen readers hold on to them.
    auto it = items_.find(index);
    if (it == items_.end()) {
      it = items_.emplace(index, QAccessible::registerAccessibleInterface(new ItemAccessible(panel(), index))).first;
    }
    return QAccessible::accessibleInterface(it->second);
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    for (const auto& [index, id] : items_) {
      if (QAccessible::accessibleInterface(id) == child) return index < childCount() ? index : -1;
    }
    return -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    for (int i = 0; i < childCount(); ++i) {
      QAccessibleInterface* item = child(i);
      if (item && item->rect().contains(x, y)) return item;
    }
    return nullptr;
  }

 private:
  mutable std::map<int, QAccessible::Id> items_;
};

QAccessibleInterface* factory(const QString& className, QObject* object) {
  if (className == QLatin1String("AppWheelActionPanel")) {
    if (auto* panel = qobject_cast<AppWheelActionPanel*>(object)) return new PanelAccessible(panel);
  }
  return nullptr;
}

}  // namespace

void AppWheelAccessibility::install() {
  static const bool installed = [] {
    QAccessible::installFactory(factory);
    return true;
  }();
  (void)installed;
}
