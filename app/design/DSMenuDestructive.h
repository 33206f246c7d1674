#pragma once

class QAction;

// A menu item that removes or destroys something: its text is drawn in the danger red, as
// its symbol is. The action must already be in its menu.
namespace DSMenuDestructive {
void mark(QAction* action);
bool isMarked(const QAction* action);
}  // namespace DSMenuDestructive
