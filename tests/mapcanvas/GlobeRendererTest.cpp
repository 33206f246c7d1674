// The globe: its zoom curve, how it turns to a place, that the place really faces the viewer with
// north up, checked against the earth picture's own pixels, and that the blended frame matches one
// drawn pixel by pixel, reading smaller levels of the picture only where a pixel spans several
// texels.

#include "EventLoop.h"

#include "mapcanvas/GlobeRenderer.h"

#include <QColor>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace mapcanvas;

namespace {

// The picture's colour at a place, bilinear as the globe samples it.
QColor pictureAt(const QImage& texture, double latitude, double longitude) {
  const double u = (longitude + 180) / 360 * texture.width() - 0.5;
  const double v = (90 - latitude) / 180 * texture.height() - 0.5;
  const int x0 = int(std::floor(u)), y0 = int(std::floor(v));
  const double fu = u - x0, fv = v - y0;
  double rgb[3] = {0, 0, 0};
  for (int dy = 0; dy < 2; ++dy) {
    for (int dx = 0; dx < 2; ++dx) {
      const QRgb p = texture.pixel((x0 + dx + texture.width()) % texture.width(), std::clamp(y0 + dy, 0, texture.height() - 1));
      const double w = (dx ? fu : 1 - fu) * (dy ? fv : 1 - fv);
      rgb[0] += w * qRed(p), rgb[1] += w * qGreen(p), rgb[2] += w * qBlue(p);
    }
  }
  return QColor(int(std::lround(rgb[0])), int(std::lround(rgb[1])), int(std::lround(rgb[2])));
}

int distance(QColor a, QColor b) {
  return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

// A picture whose colour says where it is: red grows eastwards, green northwards.
std::shared_ptr<const QImage> coordinatePicture() {
  QImage image(720, 360, QImage::Format_RGB32);
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, qRgb(x * 255 / 719, 255 - y * 255 / 359, 80));
  }
  return std::make_shared<const QImage>(std::move(image));
}

// A picture with no edge anywhere: red and green go round with the longitude, blue down with the
// latitude, so a frame can be held to a few levels, across the seam and at the poles too.
std::shared_ptr<const QImage> seamlessPicture() {
  QImage image(720, 360, QImage::Format_RGB32);
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const double longitude = (x + 0.5) / 720 * 2 * std::numbers::pi;
      image.setPixel(x, y, qRgb(int(127.5 + 127 * std::cos(longitude)), int(127.5 + 127 * std::sin(longitude)), y * 255 / 359));
    }
  }
  return std::make_shared<const QImage>(std::move(image));
}

// Where a frame's pixel looks: the sphere point (x, y, z) in the camera's frame, the picture's
// (u, v) in texels of the full picture, and the level of the picture read there.
struct Look {
  double alpha = 0;  // coverage; 0 off the disk
  double x = 0, y = 0, z = 0, u = 0, v = 0;
  int level = 0;
};

