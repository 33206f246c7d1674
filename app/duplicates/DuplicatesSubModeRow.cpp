#include "DuplicatesSubModeRow.h"

#include "design/Appearance.h"
#include "design/DS.h"
#include "design/DSSurface.h"
#include "design/SymbolRegistry.h"

#include <QPainter>
#include <QPainterPath>

DuplicatesSubModeRow::DuplicatesSubModeRow(QWidget* parent) : QWidget(parent) {
  setFixedHeight(44);
  setCount(0);
}

void DuplicatesSubModeRow::setCount(qint64 count) {
  count_ = count;
  setAccessibleName(count >= 1 ? QStringLiteral("%1 %2").arg(kExactGroupsTitle).arg(count) : kExactGroupsTitle);
  update();
}

void DuplicatesSubModeRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const bool dark = Appearance::shared().isDark();
  p.fillRect(rect(), DS::Color::canvas.resolve(dark));
  p.fillRect(QRectF(0, height() - 0.5, width(), 0.5), DS::Color::hairline.resolve(dark));

  const QFont titleFont = DS::Font::system(11.5, QFont::DemiBold);
  const QFont countFont = DS::Font::system(10, QFont::DemiBold, DS::Font::Design::Monospaced);
  const QString countText = QString::number(count_);
  const qreal titleWidth = QFontMetricsF(titleFont).horizontalAdvance(kExactGroupsTitle);
  const qreal countWidth = count_ >= 1 ? QFontMetricsF(countFont).horizontalAdvance(countText) + 12 : 0;
  const qreal segmentWidth = 12 + 12 + 5 + titleWidth + (count_ >= 1 ? 5 + countWidth : 0) + 12;
  const QRectF track(DS::Layout::headerH, (height() - 34) / 2.0, segmentWidth + 6, 34);
  DSSurface::glassCapsule(std::nullopt, false).paint(p, track);

  const QRectF segment = track.adjusted(3, 3, -3, -3);
  QPainterPath capsule;
  capsule.addRoundedRect(segment, segment.height() / 2, segment.height() / 2);
  p.fillPath(capsule, DS::Color::cardFill.resolve(dark));
  DSSurface::strokeInside(p, segment, segment.height() / 2, DS::Color::accentBorder.resolve(dark), 0.7);

  const QColor accent = DS::Color::accent.resolve(dark);
  qreal x = segment.left() + 12;
  SymbolRegistry::paint(p, QRectF(x, segment.center().y() - 6, 12, 12), QStringLiteral("square.on.square"), accent);
  x += 12 + 5;
  p.setFont(titleFont);
  p.setPen(accent);
  p.drawText(QRectF(x, segment.top(), titleWidth + 1, segment.height()), Qt::AlignLeft | Qt::AlignVCenter, kExactGroupsTitle);
  x += titleWidth + 5;
  if (count_ >= 1) {
    const QRectF badge(x, segment.center().y() - 8, countWidth, 16);
    QPainterPath pill;
    pill.addRoundedRect(badge, 8, 8);
    QColor fill = accent;
    fill.setAlphaF(0.16f);
    p.fillPath(pill, fill);
    p.setFont(countFont);
    p.drawText(badge, Qt::AlignCenter, countText);
  }
}
