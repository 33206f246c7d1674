/*
 * Builds labels and dividers whose colours DSInk keeps in step with the appearance; make() goes
 * through setColor(), so both colour a label the same way.
 */
#include "BurstProLabels.h"

#include "design/DSInk.h"
#include "design/DS.h"

#include <QLabel>

namespace BurstProLabels {

QLabel* make(const QFont& font, const DynamicColor& color, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setFont(font);
  setColor(label, color);
  return label;
}

void setColor(QLabel* label, const DynamicColor& color) { DSInk::set(label, color); }

void follow(QWidget* widget, std::function<void()> apply) { DSInk::follow(widget, std::move(apply)); }

QWidget* divider(QWidget* parent) {
  auto* line = new QWidget(parent);
  line->setFixedHeight(1);
  // A plain QWidget paints its Window colour only with this on.
  line->setAutoFillBackground(true);
  DSInk::set(line, DS::Color::hairline, QPalette::Window);
  return line;
}

}  // namespace BurstProLabels
