#pragma once

#include <QAccessible>
#include <QRect>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QWidget;

// An accessibility face for widgets that paint their controls themselves (filter chips, cards,
// stars, segments, tiles, dots): each control is reported as a child element with a role, a
// name, a rectangle, a state and a press action that does what a click does, so a screen reader
// can list and use them. A widget that is one control itself (a painted card, a capsule button)
// describes itself instead. The parts are asked for afresh at every query, so they follow the
// control.
struct DSAccessibleItem {
  QString key;  // stable identity while the control exists (a path, a filter's word); none: its position
  QString name;
  QString description;
  QString value;
  QRect rect;  // in the widget's coordinates
  QAccessible::Role role = QAccessible::Button;
  bool selected = false;  // the control's current choice among its siblings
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

class DSAccessibleItems {
 public:
  using Item = DSAccessibleItem;
  using Provider = std::function<std::vector<Item>()>;

  // Makes Qt use the face for every widget that is a DSAccessibleItemSource.
  static void install();
  // The same face for a widget that is no source: it becomes one container with `role` whose
  // children are `items` (its child widgets only draw them). Call before anything asks the
  // widget's interface (in its constructor).
  static void install(QWidget* widget, QAccessible::Role role, Provider items);
  // The parts as the widget's interface lists them now (for tests and probes).
  static std::vector<Item> items(const QWidget* widget);
  // Presses the part at `index` through the accessibility interface, as a screen reader would.
  static bool press(QWidget* widget, int index);
};
