/*
 * Chooses the city names for each whole zoom level once, in the constructor, then paints them on
 * demand. place() walks the places in rank order and keeps a name only if its padded box is clear
 * of those kept before, filing it under a grid cell. layout() collects the names from the cells
 * under a view, image() renders and caches each name's picture, and draw() paints the result.
 * After construction the levels stay as they are and only the image cache changes.
 */
#include "PlaceLabels.h"

#include "mapcanvas/MapPalette.h"

#include "design/DS.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <cmath>
#include <numbers>
#include <numeric>

namespace mapcanvas {

namespace {

// Cell side in pixels at a level's own scale. place() files names by it and layout() finds them by
// it, so both must use the same value.
constexpr double kCell = 256;
constexpr double kDotRadius = 2.5;
constexpr double kGap = 4;      // between dot and name
constexpr double kPadding = 6;  // kept free around a name
constexpr double kHalo = 2.6;

QFont labelFont(bool capital) { return DS::Font::system(capital ? 12 : 11, capital ? QFont::DemiBold : QFont::Medium); }

// Puts cx in the high 32 bits and cy in the low 32. The cast through quint32 keeps a negative cy
// from spreading its sign bits over cx: -1 fills the low half only.
quint64 cellKey(qint64 cx, qint64 cy) { return (quint64(cx) << 32) ^ quint64(quint32(cy)); }

}  // namespace

PlaceLabels::PlaceLabels(std::shared_ptr<const WorldData> world) : world_(std::move(world)) {
  // Sized before the check for a missing world, so that placesAtLevel() then finds empty levels
  // instead of reading past the end.
  levels_.resize(kMaxLevel + 1);
  if (!world_) return;
  const std::vector<Place>& places = world_->places();
  // Capitals go before cities up to three times their size.
  order_.resize(places.size());
  std::iota(order_.begin(), order_.end(), 0);
  // A capital of 1,000,000 ranks as 3,000,000, ahead of a city of 2,900,000.
  auto rank = [&](int i) { return double(places[size_t(i)].population) * (places[size_t(i)].capital ? 3 : 1); };
  // Stable, so places of equal rank keep the world's order and the same names win each time.
  std::stable_sort(order_.begin(), order_.end(), [&](int a, int b) { return rank(a) > rank(b); });
  // Widths add up the characters' advances, measured once each: tens of thousands of names
  // measured whole would take a quarter of a second, and a box a kerning pair too wide is harmless.
  const QFontMetricsF regular(labelFont(false)), capital(labelFont(true));
  // One table per font, since capitals are set larger and bolder.
  QHash<QChar, double> advances[2];
  boxes_.reserve(places.size());
  for (const Place& p : places) {
    const QFontMetricsF& metrics = p.capital ? capital : regular;
    QHash<QChar, double>& known = advances[p.capital ? 1 : 0];
    double w = 2 * kHalo;
    for (QChar ch : p.name) {
      auto it = known.constFind(ch);
      if (it == known.cend()) it = known.insert(ch, metrics.horizontalAdvance(ch));
      w += *it;
    }
    const double h = metrics.height() + 2 * kHalo;
    // Relative to the city's point: the box starts 2.5 + 4 - 2.6 = 3.9 pixels to its right, halo
    // included, and is centred on it vertically.
    boxes_.push_back(QRectF(kDotRadius + kGap - kHalo, -h / 2, w, h));
  }
  // Needs order_ and boxes_ complete, as place() reads both.
  for (int z = 0; z <= kMaxLevel; ++z) place(z);
}

namespace {
std::once_flag sharedOnce;
std::atomic<PlaceLabels*> sharedLabels{nullptr};
}  // namespace

void PlaceLabels::prepareShared() {
  // The pointer is stored only after the constructor has returned, so shared() sees either null or
  // a finished object.
  std::call_once(sharedOnce, [] { sharedLabels = new PlaceLabels(WorldData::shared()); });
}

PlaceLabels* PlaceLabels::shared() { return sharedLabels.load(); }

// The table covers levels 0 to 10; from 11 on every place qualifies. A city of 60,000 first
// qualifies at level 8, where the threshold is 50,000. A capital of 2,500,000 qualifies from level
// 0, a smaller one from level 3 at the latest. z must not be negative.
bool PlaceLabels::eligible(const Place& p, int z) const {
  static constexpr qint64 kThreshold[] = {8'000'000, 8'000'000, 6'000'000, 3'000'000, 1'000'000, 500'000,
                                          200'000,   100'000,   50'000,    20'000,    5'000};
  if (z >= int(std::size(kThreshold))) return true;
  if (p.capital && z >= 3) return true;
  if (p.capital && p.population >= 2'000'000) return true;
  return p.population >= kThreshold[z];
}

const PlaceLabels::Level& PlaceLabels::level(int z) const { return levels_[size_t(std::clamp(z, 0, kMaxLevel))]; }

void PlaceLabels::place(int z) {
  Level& level = levels_[size_t(z)];
  const std::vector<Place>& places = world_->places();
  // Pixels per map point when the world is 256 * 2^z pixels wide, 1024 at level 2.
  const double scale = 256 * std::exp2(z) / kWorldSize;
  QHash<quint64, std::vector<QRectF>> taken;
  for (int i : order_) {
    const Place& place = places[size_t(i)];
    if (!eligible(place, z)) continue;
    const MapPoint mp = mapPointFor(place.coordinate);
    const QPointF at(mp.x * scale, mp.y * scale);
    const QRectF box = boxes_[size_t(i)];
    // The dot counts as part of the box, so no name covers another city's dot. Both boxes carry
    // the padding, which leaves at least 12 pixels between two kept names.
    const QRectF world = box.united(QRectF(-kDotRadius, -kDotRadius, 2 * kDotRadius, 2 * kDotRadius))
                             .translated(at)
                             .adjusted(-kPadding, -kPadding, kPadding, kPadding);
    const qint64 x0 = qint64(std::floor(world.left() / kCell)), x1 = qint64(std::floor(world.right() / kCell));
    const qint64 y0 = qint64(std::floor(world.top() / kCell)), y1 = qint64(std::floor(world.bottom() / kCell));
    bool free = true;
    for (qint64 cx = x0; cx <= x1 && free; ++cx) {
      for (qint64 cy = y0; cy <= y1 && free; ++cy) {
        for (const QRectF& other : taken.value(cellKey(cx, cy))) {
          if (other.intersects(world)) {
            free = false;
            break;
          }
        }
      }
    }
    // The place is left out at this level only; smaller places after it may still fit elsewhere.
    if (!free) continue;
    // The box goes into every cell it touches. Two overlapping boxes therefore share a cell, and
    // the search above need look only in the new box's own cells.
    for (qint64 cx = x0; cx <= x1; ++cx) {
      for (qint64 cy = y0; cy <= y1; ++cy) taken[cellKey(cx, cy)].push_back(world);
    }
    const int index = int(level.labels.size());
    level.labels.push_back({i, mp, box});
    // Filed under the cell of its point alone, unlike the box, so layout() meets each label once
    // per world copy.
    level.buckets[cellKey(qint64(std::floor(at.x() / kCell)), qint64(std::floor(at.y() / kCell)))].push_back(index);
  }
}

std::vector<int> PlaceLabels::placesAtLevel(int z) {
  std::vector<int> out;
  for (const Label& l : level(z).labels) out.push_back(l.place);
  return out;
}

QString PlaceLabels::imageKey(int place, bool dark, qreal dpr) {
  return QStringLiteral("%1|%2|%3").arg(place).arg(dark).arg(dpr);
}

QImage PlaceLabels::image(int place, bool dark, qreal dpr) {
  const QString key = imageKey(place, dark, dpr);
  // Returns a copy, which shares its pixels, because a later insert may evict the cached object.
  if (QImage* cached = images_.object(key)) return *cached;
  const Place& p = world_->places()[size_t(place)];
  const MapPalette& palette = MapPalette::forAppearance(dark);
  const QFont font = labelFont(p.capital);
  const QFontMetricsF metrics(font);
  const double w = kDotRadius * 2 + kGap + metrics.horizontalAdvance(p.name) + 2 * kHalo + 2;
  const double h = std::max(metrics.height(), 2 * kDotRadius) + 2 * kHalo;
  QImage image(QSize(int(std::ceil(w * dpr)), int(std::ceil(h * dpr))), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(dpr);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  const double mid = h / 2;
  painter.setPen(QPen(palette.labelHalo, 1.6));
  painter.setBrush(palette.cityDot);
  // The dot's centre lies kDotRadius + 0.5 from the left edge and halfway down. layout() subtracts
  // the same offsets to put it on the city, so change both together.
  painter.drawEllipse(QPointF(kDotRadius + 0.5, mid), kDotRadius, kDotRadius);
  // The halo is the name drawn round its place in a ring of offsets: glyphs come from the glyph
  // cache, where stroking the name's outline would cost a millisecond a name.
  const QPointF at(2 * kDotRadius + kGap + 0.5, DS::Font::baselineCentredOn(font, mid));
  painter.setFont(font);
  painter.setPen(palette.labelHalo);
  for (int i = 0; i < 12; ++i) {
    // Twelve steps of 30°, each 2.6 * 0.7 = 1.82 pixels from the name's place.
    const double angle = i * std::numbers::pi / 6;
    painter.drawText(at + QPointF(std::cos(angle), std::sin(angle)) * (kHalo * 0.7), p.name);
  }
  painter.setPen(palette.label);
  painter.drawText(at, p.name);
  painter.end();
  // The cache owns the new image. Each costs the default 1, so the limit of 800 counts images, not
  // bytes.
  images_.insert(key, new QImage(image));
  return image;
}

std::vector<PlaceLabels::Placed> PlaceLabels::layout(const Viewport& viewport, bool dark, qreal dpr, int maxNewImages,
                                                     int* left) {
  std::vector<Placed> out;
  int made = 0;
  if (!world_ || world_->places().empty()) return out;
  // The small addition lets a zoom that rounding left just under 3 count as 3. Views beyond
  // kMaxLevel use the last level's names.
  const int z = std::clamp(int(std::floor(viewport.zoom() + 1e-9)), 0, kMaxLevel);
  const Level& lv = level(z);
  const double scale = 256 * std::exp2(z) / kWorldSize;
  const MapRect visible = viewport.visibleMapRect();
  // Names reach up to a few hundred pixels to the right of their city.
  const double marginPoints = 300 / viewport.zoomScale();
  // Covers the world and its copies to the left and right. The search area moves against the
  // shift: for the right-hand copy it goes back by kWorldSize, so the buckets are read in the
  // world's own coordinates.
  for (double shift : {0.0, -kWorldSize, kWorldSize}) {
    const MapRect area = visible.insetBy(-marginPoints, -marginPoints).offsetBy(-shift, 0);
    if (area.maxX() < 0 || area.minX() > kWorldSize) continue;
    const qint64 x0 = qint64(std::floor(area.minX() * scale / kCell)), x1 = qint64(std::floor(area.maxX() * scale / kCell));
    const qint64 y0 = qint64(std::floor(area.minY() * scale / kCell)), y1 = qint64(std::floor(area.maxY() * scale / kCell));
    for (qint64 cx = x0; cx <= x1; ++cx) {
      for (qint64 cy = y0; cy <= y1; ++cy) {
        auto it = lv.buckets.constFind(cellKey(cx, cy));
        if (it == lv.buckets.cend()) continue;
        for (int index : *it) {
          const Label& label = lv.labels[size_t(index)];
          const QPointF anchor = viewport.toScreen({label.point.x + shift, label.point.y});
          // A negative limit means no limit, and names already in the cache do not count towards
          // it.
          if (maxNewImages >= 0 && !images_.contains(imageKey(label.place, dark, dpr))) {
            if (made >= maxNewImages) {
              if (left) ++*left;
              // Goes on instead of stopping, so cached names further along are still drawn and
              // `left` counts all those put off.
              continue;
            }
            ++made;
          }
          QImage img = image(label.place, dark, dpr);
          const double h = img.height() / dpr;
          out.push_back({QPointF(anchor.x() - kDotRadius - 0.5, anchor.y() - h / 2), std::move(img)});
        }
      }
    }
  }
  return out;
}

int PlaceLabels::draw(QPainter& painter, const Viewport& viewport, bool dark, int maxNewImages, const QRegion& within) {
  const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  int left = 0;
  std::vector<Placed> placed = layout(viewport, dark, dpr, maxNewImages, &left);
  // Runs after the layout, so the returned count also includes put-off names that lie outside
  // `within`.
  if (!within.isEmpty()) keepInside(placed, within);
  for (const Placed& p : placed) painter.drawImage(p.topLeft, p.image);
  return left;
}

void PlaceLabels::keepInside(std::vector<Placed>& placed, const QRegion& area) {
  std::erase_if(placed, [&area](const Placed& p) {
    // Rounds outwards to whole pixels, so a name partly over the area's edge fails the test.
    const QRect box = QRectF(p.topLeft, QSizeF(p.image.size()) / p.image.devicePixelRatio()).toAlignedRect();
    return area.intersected(box) != QRegion(box);
  });
}

}  // namespace mapcanvas
