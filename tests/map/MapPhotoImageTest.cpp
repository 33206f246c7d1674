#include "MapCanvasTestSupport.h"

#include "map/MapPhotoImage.h"
#include "map/MapThumbnail.h"

#include "photolibrary/PhotoLibraryImageProvider.h"
#include "thumbnails/ThumbnailLoader.h"

#include "ManualClock.h"

#include <QTemporaryDir>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

struct Loader : TestThumbnails {
  void remember(const QString& path, double size, QColor color) {
    QImage image(240, 160, QImage::Format_RGB32);
    image.fill(color);
    memory->insert(ThumbnailLoader::keyFor(mapThumbnailURL(path, mapThumbnailPixelSize(size))), image);
  }
};

}  // namespace

TEST(MapThumbnail, AddressesAndPixelSizes) {
  const QUrl file = mapThumbnailURL("/photos/a+b c.jpg", 480);
  EXPECT_EQ(file.scheme(), "http");
  EXPECT_EQ(file.host(), "127.0.0.1");
  EXPECT_EQ(file.port(), 8792);
  EXPECT_EQ(file.path(), "/api/thumbnail");
  const auto items = QUrlQuery(file).queryItems(QUrl::FullyDecoded);
  ASSERT_EQ(items.size(), 2);
  EXPECT_EQ(items[0], (std::pair<QString, QString>{"path", "/photos/a+b c.jpg"}));
  EXPECT_EQ(items[1], (std::pair<QString, QString>{"size", "480"}));
  EXPECT_TRUE(file.toEncoded().contains("%2B"));  // a '+' is not read back as a space

  const QUrl library = mapThumbnailURL("phasset://ABC-1/L0/001", 160);
  EXPECT_EQ(library.scheme(), "phasset");  // never the core service
  EXPECT_EQ(QUrlQuery(library).queryItemValue("id"), "ABC-1/L0/001");
  EXPECT_TRUE(mapThumbnailURL("phasset://", 160).isEmpty());
  EXPECT_TRUE(mapThumbnailURL("", 160).isEmpty());

  EXPECT_EQ(mapThumbnailPixelSize(60), 240);
  EXPECT_EQ(mapThumbnailPixelSize(150), 300);
  EXPECT_EQ(mapThumbnailPixelSize(200), 400);
}

TEST(MapPhotoImage, MemoryShowsAtOnceAndANewPathNeverShowsTheOldPhoto) {
  Loader l;
  l.remember("/p/red.jpg", 60, Qt::red);
  l.remember("/p/blue.jpg", 60, Qt::blue);
  MapPhotoImage view("/p/red.jpg", 60, MapPhotoImage::ContentMode::fill, nullptr, &l.loader);
  EXPECT_FALSE(view.showsPlaceholder());
  EXPECT_EQ(view.image().pixelColor(0, 0), QColor(Qt::red));
  view.setPath("/p/blue.jpg");
  EXPECT_EQ(view.image().pixelColor(0, 0), QColor(Qt::blue));
  view.setPath("/p/not-in-memory.jpg");
  EXPECT_TRUE(view.showsPlaceholder());
  EXPECT_EQ(view.attempts(), 0);  // not shown, nothing loads

  MapPhotoImage small("/p/x.jpg", 40, MapPhotoImage::ContentMode::fit, nullptr, &l.loader);
  MapPhotoImage large("/p/x.jpg", 200, MapPhotoImage::ContentMode::fit, nullptr, &l.loader);
  EXPECT_DOUBLE_EQ(small.placeholderFontSize(), 8);
  EXPECT_DOUBLE_EQ(large.placeholderFontSize(), 20);
}
