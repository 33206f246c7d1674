#include "DSSurface.h"

#include "design/Appearance.h"
#include "design/DS.h"
#include "design/DSShadowCache.h"
#include "design/ReviewPalette.h"

#include <QCache>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>

DSSurface::DSSurface(Kind kind, Shape shape, qreal radius)
    : kind_(kind),
      shape_(shape),
      radius_(radius),
      fallbackFill_(DS::Color::controlFill),
      fallbackStroke_(DS::Color::hairline),
      fallbackShadow_(DS::Color::contactShadow) {}

DSSurface DSSurface::card(qreal radius, bool elevated) {
  DSSurface s(Kind::Card, Shape::RoundedRect, radius);
  s.elevated_ = elevated;
  return s;
}

DSSurface DSSurface::scrollCard(qreal radius) { return DSSurface(Kind::ScrollCard, Shape::RoundedRect, radius); }
DSSurface DSSurface::heroCard(qreal radius) { return DSSurface(Kind::HeroCard, Shape::RoundedRect, radius); }
DSSurface DSSurface::scrollHeroCard(qreal radius) { return DSSurface(Kind::ScrollHeroCard, Shape::RoundedRect, radius); }

DSSurface DSSurface::pill(bool tinted) {
  DSSurface s(Kind::Pill, Shape::Capsule, 0);
  s.tinted_ = tinted;
  return s;
}

DSSurface DSSurface::glass(Shape shape, qreal radius, std::optional<DynamicColor> tint, bool interactive,
                           DynamicColor fallbackFill, DynamicColor fallbackStroke, DynamicColor fallbackShadow) {
  DSSurface s(Kind::Glass, shape, radius);
  s.tint_ = tint;
  s.interactive_ = interactive;
  s.fallbackFill_ = fallbackFill;
  s.fallbackStroke_ = fallbackStroke;
  s.fallbackShadow_ = fallbackShadow;
  return s;
}

DSSurface DSSurface::glassCapsule(std::optional<DynamicColor> tint, bool interactive) {
  return glass(Shape::Capsule, 0, tint, interactive, DS::Color::controlFill, DS::Color::hairline, DS::Color::contactShadow);
}

DSSurface DSSurface::glassCircle(std::optional<DynamicColor> tint, bool interactive) {
  return glass(Shape::Circle, 0, tint, interactive, DS::Color::controlFill, DS::Color::hairline, DS::Color::contactShadow);
}

DSSurface DSSurface::glassRect(qreal radius, std::optional<DynamicColor> tint, bool interactive) {
  return glass(Shape::RoundedRect, radius, tint, interactive, DS::Color::controlFill, DS::Color::hairline,
               DS::Color::contactShadow);
}

DSSurface DSSurface::reviewGlass(Shape shape, qreal radius, const ReviewPalette& palette, bool interactive, bool card) {
  const QColor tint = palette.isLight() ? QColor::fromRgbF(1, 1, 1, card ? 0.32 : 0.28) : QColor::fromRgbF(0, 0, 0, card ? 0.22 : 0.18);
  DSSurface s = DSSurface::glass(shape, radius, DynamicColor::fixed(tint), interactive,
                                 DynamicColor::fixed(card ? palette.summaryCardFill() : palette.dockFill()),
                                 DynamicColor::fixed(palette.pillStroke()), DynamicColor::fixed(palette.dockShadow()));
  s.material_ = DynamicColor::fixed(DS::System::ultraThinMaterial.resolve(!palette.isLight()));
  return s;
}

DSSurface DSSurface::reviewGlassCapsule(const ReviewPalette& palette, bool interactive) {
  return reviewGlass(Shape::Capsule, 0, palette, interactive, false);
}

DSSurface DSSurface::reviewGlassCircle(const ReviewPalette& palette, bool interactive) {
  return reviewGlass(Shape::Circle, 0, palette, interactive, false);
}

DSSurface DSSurface::reviewGlassCard(const ReviewPalette& palette, qreal radius) {
  return reviewGlass(Shape::RoundedRect, radius, palette, false, true);
}

