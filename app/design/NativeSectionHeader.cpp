/*
 * Lays out and paints the texts by hand: they are drawn over a spacer item that holds their room
 * in a row layout, next to a nested layout for the trailing controls. Each text setter stores its
 * value and calls relayout(), which measures the texts, resizes the spacer and asks for a repaint.
 * Measuring and painting both go through textLayout(), so the room reserved and the places drawn
 * come from the same arithmetic.
 */
#include "NativeSectionHeader.h"

#include "design/DS.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QSpacerItem>

#include <algorithm>
#include <cmath>

namespace {
QFont eyebrowFont() { return DS::Font::tracked(DS::Font::system(10, QFont::DemiBold), 1.1); }
QFont titleFont() { return DS::Font::tracked(DS::Font::sectionTitle(), -0.15); }
}  // namespace

NativeSectionHeader::NativeSectionHeader(std::optional<QString> eyebrow, const QString& title, const QString& subtitle,
                                         QWidget* parent)
    : QWidget(parent), eyebrow_(std::move(eyebrow)), title_(title), subtitle_(subtitle) {
  layout_ = new QHBoxLayout(this);
  layout_->setContentsMargins(0, 0, 0, 0);
  // Box layouts put no spacing next to spacer items, so the 12 between the three parts is explicit.
  text_ = new QSpacerItem(0, 0, QSizePolicy::Preferred, QSizePolicy::Fixed);
  layout_->addItem(text_);
  layout_->addSpacing(12);
  // Expanding takes the spare width, which keeps the trailing group at the right end while the
  // text cell stays at its measured size.
  layout_->addSpacerItem(new QSpacerItem(12, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
  layout_->addSpacing(12);
  // A nested layout, not a container widget, so pill shadows reach past the group's edges
  // while the pills themselves line up with the header's padding.
  trailingLayout_ = new QHBoxLayout;
  trailingLayout_->setSpacing(8);
  layout_->addLayout(trailingLayout_);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  relayout();
}

void NativeSectionHeader::setEyebrow(std::optional<QString> eyebrow) {
  eyebrow_ = std::move(eyebrow);
  relayout();
}

void NativeSectionHeader::setTitle(const QString& title) {
  title_ = title;
  relayout();
}

void NativeSectionHeader::setSubtitle(const QString& subtitle) {
  subtitle_ = subtitle;
  relayout();
}

// Adding to the layout makes the header the widget's parent, so the header then deletes it.
void NativeSectionHeader::addTrailing(QWidget* widget) { trailingLayout_->addWidget(widget, 0, Qt::AlignBottom); }

// Stacks the lines from y = 0, then moves the whole column into the text cell. With line heights
// of 12, 18 and 14, the title starts at 15, the subtitle at 36, and the column is 50 high.
NativeSectionHeader::TextLayout NativeSectionHeader::textLayout() const {
  TextLayout out;
  const QFont ef = eyebrowFont(), tf = titleFont(), sf = DS::Font::caption();
  const QFontMetricsF tm(tf), sm(sf);
  const bool hasEyebrowLine = eyebrow_ && !eyebrow_->isEmpty();
  const bool hasSubtitle = !subtitle_.isEmpty();
  const bool subtitleInline = hasSubtitle && !eyebrow_;
  qreal y = 0;
  if (hasEyebrowLine) {
    out.eyebrow = QRectF(0, y, QFontMetricsF(ef).horizontalAdvance(*eyebrow_), DS::Font::lineHeight(ef));
    y += out.eyebrow.height() + 3;
  }
  const qreal titleLine = DS::Font::lineHeight(tf);
  out.title = QRectF(0, y, tm.horizontalAdvance(title_), titleLine);
  out.titleBaseline = DS::Font::baselineCentredOn(tf, y + titleLine / 2);
  if (subtitleInline) {
    // On the title's baseline, 10 after it.
    out.subtitleBaseline = out.titleBaseline;
    out.subtitle = QRectF(out.title.right() + 10, y, sm.horizontalAdvance(subtitle_), titleLine);
  } else if (hasSubtitle) {
    y += titleLine + 3;
    const qreal line = DS::Font::lineHeight(sf);
    out.subtitle = QRectF(0, y, sm.horizontalAdvance(subtitle_), line);
    out.subtitleBaseline = DS::Font::baselineCentredOn(sf, y + line / 2);
  }
  // The column sits on the bottom edge, level with the trailing controls.
  const qreal height = std::max({out.title.bottom(), out.subtitle.isNull() ? 0.0 : out.subtitle.bottom()});
  // QRect::bottom() is one less than the true edge, hence the + 1: a cell ending at 60 puts a
  // column 50 high at y = 10. Before the first layout pass the cell is not valid, and the column
  // starts at 0.
  const QRect cell = text_->geometry();
  const QPointF origin(cell.left(), cell.isValid() ? cell.bottom() + 1 - height : 0);
  for (QRectF* r : {&out.eyebrow, &out.title, &out.subtitle})
    if (!r->isNull()) r->translate(origin);
  out.titleBaseline += origin.y();
  out.subtitleBaseline += origin.y();
  return out;
}

// The shift into the cell moves all texts alike, so the size does not depend on where the layout
// last put them.
QSizeF NativeSectionHeader::textSize() const {
  const TextLayout l = textLayout();
  QRectF all = l.title;
  if (!l.eyebrow.isNull()) all |= l.eyebrow;
  if (!l.subtitle.isNull()) all |= l.subtitle;
  return all.size();
}

QRect NativeSectionHeader::trailingRect() const { return trailingLayout_->geometry(); }

void NativeSectionHeader::relayout() {
  // The painted texts for screen readers: the title names the header, eyebrow and subtitle describe it.
  setAccessibleName(title_);
  QStringList described;
  for (const QString& part : {eyebrow_.value_or(QString()), subtitle_}) {
    if (!part.isEmpty()) described << part;
  }
  setAccessibleDescription(described.join(QStringLiteral(" · ")));
  const QSizeF size = textSize();
  // Rounded up, because a cell cut from 101.3 to 101 would make paintEvent elide a text that
  // should fit. A spacer changed after it was added takes effect only once the layout is
  // invalidated.
  text_->changeSize(int(std::ceil(size.width())), int(std::ceil(size.height())), QSizePolicy::Preferred, QSizePolicy::Fixed);
  layout_->invalidate();
  updateGeometry();
  update();
}

void NativeSectionHeader::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const TextLayout l = textLayout();
  const qreal right = text_->geometry().right() + 1;
  auto draw = [&](const QFont& font, const QColor& color, qreal x, qreal baseline, const QString& text) {
    p.setFont(font);
    p.setPen(color);
    // The cell can be narrower than the texts. An inline subtitle starting at 90 in a cell ending
    // at 70 would get -20, so the width stops at 0.
    p.drawText(QPointF(x, baseline), QFontMetricsF(font).elidedText(text, Qt::ElideRight, std::max(0.0, right - x)));
  };
  if (!l.eyebrow.isNull()) {
    const QFont ef = eyebrowFont();
    draw(ef, DS::Color::accent.withOpacity(0.9).current(), l.eyebrow.left(),
         DS::Font::baselineCentredOn(ef, l.eyebrow.center().y()), *eyebrow_);
  }
  draw(titleFont(), DS::System::label.current(), l.title.left(), l.titleBaseline, title_);
  if (!l.subtitle.isNull())
    draw(DS::Font::caption(), DS::System::secondaryLabel.current(), l.subtitle.left(), l.subtitleBaseline, subtitle_);
}
