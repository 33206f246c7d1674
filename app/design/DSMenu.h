#pragma once

#include <QIcon>

class QAction;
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
};