// The plain way, every pixel on its own in double precision. With `levels`, a pixel reads the
// level whose texels are about a pixel, chosen per 8-pixel block of the frame (counted from the
// disk's bounds) from the arc of the sphere a pixel spans outwards at the block's corner farthest
// from the disk's centre: the full picture until that arc covers two texels, then each doubling
// one level smaller. The smaller levels are always blended; the full picture is read at its
// nearest texel once a pixel spans 1.5 of its texels at the middle of the globe.
Look lookAt(QSize size, int px, int py, double latitude, double longitude, const GlobeRenderer::View& view,
            const QImage& texture, int levelCount) {
  const double k = std::numbers::pi / 180, D = GlobeRenderer::kCameraDistance;
  const bool ortho = view.projection == GlobeRenderer::Projection::orthographic;
  const double tanHalf = std::tan(view.fieldOfView * k / 2), w = size.width(), h = size.height();
  const double rim = ortho ? std::min(w, h) / 2 : std::tan(std::asin(1 / D)) / tanHalf * (h / 2);
  auto normal = [&](double dx, double dy, double& x, double& y, double& z) {
    if (ortho) {
      x = dx / rim, y = dy / rim;
      const double length = std::max(1.0, std::hypot(x, y));
      x /= length, y /= length, z = std::sqrt(std::max(0.0, 1 - x * x - y * y));
      return;
    }
    const double rx = dx / (h / 2) * tanHalf, ry = dy / (h / 2) * tanHalf, length = std::sqrt(rx * rx + ry * ry + 1);
    const double ux = rx / length, uy = ry / length, uz = -1 / length;
    const double t = -D * uz - std::sqrt(std::max(0.0, D * D * uz * uz - (D * D - 1)));
    x = ux * t, y = uy * t, z = D + uz * t;
    const double n = std::hypot(x, y, z);
    x /= n, y /= n, z /= n;
  };
  Look look;
  const double dx = px + 0.5 - w / 2, dy = h / 2 - py - 0.5;
  look.alpha = std::clamp(rim - std::hypot(dx, dy) + 0.5, 0.0, 1.0);
  if (look.alpha <= 0) return look;
  normal(dx, dy, look.x, look.y, look.z);
  // Back to the globe's frame: about x by -latitude, then about y by +longitude.
  const double phi = latitude * k, lambda = longitude * k, x = look.x, y = look.y, z = look.z;
  const double y1 = y * std::cos(phi) + z * std::sin(phi), z1 = -y * std::sin(phi) + z * std::cos(phi);
  const double x2 = x * std::cos(lambda) + z1 * std::sin(lambda), z2 = -x * std::sin(lambda) + z1 * std::cos(lambda);
  look.u = (std::atan2(x2, z2) + std::numbers::pi) / (2 * std::numbers::pi) * texture.width() - 0.5;
  look.v = (std::numbers::pi / 2 - std::atan2(y1, std::hypot(x2, z2))) / std::numbers::pi * texture.height() - 0.5;
  if (levelCount > 1) {
    const double x0 = std::max(0.0, std::floor(w / 2 - rim - 1)), y0 = std::max(0.0, std::floor(h / 2 - rim - 1));
    const double bx = x0 + std::floor((px - x0) / 8) * 8, by = y0 + std::floor((py - y0) / 8) * 8;
    double farthest = 0;
    for (int corner = 0; corner < 4; ++corner)
      farthest = std::max(farthest, std::hypot(bx + (corner & 1) * 8 + 0.5 - w / 2, by + (corner >> 1) * 8 + 0.5 - h / 2));
    const double d = std::clamp(farthest, 0.0, std::max(0.0, rim - 1.5));
    double a[3], b[3];
    normal(d, 0, a[0], a[1], a[2]);
    normal(d + 1, 0, b[0], b[1], b[2]);
    const double texels = std::hypot(b[0] - a[0], b[1] - a[1], b[2] - a[2]) * texture.height() / std::numbers::pi;
    look.level = texels >= 2 ? std::min(levelCount - 1, int(std::floor(std::log2(texels)))) : 0;
  }
  return look;
}

