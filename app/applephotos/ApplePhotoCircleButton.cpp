#include "ApplePhotoCircleButton.h"

#include "design/DS.h"
#include "design/SymbolRegistry.h"

#include <QPainter>

ApplePhotoCircleButton::ApplePhotoCircleButton(qreal side, qreal symbolSide, const DynamicColor& fill, QWidget* parent,
                                               const QString& symbol)
    : QPushButton(parent), symbolSide_(symbolSide), fill_(fill), symbol_(symbol) {
  setFixedSize(static_cast<int>(side), static_cast<int>(side));
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::PointingHandCursor);
}

void ApplePhotoCircleButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(fill_.current());
  p.drawEllipse(QRectF(rect()));
  const QPointF c = QRectF(rect()).center();
  SymbolRegistry::paint(p, QRectF(c.x() - symbolSide_ / 2, c.y() - symbolSide_ / 2, symbolSide_, symbolSide_), symbol_,
                        DS::System::secondaryLabel.current());
}
