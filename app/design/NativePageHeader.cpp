#include "NativePageHeader.h"

#include "design/DS.h"
#include "design/DSSurface.h"
#include "design/SymbolRegistry.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QSpacerItem>

#include <algorithm>
#include <cmath>

namespace {
constexpr qreal kTile = 34;
constexpr qreal kTileGap = 12;
constexpr qreal kBadgeGap = 8;

QFont titleFont() { return DS::Font::tracked(DS::Font::pageTitle(), -0.2); }

QSizeF badgeSize(const QString& badge) {
  const QFont f = DS::Font::micro();
  return QSizeF(QFontMetricsF(f).horizontalAdvance(badge) + 16, DS::Font::lineHeight(f) + 5);
}
}  // namespace

NativePageHeader::NativePageHeader(const QString& icon, const QString& title, const QString& subtitle,
                                   const QString& badge, QWidget* parent)
    : QWidget(parent), icon_(icon), title_(title), subtitle_(subtitle), badge_(badge) {
  layout_ = new QHBoxLayout(this);
  layout_->setContentsMargins(int(DS::Layout::headerH), int(DS::Layout::headerV), int(DS::Layout::headerH),
                              int(DS::Layout::headerV));
  // Box layouts put no spacing next to spacer items, so the 14 between the three parts is explicit.
  identity_ = new QSpacerItem(0, 0, QSizePolicy::Preferred, QSizePolicy::Fixed);
  layout_->addItem(identity_);
  layout_->addSpacing(14);
  layout_->addSpacerItem(new QSpacerItem(12, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
  layout_->addSpacing(14);
  // A nested layout, not a container widget, so pill shadows reach past the group's edges
  // while the pills themselves line up with the header's padding.
  trailingLayout_ = new QHBoxLayout;
  trailingLayout_->setSpacing(8);
  layout_->addLayout(trailingLayout_);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  relayout();
}

void NativePageHeader::setIcon(const QString& symbol) {
  icon_ = symbol;
  update();
}

void NativePageHeader::setTitle(const QString& title) {
  title_ = title;
  relayout();
}

void NativePageHeader::setSubtitle(const QString& subtitle) {
  subtitle_ = subtitle;
  relayout();
}

void NativePageHeader::setBadge(const QString& badge) {
  badge_ = badge;
  relayout();
}

void NativePageHeader::addTrailing(QWidget* widget) { trailingLayout_->addWidget(widget, 0, Qt::AlignVCenter); }

qreal NativePageHeader::titleLineHeight() const {
  qreal h = DS::Font::lineHeight(titleFont());
  if (!badge_.isEmpty()) h = std::max(h, badgeSize(badge_).height());
  return h;
}

qreal NativePageHeader::textColumnHeight() const {
  qreal h = titleLineHeight();
  if (!subtitle_.isEmpty()) h += 2 + DS::Font::lineHeight(DS::Font::pageSubtitle());
  return h;
}

void NativePageHeader::relayout() {
  // The painted texts for screen readers: the title names the bar, subtitle and badge describe it.
  setAccessibleName(title_);
  QStringList described;
  for (const QString& part : {subtitle_, badge_}) {
    if (!part.isEmpty()) described << part;
  }
  setAccessibleDescription(described.join(QStringLiteral(" · ")));
  qreal textWidth = QFontMetricsF(titleFont()).horizontalAdvance(title_);
  if (!badge_.isEmpty()) textWidth += kBadgeGap + badgeSize(badge_).width();
  if (!subtitle_.isEmpty()) textWidth = std::max(textWidth, QFontMetricsF(DS::Font::pageSubtitle()).horizontalAdvance(subtitle_));
  identity_->changeSize(int(std::ceil(kTile + kTileGap + textWidth)), int(std::ceil(std::max(kTile, textColumnHeight()))),
                        QSizePolicy::Preferred, QSizePolicy::Fixed);
  layout_->invalidate();
  updateGeometry();
  update();
}

QRectF NativePageHeader::identityRect() const { return QRectF(identity_->geometry()); }

QRect NativePageHeader::trailingRect() const { return trailingLayout_->geometry(); }

QRectF NativePageHeader::iconTileRect() const {
  const QRectF id = identityRect();
  return QRectF(id.left(), id.center().y() - kTile / 2, kTile, kTile);
}

QRectF NativePageHeader::badgeRect() const {
  if (badge_.isEmpty()) return {};
  const QRectF id = identityRect();
  const qreal textLeft = id.left() + kTile + kTileGap;
  const qreal top = id.center().y() - textColumnHeight() / 2;
  const QSizeF size = badgeSize(badge_);
  const qreal room = std::max(0.0, id.right() - textLeft - kBadgeGap - size.width());
  const qreal titleWidth = std::min(QFontMetricsF(titleFont()).horizontalAdvance(title_), room);
  return QRectF(QPointF(textLeft + titleWidth + kBadgeGap, top + (titleLineHeight() - size.height()) / 2), size);
}

void NativePageHeader::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Bar: material with the bar surface over it, and a hairline along the bottom.
  p.fillRect(rect(), DS::System::ultraThinMaterial.current());
  p.fillRect(rect(), DS::Color::barSurface.current());
  p.fillRect(QRectF(0, height() - 0.5, width(), 0.5), DS::Color::hairline.current());

  // Icon tile.
  const QRectF tile = iconTileRect();
  QLinearGradient g(tile.topLeft(), tile.bottomRight());
  g.setColorAt(0, DS::Color::accentSoft.withOpacity(1.25).current());
  g.setColorAt(1, DS::Color::accentSoft.withOpacity(0.75).current());
  p.setPen(Qt::NoPen);
  p.setBrush(g);
  p.drawRoundedRect(tile, 10, 10);
  DSSurface::strokeInside(p, tile, 10, DS::Color::accentBorder.current(), 0.75);
  SymbolRegistry::paint(p, QRectF(tile.center() - QPointF(8, 8), QSizeF(16, 16)), icon_, DS::Color::accent.current());

  // Text column, centred on the tile.
  const QRectF id = identityRect();
  const qreal left = id.left() + kTile + kTileGap;
  const qreal maxWidth = std::max(0.0, id.right() - left);
  qreal top = id.center().y() - textColumnHeight() / 2;
  const QFont tf = titleFont();
  const QRectF badge = badgeRect();
  const qreal titleRoom = badge.isNull() ? maxWidth : std::max(0.0, badge.left() - kBadgeGap - left);
  p.setFont(tf);
  p.setPen(DS::System::label.current());
  p.drawText(QPointF(left, DS::Font::baselineCentredOn(tf, top + titleLineHeight() / 2)),
             QFontMetricsF(tf).elidedText(title_, Qt::ElideRight, titleRoom));
  if (!badge.isNull()) {
    const qreal r = badge.height() / 2;
    p.setPen(Qt::NoPen);
    p.setBrush(DS::Color::accentSoft.current());
    p.drawRoundedRect(badge, r, r);
    DSSurface::strokeInside(p, badge, r, DS::Color::accentBorder.current(), 0.6);
    const QFont bf = DS::Font::micro();
    p.setFont(bf);
    p.setPen(DS::Color::accent.current());
    p.drawText(QPointF(badge.left() + 8, DS::Font::baselineCentredOn(bf, badge.center().y())), badge_);
  }
  if (!subtitle_.isEmpty()) {
    top += titleLineHeight() + 2;
    const QFont sf = DS::Font::pageSubtitle();
    p.setFont(sf);
    p.setPen(DS::System::secondaryLabel.current());
    p.drawText(QPointF(left, DS::Font::baselineCentredOn(sf, top + DS::Font::lineHeight(sf) / 2)),
               QFontMetricsF(sf).elidedText(subtitle_, Qt::ElideRight, maxWidth));
  }
}
