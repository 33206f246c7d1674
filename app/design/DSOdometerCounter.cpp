/*
 * Shows an integer and rolls from the old text to the new one when it changes. setValue keeps the
 * outgoing text in previous_ and sends a spring from 0 to 1; paintEvent pairs the two texts
 * character by character from the right and mixes each pair by the spring's value. At 1 only the
 * new text is drawn.
 */
#include "DSOdometerCounter.h"

#include "design/Appearance.h"
#include "design/ColorMix.h"
#include "design/DSSpringValue.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>

#include <algorithm>
#include <cmath>

DSOdometerCounter::DSOdometerCounter(qint64 value, QWidget* parent)
    : QWidget(parent), value_(value), roll_(new DSSpringValue(DSAnimation::spring(0.34, 0.84), [this] { update(); }, this, 1)) {
  QWidget::setFont(DS::Font::system(13, QFont::DemiBold, DS::Font::Design::Rounded));
  previous_ = format(value);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setAccessibleName(text());
}

QString DSOdometerCounter::format(qint64 value) { return QLocale().toString(value); }

QString DSOdometerCounter::text() const { return format(value_) + suffix_; }

void DSOdometerCounter::setValue(qint64 value) {
  if (value == value_) return;
  previous_ = roll_->value() >= 0.5 ? text() : previous_;  // a roll cut short starts from what shows most
  countsDown_ = value < value_;
  // Assigned only now, because text() and the comparison above still need the old number.
  value_ = value;
  setAccessibleName(text());
  // Back to the start without animation, then off to 1; a finished roll would otherwise already
  // stand at its target.
  roll_->setTarget(0, false);
  roll_->setTarget(1);
  updateGeometry();
}

void DSOdometerCounter::setFont(const QFont& font) {
  QWidget::setFont(font);
  updateGeometry();
  update();
}

void DSOdometerCounter::setColor(const DynamicColor& color) {
  color_ = color;
  update();
}

void DSOdometerCounter::setSuffix(const QString& suffix) {
  suffix_ = suffix;
  // With both texts equal no cell rolls, so a new suffix shows at once, even in the middle of a
  // roll.
  previous_ = text();
  setAccessibleName(text());
  updateGeometry();
  update();
}

void DSOdometerCounter::setMotion(const DSAnimation& motion) {
  const qreal now = roll_->value();
  delete roll_;
  roll_ = new DSSpringValue(motion, [this] { update(); }, this, now);
}

bool DSOdometerCounter::isRolling() const { return roll_->isAnimating(); }

QList<DSOdometerCounter::Cell> DSOdometerCounter::cells(const QString& from, const QString& to) {
  QList<Cell> out;
  const qsizetype n = std::max(from.size(), to.size());
  for (qsizetype i = 0; i < n; ++i) {
    // Counting from the right keeps units over units when the length changes: "99" to "100" gives
    // (9, 0), (9, 0), (null, 1).
    const QChar a = i < from.size() ? from.at(from.size() - 1 - i) : QChar();
    const QChar b = i < to.size() ? to.at(to.size() - 1 - i) : QChar();
    out.push_back({a, b});
  }
  return out;
}

qreal DSOdometerCounter::charWidth(QChar c) const {
  const QFontMetricsF fm(font());
  if (c.isDigit()) {
    qreal widest = 0;  // digits share one cell width, like tabular figures
    for (char d = '0'; d <= '9'; ++d) widest = std::max(widest, fm.horizontalAdvance(QChar(d)));
    return widest;
  }
  return c.isNull() ? 0 : fm.horizontalAdvance(c);
}

qreal DSOdometerCounter::textWidth(const QString& text) const {
  qreal w = 0;
  for (QChar c : text) w += charWidth(c);
  return w;
}

QSize DSOdometerCounter::sizeHint() const {
  const qreal w = textWidth(text());
  return {int(std::ceil(w)), int(std::ceil(DS::Font::lineHeight(font())))};
}

void DSOdometerCounter::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LocaleChange) {
    // The old text was written for the former locale; replacing it keeps changed separators from
    // rolling.
    previous_ = text();
    updateGeometry();
  }
  QWidget::changeEvent(event);
}

void DSOdometerCounter::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setFont(font());
  p.setClipRect(rect());
  const QColor color = color_.resolve(Appearance::shared().isDark());
  const qreal t = roll_->value();
  const qreal line = height();
  const qreal baseline = DS::Font::baselineCentredOn(font(), line / 2);
  // Old characters leave upwards and new ones come in from below when counting up; the
  // reverse when counting down.
  const qreal travel = (countsDown_ ? -1 : 1) * line * 0.8;
  // Cells are laid out from the right edge, so the units stay in place while positions appear or
  // vanish on the left.
  qreal right = width();
  for (const Cell& cell : cells(previous_, text())) {
    // The width passes from the old character to the new: a new digit 8 wide takes 2 at t = 0.25.
    // Should t go past 1, the max keeps the old share from turning negative.
    const qreal w = std::max(charWidth(cell.from) * (1 - t), 0.0) + charWidth(cell.to) * t;
    const qreal left = right - w;
    auto draw = [&](QChar c, qreal dy, qreal opacity) {
      if (c.isNull() || opacity <= 0) return;
      p.setPen(ColorMix::faded(color, opacity));
      p.drawText(QPointF(left + (w - charWidth(c)) / 2, baseline + dy), QString(c));
    };
    if (!cell.rolls() || t >= 1) {
      draw(cell.to, 0, 1);
    } else {
      draw(cell.from, -travel * t, 1 - t);
      draw(cell.to, travel * (1 - t), t);
    }
    right = left;
  }
}
