/*
 * Repaints a map snapshot as a watercolour. The snapshot is smoothed, each pixel is sorted into a
 * class by colour, and capped distances to water, land and park are measured. These drive a paint
 * pass, an edge pass and a final pass of small wave and tree marks, all writing into the same
 * bitmap while the class array stays fixed. Finished paintings are cached under the caller's key
 * plus theme and night mode; the cache is the one state shared between calls, and a mutex guards
 * it.
 */
#include "WatercolorMapStylizer.h"

#include "WatercolorPaperTextureCache.h"
#include "vision/ImageFilters.h"
#include "vision/ImageMat.h"

#include <QCache>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

// Smaller pictures are not painted: paint returns null and stylize hands the snapshot back.
constexpr int kMinimumSide = 33;
// With no grain, the water depth ramp in paint also reaches its full value at exactly 6, so larger
// distances would change nothing there.
constexpr std::uint8_t kFar = 6;  // distances are capped here, so they fit a byte
// The smoothing before classification: noise level 0.016, sharpness 0.45 of an edge-preserving
// noise reduction (ImageFilters::reduceNoise reads them as its bilateral threshold and unsharp
// amount).
constexpr double kNoiseLevel = 0.016;
constexpr double kSharpness = 0.45;

struct Rgb {
  float r = 0, g = 0, b = 0;
};

Rgb rgb(const MapPaintColor& c) { return {float(c.red), float(c.green), float(c.blue)}; }
Rgb mix(Rgb a, Rgb b, float t) { return {a.r * (1 - t) + b.r * t, a.g * (1 - t) + b.g * t, a.b * (1 - t) + b.b * t}; }
Rgb plus(Rgb a, float v) { return {a.r + v, a.g + v, a.b + v}; }
float clamp01(float t) { return std::clamp(t, 0.f, 1.f); }
// Clamps before narrowing, because the paint formulas add offsets that can leave 0 to 1. The
// fraction is cut off, so 0.5 becomes 127.
std::uint8_t byteOf(float channel) { return std::uint8_t(std::clamp(int(255.f * channel), 0, 255)); }

// QCache is not thread-safe and even a lookup reorders its entries, so reads need this lock as
// well as inserts.
std::mutex cacheMutex;
QCache<QString, QImage>& outputCache() {
  // Entries are inserted at the default cost of 1, so this holds eight paintings and drops the
  // least recently used.
  static QCache<QString, QImage> cache(8);
  return cache;
}

// Points of the marks are given with y growing upwards from the bottom row, as the marks'
// shapes are drawn; this turns them into the picture's own top-down coordinates.
struct MarkCanvas {
  int height;
  QPointF at(double x, double y) const { return {x, height - y}; }
};

}  // namespace

// The first matching test wins, so their order is part of the result. White fails the ink, water
// and park tests and becomes Road; a grey of 100, 100, 100 is caught at once as Ink. The
// thresholds work on channels scaled to 0 to 1.
WatercolorMapStylizer::Classification WatercolorMapStylizer::classify(int red, int green, int blue) {
  const float R = float(red) / 255.f, G = float(green) / 255.f, B = float(blue) / 255.f;
  Classification c;
  c.luminance = 0.299f * R + 0.587f * G + 0.114f * B;
  const float chroma = std::max({R, G, B}) - std::min({R, G, B});
  const float L = c.luminance;
  if (chroma < 0.15f && L < 0.62f) {
    c.pixelClass = Ink;
    // Ink strength grows with darkness: luminance 0.39 gives about 0.59, and 0.22 or less gives 1.
    c.ink = clamp01((0.64f - L) / 0.42f);
  } else if (B > 0.7f && R < 0.46f) {
    // Among strong blues the green channel decides: 66, 133, 244 is a Road, while 100, 180, 230 is
    // Water.
    c.pixelClass = G < 0.66f ? Road : Water;
  } else if (B - R > 0.045f && B > 0.52f) {
    c.pixelClass = Water;
  } else if (B > 0.58f && B - G > 0.03f && R < 0.8f) {
    c.pixelClass = Water;
  } else if (G - R > 0.02f && G > 0.46f && G >= B - 0.015f) {
    c.pixelClass = Park;
  } else if ((R > 0.948f && G > 0.942f && B > 0.928f) || (R > 0.89f && G > 0.72f && B < 0.64f)) {
    c.pixelClass = Road;
  } else {
    c.pixelClass = Land;
    // Darker greys were already taken as Ink, so this covers luminance from 0.62 up to 0.72 and
    // fades the ink out: 0.67 gives 0.2. The pixel stays Land but is still darkened in the paint
    // pass.
    if (chroma < 0.12f && L < 0.72f) c.ink = std::min((0.72f - L) * 4.f, 0.55f);
  }
  return c;
}

