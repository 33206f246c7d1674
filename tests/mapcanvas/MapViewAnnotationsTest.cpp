// Annotations on the map: views from the delegate with a reuse queue, clustering that follows the
// zoom, selection by click, and dragging.

#include "MapTestSupport.h"

#include "EventLoop.h"

#include "mapcanvas/ClusterAnnotation.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace mapcanvas;
using namespace std::chrono_literals;

namespace {

class SquareView : public AnnotationView {
 public:
  SquareView(AnnotationPtr a, QString id) : AnnotationView(std::move(a), std::move(id)) { setSize({20, 20}); }
  int reuses = 0;
  void prepareForReuse() override {
    AnnotationView::prepareForReuse();
    ++reuses;
  }
};

AnnotationPtr pin(Coordinate c, const QString& cluster = QStringLiteral("photo")) {
  auto a = std::make_shared<Annotation>(c);
  a->setClusteringIdentifier(cluster);
  return a;
}

}  // namespace

TEST(MapViewAnnotations, RandomPinsClusterWhenZoomedOutAndSplitWhenZoomedIn) {
  MapFixture f({31.23, 121.47}, 18'000'000);
  std::vector<AnnotationPtr> pins;
  QRandomGenerator random(7);
  for (int i = 0; i < 500; ++i) {
    pins.push_back(pin({31.23 + (random.generateDouble() - 0.5) * 2, 121.47 + (random.generateDouble() - 0.5) * 2}));
  }
  auto loner = std::make_shared<Annotation>(Coordinate{31.23, 121.47});  // no identifier: never clusters
  f.map->addAnnotations(pins);
  f.map->addAnnotation(loner);
  EXPECT_TRUE(f.map->displayedAnnotations().empty());  // grouped at the next turn of the event loop
  QApplication::processEvents();
  auto displayed = f.map->displayedAnnotations();
  ASSERT_EQ(displayed.size(), 2u);
  const auto cluster = std::dynamic_pointer_cast<ClusterAnnotation>(displayed.front());
  ASSERT_TRUE(cluster);
  EXPECT_EQ(cluster->memberAnnotations(), pins);  // in the order they were added
  EXPECT_EQ(displayed.back(), loner);
  EXPECT_TRUE(f.map->viewFor(cluster.get()));
  // Zoomed in, clusters split once the zoom settles, not while it moves.
  f.map->setCamera({{31.23, 121.47}, 30'000}, true);
  EXPECT_EQ(f.map->displayedAnnotations().size(), 2u);
  ASSERT_TRUE(runUntil([&] { return !f.map->isAnimating(); }));
  EXPECT_GT(f.map->displayedAnnotations().size(), 100u);
  // Out again: one cluster; the same members keep the same cluster on the next grouping.
  f.map->setCamera({{31.23, 121.47}, 18'000'000}, false);
  ASSERT_EQ(f.map->displayedAnnotations().size(), 2u);
  const AnnotationPtr again = f.map->displayedAnnotations().front();
  f.map->layoutAnnotationsNow();
  EXPECT_EQ(f.map->displayedAnnotations().front(), again);
  // Moving a member away splits it off at the next grouping.
  pins[3]->setCoordinate({-33.87, 151.21});
  QApplication::processEvents();
  EXPECT_EQ(f.map->displayedAnnotations().size(), 3u);
}

TEST(MapViewAnnotations, ViewsComeFromTheDelegateAndAreReused) {
  MapFixture f({31.23, 121.47}, 20'000);
  int made = 0;
  f.delegate.makeView = [&made](MapView& map, const AnnotationPtr& a) -> std::unique_ptr<AnnotationView> {
    auto view = map.dequeueReusableView(QStringLiteral("Square"));
    if (!view) {
      ++made;
      view = std::make_unique<SquareView>(a, QStringLiteral("Square"));
    }
    view->setAnnotation(a);
    return view;
  };
  auto here = pin({31.23, 121.47}, {});
  auto far = pin({-33.87, 151.21}, {});
  f.map->addAnnotations({here, far});
  QApplication::processEvents();
  AnnotationView* view = f.map->viewFor(here.get());
  ASSERT_TRUE(view);
  EXPECT_TRUE(dynamic_cast<SquareView*>(view));
  EXPECT_EQ(f.map->viewFor(far.get()), nullptr);  // far off screen: no view yet
  // Its view goes to the queue when the annotation leaves, and serves the next one.
  f.map->removeAnnotation(here);
  EXPECT_EQ(f.map->viewFor(here.get()), nullptr);
  auto next = pin({31.231, 121.471}, {});
  f.map->addAnnotation(next);
  QApplication::processEvents();
  ASSERT_TRUE(f.map->viewFor(next.get()));
  EXPECT_EQ(f.map->viewFor(next.get()), view);
  EXPECT_EQ(static_cast<SquareView*>(view)->reuses, 1);
  EXPECT_EQ(made, 1);
  // The centre offset moves the frame: a view shifted 46 px right is hit there, not on its point.
  view->setCenterOffset({46, 0});
  const QPointF at = f.map->pointFor(next->coordinate());
  f.delegate.events.clear();
  QTest::mouseClick(f.map.get(), Qt::LeftButton, {}, at.toPoint());
  EXPECT_FALSE(f.delegate.events.contains("didSelect"));
  QTest::mouseClick(f.map.get(), Qt::LeftButton, {}, (at + QPointF(46, 0)).toPoint());
  EXPECT_TRUE(f.delegate.events.contains("didSelect"));
}

TEST(MapViewAnnotations, ClicksSelectPinsAndClustersAndDeselectOnTheMap) {
  MapFixture f({31.23, 121.47}, 20'000);
  auto a = pin({31.23, 121.47}, {});
  auto b = pin({31.25, 121.50}, {});
  auto c1 = pin({31.20, 121.40}), c2 = pin({31.2001, 121.4001});
  f.map->addAnnotations({a, b, c1, c2});
  QApplication::processEvents();
  QSignalSpy clicks(f.map.get(), &MapView::clicked);
  // Default markers point with their tip: click just above the point.
  QTest::mouseClick(f.map.get(), Qt::LeftButton, {}, (f.map->pointFor(a->coordinate()) - QPointF(0, 15)).toPoint());
  ASSERT_EQ(f.delegate.selected.size(), 1u);
  EXPECT_EQ(f.delegate.selected[0], a);
  EXPECT_EQ(f.map->selectedAnnotation(), a);
  EXPECT_TRUE(f.map->viewFor(a.get())->isSelected());
  EXPECT_EQ(clicks.size(), 0);
  // Another pin takes the selection.
  QTest::mouseClick(f.map.get(), Qt::LeftButton, {}, (f.map->pointFor(b->coordinate()) - QPointF(0, 15)).toPoint());
  EXPECT_EQ(f.map->selectedAnnotation(), b);
  EXPECT_FALSE(f.map->viewFor(a.get())->isSelected());
  // A cluster is selected as itself, members first-added first.
  QTest::mouseClick(f.map.get(), Qt::LeftButton, {}, f.map->pointFor(c1->coordinate()).toPoint());
  auto cluster = std::dynamic_pointer_cast<ClusterAnnotation>(f.delegate.selected.back());
  ASSERT_TRUE(cluster);
  EXPECT_EQ(cluster->memberAnnotations().front(), c1);
  // Empty map: a click reported with its place, and the selection let go.
  QTest::mouseClick(f.map.get(), Qt::LeftButton, {}, QPoint(700, 80));
  ASSERT_EQ(clicks.size(), 1);
  EXPECT_EQ(clicks[0][0].toPointF(), QPointF(700, 80));
  EXPECT_EQ(f.map->selectedAnnotation(), nullptr);
  EXPECT_TRUE(f.delegate.events.contains("didSelect"));
  // Programmatic deselect, as the photo map does right after each selection.
  f.map->selectAnnotation(a, false);
  f.map->deselectAnnotation(a.get(), false);
  EXPECT_FALSE(f.map->viewFor(a.get())->isSelected());
}

TEST(MapViewAnnotations, ADraggablePinReportsStartingDraggingEndingWithItsNewCoordinate) {
  MapFixture f({31.23, 121.47}, 20'000);
  f.delegate.makeView = [](MapView&, const AnnotationPtr& a) -> std::unique_ptr<AnnotationView> {
    auto view = std::make_unique<SquareView>(a, QStringLiteral("Target"));
    view->setDraggable(true);
    return view;
  };
  auto target = pin({31.23, 121.47}, {});
  f.map->addAnnotation(target);
  QApplication::processEvents();
  const QPointF start = f.map->pointFor(target->coordinate());
  const QPoint grab = (start + QPointF(4, 3)).toPoint();  // off-centre: the pin keeps that offset
  f.delegate.events.clear();
  QTest::mousePress(f.map.get(), Qt::LeftButton, {}, grab);
  QTest::mouseMove(f.map.get(), grab + QPoint(2, 0));  // under the threshold: nothing yet
  EXPECT_TRUE(f.delegate.drags.empty());
  for (int i = 1; i <= 5; ++i) QTest::mouseMove(f.map.get(), grab + QPoint(30 * i, 20 * i));
  QTest::mouseRelease(f.map.get(), Qt::LeftButton, {}, grab + QPoint(150, 100));
  QStringList states;
  for (const auto& [state, at] : f.delegate.drags) states << toString(state);
  EXPECT_EQ(states, QStringList({"starting", "dragging", "ending"}));
  const Coordinate expected = f.map->coordinateFor(start + QPointF(150, 100));
  EXPECT_NEAR(f.delegate.drags.back().second.latitude, expected.latitude, 1e-9);
  EXPECT_NEAR(f.delegate.drags.back().second.longitude, expected.longitude, 1e-9);
  EXPECT_EQ(target->coordinate(), f.delegate.drags.back().second);
  EXPECT_EQ(f.map->viewFor(target.get())->dragState(), DragState::None);  // the delegate took the drop
  EXPECT_TRUE(f.delegate.only("region").isEmpty());  // dragging a pin does not move the map
  EXPECT_FALSE(f.delegate.events.contains("didSelect"));
  // Escape puts it back where it was.
  const Coordinate before = target->coordinate();
  f.delegate.drags.clear();
  const QPoint from = f.map->pointFor(before).toPoint();
  QTest::mousePress(f.map.get(), Qt::LeftButton, {}, from);
  QTest::mouseMove(f.map.get(), from + QPoint(40, 0));
  QTest::keyClick(f.map.get(), Qt::Key_Escape);
  QTest::mouseMove(f.map.get(), from + QPoint(80, 0));
  QTest::mouseRelease(f.map.get(), Qt::LeftButton, {}, from + QPoint(80, 0));
  states.clear();
  for (const auto& [state, at] : f.delegate.drags) states << toString(state);
  EXPECT_EQ(states, QStringList({"starting", "dragging", "canceling", "none"}));
  EXPECT_EQ(target->coordinate(), before);
}
