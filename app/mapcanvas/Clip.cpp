#include "Clip.h"

#include <cmath>

namespace mapcanvas::Clip {

namespace {

// Liang–Barsky: the parameter range [t0, t1] of a→b inside rect, or false.
bool clipSegment(QPointF a, QPointF b, const QRectF& r, double& t0, double& t1) {
  const double dx = b.x() - a.x(), dy = b.y() - a.y();
  t0 = 0;
  t1 = 1;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {a.x() - r.left(), r.right() - a.x(), a.y() - r.top(), r.bottom() - a.y()};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0) {
      if (t > t1) return false;
      if (t > t0) t0 = t;
    } else {
      if (t < t0) return false;
      if (t < t1) t1 = t;
    }
  }
  return true;
}

enum class Edge { Left, Right, Top, Bottom };

bool inside(QPointF p, Edge e, const QRectF& r) {
  switch (e) {
    case Edge::Left: return p.x() >= r.left();
    case Edge::Right: return p.x() <= r.right();
    case Edge::Top: return p.y() >= r.top();
    case Edge::Bottom: return p.y() <= r.bottom();
  }
  return false;
}

QPointF crossing(QPointF a, QPointF b, Edge e, const QRectF& r) {
  const double dx = b.x() - a.x(), dy = b.y() - a.y();
  switch (e) {
    case Edge::Left: return {r.left(), a.y() + dy * (r.left() - a.x()) / dx};
    case Edge::Right: return {r.right(), a.y() + dy * (r.right() - a.x()) / dx};
    case Edge::Top: return {a.x() + dx * (r.top() - a.y()) / dy, r.top()};
    case Edge::Bottom: return {a.x() + dx * (r.bottom() - a.y()) / dy, r.bottom()};
  }
  return a;
}

QPolygonF clipAgainst(const QPolygonF& in, Edge e, const QRectF& r) {
  QPolygonF out;
  if (in.isEmpty()) return out;
  out.reserve(in.size() + 4);
  QPointF previous = in.back();
  bool previousInside = inside(previous, e, r);
  for (const QPointF& current : in) {
    const bool currentInside = inside(current, e, r);
    if (currentInside) {
      if (!previousInside) out.append(crossing(previous, current, e, r));
      out.append(current);
    } else if (previousInside) {
      out.append(crossing(previous, current, e, r));
    }
    previous = current;
    previousInside = currentInside;
  }
  return out;
}

}  // namespace

std::vector<Run> polyline(const QPointF* points, qsizetype count, const QRectF& rect) {
  std::vector<Run> runs;
  double length = 0;
  bool open = false;
  for (qsizetype i = 1; i < count; ++i) {
    const QPointF a = points[i - 1], b = points[i];
    const double segment = std::hypot(b.x() - a.x(), b.y() - a.y());
    double t0 = 0, t1 = 1;
    if (std::isfinite(segment) && clipSegment(a, b, rect, t0, t1)) {
      const QPointF from = a + (b - a) * t0, to = a + (b - a) * t1;
      if (!open || t0 > 0) {
        runs.push_back({QPolygonF{from}, length + segment * t0});
      }
      runs.back().points.append(to);
      open = t1 >= 1;
    } else {
      open = false;
    }
    if (std::isfinite(segment)) length += segment;
  }
  return runs;
}

QPolygonF polygon(const QPolygonF& ring, const QRectF& rect) {
  QPolygonF out = ring;
  if (!out.isEmpty() && out.front() == out.back()) out.removeLast();
  for (Edge e : {Edge::Left, Edge::Right, Edge::Top, Edge::Bottom}) out = clipAgainst(out, e, rect);
  return out;
}

}  // namespace mapcanvas::Clip
