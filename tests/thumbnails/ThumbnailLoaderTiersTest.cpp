#include "thumbnails/ThumbnailDecoder.h"
#include "thumbnails/ThumbnailDiskCache.h"
#include "thumbnails/ThumbnailLoader.h"
#include "thumbnails/ThumbnailMemoryCache.h"
#include "thumbnails/ThumbnailSourceStamp.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// The quadrants of the upright test picture: top left, top right, bottom left, bottom right.
const QColor kQuadrants[4] = {Qt::red, Qt::green, Qt::blue, Qt::white};

// The upright picture of `upright` size, stored turned and mirrored so that a viewer honouring
// EXIF orientation `o` shows it upright again.
QByteArray orientedJpeg(QSize upright, int o) {
  const bool swapped = o >= 5;
  const int w = swapped ? upright.height() : upright.width();
  const int h = swapped ? upright.width() : upright.height();
  QImage stored(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Where the viewer shows stored pixel (x, y).
      const QPoint shown[8] = {{x, y},         {w - 1 - x, y},         {w - 1 - x, h - 1 - y}, {x, h - 1 - y},
                               {y, x},         {h - 1 - y, x},         {h - 1 - y, w - 1 - x}, {y, w - 1 - x}};
      const QPoint at = shown[o - 1];
      stored.setPixelColor(x, y, kQuadrants[(at.y() < upright.height() / 2 ? 0 : 2) + (at.x() < upright.width() / 2 ? 0 : 1)]);
    }
  }
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  stored.save(&buffer, "JPEG", 95);
  if (o == 1) return jpeg;
  // APP1 "Exif" with one big-endian IFD entry: Orientation (0x0112), SHORT, 1 value.
  const char exif[] = {'\xFF', '\xE1', 0, 34, 'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1,
                       0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, char(o), 0, 0, 0, 0, 0, 0};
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
  // A limit the picture fits is decoded whole, a smaller one scaled while read; either way
  // every orientation comes out upright.
  const std::pair<int, QSize> limits[] = {{200, {150, 100}}, {150, {150, 100}}, {60, {60, 40}}};
  for (int o = 1; o <= 8; ++o) {
    for (const auto& [limit, expected] : limits) {
      SCOPED_TRACE(testing::Message() << "orientation " << o << " limit " << limit);
      const QImage image = ThumbnailDecoder::decode(orientedJpeg({150, 100}, o), limit);
      ASSERT_EQ(image.size(), expected);
      const int w = image.width(), h = image.height();
      const QPoint centres[4] = {{w / 4, h / 4}, {3 * w / 4, h / 4}, {w / 4, 3 * h / 4}, {3 * w / 4, 3 * h / 4}};
      for (int q = 0; q < 4; ++q) {
        const QColor got = image.pixelColor(centres[q]);
        EXPECT_LT(std::abs(got.red() - kQuadrants[q].red()) + std::abs(got.green() - kQuadrants[q].green()) +
                      std::abs(got.blue() - kQuadrants[q].blue()),
                  90)
            << "quadrant " << q << " is " << got.name().toStdString();
      }
    }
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

TEST(ThumbnailLoaderTiers, MemoryCacheForgetsImagesOfChangedPhotos) {
  QTemporaryDir dir;
  const auto writePhoto = [](const QString& path, qint64 secondsFromNow) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("photo");
    file.setFileTime(QDateTime::currentDateTime().addSecs(secondsFromNow), QFileDevice::FileModificationTime);
  };
  const auto stampedImage = [](const QString& photo) {
    QImage image(4, 4, QImage::Format_RGB32);
    ThumbnailSourceStamp::of(photo).attachTo(image);
    return image;
  };
  ThumbnailMemoryCache cache(10, 1 << 30);

  const QString photo = dir.filePath("a,b 中文.jpg");
  writePhoto(photo, -3600);
  EXPECT_EQ(ThumbnailSourceStamp::carriedBy(stampedImage(photo)), ThumbnailSourceStamp::of(photo));
  cache.insert("photo", stampedImage(photo));
  EXPECT_TRUE(cache.find("photo"));
  // Replaced by a file with an older modification time (a restored backup moved over it).
  const QString backup = dir.filePath("backup.jpg");
  writePhoto(backup, -7200);
  ASSERT_EQ(std::rename(QFile::encodeName(backup).constData(), QFile::encodeName(photo).constData()), 0);
  EXPECT_FALSE(cache.find("photo"));
  EXPECT_EQ(cache.count(), 0);

  // Made while the photo could not be read (an offline drive): kept while it stays so, looked
  // at anew once it can be read.
  const QString offline = dir.filePath("offline.jpg");
  cache.insert("offline", stampedImage(offline));
  EXPECT_TRUE(cache.find("offline"));
  writePhoto(offline, -3600);
  EXPECT_FALSE(cache.find("offline"));

  // Images naming no local photo are never checked; an empty stamp takes a carried one away.
  QImage plain = stampedImage(photo);
  ThumbnailSourceStamp().attachTo(plain);
  EXPECT_TRUE(ThumbnailSourceStamp::carriedBy(plain).isEmpty());
  cache.insert("plain", plain);
  QFile::remove(photo);
  writePhoto(photo, 60);
  EXPECT_TRUE(cache.find("plain"));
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

  constexpr qint64 kNoByteLimit = ThumbnailLoader::kDiskByteLimit;
  writeFiles(5000);
  ThumbnailDiskCache::trim(dir.path(), 5000, kNoByteLimit);
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 5000);

  writeFiles(5004);
  ThumbnailDiskCache::trim(dir.path(), 5000, kNoByteLimit);
  const QStringList left = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
  EXPECT_EQ(left.size(), 5000);
  EXPECT_EQ(left.first(), "00002.jpg");
  EXPECT_EQ(left.at(1), "00005.jpg");
  EXPECT_TRUE(QFile::exists(dir.filePath(".keep")));

  // Few but large files: the byte budget deletes the oldest as well.
  QTemporaryDir sized;
  for (int i = 0; i < 4; ++i) {
    QFile file(sized.filePath(QStringLiteral("%1.jpg").arg(i)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(100, 'x'));
    file.setFileTime(base.addSecs(i), QFileDevice::FileModificationTime);
  }
  ThumbnailDiskCache::trim(sized.path(), 5000, 250);
  EXPECT_EQ(QDir(sized.path()).entryList(QDir::Files, QDir::Name), QStringList({"2.jpg", "3.jpg"}));
  ThumbnailDiskCache::trim(sized.path(), 5000, 200);
  EXPECT_EQ(QDir(sized.path()).entryList(QDir::Files).size(), 2);
}

}  // namespace
