// The 系统相册 workspace as the window builds it, over a real orvane-core and the program's own
// system photo library: photos turned by their EXIF orientation, some already in the library.
#include "applephotos/ApplePhotoItem.h"
#include "applephotos/NativeApplePhotosStore.h"
#include "applephotos/NativeApplePhotosView.h"

#include "core/NativeEngine.h"
#include "core/Paths.h"
#include "core/ServiceHttp.h"
#include "core/WorkspaceContext.h"
#include "core/WorkspacePresenter.h"
#include "core/WorkspaceRegistry.h"
#include "gallery/NativeGalleryStore.h"
#include "photolib/AccessStore.h"
#include "photolib/LibraryLocation.h"
#include "photolib/PhotoLibrary.h"
#include "photolibrary/SystemPhotoLibrary.h"

#include "CoreServiceProcess.h"
#include "EventLoop.h"
#include "NoSheetsPresenter.h"
#include "MediaFixtures.h"
#include "QStringPrinter.h"
#include "TestEngine.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QTemporaryDir>

#include <memory>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

class GapWorkspaceEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QDir(service.dataDir()).removeRecursively();
    for (const QString& name : {QStringLiteral("apple_photos_index.json"), QStringLiteral("apple_photos_import_journal.json")}) {
      QFile::remove(Paths::dataDir() + "/" + name);
    }
    ASSERT_TRUE(service.start()) << service.output().toStdString();
    engine = std::make_unique<NativeEngine>(engineOptionsOver(service.baseUrl(), logs.path()));
    gallery = std::make_unique<NativeGalleryStore>(service.baseUrl());
    context = std::make_unique<WorkspaceContext>(WorkspaceContext{
        *engine, *gallery, [](NativeTab) {},
        [this] { shownSubtitle = registry.entry(NativeTab::applePhotos).subtitle(*context); }, owner, presenter,
        [](NativeTab) {}});
    ASSERT_TRUE(photolib::AccessStore(photolib::LibraryLocation::accessFile())
                    .setGrant(photolib::PhotoLibrary::kApplicationId, {photolib::AuthorizationStatus::Authorized, {}}));
    root = Paths::home() + "/Pictures/第一个小时";
    QDir(root).removeRecursively();
    QDir().mkpath(root);
  }
  void TearDown() override { ServiceHttp::network().clearConnectionCache(); }

  // A JPEG stored 60 × 40 and shown as the EXIF orientation turns it.
  void writeTurned(const QString& name, const char* orientation) {
    ASSERT_TRUE(fixtures::writeFile(root + "/" + name,
                                    fixtures::jpegTagged(60, 40, {{"Exif.Image.Orientation", orientation},
                                                                  {"Exif.Photo.DateTimeOriginal", "2024:06:01 08:30:00"}})));
  }
  // Another application put these files in the library.
  void addToLibrary(const QStringList& names) {
    photolib::ChangeSet changes;
    for (const QString& name : names) {
      changes.creations.push_back({{{photolib::ResourceType::Photo, root + "/" + name, {}}}});
    }
    const auto made = SystemPhotoLibrary::shared().performChangesAndWait(changes);
    ASSERT_TRUE(made.ok()) << made.error().description.toStdString();
  }
  // The library's assets of these names, however many times each is there.
  int libraryCopies(const QString& name) {
    int count = 0;
    SystemPhotoLibrary& library = SystemPhotoLibrary::shared();
    for (const photolib::Asset& asset : library.fetchAssets(photolib::FetchOptions{})) {
      for (const photolib::AssetResource& resource : library.resources(asset.localIdentifier)) {
        count += resource.originalFilename == name;
      }
    }
    return count;
  }
  static bool settled(const NativeApplePhotosStore& s) {
    return !s.isLoading() && !s.isLoadingMore() && !s.isAnalyzingAll() && !s.isScanning() && !s.isImporting() &&
           !s.isPreparingPreflight();
  }

  CoreServiceProcess service;
  QString root;
  QTemporaryDir logs;
  WorkspaceRegistry registry;
  NoSheetsPresenter presenter;
  QString shownSubtitle;
  std::unique_ptr<NativeEngine> engine;
  std::unique_ptr<NativeGalleryStore> gallery;
  QObject owner;  // the window's stores, gone before the engine and gallery they were made over
  std::unique_ptr<WorkspaceContext> context;
};

// A photographer's first hour: the library holds two of four photos, one of them turned; the
// first scan says so in the counts and the window's subtitle, and what is imported then stays
// imported after the next scan, turned or not.
TEST_F(GapWorkspaceEndToEndTest, TurnedPhotosMatchTheLibraryAndTheCountsFollowTheScan) {
  ASSERT_TRUE(fixtures::writeJpeg(root + "/hour-level.jpg", 64, 48, {.dateTimeOriginal = QStringLiteral("2024:06:01 08:00:00")}));
  writeTurned("hour-right.jpg", "6");
  writeTurned("hour-left.jpg", "8");
  ASSERT_TRUE(fixtures::writeJpeg(root + "/hour-plain.jpg", 32, 24, {.dateTimeOriginal = QStringLiteral("2024:06:01 09:00:00")}));
  addToLibrary({"hour-level.jpg", "hour-right.jpg"});
  ASSERT_TRUE(service.scanFolder(root)) << service.output().toStdString();

  NativeApplePhotosView::registerWorkspace(registry);
  registry.entry(NativeTab::applePhotos).load(*context);
  NativeApplePhotosStore* store = context->existingStore<NativeApplePhotosStore>();
  ASSERT_TRUE(store);
  ASSERT_TRUE(runUntil([&] { return settled(*store); }, 30s));
  EXPECT_EQ(shownSubtitle, "等待扫描系统相册");

  await(store->scanPhotoLibrary());
  ASSERT_TRUE(runUntil([&] { return settled(*store); }, 30s));
  EXPECT_EQ(store->localCount(), 4);
  EXPECT_EQ(store->total(), 2) << "the turned photo in the library is no gap";
  EXPECT_EQ(store->matchedCount(), 2);
  EXPECT_EQ(shownSubtitle, "本地 4 张 · 系统相册之外 2 张");
  // An item reports the size its file stores, as the library keys it.
  for (const ApplePhotoItem& item : store->allItems()) {
    if (item.fileName != "hour-left.jpg") continue;
    EXPECT_EQ(item.width.value_or(0), 60);
    EXPECT_EQ(item.height.value_or(0), 40);
  }

  await(store->importAllMissing());
  ASSERT_TRUE(runUntil([&] { return settled(*store); }, 60s));
  EXPECT_EQ(store->total(), 0);
  await(store->scanPhotoLibrary());
  ASSERT_TRUE(runUntil([&] { return settled(*store); }, 30s));
  EXPECT_EQ(store->total(), 0) << "an imported turned photo is not missing after a scan";
  EXPECT_EQ(store->matchedCount(), 4);
  EXPECT_EQ(shownSubtitle, "本地 4 张 · 系统相册之外 0 张");
  for (const QString& name : {QStringLiteral("hour-level.jpg"), QStringLiteral("hour-right.jpg"),
                              QStringLiteral("hour-left.jpg"), QStringLiteral("hour-plain.jpg")}) {
    EXPECT_EQ(libraryCopies(name), 1) << name.toStdString();
  }
}

}  // namespace
