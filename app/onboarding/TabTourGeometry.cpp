#include "TabTourGeometry.h"

#include <algorithm>

namespace TabTourGeometry {

namespace {

qreal clamp(qreal v, qreal lo, qreal hi) { return std::min(std::max(v, lo), hi); }

bool usable(const QRectF& r, qreal side) { return r.width() > side && r.height() > side; }

int tabIndex(NativeTab tab) {
  const auto& all = NativeTabs::allCases();
  const auto it = std::find(all.begin(), all.end(), tab);
  return it == all.end() ? 0 : int(it - all.begin());
}

QRectF fallback(const QString& id, const QSizeF& size) {
  const qreal W = size.width();
  const qreal H = size.height();
  const qreal S = clamp(W * 0.16, 248, 280);  // the sidebar's width
  if (id == QLatin1String("review.month")) return {W - 440, 82, 180, 34};
  if (id == QLatin1String("review.start")) return {W / 2 - 80, H - 102, 160, 40};
  if (id == QLatin1String("review.keys")) return {W / 2 - 210, H - 54, 420, 22};
  if (id == QLatin1String("gallery.scan")) return {W - 122, 106, 98, 29};
  if (id == QLatin1String("gallery.filters")) return {S + 12, 150, std::max(W - S - 24, 320.0), 84};
  if (id == QLatin1String("gallery.grid")) return {S + 8, 242, std::max(W - S - 16, 320.0), std::max(H - 282, 220.0)};
  return {S + 8, 60, std::max(W - S - 16, 300.0), std::max(H - 72, 280.0)};
}

}  // namespace

QSizeF bubbleSize(const QSizeF& overlay, qreal measuredHeight) {
  const qreal bw = std::min(std::max(overlay.width() - 40, 280.0), 352.0);
  const qreal bh = std::min(std::max(measuredHeight, 168.0), std::max(overlay.height() - 40, 168.0));
  return {bw, bh};
}

QRectF targetRect(const QString& id, NativeTab tab, const QHash<QString, QRectF>& frames, const QSizeF& overlay) {
  const bool sidebarRow = id.startsWith(QLatin1String("sidebar."));
  const int i = tabIndex(tab);
  if (const QRectF own = frames.value(id); usable(own, 4)) return own;
  if (sidebarRow) {
    const QRectF list = frames.value(QStringLiteral("sidebar.workspaces"));
    if (usable(list, 40)) {
      const qreal y = std::min(std::max(list.top() + kSidebarTopPad + i * kSidebarRowStride, list.top()),
                               std::max(list.top(), list.bottom() - 31));
      return {list.left() + 2, y, std::max(list.width() - 4, 40.0), 31};
    }
    return {12, 122 + i * kSidebarRowStride, 224, 31};
  }
  return fallback(id, overlay);
}

QRectF clampRect(QRectF r, const QSizeF& size, qreal inset) {
  const qreal W = size.width();
  const qreal H = size.height();
  r.setWidth(std::min(r.width(), std::max(W - 2 * inset, 36.0)));
  r.setHeight(std::min(r.height(), std::max(H - 2 * inset, 28.0)));
  const QRectF bounds(inset, inset, W - 2 * inset, H - 2 * inset);
  if (r.left() < bounds.left()) r.moveLeft(bounds.left());
  if (r.top() < bounds.top()) r.moveTop(bounds.top());
  if (r.right() > bounds.right()) r.moveRight(bounds.right());
  if (r.bottom() > bounds.bottom()) r.moveBottom(bounds.bottom());
  return r;
}

Layout layout(const TabTourCatalog::Step& step, const QRectF& target, const QSizeF& overlay, qreal measuredHeight) {
  const qreal W = overlay.width();
  const qreal H = overlay.height();
  const QSizeF bubble = bubbleSize(overlay, measuredHeight);
  const qreal bw = bubble.width();
  const qreal bh = bubble.height();
  Layout out;
  if (step.spotlight.kind == TabTourCatalog::Spotlight::Kind::workspaceArea) {
    out.area = true;
    out.spotlight = clampRect(target.adjusted(8, 8, -8, -8), overlay, 10);
    out.cornerRadius = 14;
    const QRectF& r = out.spotlight;
    const qreal x = std::min(std::max(r.right() - bw - 22, 20.0), std::max(W - bw - 20, 20.0));
    qreal y = step.placement == TabTourCatalog::Placement::top ? r.top() + 22 : r.bottom() - bh - 22;
    y = std::min(std::max(y, 20.0), std::max(H - bh - 20, 20.0));
    out.bubble = {x, y};
    return out;
  }
  QRectF r = target.adjusted(-5, -4, 5, 4);
  if (r.width() < 34) r = QRectF(r.center().x() - 17, r.top(), 34, r.height());
  if (r.height() < 28) r = QRectF(r.left(), r.center().y() - 14, r.width(), 28);
  r = clampRect(r, overlay, 8);
  out.spotlight = r;
  out.cornerRadius = step.spotlight.capsule ? r.height() / 2
                                            : std::min(std::min(r.width(), r.height()) / 2, step.spotlight.cornerRadius);
  const QRectF keepOut = r.adjusted(-6, -6, 6, 6);
  const qreal ys = std::min(std::max(r.center().y() - bh / 2, 20.0), std::max(H - bh - 20, 20.0));
  const qreal xs = std::min(std::max(r.center().x() - bw / 2, 20.0), std::max(W - bw - 20, 20.0));
  const QPointF right(r.right() + 14, ys), left(r.left() - 14 - bw, ys), below(xs, r.bottom() + 14),
      above(xs, r.top() - 14 - bh);
  QList<QPointF> order;
  switch (step.placement) {
    case TabTourCatalog::Placement::automatic:
      order = r.left() < 0.32 * W ? QList<QPointF>{right, below, above, left} : QList<QPointF>{below, above, left, right};
      break;
    case TabTourCatalog::Placement::right:
      order = {right, below, above, left};
      break;
    case TabTourCatalog::Placement::top:
      order = {above, right, left, below};
      break;
    case TabTourCatalog::Placement::bottom:
      order = {below, left, right, above};
      break;
  }
  const QRectF safe(20, 20, std::max(W - 40, 0.0), std::max(H - 40, 0.0));
  out.bubble = {xs, 20};
  for (const QPointF& origin : order) {
    const QRectF candidate(origin, bubble);
    if (safe.contains(candidate) && !candidate.intersects(keepOut)) {
      out.bubble = origin;
      break;
    }
  }
  return out;
}

bool acceptsMeasuredHeight(qreal last, qreal measured) { return measured > 80 && std::abs(measured - last) > 1; }

}  // namespace TabTourGeometry