// Spacing follows the shorter side: 1000 by 800 gives 50 pixels, and anything under 656 on its
// shorter side stays at 40.
int WatercolorMapStylizer::markGridStep(int width, int height) { return std::max(40, std::min(width, height) / 16); }

// The four tints act as corners of a blend: paint mixes the first pair and the second pair by one
// wave, then the two results by another. Their order therefore decides which colours meet.
std::array<MapPaintColor, 4> WatercolorMapStylizer::regionalGlazeTints(MapRegionTheme theme, bool night) {
  using T = std::array<MapPaintColor, 4>;
  switch (theme) {
    case MapRegionTheme::JapanWashi:
      return night ? T{{{0.18, 0.18, 0.27}, {0.21, 0.19, 0.29}, {0.15, 0.21, 0.28}, {0.22, 0.20, 0.26}}}
                   : T{{{0.964, 0.868, 0.872}, {0.962, 0.908, 0.845}, {0.910, 0.922, 0.875}, {0.948, 0.892, 0.905}}};
    case MapRegionTheme::ChinaCeladon:
      return night ? T{{{0.14, 0.21, 0.25}, {0.17, 0.22, 0.27}, {0.13, 0.20, 0.26}, {0.19, 0.21, 0.24}}}
                   : T{{{0.898, 0.932, 0.902}, {0.958, 0.912, 0.858}, {0.884, 0.918, 0.920}, {0.946, 0.892, 0.868}}};
    case MapRegionTheme::SouthernSun:
      return night ? T{{{0.18, 0.20, 0.27}, {0.21, 0.20, 0.26}, {0.15, 0.22, 0.28}, {0.19, 0.19, 0.28}}}
                   : T{{{0.968, 0.882, 0.850}, {0.974, 0.918, 0.848}, {0.902, 0.932, 0.888}, {0.956, 0.892, 0.896}}};
    case MapRegionTheme::EuropePastel:
      return night ? T{{{0.19, 0.18, 0.28}, {0.21, 0.19, 0.29}, {0.16, 0.20, 0.30}, {0.22, 0.20, 0.27}}}
                   : T{{{0.962, 0.858, 0.882}, {0.970, 0.896, 0.848}, {0.935, 0.884, 0.930}, {0.974, 0.928, 0.872}}};
    // Leaves the switch for the general set below, which also serves as the return for a value
    // matching no case.
    case MapRegionTheme::EditorialGlobal:
      break;
  }
  return night ? T{{{0.17, 0.19, 0.27}, {0.20, 0.19, 0.28}, {0.15, 0.21, 0.29}, {0.21, 0.20, 0.26}}}
               : T{{{0.962, 0.880, 0.884}, {0.968, 0.912, 0.858}, {0.922, 0.898, 0.924}, {0.918, 0.932, 0.894}}};
}

QImage WatercolorMapStylizer::stylize(const QImage& snapshot, MapRegionTheme theme, bool isNightMode,
                                      const std::optional<QString>& cacheKey) {
  QString key;
  if (cacheKey) {
    // Theme and night mode are part of the key because the same snapshot paints differently under
    // each.
    key = *cacheKey + QLatin1Char('#') + MapRegionThemes::rawValue(theme) + QLatin1Char('#') +
          (isNightMode ? QLatin1Char('1') : QLatin1Char('0'));
    // The lock covers the lookup and the copy, since the cache owns the object and could evict it
    // afterwards. Painting happens outside the lock, so two threads with the same key may both
    // paint, and the later insert replaces the earlier.
    std::lock_guard lock(cacheMutex);
    if (const QImage* cached = outputCache().object(key)) return *cached;
  }
  if (snapshot.isNull() || snapshot.width() < kMinimumSide || snapshot.height() < kMinimumSide) return snapshot;

  // A failed smoothing only skips it.
  QImage smoothed = ImageMat::fromRgb(ImageFilters::reduceNoise(ImageMat::rgb(snapshot), kNoiseLevel, kSharpness));
  // A null or resized result shows up here as a different size, and the unsmoothed snapshot takes
  // its place.
  if (smoothed.size() != snapshot.size()) smoothed = snapshot;
  QImage painting = paint(smoothed, theme, isNightMode);
  if (painting.isNull()) return snapshot;
  // Painting works in raw pixels; giving back the snapshot's ratio makes the result display at the
  // same logical size.
  painting.setDevicePixelRatio(snapshot.devicePixelRatio());
  if (cacheKey) {
    std::lock_guard lock(cacheMutex);
    // The cache takes ownership of this copy, which shares its pixels with the returned image
    // until one of them is changed. Fallback snapshots return earlier and are never cached.
    outputCache().insert(key, new QImage(painting));
  }
  return painting;
}

