#include "bursts/BurstProFullResCache.h"
#include "bursts/BurstSyncedImageCanvas.h"
#include "core/ServiceHttp.h"

#include "BurstProFixtures.h"
#include "BurstProTestWindow.h"
#include "CoreServiceProcess.h"
#include "EventLoop.h"
#include "FakeBurstProStore.h"

#include <QFile>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

class BurstProPanesEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    jpeg = dir.filePath("DSC_0001.JPG");
    dng = dir.filePath("DSC_0002.DNG");
    corrupt = dir.filePath("DSC_0003.JPG");
    ASSERT_TRUE(burstfixtures::writeSceneJpeg(jpeg, 6000, 4000));
    ASSERT_TRUE(burstfixtures::writeSceneDng(dng, 3000, 2000));
    ASSERT_TRUE(burstfixtures::writeTruncatedCopy(jpeg, corrupt, 0.5));

    ASSERT_TRUE(service.start()) << service.output().toStdString();
    ASSERT_TRUE(service.scanFolder(dir.path()));
    store = std::make_unique<FakeBurstProStore>(QList<BurstSequenceGroup>{}, service.baseUrl());
  }
  void TearDown() override { ServiceHttp::network().clearConnectionCache(); }

  bool badgeReads(int pane, const QString& text) {
    return runUntil([&] { return window->badge(pane) == text; }, 60s);
  }
  // Where the pane's centre falls in its image, as a fraction of the image.
  QPointF centreInImage(int pane) {
    const QRectF image = window->pane(pane).imageRect();
    const QPointF centre = QRectF(window->pane(pane).rect()).center();
    return {(centre.x() - image.left()) / image.width(), (centre.y() - image.top()) / image.height()};
  }

  QTemporaryDir dir;
  QString jpeg, dng, corrupt;
  CoreServiceProcess service;
  std::unique_ptr<FakeBurstProStore> store;
  BurstProFullResCache cache{2};
  std::unique_ptr<BurstProTestWindow> window;
};

// Two panes of a JPEG and a DNG: previews at fit, the true files past 1.05 with their badges,
// one pan moving both, and a file cut short showing its failure.
TEST_F(BurstProPanesEndToEndTest, ZoomPanAndFallback) {
  window = std::make_unique<BurstProTestWindow>(*store, 2, nullptr, &cache);
  window->resize(1240, 560);
  window->show();
  window->showFile(0, jpeg);
  window->showFile(1, dng);
  ASSERT_TRUE(badgeReads(0, "预览 100% · 1200×800"));
  ASSERT_TRUE(badgeReads(1, "预览 100% · 1200×800"));

  BurstSyncedImageCanvas& left = window->pane(0);
  window->session().updateZoom(1.06, left.decoded()->pixelSize(), left.size(), 1);
  ASSERT_TRUE(badgeReads(0, "原片 1:1 · 6000×4000"));
  ASSERT_TRUE(badgeReads(1, "原片 1:1 · 3000×2000"));

  // A drag in the left pane pans both to the same spot of their frames.
  window->session().updateZoom(4, left.decoded()->pixelSize(), left.size(), 1);
  const QPoint from = left.rect().center();
  QTest::mousePress(&left, Qt::LeftButton, Qt::NoModifier, from);
  for (int step = 1; step <= 4; ++step) {
    QMouseEvent move(QEvent::MouseMove, from + QPointF(30 * step, 20 * step), left.mapToGlobal(from + QPointF(30 * step, 20 * step)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&left, &move);
  }
  QTest::mouseRelease(&left, Qt::LeftButton, Qt::NoModifier, from + QPoint(120, 80));
  const QPointF focus = window->session().viewport().normalizedFocus;
  EXPECT_LT(focus.x(), 0.5);
  EXPECT_LT(focus.y(), 0.5);
  for (int pane : {0, 1}) {
    EXPECT_EQ(window->pane(pane).viewport(), window->session().viewport());
    EXPECT_NEAR(centreInImage(pane).x(), focus.x(), 1e-6);
    EXPECT_NEAR(centreInImage(pane).y(), focus.y(), 1e-6);
  }
  EXPECT_EQ(window->badge(0), "原片 1:1 · 6000×4000");

  // A file cut short: neither its original nor a preview of it reads, so the pane shows the
  // failure, never the frame it showed before in its place.
  window->showFile(0, corrupt);
  ASSERT_TRUE(runUntil([&] { return window->pane(0).showsLoadFailure(); }, 60s));
  EXPECT_FALSE(window->pane(0).decoded());
  EXPECT_EQ(window->badge(0), "");
  EXPECT_EQ(window->badge(1), "原片 1:1 · 3000×2000");
}

}  // namespace
