#include "cull/CullPixelCanvas.h"
#include "cull/CullZoomSheet.h"

#include "thumbnails/ThumbnailLoader.h"

#include "CullPhotoFiles.h"
#include "CullViewFixture.h"
#include "Settle.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

using Canvas = CullPixelCanvas;

TEST(CullPixelCanvasTest, ZoomSteps) {
  const struct {
    double from, out, in;
  } steps[] = {{1.0, 0.9, 1.5}, {1.5, 1.0, 2.0}, {1.2, 0.7, 1.7}, {0.15, 0.1, 1.0},
               {0.1, 0.1, 1.0}, {0.3, 0.2, 1.0}, {3.8, 3.3, 4.0}, {4.0, 3.5, 4.0}};
  for (const auto& s : steps) {
    SCOPED_TRACE(s.from);
    EXPECT_NEAR(Canvas::zoomOut(s.from), s.out, 1e-9);
    EXPECT_NEAR(Canvas::zoomIn(s.from), s.in, 1e-9);
  }
  // Double-click with fit 0.3: above the fit (by more than 0.02) fits, else 1:1.
  EXPECT_NEAR(Canvas::afterDoubleClick(1.0, 0.3), 0.3, 1e-9);
  EXPECT_NEAR(Canvas::afterDoubleClick(0.33, 0.3), 0.3, 1e-9);
  EXPECT_EQ(Canvas::afterDoubleClick(0.31, 0.3), 1.0);
  EXPECT_EQ(Canvas::afterDoubleClick(0.3, 0.3), 1.0);
  EXPECT_EQ(Canvas::afterDoubleClick(1.0, 13.52), 1.0);
  EXPECT_EQ(Canvas::pinched(5, 1), 4);
  EXPECT_EQ(Canvas::pinched(0.05, 1), 0.1);
  EXPECT_EQ(Canvas::pinched(1.5, 2), 3);
  EXPECT_EQ(Canvas::percentText(1), "100%");
  EXPECT_EQ(Canvas::percentText(0.125), "13%");
  EXPECT_EQ(Canvas::percentText(0.1), "10%");
  EXPECT_EQ(Canvas::percentText(13.52), "1352%");
  // 1:1 is the pixel size over the device pixel ratio; the fit is measured against it.
  EXPECT_EQ(Canvas::oneToOneSize({6000, 4000}, 2), QSizeF(3000, 2000));
  EXPECT_EQ(Canvas::oneToOneSize({6000, 4000}, 1), QSizeF(6000, 4000));
  EXPECT_EQ(Canvas::oneToOneSize({1, 1}, 2), QSizeF(1, 1));
  EXPECT_EQ(Canvas::oneToOneSize({0, 0}, 2), QSizeF(1, 1));
  EXPECT_NEAR(Canvas::fitScale({1040, 676}, {3000, 2000}), 0.338, 1e-9);
  EXPECT_NEAR(Canvas::fitScale({1040, 676}, {50, 50}), 13.52, 1e-9);
}

