#include "DSWheelGuard.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QScrollBar>

namespace {

// Set on a control while it holds a focus someone gave it (a click, Tab, the program), not one
// its window handed on when it came to the front.
constexpr const char* kChosen = "dsWheelChosen";

// A slider, spin box or combo box inside a scroll area (a scroll bar is the area's own).
bool inScrollingPanel(const QWidget* widget) {
  const bool valueControl = (qobject_cast<const QAbstractSlider*>(widget) && !qobject_cast<const QScrollBar*>(widget)) ||
                            qobject_cast<const QAbstractSpinBox*>(widget) || qobject_cast<const QComboBox*>(widget);
  if (!valueControl) return false;
  for (const QWidget* above = widget->parentWidget(); above && !above->isWindow(); above = above->parentWidget()) {
    if (qobject_cast<const QAbstractScrollArea*>(above)) return true;
  }
  return false;
}

}  // namespace

void DSWheelGuard::install() {
  static DSWheelGuard* guard = nullptr;
  if (guard || !qApp) return;
  guard = new DSWheelGuard(qApp);
  qApp->installEventFilter(guard);
}

bool DSWheelGuard::passesWheelOn(const QWidget* widget) {
  // A control that has the focus was chosen to take the wheel; the first control of a window
  // that only came to the front was not.
  return inScrollingPanel(widget) && !(widget->hasFocus() && widget->property(kChosen).toBool());
}

bool DSWheelGuard::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if ((type != QEvent::Wheel && type != QEvent::Show && type != QEvent::FocusIn) || !watched->isWidgetType()) return false;
  auto* widget = static_cast<QWidget*>(watched);
  if (type == QEvent::FocusIn) {
    if (inScrollingPanel(widget))
      widget->setProperty(kChosen, static_cast<QFocusEvent*>(event)->reason() != Qt::ActiveWindowFocusReason);
    return false;
  }
  if (type == QEvent::Show) {
    // A wheel turned over a spin box or combo box gives it the focus before anyone sees the
    // wheel: in a scrolling panel a click gives it, as to a slider.
    if (widget->focusPolicy() == Qt::WheelFocus && inScrollingPanel(widget)) widget->setFocusPolicy(Qt::StrongFocus);
    return false;
  }
  if (!passesWheelOn(widget)) return false;
  // Left unaccepted, the wheel goes on to the widgets around the control, the panel among them.
  event->ignore();
  return true;
}
