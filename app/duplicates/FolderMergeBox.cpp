#include "FolderMergeBox.h"

#include "design/Appearance.h"

#include <QPainter>
#include <QPainterPath>

FolderMergeBox::FolderMergeBox(DSSurface surface, QWidget* parent) : QWidget(parent), surface_(surface) {}

FolderMergeBox::FolderMergeBox(DynamicColor fill, std::optional<DynamicColor> edge, qreal radius, qreal edgeWidth,
                               QWidget* parent)
    : QWidget(parent), fill_(fill), edge_(edge), radius_(radius), edgeWidth_(edgeWidth) {}

void FolderMergeBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (surface_) {
    const QMarginsF shadow = surface_->shadowMargins();
    surface_->paint(p, QRectF(rect()).marginsRemoved(shadow));
    return;
  }
  const bool dark = Appearance::shared().isDark();
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()), radius_, radius_);
  p.fillPath(shape, fill_.resolve(dark));
  if (edge_) DSSurface::strokeInside(p, QRectF(rect()), radius_, edge_->resolve(dark), edgeWidth_);
}
