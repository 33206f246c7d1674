#include "GalleryWidgetStyle.h"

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

namespace {

const char* const kLightText = "orvaneTextLight";
const char* const kDarkText = "orvaneTextDark";
const char* const kFollows = "orvaneTextFollowsAppearance";

void applyTextColor(QWidget* widget, bool dark) {
  QPalette pal = widget->palette();
  pal.setColor(QPalette::WindowText, widget->property(dark ? kDarkText : kLightText).value<QColor>());
  widget->setPalette(pal);
}

}  // namespace

void setTextColor(QWidget* widget, const DynamicColor& color) {
  widget->setProperty(kLightText, color.resolve(false));
  widget->setProperty(kDarkText, color.resolve(true));
  applyTextColor(widget, Appearance::shared().isDark());
  // A palette colour is fixed once set: a switch of appearance sets it again.
  if (widget->property(kFollows).toBool()) return;
  widget->setProperty(kFollows, true);
  QObject::connect(&Appearance::shared(), &Appearance::changed, widget,
                   [widget](bool dark) { applyTextColor(widget, dark); });
}

}  // namespace GalleryWidgetStyle
