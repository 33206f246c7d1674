#pragma once

#include <QColor>
#include <QFont>

class QLabel;
class QWidget;

// The text labels of the pro culling views: a font and a colour, set once.
namespace BurstProLabels {
QLabel* make(const QFont& font, const QColor& color, QWidget* parent);
void setColor(QLabel* label, const QColor& color);
}  // namespace BurstProLabels