TEST(CullPixelCanvasTest, HundredPercentCoversOneDevicePixelPerImagePixel) {
  Canvas canvas;
  canvas.resize(800, 600);
  canvas.show();
  QImage image(1200, 900, QImage::Format_RGB32);
  image.fill(Qt::gray);
  canvas.setImage(image, image.size());
  const qreal dpr = canvas.viewport()->devicePixelRatioF();
  EXPECT_EQ(canvas.zoom(), 1);
  EXPECT_EQ(canvas.displaySize(), QSizeF(1200 / dpr, 900 / dpr));
  // The zoom bar: fit, then 1:1 again; double-click from 1:1 fits.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&canvas));
  canvas.viewport()->repaint();
  const auto* fit = canvas.hud().find("fit");
  ASSERT_TRUE(fit);
  QTest::mouseClick(canvas.viewport(), Qt::LeftButton, {}, fit->rect.center().toPoint());
  EXPECT_NEAR(canvas.zoom(), canvas.fitScale(), 1e-9);
  QTest::mouseClick(canvas.viewport(), Qt::LeftButton, {}, canvas.hud().find("oneToOne")->rect.center().toPoint());
  EXPECT_EQ(canvas.zoom(), 1);
  QTest::mouseDClick(canvas.viewport(), Qt::LeftButton, {}, QPoint(100, 100));
  EXPECT_NEAR(canvas.zoom(), canvas.fitScale(), 1e-9);
  // Ctrl+wheel zooms like a pinch, within 0.1…4.
  for (int i = 0; i < 40; ++i) {
    QWheelEvent wheel(QPointF(100, 100), canvas.viewport()->mapToGlobal(QPointF(100, 100)), {}, QPoint(0, 120),
                      Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(canvas.viewport(), &wheel);
  }
  EXPECT_EQ(canvas.zoom(), 4);
  EXPECT_EQ(canvas.gestureBaseZoom(), 4);
}

class CullZoomSheetTest : public CullViewFixture {
 protected:
  void openTwo(const QString& id) {
    open(culljson::session(id, QJsonArray{culljson::group(
                                   "g1", QJsonArray{culljson::photo("/z/a.jpg"), culljson::photo("/z/b.jpg")}, "/z/a.jpg")}));
  }
  QString photoPath(const QString& id) const { return "api/cull/session/" + id + "/photo"; }
  // A session over JPEG files on disk, in a folder of its own.
  void openOnDisk(const QString& id, const QStringList& names) {
    QJsonArray photos;
    for (const QString& name : names) photos.append(culljson::photo(folder.path() + "/" + name));
    QJsonObject session = culljson::session(id, QJsonArray{culljson::group("g1", photos)});
    session["folder_path"] = folder.path();
    open(session);
  }
  QTemporaryDir folder;
};

TEST_F(CullZoomSheetTest, JpegOnDiskShowsThePartInViewSharpFirstThenTheWhole) {
  // Larger than the sheet's view, so the part in view comes first.
  ASSERT_TRUE(cullfiles::writePatternJpeg(folder.path() + "/a.jpg", {2400, 1600}, 6));
  openOnDisk("d1", {"a.jpg"});
  // The loupe's preview is in memory: it stands in under the sharp part.
  const QImage preview = await(ThumbnailLoader::shared().image(store.thumbnailURL(folder.path() + "/a.jpg", 2600)));
  ASSERT_FALSE(preview.isNull());
  CullZoomSheet sheet(store);
  QImage under, part;
  QRect partRect;
  QObject::connect(&sheet, &CullZoomSheet::loadFinished, &sheet, [&] {
    if (!part.isNull()) return;
    under = sheet.canvas()->image();
    part = sheet.canvas()->detail();
    partRect = sheet.canvas()->detailRect();
  });
  ASSERT_TRUE(runUntil([&] { return !sheet.loading(); }));
  EXPECT_EQ(sheet.imagePixelSize(), QSize(2400, 1600));
  EXPECT_EQ(under.size(), preview.size());
  ASSERT_FALSE(part.isNull());
  EXPECT_LT(partRect.width(), 2400);
  EXPECT_EQ(partRect.center(), QRect(0, 0, 2400, 1600).center());

  // Then the whole original replaces both, at the zoom the user chose meanwhile.
  sheet.canvas()->setZoom(2);
  ASSERT_TRUE(runUntil([&] { return sheet.image().size() == QSize(2400, 1600); }));
  EXPECT_TRUE(sheet.canvas()->detail().isNull());
  EXPECT_EQ(sheet.canvas()->zoom(), 2);
  EXPECT_LT(cullfiles::meanDifference(part, sheet.image().copy(partRect)), 4.0);
  EXPECT_FALSE(sheet.usedPreview());
  EXPECT_EQ(fake.count("GET", photoPath("d1")), 0);  // nothing travelled through the service
}

TEST_F(CullZoomSheetTest, OnDiskASupersededPhotoNeverLandsAndAnUnreadableFileGoesToTheService) {
  ASSERT_TRUE(cullfiles::writePatternJpeg(folder.path() + "/a.jpg", {4000, 2600}));
  ASSERT_TRUE(cullfiles::writePatternJpeg(folder.path() + "/b.jpg", {1800, 1200}));
  QFile junk(folder.path() + "/c.jpg");
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
  junk.write("not a picture");
  junk.close();
  openOnDisk("d2", {"a.jpg", "b.jpg", "c.jpg"});
  const auto& photos = store.current()->groups[0].photos;

  // Moved on to b while a still decodes: only b is ever shown.
  CullZoomSheet sheet(store);
  std::vector<QSize> shown;
  QObject::connect(&sheet, &CullZoomSheet::loadFinished, &sheet, [&] { shown.push_back(sheet.imagePixelSize()); });
  store.selectPhoto(photos[1]);
  ASSERT_TRUE(runUntil([&] { return sheet.image().size() == QSize(1800, 1200); }));
  ASSERT_TRUE(runUntilIdle());  // a's decode has come back too
  for (const QSize& size : shown) EXPECT_EQ(size, QSize(1800, 1200));
  EXPECT_EQ(sheet.loadedPath(), photos[1].path);
  EXPECT_EQ(sheet.imagePixelSize(), QSize(1800, 1200));
  EXPECT_EQ(sheet.image().size(), QSize(1800, 1200));
  EXPECT_TRUE(sheet.canvas()->detail().isNull());

  // A file that does not decode: the service is asked for the original, as for any photo.
  fake.on("GET", photoPath("d2"), {200, jpeg(320, 200), {}, "image/jpeg"});
  store.selectPhoto(photos[2]);
  ASSERT_TRUE(runUntil([&] { return !sheet.loading() && sheet.loadedPath() == photos[2].path; }));
  EXPECT_EQ(sheet.imagePixelSize(), QSize(320, 200));
  EXPECT_FALSE(sheet.usedPreview());
  const auto sent = fake.requests("GET", photoPath("d2"));
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].query.value(0).second, photos[2].path);
}

