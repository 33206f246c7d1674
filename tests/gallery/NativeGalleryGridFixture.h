/*
 * Shared fixture that runs the real gallery store and view against a scripted service. SetUp
 * clears the saved state and builds only the loader; a test then calls open, which scripts a page,
 * loads it into the store, waits, and lays the view out over it. The helpers that read the grid or
 * the store need open to have run first, since both pointers are null until then.
 */
#pragma once

#include "gallery/GalleryCollectionItem.h"
#include "gallery/GalleryCollectionView.h"
#include "gallery/NativeGalleryStore.h"
#include "gallery/NativeGalleryView.h"

#include "core/Paths.h"
#include "core/Settings.h"
#include "photolibrary/PhotoLibraryImageProvider.h"
#include "thumbnails/ThumbnailLoader.h"

#include "EventLoop.h"
#include "FakeService.h"
#include "GalleryJson.h"
#include "ManualClock.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// A grid over a real gallery store whose pages come from a scripted service. Stacks are
// named "s0", "s1", …; every third one has a RAW twin.
class NativeGalleryGridFixture : public ::testing::Test {
 protected:
  // Settings and the snapshot file outlive a single test, so a column count, filter or saved
  // gallery from an earlier one could change what the next test sees.
  void SetUp() override {
    for (const QString& key : {NativeGalleryStore::kPhotographyOnlyKey, NativeGalleryStore::kRawOnlyKey,
                               NativeGalleryStore::kGridColumnsKey, NativeGalleryStore::kAspectFillModeKey})
      Settings::shared().remove(key);
    QFile::remove(Paths::dataDir() + QStringLiteral("/native-gallery-snapshot.json"));
    loader = std::make_unique<ThumbnailLoader>(dir.filePath("thumbs"), clock, PhotoLibraryImageProvider::system());
  }

  // `total` is reported separately from the stacks sent, so a page can say that the gallery holds
  // more than it carries.
  static FakeService::Reply page(const QString& prefix, int from, int count, int total) {
    const QJsonArray stacks = GalleryJson::stacks(prefix, from, count, [](GalleryJson::Stack& s, int i) {
      s.more = {{"source", "相机"}, {"category", "风景"}};
      if (i % 3 == 2) s.rawInfo = {{"file_name", s.id + ".ARW"}, {"file_size_mb", 24.25}};
    });
    return GalleryJson::reply(GalleryJson::page(stacks, total));
  }

  // A store showing `count` stacks of `total`, and the grid over it at the given width.
  void open(int count, int total = -1, int width = 1036, int height = 700) {
    // Scripted before reload, which asks for it. A negative total means the page is the whole
    // gallery: open(20) reports 20 of 20.
    fake.on("GET", "api/gallery", page("s", 0, count, total < 0 ? count : total));
    store = std::make_unique<NativeGalleryStore>(fake.baseUrl(), clock);
    store->reload();
    settle();
    view = std::make_unique<NativeGalleryView>(*store, *loader, clock);
    view->resize(width, height);
    view->show();
    // Lays the items out now, so a test can use their frames without waiting for an update pass.
    grid().layoutNow();
  }
  void settle() {
    // Both flags have to clear, as a first page and a following one are tracked separately.
    ASSERT_TRUE(runUntil([&] { return !store->isLoading() && !store->isLoadingMore(); }));
    QCoreApplication::processEvents();  // the grid's update pass
  }
  GalleryCollectionView& grid() const { return view->collectionView(); }
  // The index is not checked, so it must be below the number of stacks loaded so far.
  QString id(int index) const { return store->stacks()[size_t(index)].stackId; }
  QSet<QString> ids(std::initializer_list<int> indexes) const {
    QSet<QString> out;
    for (int i : indexes) out.insert(id(i));
    return out;
  }
  // Includes the request made by open.
  int pageRequests() const { return fake.count("GET", "api/gallery"); }

  // The view is declared last and so destroyed first, before the store and loader it was built
  // with.
  QTemporaryDir dir;
  FakeService fake;
  ManualClock clock;
  std::unique_ptr<ThumbnailLoader> loader;
  std::unique_ptr<NativeGalleryStore> store;
  std::unique_ptr<NativeGalleryView> view;
};
