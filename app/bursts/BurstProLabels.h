#pragma once

#include "design/DynamicColor.h"

#include <QColor>
#include <QFont>

#include <functional>

class QLabel;
class QWidget;

// The text labels of the pro culling views: a font and a colour of the appearance in force,
// taken again whenever the appearance switches while the program runs.
namespace BurstProLabels {
QLabel* make(const QFont& font, const DynamicColor& color, QWidget* parent);
// A new colour for the label, followed across appearance switches like make()'s.
void setColor(QLabel* label, const DynamicColor& color);
// Runs `apply` now and again after every appearance switch, while `widget` lives: for the
// style sheets and symbol pixmaps a view takes from the appearance's colours.
void follow(QWidget* widget, std::function<void()> apply);
// A one-pixel divider in the hairline colour of the appearance in force.
QWidget* divider(QWidget* parent);
}  // namespace BurstProLabels
