/*
 * Describes the card's painted parts as accessible buttons. The callback reads names, rectangles
 * and drawer state from the panel whenever it is called, in the order tiles, "+", drawer, so
 * nothing here needs updating when the panel changes. Presses go through the same panel methods as
 * mouse clicks.
 */
#include "AppWheelAccessibility.h"

#include "AppWheelActionPanel.h"

#include "design/DSAccessibleItems.h"

namespace {
using Action = AppWheelActionPanel::Action;
// Enum order, which is also left to right on screen, since actionRect() places a button by its
// enum value.
constexpr Action kActions[] = {Action::airDrop, Action::finder, Action::otherApps, Action::copyPath};
}  // namespace

void AppWheelAccessibility::install(AppWheelActionPanel* panel) {
  DSAccessibleItems::install(panel, QAccessible::Grouping, [panel] {
    std::vector<DSAccessibleItems::Item> items;
    const auto geometry = panel->geometry();
    // geometry() is computed for this vector's size, so one index serves both.
    const auto& tiles = panel->tiles();
    for (int i = 0; i < int(tiles.size()); ++i) {
      const NativeLauncherApp& app = tiles[size_t(i)].app;
      items.push_back({.name = app.name,
                       .description = AppWheelActionPanel::tileToolTip(app),
                       .rect = geometry.tiles[size_t(i)].toAlignedRect(),
                       .press = [panel, i] { panel->pressTile(i); }});
    }
    items.push_back({.name = QStringLiteral("更多操作"),
                     .description = AppWheelActionPanel::plusTitle(),
                     .rect = geometry.plus.toAlignedRect(),
                     .press = [panel] { panel->pressPlus(); }});
    // The drawer's buttons only while it takes clicks.
    if (panel->drawerShown()) {
      for (const Action action : kActions) {
        items.push_back({.name = AppWheelActionPanel::actionTitle(action),
                         .rect = panel->actionRect(action).toAlignedRect(),
                         .press = [panel, action] { panel->pressAction(action); }});
      }
    }
    return items;
  });
}
