// Overlays drawn where they belong: pixel checks at pointFor over flat grey tiles.

#include "MapTestSupport.h"

#include "EventLoop.h"

#include "mapcanvas/CircleOverlay.h"
#include "mapcanvas/CircleRenderer.h"
#include "mapcanvas/PolylineOverlay.h"
#include "mapcanvas/PolylineRenderer.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace mapcanvas;

namespace {

const QColor kGrey(200, 200, 200);
const QColor kRed(220, 30, 30);
const QColor kBlue(30, 60, 220);

bool near(QColor a, QColor b, int tolerance = 40) {
  return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) <= tolerance;
}

// Whether any pixel within `radius` of a point has the colour.
bool colourAround(const QImage& image, QPointF at, QColor color, int radius = 1) {
  for (int dx = -radius; dx <= radius; ++dx) {
    for (int dy = -radius; dy <= radius; ++dy) {
      const QPoint p = at.toPoint() + QPoint(dx, dy);
      if (image.rect().contains(p) && near(image.pixelColor(p), color)) return true;
    }
  }
  return false;
}

Coordinate offsetMeters(Coordinate c, double north, double east) {
  const double perDegree = 6378137.0 * std::numbers::pi / 180;
  return {c.latitude + north / perDegree, c.longitude + east / (perDegree * std::cos(c.latitude * std::numbers::pi / 180))};
}

}  // namespace

TEST(MapViewOverlays, ADashedCircleAndALineDrawAtTheirCoordinates) {
  MapFixture f({31.23, 121.47}, 30'000);
  f.delegate.makeRenderer = [](const OverlayPtr& overlay) -> std::unique_ptr<OverlayRenderer> {
    if (auto circle = std::dynamic_pointer_cast<CircleOverlay>(overlay)) {
      auto r = std::make_unique<CircleRenderer>(circle);
      r->setStrokeColor(kRed);
      r->setFillColor(QColor(30, 60, 220, 60));
      r->setLineWidth(3);
      r->setLineDashPattern({12, 12});
      return r;
    }
    auto r = std::make_unique<PolylineRenderer>(std::dynamic_pointer_cast<PolylineOverlay>(overlay));
    r->setStrokeColor(kBlue);
    r->setLineWidth(4);
    return r;
  };
  const Coordinate centre{31.23, 121.47};
  auto circle = std::make_shared<CircleOverlay>(centre, 3000);
  const Coordinate a{31.26, 121.42}, b{31.21, 121.52}, c{31.19, 121.44};
  auto line = std::make_shared<PolylineOverlay>(std::vector<Coordinate>{a, b, c});
  f.map->addOverlay(circle);
  f.map->addOverlay(line);
  EXPECT_EQ(f.map->rendererFor(circle.get()), nullptr);  // made when first drawn
  ASSERT_TRUE(f.settle());
  ASSERT_TRUE(f.map->rendererFor(circle.get()));
  const QImage image = f.grab();

  // The line: on each vertex and half-way along each leg.
  for (Coordinate p : {a, b, c, Coordinate{(a.latitude + b.latitude) / 2, (a.longitude + b.longitude) / 2}}) {
    EXPECT_TRUE(colourAround(image, f.map->pointFor(p), kBlue)) << p.latitude << "," << p.longitude;
  }
  // The circle's edge lies 3 km from its centre, dashed: of 72 points round it, about half are
  // red and the others show the fill; its centre is filled, and well outside it the map is bare.
  int red = 0, gaps = 0;
  for (int i = 0; i < 72; ++i) {
    const double angle = i * 5 * std::numbers::pi / 180;
    const QPointF edge = f.map->pointFor(offsetMeters(centre, 3000 * std::cos(angle), 3000 * std::sin(angle)));
    if (colourAround(image, edge, kRed)) {
      ++red;
    } else {
      ++gaps;
    }
  }
  EXPECT_GT(red, 20);
  EXPECT_GT(gaps, 10);
  const QColor fill = image.pixelColor(f.map->pointFor(offsetMeters(centre, 800, 900)).toPoint());
  EXPECT_GT(fill.blue() - fill.red(), 20);
  EXPECT_TRUE(near(image.pixelColor(f.map->pointFor(offsetMeters(centre, 3600, 0)).toPoint()), kGrey, 6));

  // Removed, they leave the bare map.
  f.map->removeOverlays({circle, line});
  EXPECT_TRUE(f.map->overlays().empty());
  const QImage bare = f.grab();
  EXPECT_TRUE(near(bare.pixelColor(f.map->pointFor(centre).toPoint()), kGrey, 6));
  EXPECT_TRUE(near(bare.pixelColor(f.map->pointFor(b).toPoint()), kGrey, 6));
}

TEST(MapViewOverlays, LaterOverlaysAndTheLabelLevelDrawOnTop) {
  MapFixture f({31.23, 121.47}, 30'000);
  f.delegate.makeRenderer = [](const OverlayPtr& overlay) -> std::unique_ptr<OverlayRenderer> {
    auto r = std::make_unique<CircleRenderer>(std::dynamic_pointer_cast<CircleOverlay>(overlay));
    r->setFillColor(overlay->title() == "red" ? kRed : kBlue);
    return r;
  };
  auto circle = [](const char* colour) {
    auto c = std::make_shared<CircleOverlay>(Coordinate{31.23, 121.47}, 2000);
    c->setTitle(colour);
    return c;
  };
  auto redAbove = circle("red"), blue = circle("blue"), red = circle("red");
  f.map->addOverlay(redAbove, OverlayLevel::AboveLabels);  // added first, but in the upper level
  f.map->addOverlay(red);
  f.map->addOverlay(blue);
  const QPointF middle = f.map->pointFor({31.23, 121.47});
  ASSERT_TRUE(f.settle());
  EXPECT_TRUE(near(f.grab().pixelColor(middle.toPoint()), kRed, 6));
  f.map->removeOverlay(redAbove);
  EXPECT_TRUE(near(f.grab().pixelColor(middle.toPoint()), kBlue, 6));  // blue came after red
  f.map->insertOverlay(redAbove, 2);  // last of its level
  EXPECT_EQ(f.map->overlays(), (std::vector<OverlayPtr>{red, blue, redAbove}));
  EXPECT_TRUE(near(f.grab().pixelColor(middle.toPoint()), kRed, 6));
  // A renderer's alpha fades it: half-transparent red over blue.
  f.map->rendererFor(redAbove.get())->setAlpha(0.5);
  const QColor mixed = f.grab().pixelColor(middle.toPoint());
  EXPECT_NEAR(mixed.red(), (kRed.red() + kBlue.red()) / 2, 6);
  EXPECT_NEAR(mixed.blue(), (kRed.blue() + kBlue.blue()) / 2, 6);
}
