#pragma once

#include "gallery/NativeGalleryStore.h"

#include "core/NativeEngine.h"
#include "core/Paths.h"
#include "core/Settings.h"

#include "EventLoop.h"
#include "FakeService.h"
#include "GalleryJson.h"
#include "ManualClock.h"
#include "TestEngine.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// A gallery store and an engine over a scripted service: pages of stacks "s0", "s1", …
// (every third with a RAW twin), two cameras and two years as facets.
class GalleryPageFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    for (const QString& key : {NativeGalleryStore::kPhotographyOnlyKey, NativeGalleryStore::kRawOnlyKey,
                               NativeGalleryStore::kGridColumnsKey, NativeGalleryStore::kAspectFillModeKey,
                               QStringLiteral("OrvaneScanMode"), QStringLiteral("OrvaneScanFolder")})
      Settings::shared().remove(key);
    QFile::remove(Paths::dataDir() + QStringLiteral("/native-gallery-snapshot.json"));
    fake.on("GET", "api/gallery/progress", {200, "{}"});
    fake.on("GET", "api/macos/fda_status", {200, R"({"full_disk_access":true,"hint":""})"});
    fake.on("POST", "api/scan/start", {200, R"({"status":"running"})"});
    fake.on("POST", "api/watcher/roots/register", {200, R"({"ok":true})"});
    fake.on("GET", "api/ai/scene/status", {200, R"({"running":false})"});
  }

  static FakeService::Reply page(int count, int total = -1) {
    const QJsonArray stacks = GalleryJson::stacks("s", 0, count, [](GalleryJson::Stack& s, int i) {
      s.more = {{"category", "风景"}};
      if (i % 3 == 2) s.rawInfo = {{"file_path", "/lib/" + s.id + ".ARW"}, {"file_name", s.id + ".ARW"}};
    });
    const QJsonObject facets{{"cameras", QJsonObject{{"X-T5", 20}, {"Canon EOS R5", 1234}}},
                             {"years", QJsonObject{{"2024", 1200}, {"2023", 54}}}};
    return GalleryJson::reply(GalleryJson::page(stacks, total < 0 ? count : total, {{"facets", facets}}));
  }

  // A store showing `count` stacks of `total`.
  NativeGalleryStore& openStore(int count, int total = -1) {
    fake.on("GET", "api/gallery", page(count, total));
    store = std::make_unique<NativeGalleryStore>(fake.baseUrl(), clock);
    if (count > 0 || total >= 0) {
      store->reload();
      settle();
    }
    return *store;
  }
  void settle() {
    ASSERT_TRUE(runUntil([&] { return !store->isLoading() && !store->isLoadingMore(); }));
    QCoreApplication::processEvents();
  }
  NativeEngine& readyEngine() {
    engine = std::make_unique<NativeEngine>(engineOptionsOver(fake.baseUrl(), dir.path()));
    engine->start();
    EXPECT_TRUE(runUntil([&] { return engine->phase().isReady() && engine->fdaGranted() == true; }));
    return *engine;
  }
  NativeEngine& startingEngine() {
    fake.on("GET", "api/gallery/progress", {500, "{}"});
    engine = std::make_unique<NativeEngine>(engineOptionsOver(fake.baseUrl(), dir.path()));
    return *engine;
  }
  QJsonObject lastBody(const QString& method, const QString& path) const {
    const auto list = fake.requests(method, path);
    return list.empty() ? QJsonObject() : QJsonDocument::fromJson(list.back().body).object();
  }

  QTemporaryDir dir;
  FakeService fake;
  ManualClock clock;
  std::unique_ptr<NativeEngine> engine;
  std::unique_ptr<NativeGalleryStore> store;
};
