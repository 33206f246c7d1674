/*
 * Keeps a margin in a dynamic property on each widget and lets one shared proxy style subtract it
 * when a layout asks for the widget's item rectangle. giveRoom writes the property before it
 * touches the style, because the measuring it sets off reads the margin back through room().
 */
#include "DSLayoutStyle.h"

#include <QApplication>
#include <QFrame>
#include <QPointer>
#include <QStyleOption>
#include <QWidget>

namespace {
const char* const kRoomProperty = "dsLayoutRoom";
}

DSLayoutStyle* DSLayoutStyle::shared() {
  static QPointer<DSLayoutStyle> instance;
  // The QPointer turns null when qApp deletes the style, so a later application object gets a new
  // one.
  if (!instance) {
    instance = new DSLayoutStyle;
    instance->setParent(qApp);
  }
  return instance;
}

QMargins DSLayoutStyle::room(const QWidget* widget) { return widget->property(kRoomProperty).value<QMargins>(); }

void DSLayoutStyle::giveRoom(QWidget* widget, const QMargins& room) {
  widget->setProperty(kRoomProperty, QVariant::fromValue(room));
  if (widget->style() != shared()) {
    widget->setStyle(shared());
  } else {
    QEvent restyled(QEvent::StyleChange);  // buttons measure their layout margins again on this
    QApplication::sendEvent(widget, &restyled);
  }
  // Frames measure theirs only when their frame style is set.
  if (auto* frame = qobject_cast<QFrame*>(widget)) frame->setFrameStyle(frame->frameStyle());
  widget->updateGeometry();
}

QRect DSLayoutStyle::subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const {
  if ((element == SE_PushButtonLayoutItem || element == SE_FrameLayoutItem) && widget && option)
    return option->rect.marginsRemoved(room(widget));
  return QProxyStyle::subElementRect(element, option, widget);
}
