/*
 * Reads outline, place and picture files into one WorldData that is not changed after loading.
 * Outline records become coordinate lists, and GeoLine::make turns each list into map points with
 * a significance per point for simplification and chunk bounds for culling. The pictures decode on
 * pool threads while the calling thread parses the rest, and load() joins them at the end.
 * shared() keeps one instance behind a mutex.
 */
#include "WorldData.h"

#include "PlaceNames.h"

#include <QFile>
#include <QtConcurrent/QtConcurrentRun>
#include <QtEndian>

#include <algorithm>
#include <bit>
#include <cmath>
#include <mutex>

namespace mapcanvas {

namespace {

constexpr int kChunkPoints = 128;

double distanceToSegment(MapPoint p, MapPoint a, MapPoint b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double lengthSquared = dx * dx + dy * dy;
  // A segment of zero length, as between the equal ends of a closed ring, falls back to the
  // distance from a.
  double t = lengthSquared > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / lengthSquared : 0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// Douglas–Peucker once, keeping each point's split distance, capped by its parent's so that a
// point kept at some tolerance always comes with the points that made it matter.
std::vector<float> significanceOf(const std::vector<MapPoint>& points) {
  std::vector<float> out(points.size(), 0);
  if (points.empty()) return out;
  out.front() = GeoLine::kAlways;
  out.back() = GeoLine::kAlways;
  struct Span {
    size_t from, to;
    float cap;
  };
  // An explicit stack replaces recursion, so a long, unevenly split line cannot exhaust the call
  // stack.
  std::vector<Span> stack{{0, points.size() - 1, GeoLine::kAlways}};
  while (!stack.empty()) {
    const Span s = stack.back();
    stack.pop_back();
    if (s.to <= s.from + 1) continue;
    // Starting below zero lets the first inner point win even when all distances are 0, as on a
    // straight line.
    double best = -1;
    size_t at = s.from + 1;
    for (size_t i = s.from + 1; i < s.to; ++i) {
      const double d = distanceToSegment(points[i], points[s.from], points[s.to]);
      if (d > best) {
        best = d;
        at = i;
      }
    }
    // If the parent split at 2 and this point lies 5 away, it is stored as 2. A tolerance of 3
    // then drops both, never the parent alone.
    const float value = std::min(float(best), s.cap);
    out[at] = value;
    stack.push_back({s.from, at, value});
    stack.push_back({at, s.to, value});
  }
  return out;
}

// Deliberately does not wrap: longitude 181 gives 361/360 of the world's width, just past the
// right edge.
double unwrappedX(double longitude) { return (longitude + 180) / 360 * kWorldSize; }

std::vector<GeoLine> makeLines(const std::vector<std::vector<Coordinate>>& lines, bool rings) {
  std::vector<GeoLine> out;
  out.reserve(lines.size());
  for (const auto& line : lines) {
    // GeoLine::make reads the first coordinate unconditionally, so empty lists must stop here; a
    // single point draws nothing either. Rings of three points or fewer are built as open lines.
    if (line.size() < 2) continue;
    out.push_back(GeoLine::make(line, rings && line.size() > 3));
  }
  return out;
}

// Bounds-checked big-endian reading of a Qt data stream.
class StreamReader {
 public:
  // Keeps a reference, so the byte array must outlive the reader.
  explicit StreamReader(const QByteArray& bytes) : data_(bytes) {}
  bool atEnd() const { return at_ >= data_.size(); }
  bool ok() const { return ok_; }
  quint32 u32() {
    if (!need(4)) return 0;
    const quint32 v = qFromBigEndian<quint32>(data_.constData() + at_);
    at_ += 4;
    return v;
  }
  qint64 i64() {
    if (!need(8)) return 0;
    const qint64 v = qFromBigEndian<qint64>(data_.constData() + at_);
    at_ += 8;
    return v;
  }
  double f64() { return std::bit_cast<double>(quint64(i64())); }
  QString string() {
    const quint32 length = u32();
    // QDataStream writes a null QString as this length. Other lengths count bytes of UTF-16, so an
    // odd one marks a broken record.
    if (length == 0xffffffffu) return {};
    if (length % 2 || !need(qsizetype(length))) {
      ok_ = false;
      return {};
    }
    QString s(qsizetype(length / 2), Qt::Uninitialized);
    qFromBigEndian<quint16>(data_.constData() + at_, s.size(), s.data());
    at_ += length;
    return s;
  }
  void skip(qsizetype n) {
    if (need(n)) at_ += n;
  }

 private:
  // Failure is sticky: after one read past the end, later reads return 0 or an empty string
  // without moving. A caller can therefore read a whole record and test ok() once.
  bool need(qsizetype n) {
    if (ok_ && n >= 0 && at_ + n <= data_.size()) return true;
    ok_ = false;
    return false;
  }
  const QByteArray& data_;
  qsizetype at_ = 0;
  bool ok_ = true;
};

QImage luminance(const QString& path) {
  QImage image(path);
  if (image.isNull()) return {};
  // One byte per pixel is the layout paintPicture reads straight from the scan lines.
  return image.convertToFormat(QImage::Format_Grayscale8);
}

// Guards sharedData, both the check and the assignment.
std::mutex sharedMutex;
std::shared_ptr<const WorldData> sharedData;

}  // namespace

GeoLine GeoLine::make(const std::vector<Coordinate>& coordinates, bool ring) {
  GeoLine line;
  line.closed = ring;
  line.points.reserve(coordinates.size() + 2);
  double previous = coordinates.front().longitude;
  double unwrapped = previous;
  double latitudeSum = 0;
  for (const Coordinate& c : coordinates) {
    // Takes the short way round between neighbours: from 179 to -179 the raw step is -358, which
    // becomes +2, so the line goes on to 181 instead of jumping back across the world.
    double delta = c.longitude - previous;
    if (delta > 180) delta -= 360;
    if (delta < -180) delta += 360;
    unwrapped += delta;
    previous = c.longitude;
    latitudeSum += c.latitude;
    line.points.push_back({unwrappedX(unwrapped), mapPointFor({c.latitude, 0}).y});
  }
  if (ring) {
    // A ring that encircles a pole ends about one world width from its start, while an ordinary
    // ring returns to nearly the same x. Half a world separates the two cases.
    const double turn = line.points.back().x - line.points.front().x;
    if (std::abs(turn) > kWorldSize / 2) {
      // Around a pole: close along a line just beyond the world's edge on that pole's side.
      const double edge = latitudeSum < 0 ? kWorldSize * 1.002 : -kWorldSize * 0.002;
      const MapPoint last = line.points.back(), first = line.points.front();
      line.points.push_back({last.x, edge});
      line.points.push_back({first.x, edge});
      line.points.push_back(first);
    } else if (!(line.points.back() == line.points.front())) {
      line.points.push_back(line.points.front());
    }
  }
  line.significance = significanceOf(line.points);
  line.bounds = MapRect::bounding(line.points);
  // Neighbouring chunks share an end point, so no segment falls between them: 300 points give
  // 0–128, 128–256 and 256–299. The condition also avoids a last chunk of one point, so 129 points
  // make a single chunk.
  for (int begin = 0; begin + 1 < int(line.points.size()); begin += kChunkPoints) {
    const int end = std::min(begin + kChunkPoints, int(line.points.size()) - 1);
    const std::vector<MapPoint> part(line.points.begin() + begin, line.points.begin() + end + 1);
    line.chunks.push_back({begin, end, MapRect::bounding(part)});
  }
  return line;
}

QString WorldData::defaultDirectory() { return QStringLiteral("/usr/share/marble/data"); }

std::vector<std::vector<Coordinate>> WorldData::readMicroWorldFile(const QString& path) {
  std::vector<std::vector<Coordinate>> lines;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return lines;
  const QByteArray bytes = file.readAll();
  const char* data = bytes.constData();
  // A trailing piece shorter than one 6-byte record is ignored.
  for (qsizetype at = 0; at + 6 <= bytes.size(); at += 6) {
    const qint16 code = qFromLittleEndian<qint16>(data + at);
    const qint16 latitude = qFromLittleEndian<qint16>(data + at + 2);
    const qint16 longitude = qFromLittleEndian<qint16>(data + at + 4);
    const Coordinate c{latitude / 60.0, longitude / 60.0};
    // The first record opens a line whatever its code, so back() below has something to refer to.
    // Lines left empty by invalid coordinates are dropped later in makeLines.
    if (code >= 1000 || lines.empty()) lines.emplace_back();
    if (c.isValid()) lines.back().push_back(c);
  }
  return lines;
}

std::vector<Place> WorldData::readPlacemarkCache(const QString& path) {
  std::vector<Place> places;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return places;
  const QByteArray bytes = file.readAll();
  StreamReader in(bytes);
  // The operands run left to right, so the first word is compared before the second is read. A
  // file too short for either fails too, since u32() then returns 0.
  if (in.u32() != 0x31415926u || in.u32() < 13 || !in.ok()) return places;
  constexpr double kDegrees = 180 / 3.14159265358979323846;
  while (!in.atEnd()) {
    Place place;
    place.name = in.string();
    // The stream holds radians, longitude first. Fields that are not kept must still be read in
    // their order, or each later field would start at the wrong byte.
    const double longitude = in.f64() * kDegrees;
    const double latitude = in.f64() * kDegrees;
    in.f64();  // altitude
    const QString role = in.string();
    in.string();  // description
    place.countryCode = in.string();
    in.string();  // state
    in.f64();     // area
    place.population = in.i64();
    in.skip(3);  // time zone
    place.coordinate = {latitude, longitude};
    // Ends the loop on a truncated or implausible record; places read before it are kept.
    if (!in.ok() || !place.coordinate.isValid() || place.name.isEmpty()) break;
    place.capital = role == QLatin1String("PPLC");
    places.push_back(std::move(place));
  }
  return places;
}

std::shared_ptr<const WorldData> WorldData::load(const QString& directory) {
  auto data = std::make_shared<WorldData>();
  const QString maps = directory + QStringLiteral("/maps/earth/");
  // The pictures decode on other threads while the outlines are read.
  QFuture<QImage> day = QtConcurrent::run(luminance, maps + QStringLiteral("bluemarble/bluemarble.jpg"));
  QFuture<QImage> night = QtConcurrent::run(luminance, maps + QStringLiteral("citylights/citylights.jpg"));
  const QString mwdb = directory + QStringLiteral("/mwdbii/");
  auto rings = [&](const char* name) { return makeLines(readMicroWorldFile(mwdb + QLatin1String(name)), true); };
  auto lines = [&](const char* name) { return makeLines(readMicroWorldFile(mwdb + QLatin1String(name)), false); };
  data->land_ = rings("PCOAST.PNT");
  auto islands = rings("PISLAND.PNT");
  // Islands join the continents in one list, so hasOutlines() is true if either file gave rings.
  data->land_.insert(data->land_.end(), std::make_move_iterator(islands.begin()), std::make_move_iterator(islands.end()));
  data->lakes_ = rings("PLAKE.PNT");
  data->lakeIslands_ = rings("PLAKEISLAND.PNT");
  data->glaciers_ = rings("PGLACIER.PNT");
  data->rivers_ = lines("RIVER.PNT");
  data->borders_ = lines("PDIFFBORDER.PNT");
  data->stateBorders_ = lines("PUSA48.DIFF.PNT");
  data->places_ = readPlacemarkCache(directory + QStringLiteral("/placemarks/cityplacemarks.cache"));
  // The interface is Chinese: so are the cities the gazetteer knows.
  PlaceNames::useChinese(data->places_);
  // Stable, so places with equal population keep their order from the file.
  std::stable_sort(data->places_.begin(), data->places_.end(),
                   [](const Place& a, const Place& b) { return a.population > b.population; });
  // Blocks until the decoding thread is done; a picture that failed to load arrives as a null
  // image.
  data->dayRelief_ = day.result();
  data->nightLights_ = night.result();
  return data;
}

std::shared_ptr<const WorldData> WorldData::shared() {
  std::lock_guard lock(sharedMutex);
  if (!sharedData) {
    // Loading happens under the lock, so concurrent first callers share one load. load() returns
    // an object even when files are absent, so that result is kept and the disk is not tried
    // again.
    sharedData = load(defaultDirectory());
  }
  return sharedData;
}

}  // namespace mapcanvas
