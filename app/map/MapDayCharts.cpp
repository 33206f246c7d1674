/*
 * Draws two small charts of a shooting day. Each widget has a static function that turns a day
 * into plain drawing data, and a paint handler that only puts that data on screen. The sparkline
 * keeps the whole day and works out its shape at each paint, while the rhythm chart bins the
 * photos once in its constructor and keeps just the result, so it does not follow later changes to
 * the day.
 */
#include "MapDayCharts.h"

#include "design/DS.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

QColor accent(double alpha) {
  QColor c = DS::Color::accent.current();
  c.setAlphaF(alpha);
  return c;
}

QColor primary(const QWidget& w, double alpha) {
  QColor c = w.palette().color(QPalette::WindowText);
  c.setAlphaF(alpha);
  return c;
}

}  // namespace

MapRouteMiniSparkline::MapRouteMiniSparkline(MapDay day, QWidget* parent) : QWidget(parent), day_(std::move(day)) {
  setObjectName(QStringLiteral("map.curator.sparkline"));
  setFixedSize(58, 42);
}

// Falls back to all photos when the day has no track. Without photos, or in an area 4 units or
// less on a side, both members stay empty and only the rounded box is painted.
MapRouteMiniSparkline::Shape MapRouteMiniSparkline::shape(const MapDay& day, const QRectF& area) {
  Shape out;
  const std::vector<MapPhotoPoint>& points = day.trackPhotos.empty() ? day.photos : day.trackPhotos;
  if (area.width() <= 4 || area.height() <= 4 || points.empty()) return out;
  double minLat = points.front().latitude, maxLat = minLat, minLon = points.front().longitude, maxLon = minLon;
  for (const MapPhotoPoint& p : points) {
    minLat = std::min(minLat, p.latitude);
    maxLat = std::max(maxLat, p.latitude);
    minLon = std::min(minLon, p.longitude);
    maxLon = std::max(maxLon, p.longitude);
  }
  const double latSpan = maxLat - minLat, lonSpan = maxLon - minLon;
  // Both spans must be under 0.0002°, about 22 m of latitude, to count as one place; a long but
  // perfectly straight north-south route still gets a path.
  if (latSpan < 0.0002 && lonSpan < 0.0002) {
    out.place = area.center();
    return out;
  }
  // Each axis fills the box on its own; a flat one is lifted so it does not divide by nothing.
  const double lat = std::max(latSpan, 0.00015), lon = std::max(lonSpan, 0.00015);
  out.path.reserve(points.size());
  for (const MapPhotoPoint& p : points) {
    // Widget y grows downwards, so latitude is taken off the bottom edge to keep north up. In the
    // 44 × 28 area at (7, 7), a photo halfway across in longitude and at the highest latitude
    // lands on (29, 7).
    out.path.emplace_back(area.left() + (p.longitude - minLon) / lon * area.width(),
                          area.bottom() - (p.latitude - minLat) / lat * area.height());
  }
  return out;
}

void MapRouteMiniSparkline::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
  p.setPen(QPen(accent(0.14), 0.5));
  p.setBrush(accent(0.06));
  p.drawRoundedRect(box, 8, 8);
  // The inset keeps the end markers inside the box: the ring reaches 3.8 plus half its pen, 4.4 in
  // all, beyond the last point.
  const Shape s = shape(day_, QRectF(rect()).adjusted(7, 7, -7, -7));
  if (s.place) {
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(accent(0.35), 1));
    p.drawEllipse(*s.place, 7, 7);
    p.setPen(Qt::NoPen);
    p.setBrush(accent(0.85));
    p.drawEllipse(*s.place, 3, 3);
    return;
  }
  if (s.path.empty()) return;
  QPainterPath line(s.path.front());
  for (size_t i = 1; i < s.path.size(); ++i) line.lineTo(s.path[i]);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(accent(0.6), 1.7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(line);
  p.setPen(Qt::NoPen);
  p.setBrush(accent(0.95));
  p.drawEllipse(s.path.front(), 3, 3);
  // The ring is wider than the start dot, so both stay visible when a route ends where it began.
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(primary(*this, 0.65), 1.2));
  p.drawEllipse(s.path.back(), 3.8, 3.8);
}

