#include "bursts/NativeBurstsStore.h"
#include "bursts/NativeBurstsView.h"

#include "launcher/NativeAppLauncherStore.h"
#include "launcher/NativeAppWheelOverlay.h"
#include "launcher/WheelFocusVeil.h"

#include "EventLoop.h"
#include "FakeService.h"
#include "QStringPrinter.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// The bursts page's open-with wheel over the launcher's quick applications from the service.
TEST(NativeBurstsWheelTest, AClickedFrameOpensTheWheelAndASecondClickClosesIt) {
  FakeService service;
  // The program's one launcher store asks this service: an earlier test of the program may have
  // made the store already (at the default port, where it still retries).
  NativeAppLauncherStore::shared().setBaseUrl(service.baseUrl());
  service.on("GET", "api/macos/apps",
             {200, R"({"apps":[{"id":"a","name":"Alpha","abbr":"Al","bundle_path":"/x/a.desktop","theme_color":"#336699"}]})"});
  service.on("POST", "api/macos/open", {200, R"({"success":false})"});
  NativeBurstsStore store(service.baseUrl());
  NativeBurstsView view(store, {});
  view.resize(1200, 800);
  view.show();
  // Showing the page loads the quick applications the wheel offers.
  ASSERT_TRUE(runUntil([] { return NativeAppLauncherStore::shared().loaded(); }));
  BurstFrameItem frame;
  frame.filePath = QStringLiteral("/shots/DSC_0001.JPG");
  BurstSequenceGroup group{QStringLiteral("g"), {frame}};
  const QRect tile(view.mapToGlobal(QPoint(200, 150)), QSize(150, 110));

  view.presentActionPanel(group, frame, tile);
  ASSERT_TRUE(runUntil([&] { return view.wheel()->presentedStackID() == frame.filePath; }));
  EXPECT_EQ(view.wheel()->panel()->tiles().size(), 1u);
  EXPECT_EQ(view.wheel()->veil()->holeRect(), QRectF(192, 142, 166, 126));

  view.presentActionPanel(group, frame, tile);
  ASSERT_TRUE(runUntil([&] { return !view.wheel()->presentedStackID(); }));

  view.presentActionPanel(group, frame, tile);
  view.wheel()->onLaunch(NativeAppLauncherStore::shared().apps().front(), {frame.filePath, frame.filePath, "DSC_0001.JPG"});
  ASSERT_TRUE(runUntil([&] { return store.toastText() == QStringLiteral("无法用 Alpha 打开这张照片。"); }));
  const QJsonObject sent = QJsonDocument::fromJson(service.requests("POST", "api/macos/open").back().body).object();
  EXPECT_EQ(sent.value("file_path").toString(), frame.filePath);
  EXPECT_EQ(sent.value("app_bundle_path").toString(), QStringLiteral("/x/a.desktop"));
}

}  // namespace
