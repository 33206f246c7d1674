/*
 * Drives the image canvas in a running event loop, while a fake service answers its thumbnail
 * requests and a temporary JPEG serves as the original. Changing the availability, path or
 * viewport can start a load, whose outcome is read from decoded(), the cache, the signals and the
 * recorded requests. Apart from cache hits a load finishes later, so the loop has to run before it
 * is judged. With pointer input the canvas asks for a zoom or focus by signal, and the test plays
 * the host that applies it.
 */
#include "bursts/BurstProFullResCache.h"
#include "bursts/BurstSyncedImageCanvas.h"
#include "core/Clock.h"
#include "photolibrary/PhotoLibraryImageProvider.h"
#include "thumbnails/ThumbnailLoader.h"

#include "EventLoop.h"
#include "Settle.h"
#include "FakeBurstProStore.h"
#include "FakeService.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace std::chrono_literals;

// The first fill covers every pixel, since a new QImage starts uninitialised; the second marks the
// top left quarter. The painter ends before the image is encoded.
QByteArray jpeg(QSize size) {
  QImage image(size, QImage::Format_RGB32);
  QPainter painter(&image);
  painter.fillRect(image.rect(), QColor(90, 130, 180));
  painter.fillRect(QRect(QPoint(0, 0), size / 2), QColor(220, 40, 40));
  painter.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG", 90);
  return bytes;
}

class BurstSyncedImageCanvasTest : public ::testing::Test {
 protected:
  // The file is closed before the canvas learns its path, so a later load reads it complete. No
  // availability is set yet; each test decides when loading begins.
  void SetUp() override {
    // The service's previews: 300 × 200 whatever size is asked.
    service.on("GET", "api/thumbnail", {200, jpeg({300, 200}), 0ms, "image/jpeg"});
    original = dir.filePath("IMG_1.JPG");
    QFile file(original);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(jpeg({3000, 2000}));
    file.close();
    canvas.setStore(&store);
    canvas.resize(600, 400);
    canvas.setOriginalFilePath(original);
  }
  // Lists the size parameter of each thumbnail request in order and keeps repeats, so comparing
  // with a one-item list also proves that just one request was made.
  QStringList askedSizes() const {
    QStringList sizes;
    for (const auto& request : service.requests("GET", "api/thumbnail")) {
      for (const auto& [key, value] : request.query) {
        if (key == "size") sizes << value;
      }
    }
    return sizes;
  }
  bool settled(bool fullResolution) {
    return runUntil([&] { return canvas.decoded() && canvas.decoded()->isOriginalFullResolution == fullResolution; });
  }
  // Starts from the current viewport so that its other fields survive. Detail is switched off
  // unless passed, so a plain setZoom(1) also leaves detail mode.
  void setZoom(double zoom, bool detail = false) {
    BurstProViewportState v = canvas.viewport();
    v.zoomScale = zoom;
    v.isOriginalDetailActive = detail;
    canvas.setViewport(v);
  }

  QTemporaryDir dir;
  QString original;
  FakeService service;
  FakeBurstProStore store{{}, service.baseUrl()};
  ThumbnailLoader loader{dir.filePath("thumbs"), Clock::system(), PhotoLibraryImageProvider::system()};
  BurstProFullResCache cache{2};
  // Declared last and so destroyed first, while the loader, cache and store it was given pointers
  // to still exist.
  BurstSyncedImageCanvas canvas{&loader, &cache};
};

