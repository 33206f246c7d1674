/*
 * Sets up what a NativeRootView needs in a test: a fake service with scripted replies, an engine
 * pointed at it, a registry whose handlers only record, and dependencies the test controls.
 * SetUp() clears stored state and scripts the replies, makeRoot() builds the view, and showReady()
 * lets the service become ready and waits for the first page. The order matters, as showReady()
 * uses the view that makeRoot() creates. Tests then act on the view and read the recorded lists,
 * often after clearCalls() has dropped what startup left there.
 */
#pragma once

#include "shell/NativeRootView.h"
#include "shell/NativeTabTour.h"
#include "shell/NativeToolbar.h"
#include "shell/NativeToolbarButton.h"
#include "shell/WebBridge.h"

#include "core/NotificationHub.h"
#include "core/Paths.h"
#include "core/Settings.h"
#include "core/WorkspaceRegistry.h"
#include "design/Appearance.h"
#include "gallery/GalleryPhotoSurfaces.h"
#include "gallery/NativeGalleryStore.h"
#include "onboarding/TabTourCatalog.h"
#include "onboarding/TabTourProgress.h"
#include "platform/VolumeEvents.h"

#include "EventLoop.h"
#include "FakeService.h"
#include "GalleryJson.h"
#include "ManualClock.h"
#include "TestEngine.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLayout>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// A main window over a scripted service, with every tab's and one tab-less module's hooks
// recorded, a volume source the test drives, and the window's file-watcher reports and
// reveals recorded. The service is still starting until showReady().
class RootViewFixture : public ::testing::Test {
 protected:
  struct IndexCall {
    QString who;  // the tab's raw value, or "module"
    bool inFront;
    QSet<QString> domains;
  };
  struct VolumeCall {
    // The tab's raw value, "module", or "watcher" for a report made through the reportVolume
    // dependency.
    QString who;
    bool mounted;
    QString name;
    QString path;
  };

  void SetUp() override {
    // The settings are shared by the whole process, so a value written by an earlier test would
    // otherwise carry over into this one.
    for (const QString& key : {NativeRootView::kOnboardingCompletedKey, Appearance::kModeKey,
                               NativeGalleryStore::kPhotographyOnlyKey, QStringLiteral("OrvaneScanMode"),
                               QStringLiteral("OrvaneScanFolder")}) {
      Settings::shared().remove(key);
    }
    for (NativeTab tab : NativeTabs::allCases()) Settings::shared().remove(TabTourProgress::key(tab));
    // The snapshot lies in the data directory and not in this test's temporary one, so it too
    // would outlast the test that wrote it.
    QFile::remove(Paths::dataDir() + QStringLiteral("/native-gallery-snapshot.json"));
    // This 500 keeps the engine in its starting phase; showReady() replaces it with a 200.
    fake.on("GET", "api/gallery/progress", {500, "{}"});
    fake.on("GET", "api/macos/fda_status", {200, R"({"full_disk_access":true,"hint":""})"});
    fake.on("GET", "api/ai/scene/status", {200, R"({"running":false})"});
    fake.on("POST", "api/watcher/roots/register", {200, R"({"ok":true})"});
    // One path serves both the totals and the gallery's pages, so this reply answers both;
    // countGallery() tells the requests apart by their query.
    fake.on("GET", "api/gallery", galleryPage(30, 100));
    engine = std::make_unique<NativeEngine>(engineOptionsOver(fake.baseUrl(), dir.path()));
    for (NativeTab tab : NativeTabs::allCases()) {
      // Copied into each handler, because the registry keeps the handlers long after this pass of
      // the loop.
      const QString who = NativeTabs::rawValue(tab);
      registry.registerWorkspace(tab, {.indexChanged = [this, who](WorkspaceContext&,
                                                                   const WorkspaceRegistry::IndexChange& c) {
                                         indexCalls.push_back({who, c.inFront, c.domains});
                                       },
                                       .volumeChanged = [this, who](WorkspaceContext&,
                                                                    const WorkspaceRegistry::VolumeChange& c) {
                                         volumeCalls.push_back({who, c.mounted, c.name, c.mountPath});
                                       },
                                       .libraryRefreshed = [this, who](WorkspaceContext&) { refreshed << who; }});
    }
    registry.addHandlers({.indexChanged =
                              [this](WorkspaceContext&, const WorkspaceRegistry::IndexChange& c) {
                                indexCalls.push_back({"module", c.inFront, c.domains});
                              },
                          .volumeChanged =
                              [this](WorkspaceContext&, const WorkspaceRegistry::VolumeChange& c) {
                                volumeCalls.push_back({"module", c.mounted, c.name, c.mountPath});
                              },
                          .libraryRefreshed = [this](WorkspaceContext&) { refreshed << "module"; }});
  }
  // The view goes while everything it points to is still alive. The tour catalogue is
  // process-wide, so its source is emptied as well: a test's source may refer to that test's
  // locals.
  void TearDown() override {
    root.reset();
    TabTourCatalog::setSource({});
  }

