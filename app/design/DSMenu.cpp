#include "DSMenu.h"

#include "DS.h"
#include "SymbolRegistry.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>

namespace {

constexpr const char* kDestructive = "dsDestructive";

// Draws the items of a menu as the desktop's style does, a destructive one in red.
class DSMenuStyle : public QProxyStyle {
 public:
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override {
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    const auto* menu = qobject_cast<const QMenu*>(widget);
    if (element == CE_MenuItem && item && menu && (item->state & State_Enabled) && !(item->state & State_Selected)) {
      if (const QAction* action = menu->actionAt(item->rect.center()); action && DSMenu::isDestructive(action)) {
        QStyleOptionMenuItem red(*item);
        const QColor ink = DS::System::red.current();
        for (const QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
          red.palette.setColor(role, ink);
        QProxyStyle::drawControl(element, &red, painter, widget);
        return;
      }
    }
    QProxyStyle::drawControl(element, option, painter, widget);
  }

  static DSMenuStyle* shared() {
    static QPointer<DSMenuStyle> instance;
    if (!instance) {
      instance = new DSMenuStyle;
      instance->setParent(qApp);
    }
    return instance;
  }
};

void styleMenus(QAction* action) {
  for (QObject* owner : action->associatedObjects()) {
    if (auto* menu = qobject_cast<QMenu*>(owner); menu && menu->style() != DSMenuStyle::shared())
      menu->setStyle(DSMenuStyle::shared());
  }
}

}  // namespace

void DSMenu::markDestructive(QAction* action) {
  if (!action || isDestructive(action)) return;
  action->setProperty(kDestructive, true);
  styleMenus(action);
}

bool DSMenu::isDestructive(const QAction* action) { return action && action->property(kDestructive).toBool(); }

QIcon DSMenu::icon(const QString& symbol, const QWidget& menu, bool destructive) {
  const QColor ink = destructive ? DS::System::red.current() : menu.palette().color(QPalette::Text);
  return QIcon(SymbolRegistry::pixmap(symbol, 14, ink, menu.devicePixelRatioF()));
}
