/*
 * Paints a tile in layers, from sea and land up to glaciers, grid, rivers, coasts and borders.
 * frameOf fixes how the tile's pixels map to map points, and the helpers use that frame to cull,
 * simplify and clip outlines before drawing. At low zooms the land shapes first go into a coverage
 * mask, which paintPicture uses to mix separately toned land and sea; otherwise they are filled
 * with flat colours. Layer order matters, because each step paints over the ones before. No state
 * is kept between calls.
 */
#include "WorldTileRenderer.h"

#include "mapcanvas/Clip.h"
#include "mapcanvas/MapPalette.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace mapcanvas {

namespace {

// Where a tile sits in the world and how its pixels map to map points.
struct TileFrame {
  double originX, originY;   // map points at the tile's top-left corner
  double pointsPerPixel;     // map points per image pixel
  double size;               // image pixels per side

  QPointF toImage(MapPoint p, double shift) const {
    // The shift moves a line by whole worlds before it is placed in the tile.
    return {(p.x + shift - originX) / pointsPerPixel, (p.y - originY) / pointsPerPixel};
  }
  MapRect bounds(double marginPixels) const {
    const double m = marginPixels * pointsPerPixel;
    return {originX - m, originY - m, size * pointsPerPixel + 2 * m, size * pointsPerPixel + 2 * m};
  }
};

TileFrame frameOf(const TileKey& key) {
  // Each zoom level halves the tile's span: at zoom 3 a tile covers an eighth of the world's
  // width.
  const double pointsPerTile = kWorldSize / std::exp2(key.z);
  const double size = key.pixelSize();
  return {key.x * pointsPerTile, key.y * pointsPerTile, pointsPerTile / size, size};
}

// The world copies (shifts of x) in which a line's bounds touch the tile.
template <class Fn>
void forEachCopy(const MapRect& lineBounds, const MapRect& tile, Fn&& fn) {
  // Unwrapped lines may leave the world on either side. One spanning 0.99 to 1.01 world widths is
  // drawn unshifted in the last tile column and, shifted by -1 world, in the first.
  for (double shift : {0.0, -kWorldSize, kWorldSize}) {
    if (lineBounds.offsetBy(shift, 0).intersects(tile)) fn(shift);
  }
}

void fillRings(QPainter& p, const std::vector<GeoLine>& rings, const TileFrame& frame, double tolerance) {
  const MapRect tile = frame.bounds(2);
  // Two pixels beyond the tile, matching the culling margin, so the edges made by clipping and
  // their antialiasing fall outside the image.
  const QRectF clip(-2, -2, frame.size + 4, frame.size + 4);
  for (const GeoLine& ring : rings) {
    forEachCopy(ring.bounds, tile, [&](double shift) {
      QPolygonF polygon;
      polygon.reserve(qsizetype(ring.points.size()));
      for (size_t i = 0; i < ring.points.size(); ++i) {
        // Line ends have infinite significance and so pass at any tolerance.
        if (ring.significance[i] >= tolerance) polygon.append(frame.toImage(ring.points[i], shift));
      }
      const QPolygonF clipped = Clip::polygon(polygon, clip);
      // Clipping can leave fewer than three points, which enclose no area.
      if (clipped.size() >= 3) p.drawPolygon(clipped, Qt::OddEvenFill);
    });
  }
}

void strokeLines(QPainter& p, const std::vector<GeoLine>& lines, const TileFrame& frame, double tolerance) {
  const MapRect tile = frame.bounds(4);
  const QRectF clip(-4, -4, frame.size + 8, frame.size + 8);
  // Collects image points across consecutive visible chunks, so a line is stroked in one piece
  // with proper joins rather than chunk by chunk.
  QPolygonF run;
  auto flush = [&] {
    for (const Clip::Run& piece : Clip::polyline(run, clip)) p.drawPolyline(piece.points);
    run.clear();
  };
  for (const GeoLine& line : lines) {
    forEachCopy(line.bounds, tile, [&](double shift) {
      for (const GeoLine::Chunk& chunk : line.chunks) {
        if (!chunk.bounds.offsetBy(shift, 0).intersects(tile)) {
          // Ends the run at a culled chunk; otherwise a straight line would be drawn across the
          // gap to the next visible one.
          flush();
          continue;
        }
        // A chunk's first point is the previous chunk's last, so it is skipped when the run
        // already holds it. After a flush the run is empty and the point is needed.
        for (int i = run.isEmpty() ? chunk.begin : chunk.begin + 1; i <= chunk.end; ++i) {
          // Chunk ends are kept below the tolerance too, so a run reaches the full extent of its
          // chunks.
          if (i == chunk.begin || i == chunk.end || line.significance[size_t(i)] >= tolerance) {
            run.append(frame.toImage(line.points[size_t(i)], shift));
          }
        }
      }
      // The next copy uses another shift and the next line other points, so neither may continue
      // this run.
      flush();
    });
  }
}

struct Rgb {
  float r, g, b;
  static Rgb of(const QColor& c) { return {float(c.redF()), float(c.greenF()), float(c.blueF())}; }
  Rgb operator+(const Rgb& o) const { return {r + o.r, g + o.g, b + o.b}; }
  Rgb operator-(const Rgb& o) const { return {r - o.r, g - o.g, b - o.b}; }
  Rgb operator*(float t) const { return {r * t, g * t, b * t}; }
  QRgb rgb() const {
    // Adding a half rounds to nearest, so 0.5 becomes 128; the clamp keeps overshoot from spilling
    // into another channel.
    auto c = [](float v) { return std::clamp(int(v * 255 + 0.5f), 0, 255); };
    return qRgb(c(r), c(g), c(b));
  }
};

// Eases from 0 to 1 with flat ends. For the range 0.12 to 0.62, v = 0.37 gives t = 0.5 and a
// result of 0.5.
float smoothstep(float from, float to, float v) {
  const float t = std::clamp((v - from) / (to - from), 0.0f, 1.0f);
  return t * t * (3 - 2 * t);
}

// Land and sea toned by the Earth picture, mixed by the land mask's coverage.
void paintPicture(QImage& image, const QImage& mask, const QImage& picture, const TileFrame& frame, bool dark,
                  double strength) {
  const MapPalette& palette = MapPalette::forAppearance(dark);
  const int size = image.width();
  const int pw = picture.width(), ph = picture.height();
  const auto columns = static_cast<size_t>(size);
  std::vector<int> x0(columns), x1(columns);
  std::vector<float> fx(columns);
  // The horizontal sample positions are the same in each row, so they are worked out once per
  // column.
  for (int i = 0; i < size; ++i) {
    const double x = frame.originX + (i + 0.5) * frame.pointsPerPixel;
    double u = std::fmod(x / kWorldSize, 1.0);
    if (u < 0) u += 1;
    const double sx = u * pw - 0.5;
    const int ix = int(std::floor(sx));
    fx[size_t(i)] = float(sx - ix);
    // Wraps sampling across the picture's side edges. For sx = -0.3, ix is -1, the left sample is
    // column pw - 1, the right one column 0 and the weight 0.7, so no seam shows at 180°.
    x0[size_t(i)] = (ix % pw + pw) % pw;
    x1[size_t(i)] = (ix + 1) % pw;
  }
  const Rgb sea = Rgb::of(palette.sea), seaDeep = Rgb::of(palette.seaDeep), seaShallow = Rgb::of(palette.seaShallow);
  const Rgb land = Rgb::of(palette.land), green = Rgb::of(palette.landGreen), bright = Rgb::of(palette.landBright);
  const Rgb ice = Rgb::of(palette.ice), lights = Rgb::of(palette.lights);
  const float s = float(strength);
  for (int j = 0; j < size; ++j) {
    const double latitude = coordinateFor({0, frame.originY + (j + 0.5) * frame.pointsPerPixel}).latitude;
    // The picture's rows are evenly spaced in latitude but the tile's are not, so the latitude is
    // computed per row. At the poles the clamp repeats the edge row instead of wrapping.
    const double sy = std::clamp((90 - latitude) / 180 * ph - 0.5, 0.0, ph - 1.0);
    const int y0 = int(sy), y1 = std::min(y0 + 1, ph - 1);
    const float fy = float(sy - y0);
    const uchar* row0 = picture.constScanLine(y0);
    const uchar* row1 = picture.constScanLine(y1);
    const uchar* coverage = mask.constScanLine(j);
    auto* out = reinterpret_cast<QRgb*>(image.scanLine(j));
    for (int i = 0; i < size; ++i) {
      const float a = row0[x0[size_t(i)]] + (row0[x1[size_t(i)]] - row0[x0[size_t(i)]]) * fx[size_t(i)];
      const float b = row1[x0[size_t(i)]] + (row1[x1[size_t(i)]] - row1[x0[size_t(i)]]) * fx[size_t(i)];
      const float v = (a + (b - a) * fy) / 255.0f;
      Rgb landTone, seaTone;
      if (dark) {
        // The glow saturates at v = 0.625, where land takes 85% of the lights colour. The exponent
        // above 1 holds faint values down.
        const float glow = std::pow(std::min(v * 1.6f, 1.0f), 1.3f) * 0.85f;
        landTone = land + (lights - land) * glow;
        seaTone = sea;
      } else {
        landTone = green + (bright - green) * smoothstep(0.12f, 0.62f, v);
        landTone = landTone + (ice - landTone) * smoothstep(0.78f, 0.95f, v);
        // Shelves are a little brighter than the deep ocean; brighter still are clouds, left out.
        const float shelf = smoothstep(0.05f, 0.2f, v) * (1 - smoothstep(0.28f, 0.45f, v));
        seaTone = seaDeep + (seaShallow - seaDeep) * shelf;
      }
      // Fades the picture's tones towards the flat palette colours; at strength 0 only those
      // remain, matching the flat branch in render().
      landTone = land + (landTone - land) * s;
      seaTone = sea + (seaTone - sea) * s;
      // Partly covered mask pixels blend both tones, which gives the coast its smooth edge.
      const float m = coverage[i] / 255.0f;
      out[i] = (seaTone + (landTone - seaTone) * m).rgb();
    }
  }
}

// Lines of latitude and longitude at a round step at least `spacing` tile pixels apart.
void paintGraticule(QPainter& p, const TileFrame& frame, const QColor& color, double spacing) {
  const double pixelsPerDegree = kWorldSize / 360 / frame.pointsPerPixel;
  double step = 30;
  // Picks the finest step still wide enough. With 256-pixel tiles at zoom 5 a degree is about 22.8
  // pixels, so for a spacing of 154 the 10° step (228) passes, 5° (114) stops the loop, and 10 is
  // used. If even 30° is too narrow, 30 stays.
  for (double s : {30.0, 10.0, 5.0, 2.0, 1.0, 0.5, 0.2, 0.1, 0.05, 0.02, 0.01, 0.005, 0.002, 0.001}) {
    if (s * pixelsPerDegree < spacing) break;
    step = s;
  }
  p.setPen(QPen(color, 0.8 * frame.size / TileKey::kSize));
  const MapRect tile = frame.bounds(1);
  const double west = coordinateFor({tile.minX(), 0}).longitude, east = coordinateFor({tile.maxX(), 0}).longitude;
  const double north = coordinateFor({0, tile.minY()}).latitude, south = coordinateFor({0, tile.maxY()}).latitude;
  // Starting on a multiple of the step makes neighbouring tiles of one zoom draw the same
  // meridians, so the grid joins up.
  for (double lon = std::floor(west / step) * step; lon <= east; lon += step) {
    const double x = (mapPointFor({0, lon}).x - frame.originX) / frame.pointsPerPixel;
    p.drawLine(QPointF(x, 0), QPointF(x, frame.size));
  }
  for (double lat = std::floor(south / step) * step; lat <= north; lat += step) {
    const double y = (mapPointFor({lat, 0}).y - frame.originY) / frame.pointsPerPixel;
    p.drawLine(QPointF(0, y), QPointF(frame.size, y));
  }
}

}  // namespace

