/*
 * Breaks text into a limited number of lines and measures and paints them itself instead of
 * leaving that to QLabel. The static functions do the work, and the label's height, painting and
 * cut test each ask for the lines again from the current text, font and width, so no cached layout
 * can go stale. Measuring and drawing share one line height, which keeps the reserved space and
 * the painted rows in agreement.
 */
#include "design/DSClampedLabel.h"

#include "design/Appearance.h"
#include "design/DS.h"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QPainter>
#include <QTextLayout>
#include <QToolTip>

#include <cmath>

DSClampedLabel::DSClampedLabel(const QString& text, const QFont& font, const DynamicColor& tone, int maxLines,
                               QWidget* parent)
    : QLabel(text, parent), tone_(tone), maxLines_(maxLines) {
  setFont(font);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // Layouts consult heightForWidth() only when the size policy carries this flag.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  // The tone is resolved while painting, so a repaint is enough to pick up a new appearance.
  connect(&Appearance::shared(), &Appearance::changed, this, qOverload<>(&QWidget::update));
}

void DSClampedLabel::setTone(const DynamicColor& tone) {
  tone_ = tone;
  update();
}

void DSClampedLabel::setElideMode(Qt::TextElideMode mode) {
  elide_ = mode;
  update();
}

QStringList DSClampedLabel::lines(const QString& text, const QFont& font, qreal width, int maxLines,
                                  Qt::TextElideMode oneLineElide) {
  QStringList out;
  if (text.isEmpty() || width <= 0) return out;
  // Only a single line can be cut elsewhere than at its end. simplified() turns line breaks into
  // spaces, so the result stays on one row.
  if (maxLines == 1 && oneLineElide != Qt::ElideRight) {
    return {QFontMetricsF(font).elidedText(text.simplified(), oneLineElide, width)};
  }
  QTextLayout layout(text, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  for (;;) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    // The line's extent is settled by this call, so it must come before textLength() is read.
    line.setLineWidth(width);
    // With maxLines 3 this holds on the third pass, when two lines are stored. With 0 it never
    // holds, and the loop ends when the layout has no text left.
    if (maxLines > 0 && out.size() == maxLines - 1) {
      // The last line allowed takes the rest of the text, cut where it no longer fits.
      const QString rest = text.mid(line.textStart()).simplified();
      out << QFontMetricsF(font).elidedText(rest, Qt::ElideRight, width);
      break;
    }
    out << text.mid(line.textStart(), line.textLength()).trimmed();
  }
  layout.endLayout();
  return out;
}

qreal DSClampedLabel::height(int lineCount, const QFont& font) { return lineCount * DS::Font::lineHeight(font); }

void DSClampedLabel::paint(QPainter& painter, const QPointF& topLeft, const QStringList& lines, const QFont& font,
                           const QColor& color) {
  const qreal step = DS::Font::lineHeight(font);
  painter.setFont(font);
  painter.setPen(color);
  for (int i = 0; i < lines.size(); ++i) {
    // Half a row is added to reach each row's centre: with a step of 20, the second row is centred
    // 30 below the top.
    painter.drawText(QPointF(topLeft.x(), DS::Font::baselineCentredOn(font, topLeft.y() + step * (i + 0.5))), lines[i]);
  }
}

int DSClampedLabel::heightForWidth(int width) const {
  const QMargins m = contentsMargins();
  const qsizetype n = lines(text(), font(), width - m.left() - m.right(), maxLines_, elide_).size();
  // Margins come off the width before wrapping and go back onto the height afterwards. Rounding up
  // keeps a fractional line height from clipping the last row; empty text has no lines and leaves
  // just the margins.
  return static_cast<int>(std::ceil(height(static_cast<int>(n), font()))) + m.top() + m.bottom();
}

QSize DSClampedLabel::sizeHint() const {
  const QMargins m = contentsMargins();
  const qreal natural = QFontMetricsF(font()).horizontalAdvance(text());
  // Long text asks for at most 360 pixels of content and takes the rest as height: an advance of
  // 900 is wrapped at 360, within the line limit.
  const int w = static_cast<int>(std::ceil(std::min<qreal>(natural, 360))) + m.left() + m.right();
  return {w, heightForWidth(w)};
}

QSize DSClampedLabel::minimumSizeHint() const {
  const QMargins m = contentsMargins();
  // A single pixel of content width lets a layout narrow the label far below its text, which then
  // wraps or is cut.
  return {m.left() + m.right() + 1, static_cast<int>(std::ceil(height(text().isEmpty() ? 0 : 1, font())))};
}

void DSClampedLabel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::TextAntialiasing);
  const QRect r = contentsRect();
  QColor ink = tone_.current();
  // Scales the tone's own alpha, so a translucent tone stays proportionally lighter when disabled.
  if (!isEnabled()) ink.setAlphaF(ink.alphaF() * 0.45);
  paint(p, r.topLeft(), shownLines(), font(), ink);
}

bool DSClampedLabel::isCut() const {
  // An ellipsis the text does not have of its own.
  return shownLines().join(QString()).contains(QChar(0x2026)) && !text().contains(QChar(0x2026));
}

bool DSClampedLabel::event(QEvent* event) {
  // The whole text on hover, while it does not fit.
  if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
    if (isCut()) {
      QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text(), this);
    } else {
      QToolTip::hideText();
    }
    // Handled in both cases, so QLabel sees a tooltip event only when a tooltip was set
    // explicitly.
    return true;
  }
  return QLabel::event(event);
}
