/*
 * Ties a control's enabled state to its tooltip, parking the working tooltip in a dynamic property
 * while a reason stands in its place.
 */
#include "DSDisabledReason.h"

#include <QVariant>
#include <QWidget>

namespace {
// The tooltip the control had while it could act.
constexpr const char* kEnabledToolTip = "dsEnabledToolTip";
}  // namespace

void DSDisabledReason::apply(QWidget& control, const QString& reason) {
  const QVariant kept = control.property(kEnabledToolTip);
  if (reason.isEmpty()) {
    if (kept.isValid()) {
      control.setToolTip(kept.toString());
      control.setProperty(kEnabledToolTip, QVariant());
    }
    control.setEnabled(true);
    return;
  }
  // Saved only on the first disabling: a second reason in a row would otherwise replace the kept
  // tooltip with the first reason.
  if (!kept.isValid()) control.setProperty(kEnabledToolTip, control.toolTip());
  control.setToolTip(reason);
  control.setEnabled(false);
}

QString DSDisabledReason::first(std::initializer_list<Rule> rules) {
  for (const Rule& rule : rules) {
    if (rule.holds) return rule.reason;
  }
  return {};
}