// Gives 1 up to zoom 5, about 0.67 at 6, 0.33 at 7 and 0 from 8 on.
double WorldTileRenderer::pictureStrength(int zoom) { return std::clamp((8.0 - zoom) / 3.0, 0.0, 1.0); }

QImage WorldTileRenderer::render(const WorldData* world, const TileKey& key) {
  const MapPalette& palette = MapPalette::forAppearance(key.dark);
  const TileFrame frame = frameOf(key);
  const int size = key.pixelSize();
  QImage image(size, size, QImage::Format_RGB32);
  image.fill(palette.sea);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  if (!world || !world->hasOutlines()) {
    paintGraticule(p, frame, palette.graticule, 0.6 * size);
    return image;
  }
  // Outlines lose the points that move them by less than a third of a pixel.
  const double tolerance = frame.pointsPerPixel / 3;
  const QImage& picture = key.dark ? world->nightLights() : world->dayRelief();
  // A missing picture counts as strength 0, so the flat branch draws the land and paintPicture
  // never divides by a zero width.
  const double strength = picture.isNull() ? 0 : pictureStrength(key.z);
  if (strength > 0) {
    QImage mask(size, size, QImage::Format_Alpha8);
    mask.fill(Qt::transparent);
    {
      QPainter m(&mask);
      m.setRenderHint(QPainter::Antialiasing);
      m.setPen(Qt::NoPen);
      m.setBrush(Qt::black);
      fillRings(m, world->land(), frame, tolerance);
      // Clear erases coverage where lakes lie; returning to SourceOver then lets islands within
      // lakes count as land again.
      m.setCompositionMode(QPainter::CompositionMode_Clear);
      fillRings(m, world->lakes(), frame, tolerance);
      m.setCompositionMode(QPainter::CompositionMode_SourceOver);
      fillRings(m, world->lakeIslands(), frame, tolerance);
    }
    // The painter is closed while paintPicture writes the pixels directly. begin() starts with
    // default state, so the render hint has to be set again.
    p.end();
    paintPicture(image, mask, picture, frame, key.dark, strength);
    p.begin(&image);
    p.setRenderHint(QPainter::Antialiasing);
  } else {
    p.setPen(Qt::NoPen);
    p.setBrush(palette.land);
    fillRings(p, world->land(), frame, tolerance);
    // Lakes are painted over the land in the sea colour, so the order land, lakes, lake islands
    // must hold.
    p.setBrush(palette.sea);
    fillRings(p, world->lakes(), frame, tolerance);
    p.setBrush(palette.land);
    fillRings(p, world->lakeIslands(), frame, tolerance);
  }
  p.setPen(Qt::NoPen);
  QColor ice = palette.ice;
  // Slightly transparent, so the tones beneath still show through the ice.
  ice.setAlphaF(0.85f);
  p.setBrush(ice);
  fillRings(p, world->glaciers(), frame, tolerance);

  const double scale = key.scale;
  const int z = key.z;
  // Where the outlines run out of detail a faint chart grid keeps scale and motion readable.
  if (z >= 9) {
    QColor grid = palette.graticule;
    grid.setAlphaF(grid.alphaF() * 0.6f);
    paintGraticule(p, frame, grid, 0.7 * size);
  }
  p.setBrush(Qt::NoBrush);
  if (z >= 4) {
    // The width grows from 0.5 at zoom 4 and reaches its limit of 1.6 at zoom 14; the key's scale
    // then turns it into image pixels.
    p.setPen(QPen(palette.river, std::clamp(0.5 + 0.12 * (z - 4), 0.5, 1.6) * scale, Qt::SolidLine, Qt::RoundCap,
                  Qt::RoundJoin));
    strokeLines(p, world->rivers(), frame, tolerance);
    p.setPen(QPen(palette.coast, 0.6 * scale));
    strokeLines(p, world->lakes(), frame, tolerance);
  }
  // Stroked after the rivers, so the coastline covers their mouths. Its width stops growing at
  // zoom 7.
  p.setPen(QPen(palette.coast, std::clamp(0.6 + 0.1 * z, 0.6, 1.3) * scale, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  strokeLines(p, world->land(), frame, tolerance);
  if (z >= 5) {
    p.setPen(QPen(palette.stateBorder, 0.7 * scale, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    strokeLines(p, world->stateBorders(), frame, tolerance);
  }
  if (z >= 1) {
    p.setPen(QPen(palette.border, std::clamp(0.5 + 0.15 * z, 0.6, 1.6) * scale, Qt::SolidLine, Qt::RoundCap,
                  Qt::RoundJoin));
    strokeLines(p, world->borders(), frame, tolerance);
  }
  return image;
}

}  // namespace mapcanvas
