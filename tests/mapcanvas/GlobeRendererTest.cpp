// The globe: its zoom curve, how it turns to a place, and that the place really faces the viewer
// with north up, checked against the earth picture's own pixels.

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
