#include "TileLayer.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace mapcanvas {

namespace {

constexpr int kAncestorSearch = 8;
// A tile server's own tile one or two levels up beats the offline world's.
constexpr int kNearAncestors = 2;

// Each tile of a view: its key and the column in the unwrapped world (x may run past the edges).
struct Slot {
  TileKey key;
  qint64 column;
};

std::vector<Slot> placedTiles(const Viewport& viewport, int scale, bool dark, int maximumZoom) {
  std::vector<Slot> out;
  const int level = TileLayer::levelFor(viewport.zoom(), maximumZoom);
  const qint64 n = qint64(1) << level;
  const double tilePoints = kWorldSize / double(n);
  const MapRect visible = viewport.visibleMapRect();
  const qint64 x0 = qint64(std::floor(visible.minX() / tilePoints)), x1 = qint64(std::floor(visible.maxX() / tilePoints));
  const qint64 y0 = std::max<qint64>(0, qint64(std::floor(visible.minY() / tilePoints)));
  const qint64 y1 = std::min<qint64>(n - 1, qint64(std::floor(visible.maxY() / tilePoints)));
  for (qint64 y = y0; y <= y1; ++y) {
    for (qint64 x = x0; x <= x1; ++x) {
      const int wrapped = int(((x % n) + n) % n);
      out.push_back({TileKey{level, wrapped, int(y), scale, dark}, x});
    }
  }
  const MapPoint c = viewport.center();
  auto distance = [&](const Slot& s) {
    const double dx = (s.column + 0.5) * tilePoints - c.x, dy = (s.key.y + 0.5) * tilePoints - c.y;
    return dx * dx + dy * dy;
  };
  std::stable_sort(out.begin(), out.end(), [&](const Slot& a, const Slot& b) { return distance(a) < distance(b); });
  return out;
}

QRectF screenRect(const Viewport& viewport, int level, qint64 column, int row, qreal dpr) {
  const double tilePoints = kWorldSize / std::exp2(level);
  const QPointF a = viewport.toScreen({column * tilePoints, row * tilePoints});
  const QPointF b = viewport.toScreen({(column + 1) * tilePoints, (row + 1) * tilePoints});
  // Edges on whole device pixels, shared exactly by neighbours, so no seam shows between tiles.
  auto snap = [dpr](double v) { return std::round(v * dpr) / dpr; };
  return QRectF(QPointF(snap(a.x()), snap(a.y())), QPointF(snap(b.x()), snap(b.y())));
}

// A held ancestor `from` to `to` levels up, the part of it over the tile enlarged.
bool addAncestor(std::vector<TileLayer::Piece>& out, const QRectF& target, const TileKey& key, TileCache& cache,
                 int from, int to) {
  for (int k = from; k <= to && key.z - k >= 0; ++k) {
    const TileKey ancestor{key.z - k, key.x >> k, key.y >> k, key.scale, key.dark};
    QImage image = cache.tile(ancestor);
    if (image.isNull()) continue;
    if (k == 0) {
      out.push_back({target, std::move(image), QRectF()});
      return true;
    }
    const double part = double(image.width()) / double(1 << k);
    const int mask = (1 << k) - 1;
    out.push_back({target, std::move(image), QRectF((key.x & mask) * part, (key.y & mask) * part, part, part)});
    return true;
  }
  return false;
}

bool addChildren(std::vector<TileLayer::Piece>& out, const QRectF& target, const TileKey& key, TileCache& cache) {
  bool any = false;
  for (int i = 0; i < 4; ++i) {
    const TileKey child{key.z + 1, key.x * 2 + (i & 1), key.y * 2 + (i >> 1), key.scale, key.dark};
    QImage image = cache.tile(child);
    if (image.isNull()) continue;
    const QRectF quarter(target.x() + (i & 1) * target.width() / 2, target.y() + (i >> 1) * target.height() / 2,
                         target.width() / 2, target.height() / 2);
    out.push_back({quarter, std::move(image), QRectF()});
    any = true;
  }
  return any;
}

// A coarser tile of the cache's own close above stands in for a missing one before the fallback.
bool heldNearAbove(const TileCache& cache, const TileKey& key) {
  for (int k = 1; k <= kNearAncestors && key.z - k >= 0; ++k) {
    if (cache.contains({key.z - k, key.x >> k, key.y >> k, key.scale, key.dark})) return true;
  }
  return false;
}

// How many levels above a tile its stand-in from the fallback is: the fallback may stop
// shallower than the tile's own source.
int fallbackDepth(const TileKey& key, const TileCache& fallback) {
  return std::max(0, key.z - std::max(fallback.provider().maximumZoom(), 0));
}

// Where the source has nothing yet, or nothing at all: a coarser tile of its own close above,
// else the fallback's, else anything of its own.
void addStandIn(std::vector<TileLayer::Piece>& out, const QRectF& target, const TileKey& key, TileCache& cache) {
  const std::shared_ptr<TileCache> fallback = cache.fallback();
  if (fallback) {
    if (addAncestor(out, target, key, cache, 1, kNearAncestors)) return;
    const int depth = fallbackDepth(key, *fallback);
    if (addAncestor(out, target, key, *fallback, depth, depth + kAncestorSearch)) return;
  }
  if (addAncestor(out, target, key, cache, 1, kAncestorSearch)) return;
  addChildren(out, target, key, cache);
}

}  // namespace

