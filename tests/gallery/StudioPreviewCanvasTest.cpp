#include "gallery/StudioPreviewCanvas.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using Content = StudioPreviewCanvas::Content;

QImage solid(Qt::GlobalColor color, int w = 400, int h = 300) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(color);
  return image;
}

TEST(StudioPreviewCanvasTest, ChoosesWhatToShow) {
  const QImage jpg = solid(Qt::red), raw = solid(Qt::blue);
  const struct {
    bool hasJpg, hasRaw, showingRaw, comparing, loading;
    Content content;
    bool shownIsRaw;
  } cases[] = {
      {true, true, false, true, false, Content::Comparison, false},
      {true, false, false, true, false, Content::Single, false},  // comparing without RAW: the JPEG
      {true, false, true, false, false, Content::Single, false},  // RAW shown but not loaded: the JPEG
      {true, true, true, false, false, Content::Single, true},
      {false, false, false, false, true, Content::Loading, false},
      {false, false, false, false, false, Content::Failure, false},
  };
  for (const auto& c : cases) {
    StudioPreviewCanvas canvas;
    canvas.setImages(c.hasJpg ? jpg : QImage(), c.hasRaw ? raw : QImage());
    canvas.setShowingRaw(c.showingRaw);
    canvas.setComparingRaw(c.comparing);
    canvas.setLoading(c.loading);
    EXPECT_EQ(canvas.content(), c.content);
    if (c.content == Content::Single) {
      EXPECT_EQ(canvas.shownImage().pixelColor(0, 0), c.shownIsRaw ? Qt::blue : Qt::red);
    }
  }
  StudioPreviewCanvas canvas;
  canvas.setLoading(true);
  EXPECT_EQ(canvas.loadingText(), "正在加载高清图…");
  canvas.setShowingRaw(true);
  EXPECT_EQ(canvas.loadingText(), "正在解码 RAW 原片…");
}

TEST(StudioPreviewCanvasTest, ZoomPanAndDoubleClick) {
  StudioPreviewCanvas canvas;
  canvas.resize(800, 600);
  canvas.setImages(solid(Qt::red), {});
  canvas.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&canvas));
  const QPoint centre = canvas.rect().center();
  const auto drag = [&](QPoint by) {
    QTest::mousePress(&canvas, Qt::LeftButton, {}, centre);
    QTest::mouseMove(&canvas, centre + by / 2);
    QTest::mouseMove(&canvas, centre + by);
    QTest::mouseRelease(&canvas, Qt::LeftButton, {}, centre + by);
  };
  // At fit a drag moves nothing.
  drag({60, 40});
  EXPECT_EQ(canvas.panOffset(), QPointF());
  QSignalSpy zoomed(&canvas, &StudioPreviewCanvas::zoomScaleChanged);
  QTest::mouseDClick(&canvas, Qt::LeftButton, {}, centre);
  EXPECT_EQ(canvas.zoomScale(), 2.0);
  EXPECT_EQ(zoomed.count(), 1);
  drag({60, 40});
  EXPECT_EQ(canvas.panOffset(), QPointF(60, 40));
  drag({-10, 5});  // from where the last drag ended
  EXPECT_EQ(canvas.panOffset(), QPointF(50, 45));
  drag({3, 3});  // under the drag's minimum distance
  EXPECT_EQ(canvas.panOffset(), QPointF(50, 45));
  QTest::mouseDClick(&canvas, Qt::LeftButton, {}, centre);
  EXPECT_EQ(canvas.zoomScale(), 1.0);
  EXPECT_EQ(canvas.panOffset(), QPointF());

  // 1.03 pans but toggles to 200 %; zoom set to fit from outside clears the pan.
  canvas.setZoomScale(1.03, false);
  drag({20, 0});
  EXPECT_EQ(canvas.panOffset(), QPointF(20, 0));
  QTest::mouseDClick(&canvas, Qt::LeftButton, {}, centre);
  EXPECT_EQ(canvas.zoomScale(), 2.0);
  canvas.setZoomScale(1.0, false);
  EXPECT_EQ(canvas.panOffset(), QPointF());
}

TEST(StudioPreviewCanvasTest, SplitHandleStaysInsideItsRange) {
  const struct {
    qreal x, width, ratio;
  } cases[] = {{-50, 800, 0.06}, {0, 800, 0.06}, {400, 800, 0.5}, {900, 800, 0.94}, {0.5, 0.5, 0.5}, {0.01, 0, 0.06}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(StudioPreviewCanvas::splitFor(c.x, c.width), c.ratio) << c.x;

  StudioPreviewCanvas canvas;
  canvas.resize(1000, 600);
  canvas.setImages(solid(Qt::red), solid(Qt::blue));
  canvas.setComparingRaw(true);
  canvas.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&canvas));
  const QPoint handle = canvas.handleRect().center().toPoint();
  QTest::mousePress(&canvas, Qt::LeftButton, {}, handle);
  QTest::mouseMove(&canvas, QPoint(990, 300));
  QTest::mouseRelease(&canvas, Qt::LeftButton, {}, QPoint(990, 300));
  EXPECT_DOUBLE_EQ(canvas.splitRatio(), 0.94);
  const QPoint moved = canvas.handleRect().center().toPoint();
  QTest::mousePress(&canvas, Qt::LeftButton, {}, moved);
  QTest::mouseMove(&canvas, QPoint(500, 200));
  QTest::mouseRelease(&canvas, Qt::LeftButton, {}, QPoint(500, 200));
  EXPECT_DOUBLE_EQ(canvas.splitRatio(), 0.5);
  // JPEG left of the divider, RAW right of it.
  const QImage shot = canvas.grab().toImage();
  EXPECT_EQ(shot.pixelColor(300, 300), QColor(Qt::red));
  EXPECT_EQ(shot.pixelColor(700, 300), QColor(Qt::blue));
  // A double-click does not zoom the comparison.
  QTest::mouseDClick(&canvas, Qt::LeftButton, {}, QPoint(300, 300));
  EXPECT_EQ(canvas.zoomScale(), 1.0);
}

}  // namespace
