#pragma once

#include "TabTourCatalog.h"

#include <QHash>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

// Where a tour step's spotlight and bubble go over an overlay of a given size (origin top
// left): pure functions, so the placement rules are tested with plain numbers.
namespace TabTourGeometry {

inline constexpr qreal kSidebarRowStride = 34;  // the sidebar's workspace list: row pitch
inline constexpr qreal kSidebarTopPad = 5;      // and its top padding
inline constexpr qreal kDefaultBubbleHeight = 196;

struct Layout {
  QRectF spotlight;
  qreal cornerRadius = 0;
  QPointF bubble;  // the bubble's top-left corner
  bool area = false;
};

// The bubble's width and the height placement reckons with.
QSizeF bubbleSize(const QSizeF& overlay, qreal measuredHeight);
// The spotlighted rectangle of a step's anchor: its reported frame (already in overlay
// coordinates), a sidebar row derived from the workspace list, or a fallback by anchor id.
QRectF targetRect(const QString& anchorId, NativeTab tab, const QHash<QString, QRectF>& frames, const QSizeF& overlay);
// Keeps a rectangle within the overlay, `inset` from its edges, shrinking it when needed.
QRectF clampRect(QRectF rect, const QSizeF& size, qreal inset);
Layout layout(const TabTourCatalog::Step& step, const QRectF& target, const QSizeF& overlay, qreal measuredHeight);
// A newly measured bubble height replaces the last only above 80 and more than a point away.
bool acceptsMeasuredHeight(qreal last, qreal measured);

}  // namespace TabTourGeometry
