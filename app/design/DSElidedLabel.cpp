/*
 * Keeps the full text apart from what QLabel shows: a new text, a resize or a font change cuts the
 * full text afresh and hands QLabel only the resulting lines. The width asked for is measured on
 * the full text, so a label that was narrowed can still claim its room back. Text has to come in
 * through setFullText(); one set directly on the label is lost at the next cut.
 */
#include "DSElidedLabel.h"

#include "design/Appearance.h"
#include "design/DSInk.h"

#include <QEvent>
#include <QFontMetrics>
#include <QTextLayout>

#include <algorithm>

DSElidedLabel::DSElidedLabel(Qt::TextElideMode mode, QWidget* parent) : QLabel(parent), mode_(mode) {
  setTextFormat(Qt::PlainText);
  setWordWrap(false);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void DSElidedLabel::setFullText(const QString& text) {
  if (text == fullText_ && !text.isEmpty()) return;
  fullText_ = text;
  setAccessibleName(text);
  elide();
  updateGeometry();
}

bool DSElidedLabel::isElided() const {
  // Spaces and line breaks are left out of the comparison, because wrapping trims the space at a
  // break and the join adds a newline: "ab cd" shown as "ab" over "cd" still counts as whole.
  QString shown = text();
  shown.replace(QLatin1Char('\n'), QString());
  QString whole = fullText_;
  whole.remove(QLatin1Char(' '));
  shown.remove(QLatin1Char(' '));
  return shown != whole;
}

void DSElidedLabel::setTone(const DynamicColor& color) {
  tone_ = color;
  DSInk::set(this, color);
}

void DSElidedLabel::setMaximumLines(int lines) {
  maximumLines_ = std::max(lines, 1);
  QSizePolicy policy = sizePolicy();
  policy.setHeightForWidth(maximumLines_ > 1);
  setSizePolicy(policy);
  elide();
  updateGeometry();
}

QSize DSElidedLabel::sizeHint() const {
  const QMargins m = contentsMargins();
  const int width = fontMetrics().horizontalAdvance(fullText_) + m.left() + m.right() + 1;
  return {width, maximumLines_ > 1 ? heightForWidth(width) : QLabel::sizeHint().height()};
}

QSize DSElidedLabel::minimumSizeHint() const {
  const QMargins m = contentsMargins();
  // A text narrower than the sample asks for its own width only, so the minimum never exceeds the
  // size hint.
  const int width =
      std::min(sizeHint().width(), fontMetrics().horizontalAdvance(QStringLiteral("W…W")) + m.left() + m.right());
  return {width, maximumLines_ > 1 ? fontMetrics().lineSpacing() + m.top() + m.bottom() : QLabel::minimumSizeHint().height()};
}

int DSElidedLabel::heightForWidth(int width) const {
  const QMargins m = contentsMargins();
  // An empty text yields no lines; counting at least one keeps the label from collapsing to its
  // margins.
  const int lines = std::max<int>(linesAt(width - m.left() - m.right()).size(), 1);
  return lines * fontMetrics().lineSpacing() + m.top() + m.bottom();
}

void DSElidedLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  elide();
}

void DSElidedLabel::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  if (event->type() == QEvent::FontChange) {
    elide();
    updateGeometry();
  }
}

QStringList DSElidedLabel::linesAt(int width) const {
  if (fullText_.isEmpty()) return {};
  const QFontMetrics metrics = fontMetrics();
  if (maximumLines_ == 1) return {metrics.elidedText(fullText_, mode_, std::max(width, 0))};
  QTextLayout layout(fullText_, font());
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  QStringList lines;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(std::max(width, 1));
    // With 3 lines allowed this holds once 2 are stored. elidedText() returns a rest that fits
    // unchanged, so the ellipsis appears only when something is really cut.
    if (int(lines.size()) == maximumLines_ - 1) {
      // The last line allowed takes the rest, cut at its end.
      lines << metrics.elidedText(fullText_.mid(line.textStart()), Qt::ElideRight, std::max(width, 0));
      break;
    }
    lines << fullText_.mid(line.textStart(), line.textLength()).trimmed();
  }
  layout.endLayout();
  return lines;
}

void DSElidedLabel::elide() {
  const QString shown = linesAt(contentsRect().width()).join(QLatin1Char('\n'));
  // QLabel::setText() asks for a new layout, which may resize the label and lead back here;
  // leaving an unchanged text alone ends that round.
  if (shown != text()) QLabel::setText(shown);
}
