#include "DSInk.h"

#include "design/Appearance.h"

#include <QStyle>
#include <QWidget>

#include <map>

namespace {

// What one widget takes from the appearance, applied again at every switch: the style sheet
// first (it polishes the widget), then the palette's roles.
class InkBinding : public QObject {
 public:
  explicit InkBinding(QWidget* widget) : QObject(widget), widget_(widget) {
    setObjectName(QStringLiteral("ds.ink"));
    connect(&Appearance::shared(), &Appearance::changed, this, &InkBinding::apply);
  }

  static InkBinding& of(QWidget* widget) {
    auto* binding = widget->findChild<InkBinding*>(QStringLiteral("ds.ink"), Qt::FindDirectChildrenOnly);
    return binding ? *binding : *new InkBinding(widget);
  }

  void setRole(QPalette::ColorRole role, const DynamicColor& color) {
    roles_.insert_or_assign(role, color);
    applyRoles();
  }
  void setSheet(std::function<QString()> make) {
    sheet_ = std::move(make);
    applySheet();
  }

 private:
  void apply() {
    applySheet();
    applyRoles();
  }
  void applySheet() {
    if (!sheet_) return;
    const QString sheet = sheet_();
    if (widget_->styleSheet() != sheet) widget_->setStyleSheet(sheet);
  }
  void applyRoles() {
    if (roles_.empty()) return;
    DSInk::editPalette(widget_, [this](QPalette& palette) {
      for (const auto& [role, color] : roles_) palette.setColor(role, color.current());
    });
  }

  QWidget* widget_;
  std::map<QPalette::ColorRole, DynamicColor> roles_;
  std::function<QString()> sheet_;
};

}  // namespace

namespace DSInk {

void set(QWidget* widget, const DynamicColor& color, QPalette::ColorRole role) {
  if (widget) InkBinding::of(widget).setRole(role, color);
}

void styleSheet(QWidget* widget, std::function<QString()> make) {
  if (widget) InkBinding::of(widget).setSheet(std::move(make));
}

void follow(QWidget* widget, std::function<void()> apply) {
  if (!widget || !apply) return;
  apply();
  QObject::connect(&Appearance::shared(), &Appearance::changed, widget, [apply = std::move(apply)] { apply(); });
}

void editPalette(QWidget* widget, const std::function<void(QPalette&)>& edit) {
  if (!widget) return;
  const bool styled = widget->testAttribute(Qt::WA_StyleSheet);
  QStyle* style = styled ? widget->style() : nullptr;
  if (style) style->unpolish(widget);
  QPalette palette = widget->palette();
  edit(palette);
  widget->setPalette(palette);
  if (!style) return;
  style->polish(widget);
  // The style sheet derives some roles from its own colours as it polishes (a field's
  // placeholder from its text colour): the change is made over those too.
  palette = widget->palette();
  edit(palette);
  widget->setPalette(palette);
}

QString css(const QColor& color) {
  return QStringLiteral("rgba(%1,%2,%3,%4)")
      .arg(color.red())
      .arg(color.green())
      .arg(color.blue())
      .arg(QString::number(color.alphaF(), 'f', 3));
}

}  // namespace DSInk
