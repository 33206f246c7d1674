#include "map/GPSAssetThumbCache.h"

#include "EventLoop.h"
#include "MediaFixtures.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The studio's own cache: the first load decodes through the map's loader, the next is
// answered before the call returns; a missing file gives a null picture and is not kept.
TEST(GPSAssetThumbCache, LoadsOnceThenAnswersAtOnce) {
  QTemporaryDir tmp;
  const QString file = tmp.path() + "/a.jpg";
  ASSERT_TRUE(fixtures::writeJpeg(file, 320, 240));
  GPSAssetThumbCache::clear();
  QImage first;
  bool arrived = false;
  GPSAssetThumbCache::load(file, [&](const QImage& image) {
    first = image;
    arrived = true;
  });
  ASSERT_TRUE(runUntil([&] { return arrived; }));
  EXPECT_FALSE(first.isNull());
  EXPECT_TRUE(GPSAssetThumbCache::contains(file));
  bool atOnce = false;
  GPSAssetThumbCache::load(file, [&](const QImage& image) { atOnce = !image.isNull(); });
  EXPECT_TRUE(atOnce);

  bool missing = false;
  GPSAssetThumbCache::load(tmp.path() + "/gone.jpg", [&](const QImage& image) { missing = image.isNull(); });
  ASSERT_TRUE(runUntil([&] { return missing; }));
  EXPECT_FALSE(GPSAssetThumbCache::contains(tmp.path() + "/gone.jpg"));
  EXPECT_EQ(GPSAssetThumbCache::count(), 1);
}

}  // namespace
