#include "volumes/DrivePaint.h"

#include "design/Appearance.h"
#include "design/DS.h"

#include <QFontMetricsF>
#include <QPainter>

namespace DrivePaint {

qreal width(const QFont& font, const QString& text) { return QFontMetricsF(font).horizontalAdvance(text); }

qreal line(QPainter& p, const QRectF& rect, const QFont& font, const QColor& color, const QString& text,
           Qt::TextElideMode elide, Qt::Alignment align) {
  const QFontMetricsF metrics(font);
  const QString shown = metrics.elidedText(text, elide, rect.width());
  const qreal w = metrics.horizontalAdvance(shown);
  qreal x = rect.left();
  if (align & Qt::AlignRight) x = rect.right() - w;
  if (align & Qt::AlignHCenter) x = rect.center().x() - w / 2;
  p.setFont(font);
  p.setPen(color);
  p.drawText(QPointF(x, DS::Font::baselineCentredOn(font, rect.center().y())), shown);
  return w;
}

bool dark() { return Appearance::shared().isDark(); }

Ink ink() {
  return {color(DS::System::label), color(DS::System::secondaryLabel), color(DS::System::tertiaryLabel),
          color(DS::System::orange)};
}

QColor color(const DynamicColor& c) { return c.resolve(dark()); }

}  // namespace DrivePaint
