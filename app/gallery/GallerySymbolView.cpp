#include "GallerySymbolView.h"

#include "design/DSSurface.h"
#include "design/SymbolRegistry.h"

#include <QPainter>

GallerySymbolView::GallerySymbolView(const QString& symbol, qreal symbolSide, DynamicColor color, QSize frame,
                                     QWidget* parent)
    : QWidget(parent), symbol_(symbol), side_(symbolSide), color_(color), frame_(frame) {
  setFixedSize(frame);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void GallerySymbolView::setSymbol(const QString& symbol) {
  if (symbol == symbol_) return;
  symbol_ = symbol;
  update();
}

void GallerySymbolView::setColor(DynamicColor color) {
  color_ = color;
  update();
}

void GallerySymbolView::setPointSize(qreal side) {
  if (side == side_) return;
  side_ = side;
  update();
}

void GallerySymbolView::setBadge(Badge badge, DynamicColor fill, qreal radius, std::optional<DynamicColor> stroke) {
  badge_ = badge;
  badgeFill_ = fill;
  badgeRadius_ = radius;
  badgeStroke_ = stroke;
  update();
}

void GallerySymbolView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = rect();
  if (badge_ != Badge::None) {
    const qreal radius = badge_ == Badge::Circle ? r.height() / 2 : badgeRadius_;
    p.setPen(Qt::NoPen);
    p.setBrush(badgeFill_.current());
    p.drawRoundedRect(r, radius, radius);
    if (badgeStroke_) DSSurface::strokeInside(p, r, radius, badgeStroke_->current(), 0.7);
  }
  const QRectF box(r.center().x() - side_ / 2, r.center().y() - side_ / 2, side_, side_);
  SymbolRegistry::paint(p, box, symbol_, color_.current());
}