int TileLayer::levelFor(double zoom, int maximumZoom) {
  return std::clamp(int(std::lround(zoom)), 0, std::max(maximumZoom, 0));
}

int TileLayer::tileScaleFor(qreal devicePixelRatio) { return devicePixelRatio > 1.25 ? 2 : 1; }

std::vector<TileKey> TileLayer::needed(const Viewport& viewport, int scale, bool dark, int maximumZoom) {
  std::vector<TileKey> keys;
  for (const Slot& s : placedTiles(viewport, scale, dark, maximumZoom)) {
    if (std::find(keys.begin(), keys.end(), s.key) == keys.end()) keys.push_back(s.key);
  }
  return keys;
}

TileLayer::Coverage TileLayer::coverage(const Viewport& viewport, TileCache& cache, int scale, bool dark) {
  Coverage c;
  QString retrying;
  for (const TileKey& key : needed(viewport, scale, dark, cache.provider().maximumZoom())) {
    ++c.needed;
    if (cache.contains(key)) continue;
    if (const auto error = cache.failure(key)) {
      if (c.failed++ == 0) c.error = *error;
    } else {
      ++c.missing;
    }
    if (const auto last = cache.lastFailure(key)) {
      if (c.failing++ == 0) retrying = *last;
    }
  }
  if (c.error.isEmpty()) c.error = retrying;
  return c;
}

QRegion TileLayer::failingArea(const Viewport& viewport, TileCache& cache, int scale, bool dark) {
  QRegion area;
  for (const Slot& s : placedTiles(viewport, scale, dark, cache.provider().maximumZoom())) {
    if (cache.contains(s.key) || !cache.lastFailure(s.key) || heldNearAbove(cache, s.key)) continue;
    area += screenRect(viewport, s.key.z, s.column, s.key.y, 1).toAlignedRect();
  }
  return area & QRect(QPoint(), viewport.size().toSize());
}

std::optional<QRegion> TileLayer::offlineNamesArea(const Viewport& viewport, TileCache& cache, int scale, bool dark,
                                                   const Coverage& coverage) {
  if (cache.provider().showsPlaceLabels()) return QRegion();
  if (!cache.fallback() || coverage.failing == 0) return std::nullopt;
  // Nothing of the server's came at all: the offline map is all there is.
  if (coverage.failed > 0 && coverage.failed + coverage.missing == coverage.needed) return QRegion();
  QRegion area = failingArea(viewport, cache, scale, dark);
  if (area.isEmpty()) return std::nullopt;
  return area;
}

std::vector<TileKey> TileLayer::fallbackNeeded(const Viewport& viewport, TileCache& cache, int scale, bool dark) {
  std::vector<TileKey> keys;
  const std::shared_ptr<TileCache> fallback = cache.fallback();
  if (!fallback) return keys;
  for (const TileKey& key : needed(viewport, scale, dark, cache.provider().maximumZoom())) {
    if (cache.contains(key) || heldNearAbove(cache, key)) continue;
    const int depth = fallbackDepth(key, *fallback);
    const TileKey standIn{key.z - depth, key.x >> depth, key.y >> depth, key.scale, key.dark};
    if (std::find(keys.begin(), keys.end(), standIn) == keys.end()) keys.push_back(standIn);
  }
  return keys;
}

std::vector<TileLayer::Piece> TileLayer::pieces(const Viewport& viewport, TileCache& cache, int scale, bool dark,
                                               qreal dpr) {
  std::vector<Piece> out;
  for (const Slot& s : placedTiles(viewport, scale, dark, cache.provider().maximumZoom())) {
    const QRectF target = screenRect(viewport, s.key.z, s.column, s.key.y, dpr);
    QImage image = cache.tile(s.key);
    if (!image.isNull()) {
      out.push_back({target, std::move(image), QRectF()});
    } else {
      addStandIn(out, target, s.key, cache);
    }
  }
  // Far past a source's deepest level a tile covers many screens: only the part on screen is
  // drawn, or the picture enlarged for it would be larger than memory allows.
  const QRectF view(QPointF(), viewport.size());
  for (Piece& piece : out) {
    if (piece.target.width() <= 2 * view.width() && piece.target.height() <= 2 * view.height()) continue;
    const QRectF shown = piece.target.intersected(view);
    const QRectF source = piece.source.isNull() ? QRectF(piece.image.rect()) : piece.source;
    const double sx = source.width() / piece.target.width(), sy = source.height() / piece.target.height();
    piece.source = QRectF(source.x() + (shown.x() - piece.target.x()) * sx, source.y() + (shown.y() - piece.target.y()) * sy,
                          shown.width() * sx, shown.height() * sy);
    piece.target = shown;
  }
  std::erase_if(out, [](const Piece& piece) { return piece.target.isEmpty(); });
  return out;
}

void TileLayer::drawPieces(QPainter& p, const std::vector<Piece>& pieces, bool smooth) {
  p.save();
  p.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
  p.setRenderHint(QPainter::Antialiasing, false);
  for (const Piece& piece : pieces) {
    if (piece.source.isNull()) {
      p.drawImage(piece.target, piece.image);
    } else {
      p.drawImage(piece.target, piece.image, piece.source);
    }
  }
  p.restore();
}

}  // namespace mapcanvas
