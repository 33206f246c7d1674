#include "MapCredit.h"

#include "design/DS.h"

#include <QPainter>

#include <algorithm>

namespace mapcanvas::MapCredit {

namespace {
constexpr qreal kPadding = 6;
constexpr qreal kGap = 14;  // between the notes and the credit, a hairline in its middle
}  // namespace

void draw(QPainter& painter, const QRectF& area, const QStringList& lines, bool dark) {
  if (lines.isEmpty() || area.width() <= 0) return;
  painter.save();
  const QFont font = DS::Font::system(10, QFont::Normal);
  painter.setFont(font);
  const QFontMetricsF metrics(font);
  const qreal room = std::max(40.0, area.width() - 2 * kPadding);
  const QString credit = metrics.elidedText(lines.back(), Qt::ElideMiddle, room);
  const qreal creditWidth = metrics.horizontalAdvance(credit);
  QString notes = lines.mid(0, lines.size() - 1).join(QStringLiteral(" · "));
  const qreal noteRoom = room - creditWidth - kGap;
  notes = noteRoom >= 40 ? metrics.elidedText(notes, Qt::ElideRight, noteRoom) : QString();
  const qreal notesWidth = notes.isEmpty() ? 0 : metrics.horizontalAdvance(notes) + kGap;
  const QSizeF size(notesWidth + creditWidth + 2 * kPadding, metrics.height() + 4);
  const QRectF plate(area.right() - size.width(), area.bottom() - size.height(), size.width(), size.height());
  QColor fill = DS::Color::canvas.resolve(dark);
  fill.setAlphaF(0.8f);
  painter.setPen(Qt::NoPen);
  painter.setBrush(fill);
  painter.drawRoundedRect(plate, 5, 5);
  const QRectF text = plate.adjusted(kPadding, 0, -kPadding, 0);
  if (!notes.isEmpty()) {
    // What went wrong in full ink, since it is news; the credit quiet, as always.
    painter.setPen(DS::System::label.resolve(dark));
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, notes);
    const qreal x = text.left() + notesWidth - kGap / 2;
    painter.setPen(QPen(DS::System::tertiaryLabel.resolve(dark), 1));
    painter.drawLine(QPointF(x, plate.top() + 4), QPointF(x, plate.bottom() - 4));
  }
  painter.setPen(DS::System::secondaryLabel.resolve(dark));
  painter.drawText(text, Qt::AlignRight | Qt::AlignVCenter, credit);
  painter.restore();
}

}  // namespace mapcanvas::MapCredit
