#include "gallery/ThumbnailDecoder.h"
#include "gallery/ThumbnailDiskCache.h"
#include "gallery/ThumbnailLoader.h"
#include "gallery/ThumbnailMemoryCache.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A picture whose left half is red and right half blue, stored with an EXIF orientation.
QByteArray halvesJpeg(QSize size, int orientation) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::blue);
  for (int y = 0; y < size.height(); ++y) {
    for (int x = 0; x < size.width() / 2; ++x) image.setPixelColor(x, y, Qt::red);
  }
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG", 95);
  if (orientation == 1) return jpeg;
  // APP1 "Exif" with one big-endian IFD entry: Orientation (0x0112), SHORT, 1 value.
  const char exif[] = {'\xFF', '\xE1', 0, 34, 'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1,
                       0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, char(orientation), 0, 0, 0, 0, 0, 0};
  return jpeg.insert(2, QByteArray(exif, sizeof exif));
}

TEST(ThumbnailLoaderTiers, RequestedMaxPixelSizeTable) {
  const std::pair<const char*, int> cases[] = {
      {"size=100", 200},         {"size=1200", 2400}, {"size=1500", 2400},   {"size=3000", 3000},
      {"size=+50", 100},         {"", 1600},          {"size=", 1600},       {"size", 1600},
      {"size=abc", 1600},        {"size=0", 1600},    {"size=-5", 1600},     {"size=12x", 1600},
      {"size=%2050", 1600},      {"size=1.5", 1600},  {"Size=100", 1600},    {"size=100&size=3000", 200},
      {"path=/a.jpg&size=50", 100}, {"size=99999999999999999999", 1600},
  };
  for (const auto& [query, expected] : cases) {
    const QUrl url(QStringLiteral("http://127.0.0.1:8792/api/thumbnail?") + QLatin1String(query));
    EXPECT_EQ(ThumbnailLoader::requestedMaxPixelSize(url), expected) << query;
  }
}

TEST(ThumbnailLoaderTiers, DecoderFitsTheLimitAndTurnsUprightOnEveryPath) {
  struct Case {
    int orientation;
    int limit;
    QSize expected;
  };
  const Case cases[] = {
      {1, 200, {150, 100}},  // fits: decoded as stored
      {1, 150, {150, 100}},
      {1, 100, {100, 67}},   // too large: scaled while read
      {6, 200, {100, 150}},  // fits, still turned
      {6, 60, {40, 60}},
      {8, 200, {100, 150}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "orientation " << c.orientation << " limit " << c.limit);
    const QImage image = ThumbnailDecoder::decode(halvesJpeg({150, 100}, c.orientation), c.limit);
    ASSERT_EQ(image.size(), c.expected);
    // Red was the left half; turned a quarter clockwise (6) it is the top, anticlockwise (8) the bottom.
    const QPoint redAt = c.orientation == 1   ? QPoint(image.width() / 4, image.height() / 2)
                         : c.orientation == 6 ? QPoint(image.width() / 2, image.height() / 4)
                                              : QPoint(image.width() / 2, 3 * image.height() / 4);
    EXPECT_GT(image.pixelColor(redAt).red(), 200);
    EXPECT_LT(image.pixelColor(redAt).blue(), 60);
  }
  EXPECT_TRUE(ThumbnailDecoder::decode("not an image", 100).isNull());
  EXPECT_TRUE(ThumbnailDecoder::decode({}, 100).isNull());
}

TEST(ThumbnailLoaderTiers, MemoryCacheIsBoundedByCountAndBytes) {
  const QImage tiny(2, 2, QImage::Format_RGB32);
  const QImage large(300, 300, QImage::Format_RGB32);
  EXPECT_EQ(ThumbnailMemoryCache::costOf(tiny), 65536);
  EXPECT_EQ(ThumbnailMemoryCache::costOf(large), 360000);

  ThumbnailMemoryCache byCount(2, 1 << 30);
  byCount.insert("a", tiny);
  byCount.insert("b", tiny);
  ASSERT_TRUE(byCount.find("a"));  // now "b" is the least recently used
  byCount.insert("c", tiny);
  EXPECT_TRUE(byCount.contains("a"));
  EXPECT_FALSE(byCount.contains("b"));
  EXPECT_EQ(byCount.count(), 2);

  // Tiny images still cost 64 KiB each, so three of them exceed a 150 KiB budget.
  ThumbnailMemoryCache byBytes(100, 150 * 1024);
  byBytes.insert("a", tiny);
  byBytes.insert("b", tiny);
  byBytes.insert("c", tiny);
  EXPECT_EQ(byBytes.count(), 2);
  EXPECT_FALSE(byBytes.contains("a"));
  byBytes.insert("big", large);  // alone over the budget: nothing stays
  EXPECT_EQ(byBytes.count(), 0);
  EXPECT_EQ(byBytes.totalCost(), 0);
  byBytes.insert("c", tiny);
  byBytes.insert("c", tiny);  // replacing does not count twice
  EXPECT_EQ(byBytes.totalCost(), 65536);
}

TEST(ThumbnailLoaderTiers, DiskFilesAreNamedByTheKeysSha256) {
  QTemporaryDir dir;
  const ThumbnailDiskCache disk(dir.filePath("native-thumbnails"));
  EXPECT_TRUE(QDir(disk.directory()).exists());
  // SHA-256 of "abc".
  EXPECT_EQ(disk.fileFor("abc"),
            disk.directory() + "/ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad.jpg");
  disk.write("abc", "bytes");
  EXPECT_EQ(disk.read("abc", {}), "bytes");
  EXPECT_EQ(QDir(disk.directory()).entryList(QDir::Files | QDir::Hidden).size(), 1);  // no temporary left
}

TEST(ThumbnailLoaderTiers, TrimKeepsTheMostRecentlyWrittenFiles) {
  QTemporaryDir dir;
  const QDateTime base = QDateTime::currentDateTime().addDays(-10);
  const auto writeFiles = [&](int count) {
    for (int i = 0; i < count; ++i) {
      QFile file(dir.filePath(QStringLiteral("%1.jpg").arg(i, 5, 10, QLatin1Char('0'))));
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      // File 2 is the newest, then the rest from the highest number down.
      file.setFileTime(i == 2 ? base.addDays(5) : base.addSecs(i), QFileDevice::FileModificationTime);
    }
  };
  QFile hidden(dir.filePath(".keep"));
  ASSERT_TRUE(hidden.open(QIODevice::WriteOnly));
  hidden.setFileTime(base.addDays(-100), QFileDevice::FileModificationTime);
  hidden.close();

  writeFiles(5000);
  ThumbnailDiskCache::trim(dir.path(), 5000);
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 5000);

  writeFiles(5004);
  ThumbnailDiskCache::trim(dir.path(), 5000);
  const QStringList left = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
  EXPECT_EQ(left.size(), 5000);
  EXPECT_EQ(left.first(), "00002.jpg");
  EXPECT_EQ(left.at(1), "00005.jpg");
  EXPECT_TRUE(QFile::exists(dir.filePath(".keep")));
}

}  // namespace
