/*
 * Writes five plain JPEGs and one damaged file into a temporary library, has a real service
 * process scan it, and follows the photos through the client. The gallery store feeds the review
 * store, whose drawn stacks each become a ReviewPhotoImage that loads its own picture. The
 * service's port goes into the environment before the stores and images are created.
 */
#include "review/NativeReviewStore.h"
#include "review/ReviewImageMemory.h"
#include "review/ReviewPhotoImage.h"
#include "review/ReviewPoolCoordinator.h"

#include "gallery/NativeGalleryStore.h"

#include "CoreServiceProcess.h"
#include "EventLoop.h"
#include "ReviewFixtures.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// The deck over a real orvane-core: the online pool, a drawn group and sharp photos through the
// service's thumbnails, also for a file with '+' in its name; a corrupt JPEG shows its error face.
TEST(ReviewServiceTest, TheDeckDrawsRealPhotosFromTheOnlinePool) {
  QTemporaryDir library;
  const QStringList names{"IMG_0001.jpg", "IMG_0002.jpg", "IMG_0003.jpg", "a+b.jpg", "IMG_0005.jpg"};
  for (int i = 0; i < names.size(); ++i) {
    QImage image(900, 600, QImage::Format_RGB32);
    // Hues 0, 60, 120, 180 and 240 give the five files different pixels, so none is a copy of
    // another.
    image.fill(QColor::fromHsv(i * 60, 180, 200));
    ASSERT_TRUE(image.save(QDir(library.path()).filePath(names[i]), "JPG"));
  }
  QFile broken(QDir(library.path()).filePath("broken.jpg"));
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  // The JPEG start and APP0 markers are followed by 'xx' as the segment length: 0x7878 is 30840,
  // far past the 4096 bytes that follow. The file looks like a JPEG but has no picture to decode.
  broken.write(QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray(4096, 'x'));
  broken.close();
  CoreServiceProcess service;
  ASSERT_TRUE(service.start()) << service.output().toStdString();
  ASSERT_TRUE(service.scanFolder(library.path()));
  // Thumbnail addresses follow the service's port.
  qputenv("ORVANE_PORT", QByteArray::number(service.port()));
  ReviewImageMemory::clearAll();

  NativeGalleryStore gallery(service.baseUrl());
  NativeReviewStore store(gallery);
  store.pageShown();
  ASSERT_TRUE(runUntil([&] { return !store.pool().isLoadingLocal() && !store.items().empty(); }));
  const size_t pool = store.pool().onlineLocalStacks().size();
  ASSERT_EQ(pool, 6u);  // the corrupt file is in the index too
  EXPECT_EQ(store.items().size(), pool);

  std::vector<std::unique_ptr<ReviewPhotoImage>> photos;
  for (const GalleryStack& stack : store.items()) {
    photos.push_back(std::make_unique<ReviewPhotoImage>(stack, QSizeF(340, 442), 1.0));
    photos.back()->load();
  }
  // Any state but loadingLocal ends the wait, so the broken file's failure counts as finished too.
  ASSERT_TRUE(runUntil(
      [&] {
        return std::all_of(photos.begin(), photos.end(),
                           [](const auto& p) { return p->status().kind != ReviewPhotoStatus::Kind::loadingLocal; });
      },
      std::chrono::seconds(30)));
  for (const auto& photo : photos) {
    if (photo->stack().fileName() == "broken.jpg") {
      EXPECT_EQ(photo->status(), ReviewPhotoStatus::unavailable("无法读取该照片"));
      EXPECT_FALSE(photo->frameToDraw());
      continue;
    }
    EXPECT_EQ(photo->status(), ReviewPhotoStatus::ready()) << photo->stack().fileName().toStdString();
    ASSERT_TRUE(photo->frameToDraw());
    EXPECT_FALSE(photo->frameToDraw()->isDegraded);
    // The slot's longer side is 442 pixels at scale 1.0, so a frame of 600 or more fills it
    // without being enlarged.
    EXPECT_GE(photo->frameToDraw()->maxPixelSide(), 600);
  }
}
