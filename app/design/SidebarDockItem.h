#pragma once

#include <QString>

#include <optional>

// One row of a magnifying dock list: reported by id when clicked.
struct SidebarDockItem {
  QString id;
  QString title;
  QString icon;                 // a system symbol name
  std::optional<qint64> count;  // no badge when absent
  bool selected = false;
  // A row that can do nothing yet: drawn dimmed and never highlighted; a click is still
  // reported, so the owner can say why.
  bool enabled = true;

  bool operator==(const SidebarDockItem&) const = default;
};
