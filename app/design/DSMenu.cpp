/*
 * Marks menu actions as destructive through a dynamic property and paints their rows in the system
 * red. Marking sets the property and then puts one shared proxy style on the menus that hold the
 * action; the style reads the property back at every paint. Recolouring a whole menu takes another
 * way, a style sheet set on that menu alone.
 */
#include "DSMenu.h"

#include "DS.h"
#include "DSInk.h"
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
    // Disabled and highlighted rows fall through to the plain drawing, so red text never sits on
    // the highlight.
    if (element == CE_MenuItem && item && menu && (item->state & State_Enabled) && !(item->state & State_Selected)) {
      // The option does not name its action, so the action is looked up from the centre of the
      // row.
      if (const QAction* action = menu->actionAt(item->rect.center()); action && DSMenu::isDestructive(action)) {
        QStyleOptionMenuItem red(*item);
        const QColor ink = DS::System::red.current();
        // Styles differ in the role they take item text from, so all three are set, each for every
        // colour group.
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
  // An action already marked returns here without a visit to its menus, so it has to be in its
  // menu before the first mark.
  if (!action || isDestructive(action)) return;
  action->setProperty(kDestructive, true);
  styleMenus(action);
}

bool DSMenu::isDestructive(const QAction* action) { return action && action->property(kDestructive).toBool(); }

QIcon DSMenu::icon(const QString& symbol, const QWidget& menu, bool destructive) {
  // Colour and pixel ratio are fixed in the pixmap at this moment; a later palette change needs a
  // new icon.
  const QColor ink = destructive ? DS::System::red.current() : menu.palette().color(QPalette::Text);
  return QIcon(SymbolRegistry::pixmap(symbol, 14, ink, menu.devicePixelRatioF()));
}

DSMenu::Colors DSMenu::appearanceColors() {
  return {DS::Color::cardFill.withOpacity(1).current(), DS::System::label.current(), DS::System::secondaryLabel.current(),
          DS::Color::hairline.current()};
}

void DSMenu::setColors(QMenu& menu, const Colors& colors) {
  const QColor highlight = DS::Color::accent.current();
  // The sheet holds the colours as plain text, the accent included, so a change of appearance
  // reaches the menu only through another call.
  menu.setStyleSheet(QStringLiteral("QMenu { background: %1; color: %2; border: 1px solid %3; border-radius: 8px; padding: 5px 0; }"
                                    "QMenu::item { padding: 5px 16px 5px 12px; background: transparent; color: %2; }"
                                    "QMenu::item:disabled { color: %4; }"
                                    "QMenu::item:selected { background: %5; color: white; border-radius: 5px; }"
                                    "QMenu::icon { padding-left: 10px; }"
                                    "QMenu::separator { height: 1px; background: %3; margin: 4px 10px; }")
                         .arg(DSInk::css(colors.fill), DSInk::css(colors.ink), DSInk::css(colors.rule),
                              DSInk::css(colors.secondaryInk), DSInk::css(highlight)));
}
