/*
 * Draws a file name with an optional pill-shaped badge after it and a subtitle line below.
 * setContent replaces the texts, and both sizeHint and paintEvent measure them with the same font
 * helpers, so the space asked for matches what is drawn. When the width is short, the name and
 * subtitle are elided while the badge keeps its full width.
 */
#include "PreviewHeaderTitle.h"

#include "design/DS.h"
#include "design/DSSurface.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace {

QFont nameFont() { return DS::Font::system(14, QFont::DemiBold); }
QFont badgeFont() { return DS::Font::system(8.5, QFont::Bold, DS::Font::Design::Monospaced); }
QFont subtitleFont() { return DS::Font::system(10.5); }

// The extra 14 leaves 7 on each side of the text.
qreal badgeWidth(const QString& text) { return QFontMetricsF(badgeFont()).horizontalAdvance(text) + 14; }

}  // namespace

PreviewHeaderTitle::PreviewHeaderTitle(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void PreviewHeaderTitle::setContent(QString fileName, std::optional<QString> badge, bool badgeFilled, QString subtitle) {
  fileName_ = std::move(fileName);
  badge_ = std::move(badge);
  badgeFilled_ = badgeFilled;
  subtitle_ = std::move(subtitle);
  // The size hint depends on the texts, so the layout has to ask for it again.
  updateGeometry();
  update();
}

QSize PreviewHeaderTitle::sizeHint() const {
  qreal w = QFontMetricsF(nameFont()).horizontalAdvance(fileName_);
  // With a name of 100 and a badge text of 40, the row needs 100 + 7 + 54 = 161.
  if (badge_) w += 7 + badgeWidth(*badge_);
  w = std::max(w, QFontMetricsF(subtitleFont()).horizontalAdvance(subtitle_));
  const qreal h = std::max<qreal>(18, DS::Font::lineHeight(nameFont())) + 2 + DS::Font::lineHeight(subtitleFont());
  return QSizeF(w + 2, h).toSize();
}

void PreviewHeaderTitle::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The same row height as in sizeHint, and the two must stay equal. The minimum of 18 is the
  // badge's height.
  const qreal rowHeight = std::max<qreal>(18, DS::Font::lineHeight(nameFont()));
  const qreal badgeRoom = badge_ ? 7 + badgeWidth(*badge_) : 0;
  p.setFont(nameFont());
  p.setPen(DS::System::label.current());
  // At width 200 with 61 taken by the badge, the name gets 139. The floor of 0 covers a widget
  // narrower than the badge.
  const QString name = QFontMetricsF(nameFont()).elidedText(fileName_, Qt::ElideMiddle, std::max(0.0, width() - badgeRoom));
  // Measured after eliding, so the badge follows the text actually drawn.
  const qreal nameWidth = QFontMetricsF(nameFont()).horizontalAdvance(name);
  p.drawText(QRectF(0, 0, nameWidth + 1, rowHeight), Qt::AlignLeft | Qt::AlignVCenter, name);
  if (badge_) {
    const QRectF badge(nameWidth + 7, (rowHeight - 18) / 2, badgeWidth(*badge_), 18);
    QPainterPath shape;
    shape.addRoundedRect(badge, 9, 9);
    p.fillPath(shape, (badgeFilled_ ? DS::Color::accent : DS::Color::accentSoft).current());
    if (!badgeFilled_) DSSurface::strokeInside(p, badge, 9, DS::Color::accentBorder.current(), 0.5);
    p.setFont(badgeFont());
    p.setPen(badgeFilled_ ? QColor(Qt::white) : DS::Color::accent.current());
    p.drawText(badge, Qt::AlignCenter, *badge_);
  }
  p.setFont(subtitleFont());
  p.setPen(DS::System::secondaryLabel.current());
  p.drawText(QRectF(0, rowHeight + 2, width(), DS::Font::lineHeight(subtitleFont())), Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetricsF(subtitleFont()).elidedText(subtitle_, Qt::ElideRight, width()));
}
