#include "MapCanvasTestSupport.h"

#include "map/MapPhotoImage.h"
#include "map/MapThumbnail.h"

#include "photolibrary/PhotoLibraryImageProvider.h"
#include "thumbnails/ThumbnailLoader.h"

#include "EventLoop.h"
#include "ManualClock.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <condition_variable>
#include <mutex>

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

namespace {

// A photo library whose pictures come only once the test lets them: red for "OLD", blue for any
// other asset.
class GatedLibrary : public PhotoLibraryImageProvider {
 public:
  std::optional<QByteArray> jpegData(const QString& id, int) override {
    {
      std::unique_lock lock(mutex_);
      ++asked;
      gate_.wait(lock, [&] { return open_; });
    }
    QImage image(32, 32, QImage::Format_RGB32);
    image.fill(id == QStringLiteral("OLD") ? Qt::red : Qt::blue);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return jpeg;
  }
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    gate_.notify_all();
  }
  std::atomic<int> asked{0};

 private:
  std::mutex mutex_;
  std::condition_variable gate_;
  bool open_ = false;
};

struct GatedLoader {
  ~GatedLoader() { library.open(); }  // never leaves a worker waiting
  QTemporaryDir dir;
  ManualClock clock;
  GatedLibrary library;
  std::shared_ptr<ThumbnailMemoryCache> memory = std::make_shared<ThumbnailMemoryCache>(100, 64 << 20);
  ThumbnailLoader loader{dir.filePath("thumbs"), clock, library, memory};
};

}  // namespace

// The playback card's photo moves on while the card is hidden: the previous stop's picture,
// arriving late, is not taken for the new one.
TEST(MapPhotoImage, APathChangedWhileHiddenDropsTheLoadStillUnderWay) {
  GatedLoader l;
  MapPhotoImage view("phasset://OLD", 60, MapPhotoImage::ContentMode::fill, nullptr, &l.loader);
  view.resize(60, 60);
  view.show();
  ASSERT_TRUE(runUntil([&] { return l.library.asked.load() == 1; }));
  view.hide();
  view.setPath("phasset://NEW");
  // Another view of the old photo joins the same load and sees it end.
  MapPhotoImage witness("phasset://OLD", 60, MapPhotoImage::ContentMode::fill, nullptr, &l.loader);
  witness.show();
  l.library.open();
  ASSERT_TRUE(runUntil([&] { return !witness.showsPlaceholder(); }));
  QCoreApplication::processEvents();
  EXPECT_TRUE(view.showsPlaceholder());

  view.show();
  ASSERT_TRUE(runUntil([&] { return !view.showsPlaceholder(); }));
  const QColor shown = view.image().pixelColor(16, 16);
  EXPECT_GT(shown.blue(), 200);
  EXPECT_LT(shown.red(), 60);
}
