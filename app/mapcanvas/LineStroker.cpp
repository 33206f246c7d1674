#include "LineStroker.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>
#include <numeric>

namespace mapcanvas {

namespace {

constexpr double kTolerance = 0.2;   // pixels
const double kGentleTurnCos = std::cos(12 * std::numbers::pi / 180);  // gentler turns leave no visible notch

double distanceToSegment(QPointF p, QPointF a, QPointF b) {
  const QPointF d = b - a;
  const double lengthSquared = QPointF::dotProduct(d, d);
  const double t = lengthSquared > 0 ? std::clamp(QPointF::dotProduct(p - a, d) / lengthSquared, 0.0, 1.0) : 0.0;
  const QPointF q = a + d * t - p;
  return std::hypot(q.x(), q.y());
}

QPointF unit(QPointF v) {
  const double length = std::hypot(v.x(), v.y());
  return length > 0 ? v / length : QPointF();
}

}  // namespace

QPolygonF LineStroker::simplified(const QPolygonF& line, double tolerance) {
  if (line.size() < 3) return line;
  std::vector<bool> keep(size_t(line.size()), false);
  keep.front() = keep.back() = true;
  std::vector<std::pair<qsizetype, qsizetype>> stack{{0, line.size() - 1}};
  while (!stack.empty()) {
    const auto [from, to] = stack.back();
    stack.pop_back();
    double best = -1;
    qsizetype at = -1;
    for (qsizetype i = from + 1; i < to; ++i) {
      const double d = distanceToSegment(line[i], line[from], line[to]);
      if (d > best) {
        best = d;
        at = i;
      }
    }
    if (at < 0 || best <= tolerance) continue;
    keep[size_t(at)] = true;
    stack.push_back({from, at});
    stack.push_back({at, to});
  }
  QPolygonF out;
  for (qsizetype i = 0; i < line.size(); ++i) {
    if (keep[size_t(i)]) out.append(line[i]);
  }
  return out;
}

namespace {

// The triangle that closes the outer side of a turn from piece a to piece b (which starts where a
// ends), or none for a gentle turn.
QPolygonF bevel(const QLineF& a, const QLineF& b, double halfWidth) {
  const QPointF da = unit(a.p2() - a.p1()), db = unit(b.p2() - b.p1());
  if (da.isNull() || db.isNull() || QPointF::dotProduct(da, db) > kGentleTurnCos) return {};
  const double cross = da.x() * db.y() - da.y() * db.x();
  const double side = cross > 0 ? -halfWidth : halfWidth;
  const QPointF v = a.p2();
  return QPolygonF{v, v + QPointF(-da.y(), da.x()) * side, v + QPointF(-db.y(), db.x()) * side};
}

}  // namespace

LineStroker::Pieces LineStroker::dashPieces(const QPolygonF& line, const QVector<qreal>& pattern, double offset,
                                            double width, bool flatEnds) {
  Pieces out;
  if (line.size() < 2) return out;
  const double extension = flatEnds ? 0 : width / 2;
  // The pieces of one dash, in order, lengthened at its two ends.
  QVector<QLineF> dash;
  auto finishDash = [&] {
    if (dash.isEmpty()) return;
    for (qsizetype i = 1; i < dash.size(); ++i) {
      const QPolygonF triangle = bevel(dash[i - 1], dash[i], width / 2);
      if (!triangle.isEmpty()) out.bevels.append(triangle);
    }
    if (extension > 0) {
      QLineF& first = dash.front();
      first.setP1(first.p1() - unit(first.p2() - first.p1()) * extension);
      QLineF& last = dash.back();
      last.setP2(last.p2() + unit(last.p2() - last.p1()) * extension);
    }
    out.lines += dash;
    dash.clear();
  };
  const double period = std::accumulate(pattern.begin(), pattern.end(), 0.0);
  if (pattern.isEmpty() || !(period > 0)) {
    for (qsizetype i = 1; i < line.size(); ++i) {
      if (line[i] != line[i - 1]) dash.append(QLineF(line[i - 1], line[i]));
    }
    finishDash();
    return out;
  }
  // Where in the pattern the line starts.
  qsizetype index = 0;
  double left = std::fmod(std::max(offset, 0.0), period);
  while (left >= pattern[index]) {
    left -= pattern[index];
    index = (index + 1) % pattern.size();
  }
  left = pattern[index] - left;  // what remains of the current entry
  for (qsizetype i = 1; i < line.size(); ++i) {
    const QPointF a = line[i - 1], b = line[i];
    const double length = std::hypot(b.x() - a.x(), b.y() - a.y());
    double at = 0;
    while (at < length) {
      const double step = std::min(left, length - at);
      if (index % 2 == 0 && step > 0) dash.append(QLineF(a + (b - a) * (at / length), a + (b - a) * ((at + step) / length)));
      at += step;
      left -= step;
      if (left <= 1e-9) {
        if (index % 2 == 0) finishDash();
        index = (index + 1) % pattern.size();
        left = pattern[index];
      }
    }
  }
  finishDash();
  return out;
}

void LineStroker::stroke(QPainter& painter, const QPolygonF& line, const QPen& pen, double dashOffset) {
  if (line.size() < 2 || !(pen.widthF() > 0)) return;
  const QPolygonF thin = simplified(line, kTolerance);
  const bool dashed = pen.style() == Qt::CustomDashLine;
  if (pen.style() != Qt::SolidLine && !dashed) {
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPolyline(thin);
    return;
  }
  QVector<qreal> pattern;
  if (dashed) {
    for (qreal length : pen.dashPattern()) pattern.append(length * pen.widthF());
  }
  const Pieces pieces = dashPieces(thin, pattern, dashOffset, pen.widthF(), pen.capStyle() == Qt::FlatCap);
  QPen flat = pen;
  flat.setStyle(Qt::SolidLine);
  flat.setCapStyle(Qt::FlatCap);
  painter.setPen(flat);
  painter.drawLines(pieces.lines);
  if (pieces.bevels.isEmpty()) return;
  QPainterPath joins;
  for (const QPolygonF& triangle : pieces.bevels) joins.addPolygon(triangle);
  painter.fillPath(joins, pen.brush());
}

}  // namespace mapcanvas
