#include "GalleryWidgetStyle.h"

#include "design/DSInk.h"
#include "design/Appearance.h"

#include <QGraphicsOpacityEffect>
#include <QWidget>

namespace GalleryWidgetStyle {

QString rgba(const QColor& c) {
  return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF());
}

void setOpacity(QWidget* widget, qreal opacity) {
  if (opacity >= 1) {
    widget->setGraphicsEffect(nullptr);
    return;
  }
  auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
  if (!effect) {
    effect = new QGraphicsOpacityEffect(widget);
    widget->setGraphicsEffect(effect);
  }
  effect->setOpacity(opacity);
}

void setTextColor(QWidget* widget, const DynamicColor& color) { DSInk::set(widget, color); }

}  // namespace GalleryWidgetStyle
