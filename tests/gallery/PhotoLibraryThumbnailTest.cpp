/*
 * Follows one picture from a photo library on disk to a gallery card. A red JPEG is added to a
 * temporary library as an asset, and the card is given an address carrying that asset's id. The
 * loader gets the picture through the library's provider, and the test checks its size and colour.
 */
#include "gallery/GalleryCollectionItem.h"
#include "gallery/GalleryCollectionView.h"
#include "thumbnails/ThumbnailLoader.h"

#include "photolibrary/LocalSystemPhotoLibrary.h"
#include "photolibrary/SystemPhotoLibraryImageProvider.h"

#include "EventLoop.h"
#include "ManualClock.h"

#include <QTemporaryDir>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace photolib;

namespace {

// A grid card of an item of the system photo library shows the library's picture.
TEST(PhotoLibraryThumbnailTest, AGridCardShowsAPhotoLibraryAsset) {
  QTemporaryDir dir;
  PhotoLibrary::Options options;
  options.path = dir.filePath("Photos Library.photoslibrary");
  options.accessFile = dir.filePath("access.json");
  // Granted before the library is built on the same access file, so that it finds the application
  // authorized.
  ASSERT_TRUE(AccessStore(options.accessFile).setGrant(PhotoLibrary::kApplicationId, {AuthorizationStatus::Authorized, {}}));
  QImage picture(800, 600, QImage::Format_RGB32);
  picture.fill(QColor(200, 40, 40));
  ASSERT_TRUE(picture.save(dir.filePath("red.jpg"), "JPEG", 95));
  LocalSystemPhotoLibrary library(options);
  ChangeSet changes;
  changes.creations.push_back({{{ResourceType::Photo, dir.filePath("red.jpg"), {}}}});
  const auto made = library.performChangesAndWait(changes);
  // The new asset's id is taken from this result below, so a failed change must end the test.
  ASSERT_TRUE(made.ok());

  // Locals are destroyed in reverse order, so the card, grid and loader go before the provider,
  // clock and library they were given.
  SystemPhotoLibraryImageProvider provider(library);
  ManualClock clock;
  ThumbnailLoader loader(dir.filePath("thumbs"), clock, provider);
  GalleryCollectionView grid(loader, clock);
  GalleryCollectionItem card(grid, loader, clock);
  QUrl url;
  url.setScheme("phasset");
  url.setHost("asset");
  url.setQuery(QUrlQuery{{"id", made.value().front()}, {"size", "240"}});
  card.configure(GalleryStack{.stackId = "phasset:" + made.value().front()}, url, {});
  ASSERT_TRUE(runUntil([&] { return !card.showsPlaceholder(); }));
  // The 4:3 shape is kept: 800x600 at a width of 240 is 180 high.
  EXPECT_EQ(card.image().size(), QSize(240, 180));
  const QColor centre = card.image().pixelColor(120, 90);
  // JPEG is lossy, so red may lie between 188 and 212.
  EXPECT_NEAR(centre.red(), 200, 12);
  EXPECT_NEAR(centre.green(), 40, 12);
}

}  // namespace