  // Pages of stacks "s<i>", every third with a RAW twin.
  static FakeService::Reply galleryPage(int count, int total, int from = 0) {
    const QJsonArray stacks = GalleryJson::stacks("s", from, count, [](GalleryJson::Stack& s, int i) {
      s.more = {{"category", "风景"}};
      // Indexes 2, 5, 8 and so on get the twin, named after the stack's own id.
      if (i % 3 == 2) s.rawInfo = {{"file_path", "/lib/" + s.id + ".ARW"}, {"file_name", s.id + ".ARW"}};
    });
    return GalleryJson::reply(GalleryJson::page(stacks, total));
  }

  // Builds the view over the fixture's members, which it reaches by pointer and through callbacks
  // on this. Set volumeSource before the call, as it is read only here. On a second call the new
  // view is built before the old one is destroyed.
  NativeRootView& makeRoot() {
    NativeRootView::Dependencies d;
    d.bridge = &bridge;
    d.volumes = volumeSource ? volumeSource : &volumes;
    d.clock = &clock;
    d.surfaces = &surfaces;
    d.reveal = [this](const QStringList& paths) { revealed << paths; };
    d.openUrl = [this](const QUrl& url) {
      opened << url;
      return true;
    };
    d.applicationIsActive = [this] { return appActive; };
    d.reportVolume = [this](bool mounted, const QString& name, const QString& path) {
      volumeCalls.push_back({"watcher", mounted, name, path});
    };
    root = std::make_unique<NativeRootView>(*engine, registry, std::move(d));
    root->resize(1200, 800);
    return *root;
  }
  // Also waits for readiness's own request of the totals to reach the service, so a test that
  // counts the totals asked after this point does not count that one when the machine is slow.
  void showReady() {
    fake.on("GET", "api/gallery/progress", {200, "{}"});
    root->show();
    // A failed ASSERT leaves only this function, and the calling test goes on unless it checks for
    // the failure itself.
    ASSERT_TRUE(runUntil([&] { return engine->phase().isReady(); }));
    // Not loading could also hold before the first page has been asked for, so the stacks must
    // have arrived too.
    ASSERT_TRUE(runUntil([&] { return !root->gallery().isLoading() && !root->gallery().stacks().empty(); }));
    ASSERT_TRUE(runUntil([&] { return statsRequests() >= 1; }));
  }

  // Requests of the engine's totals, and of the gallery store's pages.
  int statsRequests() const { return countGallery(true); }
  int galleryRequests() const { return countGallery(false); }
  int countGallery(bool stats) const {
    int n = 0;
    for (const auto& r : fake.requests("GET", "api/gallery")) {
      // The totals ask for one photo without filters; pages name their filters.
      bool isStats = true;
      // One "category" key is enough to make a request a page. A request without it counts as
      // totals, so every gallery request falls into exactly one of the two counts.
      for (const auto& [k, v] : r.query) isStats &= k != "category";
      n += isStats == stats;
    }
    return n;
  }
  // Clearing the fake's requests also sets statsRequests() and galleryRequests() back to 0. The
  // lists revealed and opened are kept.
  void clearCalls() {
    indexCalls.clear();
    volumeCalls.clear();
    refreshed.clear();
    fake.clearRequests();
  }

  // The order of these members matters, as they are destroyed from the last to the first: root
  // goes before the registry, bridge and engine it uses, and the engine before the service and
  // directory it was built over.
  QTemporaryDir dir;
  FakeService fake;
  ManualClock clock;
  std::unique_ptr<NativeEngine> engine;
  WorkspaceRegistry registry;
  WebBridge bridge;
  VolumeEvents volumes;
  VolumeEvents* volumeSource = nullptr;  // another source than `volumes`
  GalleryPhotoSurfaces surfaces;
  bool appActive = true;
  QStringList revealed;
  QList<QUrl> opened;
  std::vector<IndexCall> indexCalls;
  std::vector<VolumeCall> volumeCalls;
  QStringList refreshed;
  std::unique_ptr<NativeRootView> root;
};
