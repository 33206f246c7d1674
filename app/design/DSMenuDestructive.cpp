/*
 * Draws marked menu items in the danger red through a proxy style that each such menu owns. mark()
 * sets one property on two kinds of object: on an action it asks for red text, on a menu it
 * records that the style is installed. While painting, the style searches the menu for a marked
 * action with the row's text.
 */
#include "DSMenuDestructive.h"

#include "design/Appearance.h"
#include "design/DS.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>

namespace {

const char* const kDestructive = "dsDestructive";

// The application's style, with the marked items of its menu in red.
class DestructiveItemsStyle : public QProxyStyle {
 public:
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override {
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    const auto* menu = qobject_cast<const QMenu*>(widget);
    if (element == CE_MenuItem && item && menu && isDestructive(*menu, *item)) {
      QStyleOptionMenuItem red(*item);
      const QColor danger = DS::Color::danger.resolve(Appearance::shared().isDark());
      // The Disabled group is left out, so a disabled item keeps its usual colour.
      for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        red.palette.setColor(group, QPalette::Text, danger);
        red.palette.setColor(group, QPalette::WindowText, danger);
        red.palette.setColor(group, QPalette::ButtonText, danger);
      }
      QProxyStyle::drawControl(element, &red, painter, widget);
      return;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
  }

 private:
  static bool isDestructive(const QMenu& menu, const QStyleOptionMenuItem& item) {
    for (const QAction* action : menu.actions()) {
      // The option's text may carry the shortcut after a tab: "Delete\tDel" is compared as
      // "Delete".
      if (DSMenuDestructive::isMarked(action) && action->text() == item.text.section(QLatin1Char('\t'), 0, 0)) return true;
    }
    return false;
  }
};

}  // namespace

void DSMenuDestructive::mark(QAction* action) {
  if (!action) return;
  action->setProperty(kDestructive, true);
  // The menus that show it: those it was added to, and the one that made it.
  QList<QObject*> owners = action->associatedObjects();
  // The parent may be null or no menu, and the cast below drops both. A menu listed twice is
  // styled once, thanks to its property.
  owners << action->parent();
  for (QObject* owner : owners) {
    auto* menu = qobject_cast<QMenu*>(owner);
    if (!menu || menu->property(kDestructive).toBool()) continue;
    menu->setProperty(kDestructive, true);
    auto* style = new DestructiveItemsStyle;
    // setStyle does not take ownership, so the menu becomes the parent and deletes the style with
    // itself.
    style->setParent(menu);
    menu->setStyle(style);
  }
}

bool DSMenuDestructive::isMarked(const QAction* action) { return action && action->property(kDestructive).toBool(); }