TEST_F(BurstSyncedImageCanvasTest, PreviewAtFitOriginalInDetail) {
  QSignalSpy reports(&canvas, &BurstSyncedImageCanvas::decodedChanged);
  canvas.setAvailability(BurstMediaAvailability::resolving());
  EXPECT_FALSE(canvas.decoded());
  EXPECT_TRUE(askedSizes().isEmpty());

  // Available: the 1200-pixel preview at once.
  canvas.setAvailability(BurstMediaAvailability::available(original));
  ASSERT_TRUE(settled(false));
  EXPECT_EQ(askedSizes(), QStringList{"1200"});
  EXPECT_EQ(canvas.decoded()->path, original);
  EXPECT_EQ(canvas.decoded()->pixelSize(), QSizeF(300, 200));

  // 1.03 is still the preview; 1.06 the original, kept in the cache.
  setZoom(1.03);
  drainEvents();
  EXPECT_FALSE(canvas.decoded()->isOriginalFullResolution);
  setZoom(1.06);
  ASSERT_TRUE(settled(true));
  EXPECT_EQ(canvas.decoded()->resolutionBadgeText(), "原片 1:1 · 3000×2000");
  EXPECT_EQ(cache.count(), 1);
  // Zooming and panning within detail keep what is loaded.
  const QString key = canvas.loadKey();
  setZoom(3);
  EXPECT_EQ(canvas.loadKey(), key);

  // Back at fit the preview again; detail mode at zoom 1 the original, from the cache.
  const int reportsBefore = int(reports.count());
  setZoom(1);
  ASSERT_TRUE(settled(false));
  // No event loop runs between this call and the check, so the original must be delivered inside
  // setViewport.
  setZoom(1, true);
  EXPECT_TRUE(canvas.decoded()->isOriginalFullResolution);  // a cache hit arrives at once
  EXPECT_GT(reports.count(), reportsBefore);

  // Unavailable: no bitmap, reported as none; the offline buttons answer.
  canvas.setAvailability(BurstMediaAvailability::unavailable("原文件离线或不可读"));
  EXPECT_FALSE(canvas.decoded());
  EXPECT_FALSE(reports.last().at(0).value<std::optional<BurstProDecodedImage>>());
  QSignalSpy skip(&canvas, &BurstSyncedImageCanvas::skipOfflineRequested);
  QSignalSpy reveal(&canvas, &BurstSyncedImageCanvas::revealRequested);
  for (QPushButton* button : canvas.findChildren<QPushButton*>()) {
    // The canvas itself is never shown, so isVisible() would be false here; isVisibleTo() asks
    // whether the button would appear along with it.
    ASSERT_TRUE(button->isVisibleTo(&canvas));
    button->click();
  }
  EXPECT_EQ(skip.count(), 1);
  EXPECT_EQ(reveal.count(), 1);
}

TEST_F(BurstSyncedImageCanvasTest, FailedOriginalFallsBackToTheLargePreviewAndAFailedPreviewShowsItsFailure) {
  QFile corrupt(original);
  ASSERT_TRUE(corrupt.open(QIODevice::WriteOnly | QIODevice::Truncate));
  corrupt.write(jpeg({3000, 2000}).left(20000));
  corrupt.close();
  // Zooming first makes the original the first thing wanted, which is why no 1200 request precedes
  // the 2400 fallback.
  setZoom(2);
  canvas.setAvailability(BurstMediaAvailability::available(original));
  ASSERT_TRUE(settled(false));
  EXPECT_EQ(askedSizes(), QStringList{"2400"});
  EXPECT_EQ(cache.count(), 0);

  // Another frame whose preview cannot be read either: the failure, not the first frame's picture.
  const QString second = dir.filePath("IMG_2.JPG");
  QFile cut(second);
  ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
  cut.write(jpeg({3000, 2000}).left(20000));
  cut.close();
  service.on("GET", "api/thumbnail", {415, R"({"detail":"无法解码这张图片，文件可能已损坏。"})"});
  canvas.setOriginalFilePath(second);
  canvas.setAvailability(BurstMediaAvailability::available(second));
  ASSERT_TRUE(runUntil([&] { return canvas.showsLoadFailure(); }));
  EXPECT_FALSE(canvas.decoded());
}

TEST_F(BurstSyncedImageCanvasTest, AReplacedLoadChangesNothing) {
  canvas.setAvailability(BurstMediaAvailability::available(original));
  ASSERT_TRUE(settled(false));
  // Into detail and straight back: the decode that was started is neither shown nor kept.
  setZoom(2);
  // The event loop does not run between the two calls, so the first load's result can only arrive
  // after it has been replaced.
  setZoom(1);
  // The original's decode has come back, and the preview asked for again has come.
  ASSERT_TRUE(runUntilIdle());
  ASSERT_TRUE(canvas.decoded());
  EXPECT_FALSE(canvas.decoded()->isOriginalFullResolution);
  EXPECT_EQ(cache.count(), 0);
}

