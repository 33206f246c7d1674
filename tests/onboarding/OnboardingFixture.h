#pragma once

#include "onboarding/OnboardingGuideModel.h"

#include "core/NativeEngine.h"
#include "core/Settings.h"
#include "design/Appearance.h"

#include "EventLoop.h"
#include "FakeService.h"
#include "Settle.h"
#include "TestEngine.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// An engine over a scripted service that is still starting until makeReady(), the guide's
// scan keys cleared, and a photo library whose access the test sets.
class OnboardingFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const QString& key : {OnboardingGuideModel::kScanModeKey, OnboardingGuideModel::kScanFolderKey,
                               QStringLiteral("OrvaneOnboardingCompleted.v1"), Appearance::kReduceMotionKey}) {
      Settings::shared().remove(key);
    }
    fake.on("GET", "api/gallery/progress", {500, "{}"});
    fake.on("GET", "api/macos/fda_status", {200, R"({"full_disk_access":true,"hint":""})"});
    fake.on("GET", "api/gallery", {200, R"({"stacks":[],"total_files":0,"total_stacks":0})"});
    fake.on("POST", "api/scan/start", {200, R"({"ok":true})"});
    NativeEngine::Options options = engineOptionsOver(fake.baseUrl(), dir.path());
    options.reveal = [this](const QStringList& folders) { revealed << folders; };
    engine = std::make_unique<NativeEngine>(options);
  }
  void TearDown() override { Settings::shared().remove(Appearance::kReduceMotionKey); }

  void makeReady() {
    fake.on("GET", "api/gallery/progress", {200, "{}"});
    engine->start();
    ASSERT_TRUE(runUntil([&] { return engine->phase().isReady(); }));
    await(engine->refreshFDA());  // the answer in hand, not the engine's first guess
    // Every answer the start asked for taken in, so none lands after the test's own.
    ASSERT_TRUE(runUntilIdle());
  }

  OnboardingGuideModel::Dependencies dependencies() {
    return {.photoAccess = [this] { return photoAccess; }, .openSettings = [this](const QUrl& url) { opened << url; }};
  }

  int scanStarts() const { return fake.count("POST", "api/scan/start"); }
  QJsonObject lastScanBody() const {
    const auto sent = fake.requests("POST", "api/scan/start");
    return sent.empty() ? QJsonObject() : QJsonDocument::fromJson(sent.back().body).object();
  }

  QTemporaryDir dir;
  QTemporaryDir photos;  // a folder of photos to try
  FakeService fake;
  std::unique_ptr<NativeEngine> engine;
  photolib::AuthorizationStatus photoAccess = photolib::AuthorizationStatus::NotDetermined;
  QList<QUrl> opened;
  QList<QStringList> revealed;  // what the file manager was asked to show
};
