#include "core/Paths.h"
#include "map/MapGPSAssistStore.h"
#include "map/MapGPSOverlayView.h"
#include "mapcanvas/MapView.h"
#include "mapcanvas/TileCache.h"
#include "mapcanvas/TileProvider.h"

#include "MapServiceFixture.h"
#include "Settle.h"

#include <QTest>
#include <QTimer>

namespace {

using MapGPSOverlayViewTest = MapServiceFixture;

// The overlay is tested without a base map: tiles never come.
class NoTiles : public mapcanvas::TileProvider {
 public:
  void request(const mapcanvas::TileKey&) override {}
};

TEST(MapGPSOverlayState, CircleRadiusIsKeptReadable) {
  EXPECT_DOUBLE_EQ(MapGPSOverlayState::circleRadius(140), 36);
  EXPECT_DOUBLE_EQ(MapGPSOverlayState::circleRadius(600), 78);
  EXPECT_DOUBLE_EQ(MapGPSOverlayState::circleRadius(8000), 125);
}

TEST_F(MapGPSOverlayViewTest, AnchorsTargetClickAndPinDragSetThePosition) {
  clearColdCache("gps_missing");
  const double east[2] = {kShanghai[0], kShanghai[1] + 0.01};
  photo("Day/a.jpg", QStringLiteral("2024:05:02 09:00:00"), kShanghai);
  photo("Day/b.jpg", QStringLiteral("2024:05:02 09:15:00"));
  photo("Day/c.jpg", QStringLiteral("2024:05:02 09:30:00"), east);
  scan();
  MapGPSAssistStore store(service.baseUrl());
  await(store.load());
  ASSERT_EQ(store.visibleClusters().size(), 1u);

  mapcanvas::MapView map(nullptr, std::make_shared<mapcanvas::TileCache>(std::make_shared<NoTiles>()));
  map.resize(800, 600);
  map.setAnimationsEnabled(false);
  map.setCenterCoordinate({kShanghai[0], kShanghai[1] + 0.005}, false);
  MapGPSOverlayView overlay(map, store);
  map.show();
  // The load chose the cluster; the studio starts with the crosshair, which stands for the target.
  ASSERT_EQ(store.selectedClusterID(), store.visibleClusters()[0].id);
  EXPECT_FALSE(overlay.targetPoint());
  EXPECT_FALSE(overlay.circlePixels());
  ASSERT_TRUE(overlay.crosshairPoint());
  store.setTrackpadPanPickMode(false);
  EXPECT_FALSE(overlay.crosshairPoint());
  // The proposal lies halfway between the anchors, which keep their own places.
  const auto target = overlay.targetPoint();
  const auto prev = overlay.anchorPoint(true);
  const auto next = overlay.anchorPoint(false);
  ASSERT_TRUE(target && prev && next);
  EXPECT_NEAR(target->x(), (prev->x() + next->x()) / 2, 1.0);
  EXPECT_LT(prev->x(), next->x());
  EXPECT_EQ(*prev, *overlay.anchorTruePoint(true)) << "far from the target: no step aside";
  EXPECT_TRUE(overlay.circlePixels());
  EXPECT_EQ(overlay.state().targetCaption, "当前 · 09:15");
  EXPECT_EQ(overlay.state().prevCaption, "前 · 09:00");
  // The painted cards read out with their hover titles and badges, where they stand.
  const std::vector<DSAccessibleItem> cards = DSAccessibleItems::items(&overlay);
  ASSERT_EQ(cards.size(), 3u);
  EXPECT_EQ(cards[0].name, "前序定位锚点");
  EXPECT_EQ(cards[0].value, "前 · 09:00");
  EXPECT_EQ(cards[1].name, "后序定位锚点");
  EXPECT_EQ(cards[2].name, "当前待定位照片（可拖拽微调）");
  EXPECT_EQ(cards[2].value, "当前 · 09:15");
  EXPECT_TRUE(cards[2].rect.contains(target->toPoint() - QPoint(0, 20))) << "the target's card stands over its foot";

  // An anchor almost on the target steps aside, the earlier to the left.
  store.pickCoordinateOnMap({kShanghai[0] + 0.0005, kShanghai[1]});
  const auto aside = overlay.anchorPoint(true);
  ASSERT_TRUE(aside);
  EXPECT_NEAR(aside->x(), overlay.anchorTruePoint(true)->x() - MapGPSOverlayView::kLateralOffset, 1e-6);
  EXPECT_NEAR(overlay.anchorPoint(false)->x(), overlay.anchorTruePoint(false)->x(), 1e-6);

  // A click on the map sets the position there.
  const QPoint spot(200, 450);
  QTest::mouseClick(&map, Qt::LeftButton, {}, spot);
  ASSERT_TRUE(store.pickedCoordinate());
  const QPointF picked = map.pointFor({store.pickedCoordinate()->latitude, store.pickedCoordinate()->longitude});
  EXPECT_NEAR(picked.x(), spot.x(), 1.0);
  EXPECT_NEAR(picked.y(), spot.y(), 1.0);

  // Dragging the orange card moves the position by the drag, not the map.
  const QPointF tip = *overlay.targetPoint();
  const QPoint grab = (tip + QPointF(0, -30)).toPoint();
  QTest::mousePress(&map, Qt::LeftButton, {}, grab);
  QMouseEvent move(QEvent::MouseMove, QPointF(grab + QPoint(100, -50)), map.mapToGlobal(QPointF(grab + QPoint(100, -50))),
                   Qt::NoButton, Qt::LeftButton, {});
  QApplication::sendEvent(&map, &move);
  QTest::mouseRelease(&map, Qt::LeftButton, {}, grab + QPoint(100, -50));
  const QPointF moved = map.pointFor({store.pickedCoordinate()->latitude, store.pickedCoordinate()->longitude});
  EXPECT_NEAR(moved.x(), tip.x() + 100, 1.5);
  EXPECT_NEAR(moved.y(), tip.y() - 50, 1.5);

  // In the crosshair mode the card gives way to the crosshair, named for the place picked; a
  // click still picks, and the centre becomes the position once a pan by hand has settled; a
  // programmatic move does not.
  store.setTrackpadPanPickMode(true);
  EXPECT_FALSE(overlay.targetPoint());
  ASSERT_TRUE(overlay.crosshairPoint());
  EXPECT_EQ(*overlay.crosshairPoint(), QRectF(map.rect()).center());
  EXPECT_EQ(overlay.crosshairLabel(), store.pickedPlaceName().isEmpty() ? QString("双指拖动地图对准落点") : store.pickedPlaceName());
  const auto before = store.pickedCoordinate();
  QTest::mouseClick(&map, Qt::LeftButton, {}, QPoint(600, 100));
  EXPECT_NE(store.pickedCoordinate(), before);
  const auto held = store.pickedCoordinate();
  map.setCenterCoordinate({kShanghai[0] + 0.01, kShanghai[1]}, false);
  QCoreApplication::processEvents();
  // Only a pan by hand waits to settle into a pick.
  const auto* settle = overlay.findChild<QTimer*>(QStringLiteral("map.gps.overlay.settle"));
  ASSERT_TRUE(settle);
  EXPECT_FALSE(settle->isActive());
  EXPECT_EQ(store.pickedCoordinate(), held);
  const auto drag = [&](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent event(type, QPointF(at), map.mapToGlobal(QPointF(at)), button, buttons, {});
    QApplication::sendEvent(&map, &event);
  };
  drag(QEvent::MouseButtonPress, QPoint(400, 300), Qt::LeftButton, Qt::LeftButton);
  for (int step = 1; step <= 8; ++step) drag(QEvent::MouseMove, QPoint(400 - step * 20, 300), Qt::NoButton, Qt::LeftButton);
  drag(QEvent::MouseButtonRelease, QPoint(240, 300), Qt::LeftButton, Qt::NoButton);
  // Settling takes its time, longer on a loaded machine.
  ASSERT_TRUE(runUntil([&] { return store.pickedCoordinate() && store.pickedCoordinate() != held; }));
  const mapcanvas::Coordinate centre = map.coordinateFor(QRectF(map.rect()).center());
  EXPECT_NEAR(store.pickedCoordinate()->longitude, centre.longitude, 1e-6);
  EXPECT_NE(store.pickedCoordinate(), held);
}

}  // namespace
