#pragma once

#include "design/DynamicColor.h"

#include <QMarginsF>
#include <QPainterPath>
#include <QRectF>

#include <optional>

class QPainter;
class ReviewPalette;

// The surface of a panel, card, pill or floating control: what is drawn behind content
// (shadow, fill), and over it (border). Glass surfaces always take their drawn form here:
// a translucent material, the tint or fallback fill, a hairline border and a soft shadow.
//
//   DSSurface::card().paintBackground(p, r);  ...content...;  DSSurface::card().paintOverlay(p, r);
class DSSurface {
 public:
  enum class Kind { Glass, Card, HeroCard, ScrollCard, ScrollHeroCard, Pill };
  enum class Shape { Capsule, Circle, RoundedRect };

  static DSSurface card(qreal radius = 14, bool elevated = false);
  static DSSurface scrollCard(qreal radius = 14);
  static DSSurface heroCard(qreal radius = 18);
  static DSSurface scrollHeroCard(qreal radius = 18);
  static DSSurface pill(bool tinted = false);
  static DSSurface glass(Shape shape, qreal radius, std::optional<DynamicColor> tint, bool interactive,
                         DynamicColor fallbackFill, DynamicColor fallbackStroke, DynamicColor fallbackShadow);
  static DSSurface glassCapsule(std::optional<DynamicColor> tint, bool interactive = true);
  static DSSurface glassCircle(std::optional<DynamicColor> tint, bool interactive = true);
  static DSSurface glassRect(qreal radius = 14, std::optional<DynamicColor> tint = std::nullopt, bool interactive = false);
  static DSSurface reviewGlassCapsule(const ReviewPalette& palette, bool interactive = true);
  static DSSurface reviewGlassCircle(const ReviewPalette& palette, bool interactive = true);
  static DSSurface reviewGlassCard(const ReviewPalette& palette, qreal radius = 18);

  Kind kind() const { return kind_; }
  Shape shape() const { return shape_; }
  qreal radius() const { return radius_; }
  bool elevated() const { return elevated_; }
  bool tinted() const { return tinted_; }
  bool interactive() const { return interactive_; }
  const std::optional<DynamicColor>& tint() const { return tint_; }
  const DynamicColor& fallbackFill() const { return fallbackFill_; }
  const DynamicColor& fallbackStroke() const { return fallbackStroke_; }
  const DynamicColor& fallbackShadow() const { return fallbackShadow_; }

  // The outline in `rect`; content is clipped to it (the plain pill does not clip).
  QPainterPath path(const QRectF& rect) const;
  bool clipsContent() const { return kind_ != Kind::Pill; }
  // How far the shadow reaches beyond the shape on each side (zero without a shadow).
  QMarginsF shadowMargins() const;

  void paintBackground(QPainter& painter, const QRectF& rect) const;
  void paintOverlay(QPainter& painter, const QRectF& rect) const;
  void paint(QPainter& painter, const QRectF& rect) const;

  // A shape's border drawn inside its outline with a solid line of `width`.
  static void strokeInside(QPainter& painter, const QRectF& rect, qreal cornerRadius, const QBrush& brush, qreal width);
  static qreal cornerRadius(Shape shape, qreal radius, const QRectF& rect);
  static QRectF shapeRect(Shape shape, const QRectF& rect);

 private:
  struct Shadow {
    DynamicColor color;
    qreal blur;
    qreal dy;
  };
  DSSurface(Kind kind, Shape shape, qreal radius);
  static DSSurface reviewGlass(Shape shape, qreal radius, const ReviewPalette& palette, bool interactive, bool card);
  std::optional<Shadow> shadow() const;

  Kind kind_;
  Shape shape_;
  qreal radius_;
  bool elevated_ = false;
  bool tinted_ = false;
  bool interactive_ = false;  // kept for callers; the drawn form looks the same either way
  std::optional<DynamicColor> tint_;
  DynamicColor fallbackFill_;
  DynamicColor fallbackStroke_;
  DynamicColor fallbackShadow_;
  std::optional<DynamicColor> material_;  // the review deck's own light or dark material
};
