#include "design/DSSpacedLabel.h"

#include "design/Appearance.h"

DSSpacedLabel::DSSpacedLabel(const QString& text, const QFont& font, const DynamicColor& tone, qreal lineSpacing,
                             QWidget* parent)
    : QLabel(parent), plain_(text), tone_(tone), spacing_(lineSpacing) {
  setFont(font);
  setTextFormat(Qt::RichText);
  setWordWrap(true);
  apply();
  connect(&Appearance::shared(), &Appearance::changed, this, &DSSpacedLabel::apply);
}

void DSSpacedLabel::setPlainText(const QString& text) {
  if (text == plain_) return;
  plain_ = text;
  apply();
}

void DSSpacedLabel::apply() {
  const QColor c = tone_.current();
  setStyleSheet(QStringLiteral("color: rgba(%1,%2,%3,%4); background: transparent;")
                    .arg(c.red())
                    .arg(c.green())
                    .arg(c.blue())
                    .arg(c.alphaF(), 0, 'f', 3));
  QString html = plain_.toHtmlEscaped();
  html.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
  // The spacing is added below each line, as the original paragraph style does.
  setText(QStringLiteral("<div style=\"line-height: %1px; -qt-line-height-type: line-distance;\">%2</div>")
              .arg(spacing_, 0, 'f', 1)
              .arg(html));
  setAccessibleName(plain_);
}