// The globe drawn the plain way, every pixel on its own in double precision, the light included;
// with `levels` (the picture's, from GlobeRenderer::levelsOf), reading them as lookAt says.
QImage referenceFrame(const QImage& texture, QSize size, double latitude, double longitude, const GlobeRenderer::View& view,
                      const GlobeRenderer::Levels* levels = nullptr) {
  const double k = std::numbers::pi / 180, D = GlobeRenderer::kCameraDistance;
  const bool ortho = view.projection == GlobeRenderer::Projection::orthographic;
  const double tanHalf = std::tan(view.fieldOfView * k / 2), w = size.width(), h = size.height();
  double arc = ortho ? 2 / std::min(w, h) : 2 * tanHalf / h * (D - 1);
  const bool nearest = arc * texture.height() / std::numbers::pi > 1.5;
  const double pitch = -0.36, yaw = 0.3;
  double key[3] = {std::cos(pitch) * std::sin(yaw), -std::sin(pitch), std::cos(pitch) * std::cos(yaw)};
  double half[3] = {key[0], key[1], key[2] + 1};
  const double halfLength = std::hypot(half[0], half[1], half[2]);
  for (double& c : half) c /= halfLength;
  const double ambient[3] = {0.26 * 0.58, 0.26 * 0.72, 0.26 * 0.92}, keyColor[3] = {0.92, 0.92 * 0.985, 0.92 * 0.955};
  QImage frame(size, QImage::Format_ARGB32_Premultiplied);
  frame.fill(Qt::transparent);
  for (int py = 0; py < size.height(); ++py) {
    for (int px = 0; px < size.width(); ++px) {
      const Look look = lookAt(size, px, py, latitude, longitude, view, texture, levels ? int(levels->size()) : 1);
      if (look.alpha <= 0) continue;
      const QImage& picture = levels ? (*levels)[size_t(look.level)] : texture;
      // The level's texels: (u + 0.5) scaled by its share of the full picture, less 0.5.
      const double u = (look.u + 0.5) * picture.width() / texture.width() - 0.5;
      const double v = (look.v + 0.5) * picture.height() / texture.height() - 0.5;
      double rgb[3] = {0, 0, 0};
      auto texel = [&](int tx, int ty) {
        return picture.pixel((tx % picture.width() + picture.width()) % picture.width(), std::clamp(ty, 0, picture.height() - 1));
      };
      if (nearest && look.level == 0) {
        const QRgb c = texel(int(std::lround(u)), int(std::lround(v)));
        rgb[0] = qRed(c), rgb[1] = qGreen(c), rgb[2] = qBlue(c);
      } else {
        const int u0 = int(std::floor(u)), v0 = int(std::floor(v));
        for (int j = 0; j < 2; ++j) {
          for (int i = 0; i < 2; ++i) {
            const QRgb c = texel(u0 + i, v0 + j);
            const double weight = (i ? u - u0 : 1 - (u - u0)) * (j ? v - v0 : 1 - (v - v0));
            rgb[0] += weight * qRed(c), rgb[1] += weight * qGreen(c), rgb[2] += weight * qBlue(c);
          }
        }
      }
      if (view.lit) {
        const double x = look.x, y = look.y, z = look.z;
        const double diffuse = std::max(0.0, x * key[0] + y * key[1] + z * key[2]);
        const double sheen = diffuse > 0 ? 255 * 0.1 * 0.92 * std::pow(std::max(0.0, x * half[0] + y * half[1] + z * half[2]), 24) : 0;
        for (int c = 0; c < 3; ++c) rgb[c] = rgb[c] * (ambient[c] + keyColor[c] * diffuse) + sheen;
      }
      const int a = int(std::lround(look.alpha * 255));
      auto byte = [&](double value) { return int(std::clamp(std::lround(value * a / 255), 0L, 255L)); };
      frame.setPixel(px, py, qRgba(byte(rgb[0]), byte(rgb[1]), byte(rgb[2]), a));
    }
  }
  return frame;
}

// The largest difference of any channel, and the share of pixels differing by more than `levels`.
std::pair<int, double> compare(const QImage& a, const QImage& b, int levels) {
  int worst = 0;
  qint64 over = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      const int d = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q)),
                              std::abs(qAlpha(p) - qAlpha(q))});
      worst = std::max(worst, d);
      over += d > levels;
    }
  }
  return {worst, double(over) / (double(a.width()) * a.height())};
}

GlobeRenderer::View unlit(GlobeRenderer::Projection projection = GlobeRenderer::Projection::perspective) {
  GlobeRenderer::View view;
  view.projection = projection;
  view.lit = false;
  return view;
}

}  // namespace

TEST(GlobeRenderer, FieldOfViewEasesFrom40To7Point6OverTheFirstThirtyPercent) {
  const std::pair<double, double> cases[] = {{0, 40}, {0.15, 23.8}, {0.3, 7.6}, {1, 7.6}, {-1, 40}, {NAN, 40}};
  for (const auto& [progress, degrees] : cases) {
    EXPECT_NEAR(GlobeRenderer::fieldOfViewForProgress(progress), degrees, 1e-9) << progress;
  }
  EXPECT_GT(GlobeRenderer::fieldOfViewForProgress(0.05), GlobeRenderer::fieldOfViewForProgress(0.1));
}

