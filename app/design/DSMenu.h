#pragma once

#include <QColor>
#include <QIcon>

class QAction;
class QMenu;
class QString;
class QWidget;

// What the design system adds to the desktop's menus: a destructive item (a move to the
// Trash) has its title in the system red, white on the highlight like every other item.
class DSMenu {
 public:
  // Marks an item once it is in its menu (the menus it is in then draw it red).
  static void markDestructive(QAction* action);
  static bool isDestructive(const QAction* action);
  // An item's symbol in the menu's text colour, or in the system red for a destructive item.
  static QIcon icon(const QString& symbol, const QWidget& menu, bool destructive = false);

  // A menu's own colours, for a menu over a surface with a palette of its own (the review deck's
  // dark mode in a light program).
  struct Colors {
    QColor fill;
    QColor ink;
    QColor secondaryInk;  // header rows and disabled items
    QColor rule;
  };
  // The program's appearance in effect now.
  static Colors appearanceColors();
  // Paints the menu in `colors`, with the same room after each row's text as before it, so a
  // header row wider than the entries stays inside the menu's padding.
  static void setColors(QMenu& menu, const Colors& colors);
};
