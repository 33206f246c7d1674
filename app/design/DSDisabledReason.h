#pragma once

#include <QString>

#include <initializer_list>

class QWidget;

// A control that cannot act says why: disabled, with the reason as its tooltip; enabled again,
// it gets back the tooltip it had. Every button style draws its disabled state muted.
class DSDisabledReason {
 public:
  // An empty reason enables the control.
  static void apply(QWidget& control, const QString& reason);
  // The first reason that holds, or an empty text when none does: a list of conditions in the
  // order the user would meet them.
  struct Rule {
    bool holds;
    QString reason;
  };
  static QString first(std::initializer_list<Rule> rules);
};