MapShutterRhythmChart::MapShutterRhythmChart(const MapDay& day, QWidget* parent)
    : QWidget(parent), rhythm_(rhythm(day)) {
  setObjectName(QStringLiteral("map.curator.rhythm"));
  setFixedHeight(36);
  setToolTip(QStringLiteral("快门密度"));
}

MapShutterRhythmChart::Rhythm MapShutterRhythmChart::rhythm(const MapDay& day) {
  Rhythm out;
  out.periods.fill(MapLightPeriod::Daylight);
  std::vector<MapPhotoPoint> photos = day.photos;
  // Sorts a copy, dated photos first. Equal times keep the day's order, which decides whose light
  // a shared bar takes.
  std::stable_sort(photos.begin(), photos.end(), [](const MapPhotoPoint& a, const MapPhotoPoint& b) {
    if (!a.captureDate || !b.captureDate) return a.captureDate.has_value() && !b.captureDate.has_value();
    return *a.captureDate < *b.captureDate;
  });
  if (photos.empty()) return out;
  out.firstLabel = photos.front().timeLabel();
  out.lastLabel = photos.back().timeLabel();
  // An undated photo sorts last, so one is enough to leave the bars out.
  if (!photos.front().captureDate || !photos.back().captureDate) return out;
  out.drawn = true;
  const qint64 first = photos.front().captureDate->toMSecsSinceEpoch();
  // The floor of one second avoids dividing by zero for a single photo and keeps a short burst
  // together: two shots 200 ms apart fall in bars 0 and 7, not at both ends.
  const double span = std::max(double(photos.back().captureDate->toMSecsSinceEpoch() - first), 1000.0);
  for (const MapPhotoPoint& photo : photos) {
    // A shot 5 h into a 10 h day has t = 0.5, and 0.5 × 39 = 19.5 puts it in bar 19.
    const double t = double(photo.captureDate->toMSecsSinceEpoch() - first) / span;
    // 39, not 40: only the very last instant reaches the last bar.
    const int bin = t < 0 ? 0 : std::min(kBins - 1, int(std::min(t, 1.0) * (kBins - 1)));
    ++out.counts[size_t(bin)];
    out.periods[size_t(bin)] = MapLight::classify(photo.captureDate);
  }
  return out;
}

void MapShutterRhythmChart::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The lowest 12 units belong to the labels: at a height of 36 the bars get 24 and stand on the
  // baseline at y = 25, where the label strip begins.
  const double h = height() - 12.0;
  if (rhythm_.drawn) {
    const double step = width() / double(kBins);
    const double barWidth = std::max(step - 1.6, 1.2);
    const double radius = std::min(step / 3, 1.5);
    const int most = std::max(1, *std::max_element(rhythm_.counts.begin(), rhythm_.counts.end()));
    p.setPen(Qt::NoPen);
    for (int i = 0; i < kBins; ++i) {
      const int c = rhythm_.counts[size_t(i)];
      if (c <= 0) continue;
      // Bars scale to the fullest one, with a minimum so that a lone shot still shows: 1 photo
      // against 10 would be 2.4 high and is raised to 2.5.
      const double barHeight = std::max(h * c / most, 2.5);
      const MapLightColor light = MapLight::color(rhythm_.periods[size_t(i)]);
      QColor fill = QColor::fromRgbF(float(light.red), float(light.green), float(light.blue));
      fill.setAlphaF(float(double(c) / most * 0.48 + 0.45));
      p.setBrush(fill);
      p.drawRoundedRect(QRectF(step * i + 0.8, h - barHeight + 1, barWidth, barHeight), radius, radius);
    }
    p.setPen(QPen(primary(*this, 0.1), 0.5));
    p.drawLine(QPointF(0, h + 1), QPointF(width(), h + 1));
  }
  QFont font = DS::Font::system(8, QFont::Medium, DS::Font::Design::Monospaced);
  p.setFont(font);
  const QRectF labels(0, height() - 11, width(), 11);
  p.setPen(palette().color(QPalette::PlaceholderText));
  p.drawText(labels, Qt::AlignLeft | Qt::AlignVCenter, rhythm_.firstLabel);
  p.drawText(labels, Qt::AlignRight | Qt::AlignVCenter, rhythm_.lastLabel);
  p.setPen(DS::System::tertiaryLabel.current());
  p.drawText(labels, Qt::AlignHCenter | Qt::AlignVCenter, QStringLiteral("快门密度"));
}