TEST_F(CullZoomSheetTest, OriginalShownAtItsHeaderSize) {
  openTwo("z1");
  fake.on("GET", photoPath("z1"), {200, jpeg(640, 480), {}, "image/jpeg"});
  CullZoomSheet sheet(store);
  ASSERT_TRUE(runUntil([&] { return !sheet.loading(); }));
  EXPECT_FALSE(sheet.usedPreview());
  EXPECT_FALSE(sheet.failure());
  EXPECT_EQ(sheet.imagePixelSize(), QSize(640, 480));
  EXPECT_EQ(fake.count("GET", "api/thumbnail"), 0);
  const auto sent = fake.requests("GET", photoPath("z1"));
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].query.value(0).second, "/z/a.jpg");
}

TEST_F(CullZoomSheetTest, FailingOriginalFallsBackToThePreviewWhateverItsStatus) {
  openTwo("z2");
  // A 404 with an image body is still a failed original; a 500 preview with an image is shown.
  fake.on("GET", photoPath("z2"), {404, jpeg(640, 480), {}, "image/jpeg"});
  fake.on("GET", "api/thumbnail", {500, jpeg(260, 173), {}, "image/jpeg"});
  CullZoomSheet sheet(store);
  ASSERT_TRUE(runUntil([&] { return !sheet.loading(); }));
  EXPECT_TRUE(sheet.usedPreview());
  EXPECT_EQ(sheet.imagePixelSize(), QSize(260, 173));
  const auto previews = fake.requests("GET", "api/thumbnail");
  ASSERT_EQ(previews.size(), 1u);
  EXPECT_EQ(previews[0].query.value(1).second, "2600");

  // Neither source: the failure text, and the header still names the photo.
  fake.on("GET", "api/thumbnail", {200, "not an image", {}, "image/jpeg"});
  store.selectPhoto(store.current()->groups[0].photos[1]);
  ASSERT_TRUE(runUntil([&] { return !sheet.loading(); }));
  EXPECT_EQ(sheet.failure(), CullZoomSheet::kBothFailed);
  EXPECT_FALSE(sheet.usedPreview());
  EXPECT_TRUE(sheet.image().isNull());
}

TEST_F(CullZoomSheetTest, SupersededLoadNeverOverwritesTheNewerPhoto) {
  openTwo("z3");
  // The first photo's original hangs, then fails; meanwhile the user moves to the second.
  fake.onSequence("GET", photoPath("z3"),
                  {{500, "slow", 600ms, "text/plain"}, {200, jpeg(320, 200), {}, "image/jpeg"}});
  CullZoomSheet sheet(store);
  ASSERT_TRUE(runUntil([&] { return fake.count("GET", photoPath("z3")) == 1; }));  // the first is asked for
  store.selectPhoto(store.current()->groups[0].photos[1]);
  ASSERT_TRUE(runUntil([&] { return !sheet.loading(); }));
  ASSERT_TRUE(runUntilIdle());  // the first load's answer arrives and must change nothing
  EXPECT_EQ(sheet.loadedPath(), "/z/b.jpg");
  EXPECT_FALSE(sheet.failure());
  EXPECT_FALSE(sheet.usedPreview());
  EXPECT_EQ(sheet.imagePixelSize(), QSize(320, 200));
  EXPECT_EQ(fake.count("GET", "api/thumbnail"), 0);  // the stale load asked for no preview

  // No photo at all: the sheet says so; closing it clears showZoom.
  store.setShowZoom(true);
  store.closeSession();
  ASSERT_TRUE(runUntil([&] { return !sheet.loading(); }));
  EXPECT_EQ(sheet.failure(), CullZoomSheet::kNoPhoto);
  store.setShowZoom(true);
  sheet.reject();
  EXPECT_FALSE(store.showZoom());
}

}  // namespace