TEST(GlobeRenderer, OrientationTurnsThePlaceToTheFrontAndKeysByFourDecimals) {
  struct Case {
    double latitude, longitude;
    float x, y, z, w;
  };
  for (const Case& c : {Case{30, 0, 0.2588f, 0, 0, 0.9659f}, Case{0, 40, 0, -0.3420f, 0, 0.9397f}}) {
    const GlobeOrientation q = GlobeRenderer::orientation(c.latitude, c.longitude);
    EXPECT_NEAR(q.x, c.x, 1e-4);
    EXPECT_NEAR(q.y, c.y, 1e-4);
    EXPECT_NEAR(q.z, c.z, 1e-4);
    EXPECT_NEAR(q.w, c.w, 1e-4);
  }
  EXPECT_EQ(GlobeRenderer::orientationKey(31.23041, 121.47), GlobeRenderer::orientationKey(31.23044, 121.47));
  EXPECT_EQ(GlobeRenderer::orientationKey(31.23041, 121.47), "31.2304_121.4700");
  EXPECT_NE(GlobeRenderer::orientationKey(31.2304, 121.47), GlobeRenderer::orientationKey(31.2306, 121.47));
}

TEST(GlobeRenderer, ThePlaceIsInTheMiddleWithNorthUpAndEastRight) {
  GlobeRenderer renderer(coordinatePicture());
  for (const auto& [latitude, longitude] : {std::pair{35.0, 135.0}, {-33.9, 151.2}, {48.8, 2.3}, {0.0, -150.0}}) {
    const QImage frame = renderer.render(QSize(401, 401), GlobeRenderer::orientation(latitude, longitude),
                                         unlit(GlobeRenderer::Projection::orthographic));
    const double r = 200.5;
    const QColor middle = frame.pixelColor(200, 200);
    EXPECT_LE(distance(middle, pictureAt(*coordinatePicture(), latitude, longitude)), 2) << latitude << "," << longitude;
    // Places around it where the straight-on view puts them, north up: 20° north, east and west.
    for (const auto& [dLatitude, dLongitude] : {std::pair{20.0, 0.0}, {0.0, 20.0}, {-10.0, -25.0}}) {
      const double k = std::numbers::pi / 180;
      const double phi = latitude * k, phiA = (latitude + dLatitude) * k, dLambda = dLongitude * k;
      const double x = r * std::cos(phiA) * std::sin(dLambda);
      const double y = r * (std::sin(phiA) * std::cos(phi) - std::cos(phiA) * std::sin(phi) * std::cos(dLambda));
      const QColor seen = frame.pixelColor(int(200.5 + x), int(200.5 - y));
      EXPECT_LE(distance(seen, pictureAt(*coordinatePicture(), latitude + dLatitude, longitude + dLongitude)), 4)
          << latitude << "," << longitude << " + " << dLatitude << "," << dLongitude;
    }
    EXPECT_EQ(qAlpha(frame.pixel(0, 0)), 0);                     // the corners are clear
  }
}

TEST(GlobeRenderer, TheCentrePixelIsTheEarthPicturesColourAtThePlace) {
  const QImage texture = GlobeRenderer::loadTexture();
  if (texture.isNull()) GTEST_SKIP() << "no earth picture in the offline map data";
  GlobeRenderer renderer(std::make_shared<const QImage>(texture));
  // Sahara, the Pacific, the Amazon, Greenland's ice, the Gobi.
  const std::pair<double, double> places[] = {{23, 13}, {-5, -150}, {-4, -63}, {72, -40}, {43, 105}};
  for (const auto& [latitude, longitude] : places) {
    for (double progress : {0.0, 0.3}) {
      GlobeRenderer::View view = unlit();
      view.fieldOfView = GlobeRenderer::fieldOfViewForProgress(progress);
      const QImage frame = renderer.render(QSize(601, 601), GlobeRenderer::orientation(latitude, longitude), view);
      EXPECT_LE(distance(frame.pixelColor(300, 300), pictureAt(texture, latitude, longitude)), 4)
          << latitude << "," << longitude << " at " << progress;
    }
  }
  // Lit, the colour keeps its hue: the desert stays warmer than the sea.
  const QImage lit = renderer.render(QSize(301, 301), GlobeRenderer::orientation(23, 13), GlobeRenderer::View{});
  const QColor sand = lit.pixelColor(150, 150);
  EXPECT_GT(sand.red(), sand.blue());
}

