#include "design/DockMagnificationModel.h"
#include "design/NativeDockMagnificationList.h"

#include "EventLoop.h"

#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using Model = DockMagnificationModel;

TEST(DockMagnificationModel, PreferredHeightIs34PerRowPlus10) {
  EXPECT_EQ(Model::preferredHeight(0), 0);
  EXPECT_EQ(Model::preferredHeight(-1), 0);
  EXPECT_EQ(Model::preferredHeight(1), 44);
  EXPECT_EQ(Model::preferredHeight(9), 316);
}

TEST(DockMagnificationModel, WeightFallsOffAsCosineSquaredWithin82Points) {
  const qreal centre = Model::rowCentre(2);  // 2 × 34 + 5 + 15.5
  EXPECT_DOUBLE_EQ(centre, 88.5);
  EXPECT_DOUBLE_EQ(Model::targetWeight(centre, 2), 1);
  EXPECT_NEAR(Model::targetWeight(centre + 41, 2), 0.5, 1e-12);
  EXPECT_NEAR(Model::targetWeight(centre - 41, 2), 0.5, 1e-12);
  EXPECT_EQ(Model::targetWeight(centre + 82, 2), 0);
  EXPECT_EQ(Model::targetWeight(std::nullopt, 2), 0);
}

TEST(DockMagnificationModel, AFullWeightRowPushesNeighboursByDistanceAndPushesAdd) {
  auto offsets = Model::neighbourOffsets({0, 0, 0, 1, 0, 0, 0, 0});
  EXPECT_NEAR(offsets[2], -4.4, 1e-9);  // above: pushed up
  EXPECT_NEAR(offsets[4], 4.4, 1e-9);   // below: pushed down
  EXPECT_NEAR(offsets[1], -2.552, 1e-9);
  EXPECT_NEAR(offsets[5], 2.552, 1e-9);
  EXPECT_NEAR(offsets[0], -0.704, 1e-9);
  EXPECT_NEAR(offsets[6], 0.704, 1e-9);
  EXPECT_EQ(offsets[7], 0);  // four apart: no push
  EXPECT_EQ(offsets[3], 0);

  // Two rows at half weight around row 1: their pushes on it cancel, on row 3 they add.
  offsets = Model::neighbourOffsets({0.5, 0, 0.5, 0});
  EXPECT_NEAR(offsets[1], 0, 1e-12);
  EXPECT_NEAR(offsets[3], 0.5 * 4.4 + 0.5 * 0.16 * 4.4, 1e-9);
  EXPECT_EQ(Model::neighbourOffsets({1}), std::vector<qreal>{0});
}

TEST(DockMagnificationModel, FullWeightGrowsBy0145AndShifts75AboutTheLeadingAnchor) {
  const qreal w = Model::rowWidth(248);  // 244
  const QTransform t = Model::magnification(1, w);
  EXPECT_NEAR(t.m11(), 1.145, 1e-12);
  EXPECT_NEAR(t.m22(), 1.145, 1e-12);
  // The anchor (0.14 w, 15.5) moves right by 7.5 only.
  const QPointF anchor(0.14 * w, 15.5);
  EXPECT_NEAR(t.map(anchor).x(), anchor.x() + 7.5, 1e-9);
  EXPECT_NEAR(t.map(anchor).y(), 15.5, 1e-9);
  EXPECT_EQ(Model::rowWidth(50), 116);  // lists narrower than 120 lay out as 120
}

TEST(DockMagnificationModel, ClickPicksTheNearestRowWithinReachUpperOnATie) {
  EXPECT_EQ(Model::rowAt(Model::rowCentre(0) + 17, 3), 0);  // halfway between rows 0 and 1
  EXPECT_EQ(Model::rowAt(Model::rowCentre(1) + 1, 3), 1);
  EXPECT_EQ(Model::rowAt(Model::rowCentre(2) + 24.4, 3), 2);
  EXPECT_EQ(Model::rowAt(Model::rowCentre(2) + 24.6, 3), std::nullopt);
  EXPECT_EQ(Model::rowAt(10, 0), std::nullopt);
}

TEST(DockMagnificationModel, EasingIsFrameRateFreeAndSettlesExactly) {
  auto run = [](double dt, int ticks) {
    Model m;
    m.setRowCount(3);
    m.setPointer(Model::rowCentre(1));
    for (int i = 0; i < ticks; ++i) m.step(dt);
    return m.weight(1);
  };
  // 0.1 s at 60 and at 120 ticks a second land on the same weight.
  EXPECT_NEAR(run(1.0 / 60, 6), run(1.0 / 120, 12), 1e-9);
  EXPECT_NEAR(run(1.0 / 120, 12), 1 - std::pow(5e-5, 0.1), 1e-9);

  Model m;
  m.setRowCount(3);
  m.setPointer(Model::rowCentre(1));
  int ticks = 0;
  while (m.step(1.0 / 120) && ticks < 1000) ++ticks;
  EXPECT_LT(ticks, 200);
  EXPECT_EQ(m.weight(1), 1);  // the last step stores the target exactly
  EXPECT_EQ(m.weight(0), Model::targetWeight(Model::rowCentre(1), 0));
  EXPECT_DOUBLE_EQ(Model::tickInterval(5, 0), 1.0 / 120);
  EXPECT_DOUBLE_EQ(Model::tickInterval(5, 4.999), 0.004);
  EXPECT_DOUBLE_EQ(Model::tickInterval(5, 4), 0.05);
}

