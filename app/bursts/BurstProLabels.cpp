#include "BurstProLabels.h"

#include "design/Appearance.h"
#include "design/DS.h"

#include <QLabel>

namespace BurstProLabels {

namespace {

const char* const kInkProperty = "burstProInk";

void applyInk(QLabel* label) {
  const QVariant ink = label->property(kInkProperty);
  if (!ink.isValid()) return;
  const QVariantList both = ink.toList();  // dark, light
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, both.value(Appearance::shared().isDark() ? 0 : 1).value<QColor>());
  label->setPalette(pal);
}

}  // namespace

QLabel* make(const QFont& font, const DynamicColor& color, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setFont(font);
  setColor(label, color);
  return label;
}

void setColor(QLabel* label, const DynamicColor& color) {
  const bool following = label->property(kInkProperty).isValid();
  label->setProperty(kInkProperty, QVariantList{color.resolve(true), color.resolve(false)});
  applyInk(label);
  if (!following) QObject::connect(&Appearance::shared(), &Appearance::changed, label, [label] { applyInk(label); });
}

void follow(QWidget* widget, std::function<void()> apply) {
  apply();
  QObject::connect(&Appearance::shared(), &Appearance::changed, widget, [apply = std::move(apply)] { apply(); });
}

QWidget* divider(QWidget* parent) {
  auto* line = new QWidget(parent);
  line->setFixedHeight(1);
  line->setAutoFillBackground(true);
  follow(line, [line] {
    QPalette pal = line->palette();
    pal.setColor(QPalette::Window, DS::Color::hairline.current());
    line->setPalette(pal);
  });
  return line;
}

}  // namespace BurstProLabels
