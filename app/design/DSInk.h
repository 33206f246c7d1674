#pragma once

#include "design/DynamicColor.h"

#include <QPalette>
#include <QString>

#include <functional>

class QWidget;

// The one way a widget takes its colours from the appearance: set now and set again at every
// switch of appearance for as long as the widget lives, so a view built in one appearance never
// keeps the other's inks. A colour given as a QColor is fixed once; a DynamicColor is not.
namespace DSInk {

// The widget's colour `role` (its text by default) in a design colour. A later call for the same
// role replaces the colour; the first one also follows the appearance.
void set(QWidget* widget, const DynamicColor& color, QPalette::ColorRole role = QPalette::WindowText);
// The widget's style sheet, made by `make` for the appearance in effect; a later call replaces it.
void styleSheet(QWidget* widget, std::function<QString()> make);
// Any other colouring of the widget (a pixmap, a brush): run now and at every switch while the
// widget lives. Each call adds one.
void follow(QWidget* widget, std::function<void()> apply);
// Changes the widget's palette where a style sheet may style the widget. A style sheet keeps the
// palette it found as it polished the widget and puts it back before it polishes again, which
// would bring a colour set since back to the one before; the change is made between the two.
void editPalette(QWidget* widget, const std::function<void(QPalette&)>& edit);

// A colour as a style sheet writes it, alpha included.
QString css(const QColor& color);

}  // namespace DSInk
