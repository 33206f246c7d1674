/*
 * Checks the pins of the photo map and the loader that decodes their thumbnails. Photos of one
 * plain colour are written to a temporary directory, so a single pixel tells which photo a pin
 * shows. A pin view takes its thumbnail from the loader it is given, and the tests compare the
 * loader's decode count before and after a call to see whether the cache was used.
 */
#include "MapCanvasTestSupport.h"

#include "map/PhotoMapBubblePinLoader.h"
#include "map/PhotoMapPinView.h"
#include "map/PhotoPointAnnotation.h"

#include "EventLoop.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// JPEG is lossy, so callers compare the colours they read back with thresholds and not with exact
// values.
QString writePhoto(const QTemporaryDir& dir, const QString& name, QColor color, QSize size = {800, 600}) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(color);
  const QString path = dir.filePath(name);
  image.save(path, "JPEG", 90);
  return path;
}

std::shared_ptr<PhotoPointAnnotation> pin(const QString& path) {
  return std::make_shared<PhotoPointAnnotation>(maptest::photoAt(path, 31.2, 121.4));
}

}  // namespace

TEST(PhotoMapPinView, BubbleAndDotLooks) {
  PhotoMapBubblePinLoader loader;
  PhotoMapPinView view(pin("/missing/a.jpg"), PhotoMapPinView::clusterID, &loader);
  struct Case {
    const char* name;
    int count;
    bool selected, cluster, bubbles;
    bool bubble;
    double side;
    QString countText;
    double badgeWidth;
  };
  // One view goes through all rows in turn, so a size or count left over from the row before would
  // show up. The count text stops at 999, so 1250 reads "999+", and a cluster of 1 has no count.
  // The wider badge of 28 comes with "150" and "999+", while "99" keeps 20.
  for (const Case& c : {
           Case{"cluster of 1,250", 1250, false, true, true, true, 44, "999+", 28},
           Case{"cluster of 7", 7, false, true, true, true, 44, "7", 20},
           Case{"cluster of 1", 1, false, true, true, true, 44, "", 20},
           Case{"selected photo", 1, true, false, true, true, 50, "", 20},
           Case{"photo", 1, false, false, true, true, 38, "", 20},
           Case{"dot cluster of 150", 150, false, true, false, false, 38, "150", 28},
           Case{"dot cluster of 99", 99, false, true, false, false, 32, "99", 20},
           Case{"dot", 1, false, false, false, false, 17, "", 20},
       }) {
    view.configure(c.count, c.selected, c.cluster, QStringLiteral("/missing/a.jpg"), c.bubbles);
    EXPECT_EQ(view.isBubble(), c.bubble) << c.name;
    EXPECT_DOUBLE_EQ(view.side(), c.side) << c.name;
    EXPECT_EQ(view.countText(), c.countText) << c.name;
    // Without a count text the badge width is not compared, so the 20 in those rows has no effect.
    if (!c.countText.isEmpty()) {
      EXPECT_DOUBLE_EQ(view.badgeWidth(), c.badgeWidth) << c.name;
    }
  }
  view.configure(150, false, true, QStringLiteral("/missing/a.jpg"), false);
  EXPECT_DOUBLE_EQ(view.countFontSize(), 9.5);
  // A bubble needs a path; dots drop any load and path.
  view.configure(1, false, false, std::nullopt, true);
  EXPECT_FALSE(view.isBubble());
  EXPECT_FALSE(view.currentPath());
  // An empty path counts like no path at all: the pin becomes a dot even though bubbles are asked
  // for. The dot's colour then tells selected from unselected.
  view.configure(1, true, false, QString(), true);
  EXPECT_FALSE(view.isBubble());
  EXPECT_EQ(view.dotColor().rgb(), QColor(255, 149, 0).rgb());
  view.configure(1, false, false, QString(), true);
  EXPECT_EQ(view.dotColor().rgb(), QColor(48, 176, 199).rgb());
}