QImage WatercolorMapStylizer::paint(const QImage& smoothed, MapRegionTheme theme, bool night) {
  const int w = smoothed.width(), h = smoothed.height();
  if (w < kMinimumSide || h < kMinimumSide) return {};
  // This format stores bytes in the order red, green, blue, alpha on every platform, which the
  // indexing by 4 * x relies on.
  QImage bitmap = smoothed.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
  if (bitmap.isNull()) return {};
  const size_t n = size_t(w) * size_t(h);
  std::vector<std::uint8_t> classes(n, Land);
  std::vector<float> luminance(n, 0.9f), ink(n, 0.f);
  // Each map starts at the cap and is set to 0 on its own source pixels; the passes below fill in
  // the rest.
  std::vector<std::uint8_t> toWater(n, kFar), toLand(n, kFar), toPark(n, kFar), toNonPark(n, kFar);

  for (int y = 0; y < h; ++y) {
    const uchar* line = bitmap.constScanLine(y);
    for (int x = 0; x < w; ++x) {
      const size_t i = size_t(y) * w + x;
      const Classification c = classify(line[4 * x], line[4 * x + 1], line[4 * x + 2]);
      classes[i] = c.pixelClass;
      luminance[i] = c.luminance;
      ink[i] = c.ink;
      // Everything that is not Water counts as land here, roads and ink included.
      if (c.pixelClass == Water) toWater[i] = 0;
      else toLand[i] = 0;
      if (c.pixelClass == Park) toPark[i] = 0;
      else toNonPark[i] = 0;
    }
  }

  // City-block distances in two passes, all four maps together.
  std::vector<std::uint8_t>* maps[] = {&toWater, &toLand, &toPark, &toNonPark};
  // The forward pass carries distances from the left and from above. A neighbour at the cap offers
  // 7, which loses to the 6 already there, so values stay within the cap.
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const size_t i = size_t(y) * w + x;
      for (auto* m : maps) {
        auto& d = *m;
        if (x > 0) d[i] = std::min<std::uint8_t>(d[i], d[i - 1] + 1);
        if (y > 0) d[i] = std::min<std::uint8_t>(d[i], d[i - w] + 1);
      }
    }
  }
  // The backward pass adds the right and lower neighbours, and must follow the forward one to
  // complete the distances. A pixel three columns left of water, with none nearer, gets its 3
  // here.
  for (int y = h - 1; y >= 0; --y) {
    for (int x = w - 1; x >= 0; --x) {
      const size_t i = size_t(y) * w + x;
      for (auto* m : maps) {
        auto& d = *m;
        if (x + 1 < w) d[i] = std::min<std::uint8_t>(d[i], d[i + 1] + 1);
        if (y + 1 < h) d[i] = std::min<std::uint8_t>(d[i], d[i + w] + 1);
      }
    }
  }

  // The reference below points into what this handle holds, so the handle has to stay in scope for
  // the whole paint.
  const auto grainField = WatercolorPaperTextureCache::shared().paperGrainField();
  const std::vector<float>& grain = *grainField;
  // Repeats a 256 by 256 tile across the picture: x = 300 reads column 44. Coordinates must not be
  // negative.
  const auto grainAt = [&](int x, int y) { return grain[size_t(y % 256) * 256 + size_t(x % 256)]; };
  const MapRegionThemes::PaintPalette& palette = MapRegionThemes::paintPalette(theme);
  const Rgb land = rgb(palette.land), water = rgb(palette.water), waterDeep = rgb(palette.waterDeep),
            park = rgb(palette.park), coastInk = rgb(palette.coastInk), treeInk = rgb(palette.treeInk);
  const auto tints = regionalGlazeTints(theme, night);
  const Rgb t0 = rgb(tints[0]), t1 = rgb(tints[1]), t2 = rgb(tints[2]), t3 = rgb(tints[3]);
  const Rgb inkColour = night ? Rgb{0.90f, 0.93f, 0.98f} : Rgb{0.18f, 0.16f, 0.15f};

  // Paint pass.
  for (int y = 0; y < h; ++y) {
    // These two depend on the row alone, so they are worked out once per row instead of per pixel.
    const float rowCos = std::cos(0.0135f * float(y));
    const float rowPhase = 1.8f * std::sin(0.0085f * float(y));
    uchar* line = bitmap.scanLine(y);
    for (int x = 0; x < w; ++x) {
      const size_t i = size_t(y) * w + x;
      const float g = grainAt(x, y);
      // Two slow waves, each within -1 to 1, give the wash its drift; the grain slightly shifts
      // the second. F weighs them 0.58 to 0.42 and so stays in the same range.
      const float w1 = rowCos * std::sin(rowPhase + 0.0092f * float(x));
      const float w2 = std::cos(0.017f * float(x) - 0.014f * float(y) + 0.65f * g);
      const float F = 0.58f * w1 + 0.42f * w2;
      const float H = (night ? 0.022f : 0.028f) * g;
      Rgb c;
      switch (classes[i]) {
        case Water: {
          // The grain roughens the distance to land, so the shore bands do not follow the pixel
          // steps. Without grain, a pixel next to land has t = 1, depth 0.09 and band 0.68; at
          // distance 6 depth is 1 and band 0.
          const float t = 0.85f * g + float(toLand[i]);
          const float depth = clamp01((t - 0.5f) / 5.5f);
          const float band = clamp01(1.f - std::abs(t - 1.7f) / 2.2f);
          if (night) {
            const float k = 1.f - depth;
            c = {0.10f + 0.04f * k + 0.02f * F - 0.02f * band, 0.24f + 0.06f * k + 0.026f * F + 0.03f * band,
                 0.39f + 0.08f * k + 0.032f * F + 0.06f * band};
            c = plus(c, 0.5f * H);
          } else {
            // Both the drift and the distance from shore deepen the colour: F = 0 far from land
            // gives 0.22 + 0.55 = 0.77 of the way to waterDeep.
            const float m = clamp01(0.22f * (F + 1.f) + 0.55f * depth);
            const Rgb base = mix(water, waterDeep, m);
            c = {base.r - 0.055f * band + 0.65f * H, base.g - 0.032f * band + 0.65f * H,
                 base.b + 0.015f * band + 0.55f * H};
          }
          break;
        }
        case Road:
          c = plus(night ? Rgb{0.25f, 0.28f, 0.37f} : Rgb{0.992f, 0.984f, 0.966f}, 0.35f * H);
          break;
        case Park: {
          // Darkens a rim just inside the park. Without grain, distances 1 and 2 give 0.75, 3
          // gives 0.25 and 4 gives none.
          const float e = clamp01(1.f - 0.5f * std::abs(0.85f * g + float(toNonPark[i]) - 1.5f));
          if (night) {
            c = plus({0.13f + 0.018f * F - 0.02f * e, 0.25f + 0.028f * F + 0.02f * e, 0.21f + 0.018f * F}, 0.5f * H);
          } else {
            const float m = clamp01(0.45f * F + 0.5f);
            c = plus({(0.98f + 0.05f * m) * park.r - 0.042f * e, (0.97f + 0.05f * m) * park.g - 0.02f * e,
                      (0.97f + 0.04f * m) * park.b - 0.035f * e},
                     H);
          }
          break;
        }
        default: {  // land and ink
          // Keeps a trace of the map's own shading: luminance 0.89 is neutral, and 0.79 darkens by
          // 0.048. The limits stop dark ink pixels from dragging the wash down.
          const float s = std::clamp(0.48f * (luminance[i] - 0.89f), -0.08f, 0.05f);
          const float a = clamp01(0.5f + 0.48f * w1), cc = clamp01(0.5f + 0.48f * w2);
          const Rgb tint = mix(mix(t0, t1, a), mix(t2, t3, a), cc);
          // By day some of the palette's land colour shows through where the waves agree, up to
          // 0.28; at night the tints stand alone.
          const float p = night ? 0.f : std::clamp((w1 * w2 + 0.15f) * 0.25f, 0.f, 0.28f);
          c = plus(mix(tint, land, p), s);
          // Lets water bleed into nearby land. Without grain, distance 1 mixes in about 0.22 of
          // the water colour, and from distance 4 on there is none. Park does the same below with
          // a shorter, weaker reach.
          const float j = 0.75f * g + float(toWater[i]);
          if (j < 3.6f) {
            const float q = std::clamp(0.3f * (3.6f - j) / 3.6f, 0.f, 0.32f);
            c = mix(c, night ? Rgb{0.14f, 0.28f, 0.44f} : water, q);
          }
          const float k = 0.75f * g + float(toPark[i]);
          if (k < 3.2f) {
            const float r = std::clamp(0.24f * (3.2f - k) / 3.2f, 0.f, 0.26f);
            c = mix(c, night ? Rgb{0.14f, 0.26f, 0.22f} : park, r);
          }
          c = plus(c, H);
          break;
        }
      }
      // Ink goes over the finished wash, so dark map detail stays readable. Full ink mixes in 0.92
      // by day, where the cap applies, and 0.88 at night.
      if (ink[i] > 0.02f) {
        const float J = std::min(ink[i] * (night ? 0.88f : 0.94f), 0.92f);
        c = mix(c, inkColour, J);
      }
      line[4 * x] = byteOf(c.r);
      line[4 * x + 1] = byteOf(c.g);
      line[4 * x + 2] = byteOf(c.b);
      // Full opacity makes premultiplied and plain channel values the same, so the bytes above
      // need no scaling.
      line[4 * x + 3] = 255;
    }
  }

  // Edge pass: road edges on land, coast lines on water; two pixels of border stay clear.
  const float coastTarget[3] = {night ? 104.f : coastInk.r * 255.f, night ? 182.f : coastInk.g * 255.f,
                                night ? 226.f : coastInk.b * 255.f};
  const float roadEdge[3] = {night ? 116.f : 178.f, night ? 124.f : 136.f, night ? 162.f : 132.f};
  // Neighbours are looked up in classes, not in the bitmap, so pixels already tinted do not affect
  // the ones after them. The clear border also keeps the four neighbour indices in range.
  for (int y = 2; y <= h - 3; ++y) {
    uchar* line = bitmap.scanLine(y);
    for (int x = 2; x <= w - 3; ++x) {
      const size_t i = size_t(y) * w + x;
      // Leaves inked pixels as painted, so edge colour does not wash over them.
      if (ink[i] > 0.12f) continue;
      const std::uint8_t around[4] = {classes[i - 1], classes[i + 1], classes[i - w], classes[i + w]};
      float f = 0;
      const float* target = nullptr;
      if (classes[i] == Land && std::find(std::begin(around), std::end(around), Road) != std::end(around)) {
        f = night ? 0.3f : 0.25f;
        target = roadEdge;
      } else if (classes[i] == Water &&
                 std::any_of(std::begin(around), std::end(around), [](std::uint8_t c) { return c != Water; })) {
        f = std::clamp(0.42f + 0.12f * grainAt(x, y), 0.24f, 0.56f);
        target = coastTarget;
      }
      if (!target) continue;
      // Blends towards the target: with f = 0.25, target 178 and current 250 the result is 232.
      // Alpha is left at 255.
      for (int ch = 0; ch < 3; ++ch) line[4 * x + ch] = uchar(int(f * target[ch] + (1.f - f) * float(line[4 * x + ch])));
    }
  }

  // Marks: waves on open water, trees inside parks, on a jittered grid.
  QPainter painter(&bitmap);
  painter.setRenderHint(QPainter::Antialiasing);
  const MarkCanvas cg{h};
  const int S = markGridStep(w, h);
  const QColor waveColour = QColor::fromRgbF(coastInk.r, coastInk.g, coastInk.b, night ? 0.24f : 0.28f);
  const QColor treeStroke = QColor::fromRgbF(treeInk.r, treeInk.g, treeInk.b, night ? 0.28f : 0.34f);
  const QColor treeFill =
      QColor::fromRgbF(treeInk.r, std::min(treeInk.g + 0.08f, 1.f), treeInk.b, night ? 0.14f : 0.18f);
  const auto classAt = [&](int x, int y) { return classes[size_t(y) * w + x]; };
  // The grid keeps one step clear of every side, so a picture with a side of 80 pixels or less
  // gets no marks.
  for (int Y = S; Y < h - S; Y += S) {
    for (int X = S; X < w - S; X += S) {
      // The offset comes from the grid position instead of a random source, so the same picture
      // always gets the same marks. X and Y are positive, so it runs from -9 to 9: X = Y = 40
      // gives 5808 % 19 - 9 = 4.
      const int jx = ((73 * X) ^ (191 * Y)) % 19 - 9;
      const int jy = ((137 * X) ^ (53 * Y)) % 19 - 9;
      // The margin of 14 keeps the probes up to 10 pixels away inside the class array.
      const int px = std::clamp(X + jx, 14, w - 15);
      const int py = std::clamp(Y + jy, 14, h - 15);
      const size_t i = size_t(py) * w + px;
      if (ink[i] > 0.08f) continue;
      const double x = px, y = h - 1 - py;
      // A wave needs water at its centre, more than 4 pixels to land and water at four probes 10
      // pixels out, so it does not run ashore. The parity test uses every other grid cell, like
      // one colour of a chessboard.
      if (classes[i] == Water && toLand[i] > 4 && classAt(px, py - 10) == Water && classAt(px, py + 10) == Water &&
          classAt(px - 10, py) == Water && classAt(px + 10, py) == Water && (X / S + Y / S) % 2 == 0) {
        QPainterPath wave(cg.at(x - 11, y));
        wave.quadTo(cg.at(x - 7, y + 3), cg.at(x - 3, y));
        wave.quadTo(cg.at(x + 1, y + 3), cg.at(x + 5, y));
        wave.quadTo(cg.at(x + 8.5, y + 2.8), cg.at(x + 12, y));
        painter.strokePath(wave, QPen(waveColour, 1.15, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      } else if (classes[i] == Park && toNonPark[i] > 4 && classAt(px, py - 8) == Park && classAt(px, py + 8) == Park &&
                 classAt(px - 8, py) == Park && classAt(px + 8, py) == Park) {
        const QPen pen(treeStroke, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        // The shape depends on the grid position before jitter. With a step of 40, cell 80, 80
        // gives the double canopy, 40, 40 the round crown and 40, 80 the three cones.
        switch ((X + Y) % 3) {
          case 1: {
            QPainterPath canopy(cg.at(x - 10, y - 2.5));
            canopy.quadTo(cg.at(x - 4.5, y + 5.5), cg.at(x + 1, y - 2.5));
            canopy.moveTo(cg.at(x - 2, y - 2.5));
            canopy.quadTo(cg.at(x + 4.5, y + 3.8), cg.at(x + 10, y - 2.5));
            painter.strokePath(canopy, pen);
            break;
          }
          case 2: {
            // The ellipse's rectangle has its origin at the bottom left when y grows upwards.
            const QRectF crown(QPointF(cg.at(x - 4.5, y - 1 + 8)), QSizeF(9, 8));
            painter.setPen(pen);
            painter.setBrush(treeFill);
            painter.drawEllipse(crown);
            painter.drawLine(cg.at(x, y - 4.5), cg.at(x, y - 1));
            break;
          }
          default: {
            const QPointF centres[] = {{x - 5.5, y - 1}, {x, y + 2}, {x + 5.5, y - 1}};
            for (const QPointF& centre : centres) {
              const double cx = centre.x(), cy = centre.y();
              painter.setPen(pen);
              // The stem is drawn first, so the translucent cone tints the part it covers.
              painter.drawLine(cg.at(cx, cy - 4.5), cg.at(cx, cy + 3.5));
              QPainterPath cone(cg.at(cx - 4, cy - 1));
              cone.lineTo(cg.at(cx, cy + 6));
              cone.lineTo(cg.at(cx + 4, cy - 1));
              cone.closeSubpath();
              cone.setFillRule(Qt::WindingFill);
              painter.fillPath(cone, treeFill);
            }
            break;
          }
        }
      }
    }
  }
  // The painter must release the image before it is returned, since a QImage should not be copied
  // or moved while it is being painted on.
  painter.end();
  return bitmap;
}