QRectF DSSurface::shapeRect(Shape shape, const QRectF& rect) {
  if (shape != Shape::Circle) return rect;
  const qreal side = std::min(rect.width(), rect.height());
  return QRectF(rect.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
}

qreal DSSurface::cornerRadius(Shape shape, qreal radius, const QRectF& rect) {
  const qreal half = std::min(rect.width(), rect.height()) / 2;
  return shape == Shape::RoundedRect ? std::min(radius, half) : half;
}

QPainterPath DSSurface::path(const QRectF& rect) const {
  const QRectF r = shapeRect(shape_, rect);
  const qreal radius = cornerRadius(shape_, radius_, r);
  QPainterPath path;
  path.addRoundedRect(r, radius, radius);
  return path;
}

std::optional<DSSurface::Shadow> DSSurface::shadow() const {
  switch (kind_) {
    case Kind::Glass:
      return Shadow{fallbackShadow_, 5, 2};
    case Kind::Card:
      return elevated_ ? Shadow{DS::Color::contactShadow.withOpacity(1.15), 10, 4}
                       : Shadow{DS::Color::contactShadow.withOpacity(0.85), 5, 2};
    case Kind::HeroCard:
      return Shadow{DS::Color::contactShadow, 8, 3};
    default:
      return std::nullopt;
  }
}

QMarginsF DSSurface::shadowMargins() const {
  const auto s = shadow();
  if (!s) return {};
  const qreal e = DSShadowCache::extent(s->blur);
  return QMarginsF(e, std::max(0.0, e - s->dy), e, e + s->dy);
}

void DSSurface::strokeInside(QPainter& painter, const QRectF& rect, qreal radius, const QBrush& brush, qreal width) {
  const QRectF r = rect.adjusted(width / 2, width / 2, -width / 2, -width / 2);
  const qreal inner = std::max(0.0, radius - width / 2);
  QPen pen(brush, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
  pen.setMiterLimit(10);
  painter.save();
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  painter.drawRoundedRect(r, inner, inner);
  painter.restore();
}

void DSSurface::paintBackground(QPainter& painter, const QRectF& rect) const {
  const QRectF r = shapeRect(shape_, rect);
  const qreal radius = cornerRadius(shape_, radius_, r);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  if (const auto s = shadow()) DSShadowCache::paint(painter, r, radius, s->blur, QPointF(0, s->dy), s->color.current());
  painter.setPen(Qt::NoPen);
  auto fill = [&](const QBrush& brush) {
    painter.setBrush(brush);
    painter.drawRoundedRect(r, radius, radius);
  };
  switch (kind_) {
    case Kind::Glass:
      fill((material_ ? *material_ : DS::System::ultraThinMaterial).current());
      fill(tint_ ? tint_->withOpacity(0.16).current() : fallbackFill_.current());
      break;
    case Kind::Card:
    case Kind::ScrollCard:
      fill(DS::Color::cardFill.current());
      break;
    case Kind::HeroCard: {
      QLinearGradient g(r.topLeft(), r.bottomRight());
      g.setColorAt(0, DS::Color::accentAmbient.current());
      g.setColorAt(0.5, DS::Color::cardFill.withOpacity(0.85).current());
      g.setColorAt(1, DS::Color::cardFill.current());
      fill(g);
      break;
    }
    case Kind::ScrollHeroCard: {
      QLinearGradient g(r.topLeft(), r.bottomRight());
      g.setColorAt(0, DS::Color::accentAmbient.withOpacity(1.1).current());
      g.setColorAt(1, DS::Color::cardFill.current());
      fill(g);
      break;
    }
    case Kind::Pill:
      fill((tinted_ ? DS::Color::accentSoft : DS::Color::subtleFill).current());
      break;
  }
  painter.restore();
}

void DSSurface::paintOverlay(QPainter& painter, const QRectF& rect) const {
  const QRectF r = shapeRect(shape_, rect);
  const qreal radius = cornerRadius(shape_, radius_, r);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  auto specular = [&r] {
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, DS::Color::specularTop.current());
    g.setColorAt(1, DS::Color::hairline.current());
    return QBrush(g);
  };
  switch (kind_) {
    case Kind::Glass:
      strokeInside(painter, r, radius, fallbackStroke_.current(), 0.75);
      break;
    case Kind::Card:
    case Kind::ScrollCard:
      strokeInside(painter, r, radius, DS::Color::hairline.current(), 0.75);
      break;
    case Kind::HeroCard:
      strokeInside(painter, r, radius, specular(), 0.85);
      break;
    case Kind::ScrollHeroCard:
      strokeInside(painter, r, radius, specular(), 0.8);
      break;
    case Kind::Pill:
      strokeInside(painter, r, radius, (tinted_ ? DS::Color::accentBorder : DS::Color::hairline).current(), 0.75);
      break;
  }
  painter.restore();
}

namespace {

// Rendered surfaces, up to this many KiB of pixels per painting thread.
constexpr int kSurfaceCacheKiB = 24 * 1024;
constexpr qreal kLargestCachedPixels = 2'000'000;

void addColor(QByteArray& key, const QColor& color) {
  const QRgba64 c = color.rgba64();
  key.append(reinterpret_cast<const char*>(&c), sizeof c);
}

}  // namespace

void DSSurface::paint(QPainter& painter, const QRectF& rect) const {
  // A surface is antialiased shapes, a shadow and translucent fills: raster work that Qt splits
  // over worker threads and waits for, which under load costs milliseconds a paint. Drawn once
  // into an image and then copied, as long as a copy looks the same (moved, not scaled, and
  // blended normally).
  const QTransform& transform = painter.transform();
  const QRectF outer = rect.marginsAdded(shadowMargins());
  const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  if (transform.type() > QTransform::TxTranslate || painter.compositionMode() != QPainter::CompositionMode_SourceOver ||
      outer.isEmpty() || outer.width() * outer.height() * dpr * dpr > kLargestCachedPixels) {
    paintBackground(painter, rect);
    paintOverlay(painter, rect);
    return;
  }
  // Where the image lands in device pixels: a whole pixel and a quarter-pixel remainder.
  const QPointF device = transform.map(outer.topLeft()) * dpr;
  QPointF origin(std::floor(device.x()), std::floor(device.y()));
  QPointF fraction(std::round((device.x() - origin.x()) * 4) / 4, std::round((device.y() - origin.y()) * 4) / 4);
  if (fraction.x() >= 1) origin.rx() += 1, fraction.rx() = 0;
  if (fraction.y() >= 1) origin.ry() += 1, fraction.ry() = 0;

  QByteArray key;
  key.reserve(160);
  const qreal numbers[] = {qreal(kind_), qreal(shape_), radius_, qreal(elevated_), qreal(tinted_),
                           qreal(tint_.has_value()), qreal(material_.has_value()), qreal(Appearance::shared().isDark()),
                           rect.width(), rect.height(), dpr, fraction.x(), fraction.y()};
  key.append(reinterpret_cast<const char*>(numbers), sizeof numbers);
  for (const DynamicColor& color : {fallbackFill_, fallbackStroke_, fallbackShadow_}) addColor(key, color.current());
  if (tint_) addColor(key, tint_->current());
  if (material_) addColor(key, material_->current());

  thread_local QCache<QByteArray, QImage> cache(kSurfaceCacheKiB);
  QImage image;
  if (const QImage* cached = cache.object(key)) {
    image = *cached;
  } else {
    const QSize pixels(int(std::ceil(outer.width() * dpr + fraction.x())), int(std::ceil(outer.height() * dpr + fraction.y())));
    image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    {
      QPainter into(&image);
      into.setRenderHints(painter.renderHints());
      into.translate(fraction / dpr - outer.topLeft());
      paintBackground(into, rect);
      paintOverlay(into, rect);
    }
    cache.insert(key, new QImage(image), std::max<qsizetype>(1, image.sizeInBytes() / 1024));
  }
  painter.save();
  painter.setTransform(QTransform());
  painter.drawImage(origin / dpr, image);
  painter.restore();
}
