#pragma once

#include "design/DynamicColor.h"

#include <QString>

class QWidget;

// Pieces the import sheets share: figure tiles, advisory boxes and the close circle.
namespace ApplePhotoSheetParts {

// A tile: caption over a rounded value over an optional sub line, on the card fill.
QWidget* figureTile(const QString& caption, const QString& value, const DynamicColor& valueTint, const QString& sub,
                    qreal valueSize, QWidget* parent);
// A symbol and a wrapping text on the tint at 9 % with a 0.75-point border.
QWidget* advisoryBox(const QString& symbol, const DynamicColor& tint, const QString& text, QWidget* parent);
// The 24-point circle with an "xmark".
QWidget* closeCircle(QWidget* parent);
// A flat text button in the accent colour of the appearance in effect (tertiary when disabled).
QString linkStyleSheet();

}  // namespace ApplePhotoSheetParts
