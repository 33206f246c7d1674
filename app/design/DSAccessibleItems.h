#pragma once

#include <QAccessible>
#include <QRect>
#include <QString>

#include <functional>
#include <vector>

class QWidget;

// How a control that paints its own parts (segments, tiles, dots, cards) speaks to assistive
// technologies: the widget becomes one container, named as it is, whose children are the
// parts it draws, each with its role, name, state and a press action that does what a click
// does. The parts are asked for afresh at every query, so they follow the control.
class DSAccessibleItems {
 public:
  struct Item {
    QString name;
    QString description;
    QRect rect;  // in the widget's coordinates
    QAccessible::Role role = QAccessible::Button;
    bool selected = false;  // the control's current choice
    bool enabled = true;
    std::function<void()> press;  // none: the part has no action
  };
  using Provider = std::function<std::vector<Item>()>;

  // Call before anything asks the widget's interface (in its constructor).
  static void install(QWidget* widget, QAccessible::Role role, Provider items);
  // The parts as the widget's interface lists them now (for tests and probes).
  static std::vector<Item> items(const QWidget* widget);
  // Presses the part at `index` through the accessibility interface, as a screen reader would.
  static bool press(QWidget* widget, int index);
};
