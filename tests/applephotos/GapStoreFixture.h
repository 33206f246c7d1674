/*
 * Gives each test a fresh temporary directory and wires the parts to paths inside it. SetUp puts
 * the index path in the environment, starts the service, grants photo access, then builds library,
 * indexer and coordinator in that order, because each refers to the one before. Tests write files
 * at the paths local() returns, call scanLocal() to index them into the service's database, and
 * work on the result through makeStore().
 */
#pragma once

// A core service in this process over a folder of generated photos, a system photo library
// of their own, and the gap store over both with the program's engine.

#include "applephotos/ApplePhotoImportCoordinator.h"
#include "applephotos/FileApplePhotoImportJournalStore.h"
#include "applephotos/LiveApplePhotoIndexStore.h"
#include "applephotos/LivePhotoKitImportBackend.h"
#include "applephotos/NativeApplePhotosStore.h"

#include "index/Indexer.h"
#include "photolib/AccessStore.h"
#include "photolib/PhotoLibrary.h"
#include "photolibrary/LocalSystemPhotoLibrary.h"

#include "EventLoop.h"
#include "InProcessService.h"
#include "MediaFixtures.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

class GapStoreFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    indexPath = tmp.filePath("data/apple_photos_index.json");
    // Set before the service starts, so the variable is in place for anything the start reads.
    qputenv("ORVANE_APPLE_PHOTOS_INDEX", indexPath.toUtf8());
    ASSERT_TRUE(service.start());
    options.path = tmp.filePath("Photos Library.photoslibrary");
    options.accessFile = tmp.filePath("access.json");
    grant(photolib::AuthorizationStatus::Authorized);
    library = std::make_unique<LocalSystemPhotoLibrary>(options);
    indexer = std::make_unique<PhotoLibraryIndexer>(*library, indexPath);
    coordinator = std::make_shared<ApplePhotoImportCoordinator>(
        std::make_shared<LivePhotoKitImportBackend>(*indexer), std::make_shared<LiveApplePhotoIndexStore>(*indexer), journal);
  }
  void TearDown() override { qunsetenv("ORVANE_APPLE_PHOTOS_INDEX"); }

  void grant(photolib::AuthorizationStatus status) {
    ASSERT_TRUE(photolib::AccessStore(options.accessFile).setGrant(photolib::PhotoLibrary::kApplicationId, {status, {}}));
  }
  // Creates the parent folders only; the caller writes the file at the returned path.
  QString local(const QString& relative) {
    const QString path = tmp.filePath("Local/" + relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    return path;
  }
  void scanLocal() { orvane::Indexer(service.db, service.context.dataDir).scanRoot(tmp.filePath("Local").toStdString(), nullptr); }
  // Stores made in one test share the indexer, coordinator and journal, so a second store meets
  // the state the first one left.
  std::unique_ptr<NativeApplePhotosStore> makeStore() {
    return std::make_unique<NativeApplePhotosStore>(service.url(""), *indexer, coordinator);
  }
  static QStringList names(const std::vector<ApplePhotoItem>& items) {
    QStringList list;
    for (const auto& item : items) list << item.fileName;
    list.sort();
    return list;
  }

  // Declared first because the service and the journal take their paths from it; destroyed last,
  // it outlives whatever uses its files.
  QTemporaryDir tmp;
  InProcessService service{tmp.path()};
  QString indexPath;
  photolib::PhotoLibrary::Options options;
  std::unique_ptr<LocalSystemPhotoLibrary> library;
  std::unique_ptr<PhotoLibraryIndexer> indexer;
  std::shared_ptr<FileApplePhotoImportJournalStore> journal =
      std::make_shared<FileApplePhotoImportJournalStore>(tmp.filePath("data/apple_photos_import_journal.json"));
  std::shared_ptr<ApplePhotoImportCoordinator> coordinator;
};
