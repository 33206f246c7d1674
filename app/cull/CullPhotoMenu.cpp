/*
 * Builds the context menu for one photo and shows it at a point on screen. Each action holds its
 * own copy of the photo and passes it to the store when chosen.
 */
#include "CullPhotoMenu.h"

#include "NativeCullStore.h"

#include "design/DS.h"
#include "design/DSMenu.h"
#include "design/SymbolRegistry.h"

#include <QMenu>
#include <QPointer>

QMenu* CullPhotoMenu::build(NativeCullStore& store, const CullPhoto& photo, QWidget* parent) {
  auto* menu = new QMenu(parent);
  // The menu can outlive the store, so the actions check a guarded pointer and do nothing once it
  // is gone.
  QPointer<NativeCullStore> target(&store);
  const QColor ink = menu->palette().color(QPalette::Text);
  menu->addAction(QIcon(SymbolRegistry::pixmap(QStringLiteral("folder"), 14, ink)), QStringLiteral("在文件管理器中显示"),
                  [target, photo] {
                    if (target) target->reveal(photo);
                  });
  menu->addSeparator();
  QAction* trash = menu->addAction(QIcon(SymbolRegistry::pixmap(QStringLiteral("trash"), 14, DS::Color::danger.current())),
                                   QStringLiteral("移到回收站…"), [target, photo] {
                                     if (target) target->requestTrash(photo);
                                   });
  trash->setObjectName(QStringLiteral("trash"));
  DSMenu::markDestructive(trash);
  return menu;
}

void CullPhotoMenu::exec(NativeCullStore& store, const CullPhoto& photo, QWidget* parent, const QPoint& globalPos) {
  QMenu* menu = build(store, photo, parent);
  // popup() returns at once, so the menu has to delete itself when it closes.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(globalPos);
}
