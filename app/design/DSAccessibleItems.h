#pragma once

#include <QAccessible>
#include <QRect>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

// An accessibility face for widgets that paint their controls themselves (filter chips, cards,
// stars, thumbnails): each control is reported as a child element with a role, a name, a
// rectangle, a state and a press action, so a screen reader can list and use them. A widget
// that is one control itself (a painted card, a capsule button) describes itself instead.
struct DSAccessibleItem {
  QString key;  // stable identity while the control exists (a path, a filter's word)
  QAccessible::Role role = QAccessible::Button;
  QString name;
  QString description;
  QString value;
  QRect rect;  // in the widget's coordinates
  bool enabled = true;
  bool checkable = false;
  bool checked = false;
  std::function<void()> press;  // none: no press action
};

// What a widget implements to get the face above; DSAccessibleItems::install() once makes Qt
// use it for every such widget.
class DSAccessibleItemSource {
 public:
  virtual ~DSAccessibleItemSource() = default;
  // The painted controls, in reading order; recomputed on every question.
  virtual std::vector<DSAccessibleItem> accessibleItems() const { return {}; }
  // The widget as one control of its own, or none for a plain container of its items.
  virtual std::optional<DSAccessibleItem> accessibleSelf() const { return std::nullopt; }
  // A control whose child widgets only draw it (a card's cover) keeps them from being read out.
  virtual bool accessibleChildWidgetsHidden() const { return false; }
};

namespace DSAccessibleItems {
void install();
}  // namespace DSAccessibleItems
