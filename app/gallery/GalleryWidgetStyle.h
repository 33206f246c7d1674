#pragma once

#include "design/DynamicColor.h"

#include <QString>

class QColor;
class QWidget;

// Small look helpers the bars of the photo library page share.
namespace GalleryWidgetStyle {
// A colour as a style-sheet value.
QString rgba(const QColor& color);
// Draws the widget at an opacity below 1 through an effect; 1 removes the effect.
void setOpacity(QWidget* widget, qreal opacity);
// The text colour of a label-like widget, resolved for the appearance in effect now and again
// whenever the appearance changes.
void setTextColor(QWidget* widget, const DynamicColor& color);
}  // namespace GalleryWidgetStyle
