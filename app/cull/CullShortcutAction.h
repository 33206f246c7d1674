/*
 * Names the cull actions and declares the lookups that give each its raw name, texts and default
 * key.
 */
#pragma once

#include <QString>

#include <array>
#include <optional>

// The eleven cull actions a single key can trigger.
enum class CullShortcutAction {
  // Values count up from 0 and index the attribute table. rating0 to rating5 must stay adjacent
  // and ascending, since the star row adds the star count to rating0.
  pick,
  reject,
  none,
  compare,
  zoom,
  rating0,
  rating1,
  rating2,
  rating3,
  rating4,
  rating5
};

namespace cullshortcut {

// Searches run in this order, so it also decides which action keeps a key that was stored twice.
inline constexpr std::array<CullShortcutAction, 11> kAllActions{
    CullShortcutAction::pick,    CullShortcutAction::reject,  CullShortcutAction::none,    CullShortcutAction::compare,
    CullShortcutAction::zoom,    CullShortcutAction::rating0, CullShortcutAction::rating1, CullShortcutAction::rating2,
    CullShortcutAction::rating3, CullShortcutAction::rating4, CullShortcutAction::rating5};

// "pick" … "rating5".
QString rawValue(CullShortcutAction action);
std::optional<CullShortcutAction> fromRaw(const QString& raw);
QString title(CullShortcutAction action);
QString detail(CullShortcutAction action);
QString symbol(CullShortcutAction action);
// p, x, u, c, z, 0 … 5.
QString defaultKey(CullShortcutAction action);

}  // namespace cullshortcut
