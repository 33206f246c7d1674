/*
 * Registers the cull workspace and checks that the subtitle it supplies follows the store behind
 * it. The context's refresh callback reads the subtitle back through the registry into a captured
 * string, so later expectations see what the last refresh produced instead of asking afresh.
 */
#include "cull/NativeCullStore.h"
#include "cull/NativeCullView.h"

#include "core/WorkspaceRegistry.h"
#include "gallery/NativeGalleryStore.h"

#include "CullJson.h"
#include "EventLoop.h"
#include "FakeService.h"
#include "NoSheetsPresenter.h"
#include "QStringPrinter.h"
#include "TestEngine.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The window's subtitle while the cull tab is in front: the tab's motto, then the open
// session's counts, recomputed whenever a decision changes them.
TEST(CullWorkspaceRegistration, TheWindowSubtitleFollowsTheOpenSession) {
  FakeService fake;
  QTemporaryDir logs;
  NativeEngine engine(engineOptionsOver(fake.baseUrl(), logs.path()));
  NativeGalleryStore gallery(fake.baseUrl());
  WorkspaceRegistry registry;
  NoSheetsPresenter presenter;
  QObject owner;
  QString shown;
  int refreshes = 0;
  // Declared empty first because the refresh callback captures it by reference and dereferences
  // it, so the callback may run only after the assignment below.
  std::unique_ptr<WorkspaceContext> context;
  context = std::make_unique<WorkspaceContext>(WorkspaceContext{
      engine, gallery, [](NativeTab) {},
      [&] {
        ++refreshes;
        shown = registry.entry(NativeTab::cull).subtitle(*context);
      },
      owner, presenter, [](NativeTab) {}});
  NativeCullView::registerWorkspace(registry);
  ASSERT_TRUE(registry.entry(NativeTab::cull).subtitle);
  EXPECT_EQ(registry.entry(NativeTab::cull).subtitle(*context), "选片台 · 键盘过片 · 写入 XMP");

  const QJsonArray photos{culljson::photo("/S/a.jpg"), culljson::photo("/S/b.jpg"), culljson::photo("/S/c.jpg")};
  fake.on("GET", "api/cull/session/S", {200, culljson::bytes(culljson::session("S", {culljson::group("g0", photos)}))});
  fake.on("PATCH", "api/cull/session/S/decision", {200, culljson::decisionReply()});
  NativeCullStore& store = NativeCullView::storeOf(*context);
  await(store.loadSession("S"));
  ASSERT_TRUE(store.current());
  EXPECT_GE(refreshes, 1);
  EXPECT_EQ(shown, "0/3 已审 · 保留 0");

  // No event loop runs before the check, so the refresh must happen inside setFlag. The reject
  // below raises only the reviewed count.
  store.setFlag("pick");
  EXPECT_EQ(shown, "1/3 已审 · 保留 1");
  store.stepPhoto(1);
  store.setFlag("reject");
  EXPECT_EQ(shown, "2/3 已审 · 保留 1");

  store.closeSession();
  EXPECT_EQ(shown, "选片台 · 键盘过片 · 写入 XMP");
  // Closing the session does not end its saves, so they are drained before the locals go away.
  ASSERT_TRUE(runUntil([&] { return !store.isSaving(); }));
}

}  // namespace