// Input goes through sendEvent, which returns once the event is handled, so signals can be counted
// straight away. The preview fits the pane at scale 2, which makes it 1200 × 800 points at zoom 2.
class BurstSyncedImageCanvasGestureTest : public BurstSyncedImageCanvasTest {
 protected:
  void SetUp() override {
    BurstSyncedImageCanvasTest::SetUp();
    canvas.setAvailability(BurstMediaAvailability::available(original));
    ASSERT_TRUE(settled(false));  // a 300 × 200 preview in a 600 × 400 pane
  }
  void mouse(QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, canvas.mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(&canvas, &event);
  }
  // Moves twice, to the midpoint and then the end, so a drag that pans yields two focus requests.
  void drag(QPointF from, QPointF to) {
    mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
    mouse(QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
    mouse(QEvent::MouseMove, to, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, to, Qt::NoButton);
  }
  void gesture(Qt::NativeGestureType type, double value = 0) {
    QNativeGestureEvent event(type, QPointingDevice::primaryPointingDevice(), 2, QPointF(300, 200), QPointF(300, 200),
                              canvas.mapToGlobal(QPointF(300, 200)), value, QPointF());
    QCoreApplication::sendEvent(&canvas, &event);
  }
};

TEST_F(BurstSyncedImageCanvasGestureTest, DragPansOnlyAboveFit) {
  QSignalSpy focus(&canvas, &BurstSyncedImageCanvas::focusRequested);
  setZoom(1.01);
  drag({300, 200}, {360, 240});
  EXPECT_EQ(focus.count(), 0);

  setZoom(2);
  // The longer of the two moves is one point each way, about 1.41 points.
  drag({300, 200}, {301, 201});  // under the 2-point minimum
  EXPECT_EQ(focus.count(), 0);
  // Measured from the drag's start each time: 120 points right on a 1200-point wide image.
  drag({300, 200}, {420, 280});
  ASSERT_EQ(focus.count(), 2);
  const QPointF last = focus.last().at(0).toPointF();
  // Dragging right and down brings the focus towards the top left: 0.5 − 120 / 1200 = 0.4, and
  // vertically 0.5 − 80 / 800 = 0.4.
  EXPECT_NEAR(last.x(), 0.4, 1e-9);
  EXPECT_NEAR(last.y(), 0.4, 1e-9);
}

TEST_F(BurstSyncedImageCanvasGestureTest, PinchCountsFromItsStart) {
  QSignalSpy zoom(&canvas, &BurstSyncedImageCanvas::zoomRequested);
  setZoom(2);
  gesture(Qt::BeginNativeGesture);
  gesture(Qt::ZoomNativeGesture, 0.005);  // below the minimum change: not yet a pinch
  EXPECT_EQ(zoom.count(), 0);
  // Magnification 1.5 in several steps; the host applies each request meanwhile.
  double m = 1.005;
  for (double step : {0.1, 0.15, 0.1}) {
    gesture(Qt::ZoomNativeGesture, step);
    m *= 1 + step;
    // Applying the request changes the current zoom in mid-pinch; multiplying that by the running
    // magnification would count earlier steps twice.
    setZoom(zoom.last().at(0).toDouble());
  }
  gesture(Qt::ZoomNativeGesture, 1.5 / m - 1);
  gesture(Qt::EndNativeGesture);
  EXPECT_NEAR(zoom.last().at(0).toDouble(), 3, 1e-9);
  EXPECT_EQ(zoom.last().at(1).toSizeF(), QSizeF(300, 200));

  // Ctrl and the wheel: four notches double the zoom.
  setZoom(2);
  // The 480 is in eighths of a degree, 120 to a notch, so four notches; from zoom 2 that gives 4.
  QWheelEvent wheel(QPointF(300, 200), canvas.mapToGlobal(QPointF(300, 200)), {}, QPoint(0, 480), Qt::NoButton,
                    Qt::ControlModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(&canvas, &wheel);
  EXPECT_NEAR(zoom.last().at(0).toDouble(), 4, 1e-9);

  QSignalSpy toggle(&canvas, &BurstSyncedImageCanvas::toggleOneToOneRequested);
  QTest::mouseDClick(&canvas, Qt::LeftButton, Qt::NoModifier, QPoint(300, 200));
  ASSERT_EQ(toggle.count(), 1);
  EXPECT_EQ(toggle.last().at(0).toSizeF(), canvas.decoded()->pixelSize());
}

}  // namespace