TEST(DockMagnificationModel, PillJumpsOnFirstPlacementAndGlidesLater) {
  Model m;
  m.setRowCount(5);
  m.setSelectedRow(1);
  EXPECT_EQ(m.pillY(), Model::rowTop(1));
  m.setSelectedRow(3);
  EXPECT_EQ(m.pillY(), Model::rowTop(1));  // glides from where it was
  EXPECT_TRUE(m.step(1.0 / 120));
  EXPECT_GT(m.pillY(), Model::rowTop(1));
  EXPECT_LT(m.pillY(), Model::rowTop(3));
  while (m.step(1.0 / 120)) {
  }
  EXPECT_EQ(m.pillY(), Model::rowTop(3));
  // After a time without selection the pill appears in place again.
  m.setSelectedRow(std::nullopt);
  m.setSelectedRow(0);
  EXPECT_EQ(m.pillY(), Model::rowTop(0));
}

std::vector<SidebarDockItem> rows(int count, int selected = -1) {
  std::vector<SidebarDockItem> items;
  for (int i = 0; i < count; ++i) {
    items.push_back({QString("r%1").arg(i), QString("Row %1").arg(i), "photo", std::nullopt, i == selected});
  }
  return items;
}

TEST(NativeDockMagnificationList, HoverAnimatesThenTheClockStopsAndClicksReportTheRow) {
  NativeDockMagnificationList list;
  QStringList chosen;
  list.setItems(rows(4, 0), true, [&](const QString& id) { chosen << id; });
  list.resize(240, int(list.sizeHint().height()));
  EXPECT_EQ(list.sizeHint().height(), 146);
  list.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));

  list.simulateHoverForQA(Model::rowCentre(2));
  EXPECT_TRUE(list.isAnimating());
  ASSERT_TRUE(runUntil([&] { return !list.isAnimating(); }, std::chrono::seconds(5)));
  EXPECT_EQ(list.model().weight(2), 1);  // settled on the row under the pointer, clock idle

  QTest::mouseClick(&list, Qt::LeftButton, {}, QPoint(100, int(Model::rowCentre(3))));
  EXPECT_EQ(chosen, QStringList{"r3"});
  EXPECT_TRUE(list.items()[0].selected);  // the caller sends new items to move the selection

  // Disabled: dimmed rows ignore clicks but still follow the QA hover.
  list.setItems(rows(4, 0), false, [&](const QString& id) { chosen << id; });
  QTest::mouseClick(&list, Qt::LeftButton, {}, QPoint(100, int(Model::rowCentre(1))));
  EXPECT_EQ(chosen.size(), 1);
  list.simulateHoverForQA(std::nullopt);
  ASSERT_TRUE(runUntil([&] { return !list.isAnimating(); }, std::chrono::seconds(5)));
  EXPECT_EQ(list.model().weight(2), 0);
}

// Rows grown under the pointer ease back when the list can no longer be hovered: it is disabled
// under the pointer, or another window takes the focus without a leave event reaching the list.
TEST(NativeDockMagnificationList, GrownRowsRestWhenDisabledOrTheWindowLosesTheFocus) {
  NativeDockMagnificationList list;
  list.setItems(rows(4, 0), true, [](const QString&) {});
  list.resize(240, int(list.sizeHint().height()));
  list.show();
  list.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&list));
  const auto hover = [&] {
    QTest::mouseMove(&list, QPoint(100, int(Model::rowCentre(0))));
    QTest::mouseMove(&list, QPoint(100, int(Model::rowCentre(2))));
    ASSERT_TRUE(runUntil([&] { return !list.isAnimating(); }, std::chrono::seconds(5)));
    ASSERT_GT(list.model().weight(2), 0.99);
  };

  hover();
  list.setItems(rows(4, 0), false, [](const QString&) {});
  EXPECT_FALSE(list.model().pointer());
  ASSERT_TRUE(runUntil([&] { return !list.isAnimating(); }, std::chrono::seconds(5)));
  EXPECT_EQ(list.model().weight(2), 0);

  list.setItems(rows(4, 0), true, [](const QString&) {});
  hover();
  QWidget other;
  other.resize(100, 100);
  other.show();
  other.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  EXPECT_FALSE(list.model().pointer());
  ASSERT_TRUE(runUntil([&] { return !list.isAnimating(); }, std::chrono::seconds(5)));
  EXPECT_EQ(list.model().weight(2), 0);
}

}  // namespace

// A magnified row, grown and shifted right, still ends inside the sidebar (its count badge
// is never cut off), and it is never drawn narrower than it needs to be.
TEST(DockMagnificationModelFit, AMagnifiedRowEndsInsideTheList) {
  for (const qreal width : {176.0, 220.0, 300.0}) {
    for (const qreal weight : {0.0, 0.25, 0.5, 0.75, 1.0}) {
      const qreal fitted = DockMagnificationModel::fittedRowWidth(weight, width);
      const qreal right = DockMagnificationModel::magnification(weight, width).map(QPointF(fitted, 0)).x();
      EXPECT_LE(right, width + 1e-6) << width << " " << weight;
      EXPECT_GE(right, width - 1e-6) << width << " " << weight;
    }
  }
}