TEST(GlobeRenderer, WithoutAPictureTheGlobeIsTheSeaColourAndTheSharedPictureIsKept) {
  GlobeRenderer renderer;
  const QImage frame = renderer.render(QSize(101, 101), GlobeRenderer::orientation(0, 0), unlit());
  EXPECT_EQ(distance(frame.pixelColor(50, 50), GlobeRenderer::fallbackColor()), 0);
  if (GlobeRenderer::loadTexture().isNull()) GTEST_SKIP() << "no earth picture";
  std::shared_ptr<const QImage> first, second;
  [](std::shared_ptr<const QImage>& out) -> QCoro::Task<> {
    QCoro::Task<std::shared_ptr<const QImage>> loading = GlobeRenderer::loadSharedTexture();
    out = co_await std::move(loading);
  }(first);
  ASSERT_TRUE(runUntil([&] { return first != nullptr; }));
  EXPECT_EQ(GlobeRenderer::sharedTexture(), first);
  [](std::shared_ptr<const QImage>& out) -> QCoro::Task<> {
    QCoro::Task<std::shared_ptr<const QImage>> loading = GlobeRenderer::loadSharedTexture();
    out = co_await std::move(loading);
  }(second);
  EXPECT_EQ(second, first);  // at once, from the program's copy
}

TEST(GlobeRenderer, FramesMatchThePlainPixelByPixelDrawing) {
  const auto picture = seamlessPicture();
  GlobeRenderer::View lit, nearer, zoomed, flat = unlit(GlobeRenderer::Projection::orthographic);
  nearer.fieldOfView = 33;
  zoomed.fieldOfView = 7.6;
  struct Case {
    QSize size;
    double latitude, longitude;
    GlobeRenderer::View view;
  };
  // One renderer for all, in this order: the frame is drawn over while the disk stays or grows,
  // cleared when it shrinks, and a new size or view redoes the geometry.
  const Case cases[] = {
      {{600, 600}, 35, 135, lit},            // the fly-in's start
      {{600, 600}, 35, 135, nearer},         // zooming: the disk grows, its rim still in the frame
      {{600, 600}, 10, 180, lit},            // facing the seam
      {{600, 600}, 35, 179.9, zoomed},       // the disk past the frame, the seam across it
      {{600, 600}, 89.5, 20, lit},           // the north pole in the middle
      {{600, 600}, -90, 0, unlit()},         // the south pole
      {{401, 401}, 60, -170, flat},          // straight on
      {{120, 90}, -20, -179, lit},           // small and wide: the nearest texel
  };
  GlobeRenderer renderer(picture);
  const auto levels = GlobeRenderer::levelsOf(picture);
  for (const Case& c : cases) {
    const QImage frame = renderer.render(c.size, GlobeRenderer::orientation(c.latitude, c.longitude), c.view);
    const int worst = compare(frame, referenceFrame(*picture, c.size, c.latitude, c.longitude, c.view, levels.get()), 4).first;
    EXPECT_LE(worst, 4) << c.latitude << "," << c.longitude << " " << c.size.width() << "x" << c.size.height();
  }
}

TEST(GlobeRenderer, AFrameStillHeldIsNotDrawnOver) {
  const auto picture = seamlessPicture();
  GlobeRenderer renderer(picture);
  const QImage first = renderer.render(QSize(200, 200), GlobeRenderer::orientation(0, 0), unlit());
  const QImage kept = first.copy();
  const QImage second = renderer.render(QSize(200, 200), GlobeRenderer::orientation(0, 90), unlit());
  EXPECT_EQ(first, kept);
  EXPECT_NE(second, kept);
}

