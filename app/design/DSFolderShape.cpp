/*
 * Builds both folder outlines with one routine fed by a row of fractions, so the back and the flap
 * differ only in their numbers. The path is laid out from the origin and moved to the rectangle's
 * corner last.
 */
#include "DSFolderShape.h"

#include <algorithm>

QPainterPath DSFolderShape::back(const QRectF& rect) { return outline(rect, {0.12, 0.42, 0.08, 0.14, 0.6, 0.35, 0.1, 0.72, 0.4, 0.42}); }

QPainterPath DSFolderShape::frontFlap(const QRectF& rect) {
  return outline(rect, {0.15, 0.44, 0.11, 0.18, 0.4, 0.42, 0.14, 0.74, 0.3, 0.5});
}

QPainterPath DSFolderShape::outline(const QRectF& rect, const Tab& k) {
  const qreal W = rect.width();
  const qreal H = rect.height();
  // Taken from the shorter side, so corners stay round: the back in 200 by 100 gets r 12, t 84, w
  // 16 and b 14.
  const qreal r = k.corner * std::min(W, H);
  const qreal t = k.tabStart * W;
  const qreal w = k.tabWidth * W;
  const qreal b = k.bodyTop * H;
  QPainterPath path;
  path.moveTo(r, 0);
  path.lineTo(t - k.lineBack * r, 0);
  path.quadTo(t + k.firstControl * w, 0, t + k.firstEnd * w, k.firstEndY * b);
  path.quadTo(t + k.secondControl * w, b, t + w + k.secondBack * r, b);
  path.lineTo(W - r, b);
  path.quadTo(W, b, W, b + r);
  path.lineTo(W, H - r);
  path.quadTo(W, H, W - r, H);
  path.lineTo(r, H);
  path.quadTo(0, H, 0, H - r);
  path.lineTo(0, r);
  path.quadTo(0, 0, r, 0);
  path.closeSubpath();
  return path.translated(rect.topLeft());
}
