// The globe view: turned only when the four-decimal coordinate changes, zoomed by progress, and
// a globe made after the earth picture loaded shows it at once.

#include "EventLoop.h"

#include "map/MapGlobeSceneView.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

TEST(MapGlobeSceneView, TurnsOnANewKeyZoomsByProgressAndSharesThePicture) {
  MapGlobeSceneView first;
  first.resize(201, 201);
  first.update(31.23044, 121.47, 0);
  const mapcanvas::GlobeOrientation turned = first.orientation();
  EXPECT_EQ(first.orientationKey(), "31.2304_121.4700");
  EXPECT_DOUBLE_EQ(first.fieldOfView(), 40);
  const QImage whole = first.frame();
  EXPECT_EQ(qAlpha(whole.pixel(0, 0)), 0);  // clear around the globe
  EXPECT_EQ(qAlpha(whole.pixel(100, 100)), 255);
  first.update(31.23041, 121.47, 0.15);  // the same key: not turned, but zoomed
  EXPECT_EQ(first.orientation().x, turned.x);
  EXPECT_EQ(first.orientation().y, turned.y);
  EXPECT_NEAR(first.fieldOfView(), 23.8, 1e-9);
  first.update(-33.8688, 151.2093, 1);
  EXPECT_NE(first.orientation().x, turned.x);
  EXPECT_NEAR(first.fieldOfView(), 7.6, 1e-9);
  EXPECT_EQ(qAlpha(first.frame().pixel(0, 0)), 255);  // close up, the globe fills the view

  if (mapcanvas::GlobeRenderer::loadTexture().isNull()) GTEST_SKIP() << "no earth picture";
  if (!first.hasTexture()) {
    QSignalSpy arrived(&first, &MapGlobeSceneView::textureArrived);
    ASSERT_TRUE(runUntil([&] { return first.hasTexture(); }));
  }
  MapGlobeSceneView second;
  EXPECT_TRUE(second.hasTexture());
}