TEST(GlobeRenderer, TheEarthPictureLooksAsWhenDrawnPixelByPixel) {
  const QImage texture = GlobeRenderer::loadTexture();
  if (texture.isNull()) GTEST_SKIP() << "no earth picture in the offline map data";
  const auto picture = std::make_shared<const QImage>(texture);
  GlobeRenderer renderer(picture);
  const auto levels = GlobeRenderer::levelsOf(picture);
  GlobeRenderer::View zoomed;
  zoomed.fieldOfView = 12;
  for (const GlobeRenderer::View& view : {GlobeRenderer::View{}, zoomed}) {
    const QImage frame = renderer.render(QSize(600, 600), GlobeRenderer::orientation(35, 135), view);
    // Coastlines are sharp: single precision, or a blend a fraction of a texel off, moves a few of
    // their pixels by some levels.
    const auto [worst, share] = compare(frame, referenceFrame(texture, QSize(600, 600), 35, 135, view, levels.get()), 8);
    EXPECT_LT(share, 0.002) << view.fieldOfView;
    EXPECT_LE(worst, 24) << view.fieldOfView;
  }
}

TEST(GlobeRenderer, WhereAPixelSpansSeveralTexelsASmallerLevelIsReadAndStaysWithinThem) {
  const QImage texture = GlobeRenderer::loadTexture();
  if (texture.isNull()) GTEST_SKIP() << "no earth picture in the offline map data";
  const auto picture = std::make_shared<const QImage>(texture);
  GlobeRenderer renderer(picture);
  const auto levels = GlobeRenderer::levelsOf(picture);
  ASSERT_GT(levels->size(), 4u);
  for (size_t i = 1; i < levels->size(); ++i) {
    EXPECT_EQ((*levels)[i].width(), ((*levels)[i - 1].width() + 1) / 2);
    EXPECT_EQ((*levels)[i].height(), ((*levels)[i - 1].height() + 1) / 2);
  }
  const QSize size(600, 600);
  const GlobeRenderer::View view = unlit();
  const QImage frame = renderer.render(size, GlobeRenderer::orientation(35, 135), view);
  // The same globe drawn from the full picture everywhere.
  const QImage plain = referenceFrame(texture, size, 35, 135, view);
  qint64 full = 0, fullDiffering = 0, smaller = 0, smallerDiffering = 0, checked = 0, outside = 0;
  for (int py = 0; py < size.height(); ++py) {
    for (int px = 0; px < size.width(); ++px) {
      const Look look = lookAt(size, px, py, 35, 135, view, texture, int(levels->size()));
      if (look.alpha < 1) continue;
      const QRgb p = frame.pixel(px, py), q = plain.pixel(px, py);
      const bool differing = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))}) > 8;
      if (look.level == 0) {
        ++full, fullDiffering += differing;
        continue;
      }
      ++smaller, smallerDiffering += differing;
      if ((px + py) % 3) continue;
      // A blend of a level's texels, each the mean of the full picture's texels it covers, lies
      // within the range of those: 2 level texels either way, a texel of rounding beside.
      const int reach = (2 << look.level) + 1, u0 = int(std::floor(look.u)), v0 = int(std::floor(look.v));
      int low[3] = {255, 255, 255}, high[3] = {0, 0, 0};
      for (int v = std::max(0, v0 - reach); v <= std::min(texture.height() - 1, v0 + reach); ++v) {
        const auto* row = reinterpret_cast<const QRgb*>(texture.constScanLine(v));
        for (int u = u0 - reach; u <= u0 + reach; ++u) {
          const QRgb c = row[(u % texture.width() + texture.width()) % texture.width()];
          const int channels[3] = {qRed(c), qGreen(c), qBlue(c)};
          for (int k = 0; k < 3; ++k) low[k] = std::min(low[k], channels[k]), high[k] = std::max(high[k], channels[k]);
        }
      }
      const int seen[3] = {qRed(p), qGreen(p), qBlue(p)};
      bool within = true;
      for (int k = 0; k < 3; ++k) within = within && seen[k] >= low[k] - 2 && seen[k] <= high[k] + 2;
      ++checked, outside += !within;
    }
  }
  // Towards the rim a pixel spans several texels: there the smaller levels are read, and the
  // coastlines they soften differ from the single texels the full picture gives...
  EXPECT_GT(smaller, 20'000);
  EXPECT_GT(smallerDiffering, smaller / 100);
  // ...but each pixel stays within the texels it spans,
  EXPECT_EQ(outside, 0) << "of " << checked;
  // and where a pixel spans less than two, the frame is the full picture's.
  EXPECT_LT(double(fullDiffering) / double(full), 0.002);
}