TEST(PhotoMapPinView, ThumbnailLoadsOnceAndReuseShowsOnlyTheNewPhoto) {
  QTemporaryDir dir;
  const QString red = writePhoto(dir, "red.jpg", Qt::red), blue = writePhoto(dir, "blue.jpg", Qt::blue);
  PhotoMapBubblePinLoader loader;
  PhotoMapPinView view(pin(red), PhotoMapPinView::pointID, &loader);
  view.configure(1, false, false, red, true);
  ASSERT_TRUE(runUntil([&] { return !view.image().isNull(); }));
  // The limit holds for the longer edge, here the width of an 800 by 600 photo.
  EXPECT_LE(std::max(view.image().width(), view.image().height()), PhotoMapBubblePinLoader::kDecodePixels);
  EXPECT_GT(qRed(view.image().pixel(10, 10)), 200);
  const int decodes = loader.decodeCount();
  view.configure(1, true, false, red, true);  // same path: the image stays, nothing loads
  EXPECT_FALSE(view.image().isNull());
  EXPECT_FALSE(view.isLoading());
  // Selecting the pin calls configure again with the same path, which must not cost another
  // decode.
  EXPECT_EQ(loader.decodeCount(), decodes);

  // Reused for another photo before the first one's thumbnail arrives.
  PhotoMapPinView reused(pin(red), PhotoMapPinView::pointID, &loader);
  const QString green = writePhoto(dir, "green.jpg", Qt::green);
  reused.configure(1, false, false, green, true);
  // Called while the green photo is still loading. Without dropping that load, its late result
  // could replace the blue picture.
  reused.prepareForReuse();
  reused.configure(1, false, false, blue, true);
  ASSERT_TRUE(runUntil([&] { return !reused.image().isNull(); }));
  loader.waitForDecodes();  // the first photo's thumbnail too has arrived, and is not shown
  drainEvents();
  EXPECT_GT(qBlue(reused.image().pixel(10, 10)), 200);
  // Qt::green has a green value of 255 and Qt::blue has 0, so a low value rules out the photo
  // asked for first.
  EXPECT_LT(qGreen(reused.image().pixel(10, 10)), 100);
}

TEST(PhotoMapBubblePinLoader, PrewarmTakes64DistinctPathsAtMost8AtATime) {
  QTemporaryDir dir;
  QStringList paths;
  for (int i = 0; i < 90; ++i) paths << writePhoto(dir, QString("p%1.jpg").arg(i), QColor(i, 100, 100), {1200, 900});
  // The list now has 100 entries for 90 photos, and all ten doubles lie within the first 29
  // entries.
  for (int i = 0; i < 10; ++i) paths.insert(i * 3 + 1, paths[i * 3]);  // ten doubles among the first
  PhotoMapBubblePinLoader loader;
  loader.prewarm(paths);
  loader.waitForDecodes();
  // Doubles are dropped before the limit is applied: cutting the list at 64 entries first would
  // leave 54 distinct photos.
  EXPECT_EQ(loader.decodeCount(), 64);
  EXPECT_LE(loader.peakConcurrentDecodes(), PhotoMapBubblePinLoader::kDecodeLimit);
  EXPECT_TRUE(loader.cachedImage(paths.front()).has_value());
  // Cached paths are not decoded again; a library path never decodes here.
  loader.prewarm(paths.mid(0, 20) << "phasset://ABC");
  loader.waitForDecodes();
  // The 20 entries repeated here are 13 distinct photos, p0 to p12, all decoded in the first
  // round, so the count stays at 64.
  EXPECT_EQ(loader.decodeCount(), 64);
  // A cached image is delivered before the call returns, with no load.
  bool delivered = false;
  // A null return means there is no load to keep or cancel. The callback has already run by then,
  // so reading the local flag on the next line needs no event loop.
  EXPECT_EQ(loader.loadThumbnail(paths.front(), [&](const QImage& image) { delivered = !image.isNull(); }), nullptr);
  EXPECT_TRUE(delivered);
}

TEST(PhotoMapBubblePinLoader, DecodesUprightWithinTheLimitAndFailsQuietly) {
  QTemporaryDir dir;
  const QString wide = writePhoto(dir, "wide.jpg", Qt::gray, {3000, 1000});
  const QImage image = PhotoMapBubblePinLoader::decodeLocalThumbnail(wide, 140);
  EXPECT_EQ(image.width(), 140);
  // 1000 × 140 / 3000 is 46.7, and the tolerance of one pixel allows for either rounding.
  EXPECT_NEAR(image.height(), 47, 1);
  EXPECT_TRUE(PhotoMapBubblePinLoader::decodeLocalThumbnail(dir.filePath("none.jpg"), 140).isNull());
  EXPECT_TRUE(PhotoMapBubblePinLoader::decodeLocalThumbnail("", 140).isNull());
  QFile junk(dir.filePath("junk.jpg"));
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
  junk.write("not a picture");
  junk.close();
  // A missing file, an empty path and bytes that are no picture all end in the same null image, so
  // a caller has one case to check.
  EXPECT_TRUE(PhotoMapBubblePinLoader::decodeLocalThumbnail(junk.fileName(), 140).isNull());
}
