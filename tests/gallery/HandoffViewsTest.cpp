/*
 * Exercises the three widgets that carry a set of photo paths between parts of the app: a menu
 * that sends a set, a banner that describes it and a strip that receives it. Sender and receiver
 * meet in the shared CrossModuleHandoffCoordinator, which keeps a token per target and hands out
 * the paths by the token's id. The strip posts those paths to a fake HTTP service and passes the
 * reply on to its banner. Coordinator and notification hub are shared by the whole process, so the
 * fixture resets the coordinator before a test starts.
 */
#include "gallery/HandoffReceiverStrip.h"
#include "gallery/HandoffScopeBanner.h"
#include "gallery/NextStepHandoffMenu.h"

#include "core/CrossModuleHandoffCoordinator.h"
#include "core/NotificationHub.h"
#include "design/DSElidedLabel.h"

#include "EventLoop.h"
#include "Settle.h"
#include "FakeService.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFontMetrics>
#include <QMenu>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

class HandoffViewsTest : public ::testing::Test {
 protected:
  // A token left over from an earlier test would give a new strip a banner at once, where a test
  // expects it to start hidden.
  void SetUp() override {
    for (HandoffTarget t : HandoffTargets::allCases()) CrossModuleHandoffCoordinator::shared().clear(t);
    CrossModuleHandoffCoordinator::shared().closePortfolioSheet();
    // Tab switches are requested through the hub, so they can be counted here without a main
    // window. The callback writes to a member of this fixture and must not run after the fixture
    // is gone.
    NotificationHub::shared().observe(Notifications::TabRequested, &context, [this](const QVariantMap& info) {
      tabs << info.value(Notifications::TabKey).toString();
    });
  }
  QObject context;
  QStringList tabs;
};

TEST_F(HandoffViewsTest, TheMenuListsEveryTargetAndBuildsItsPathsOnlyWhenOneIsChosen) {
  int built = 0;
  // The provider below captures this list by reference, so assigning to it later changes what the
  // next send gets.
  QStringList paths{"/a.jpg", "/b.jpg"};
  NextStepHandoffMenu menu(HandoffSource::gallerySelection, QStringLiteral("照片库选中"), [&] {
    ++built;
    return paths;
  });
  EXPECT_EQ(menu.text(), "下一步… (0)");  // disabled, and still shows its count
  EXPECT_FALSE(menu.isEnabled());
  menu.setCount(2);
  EXPECT_TRUE(menu.isEnabled());
  EXPECT_EQ(NextStepHandoffMenu::title(0, false), "下一步… (0)");
  EXPECT_EQ(NextStepHandoffMenu::title(12, false), "下一步… (12)");

  QStringList entries;
  // Separators are actions too and are skipped. The disabled header stays in as the first entry,
  // and its figure 2 comes from setCount().
  for (QAction* a : menu.menu().actions()) {
    if (!a->isSeparator()) entries << a->text();
  }
  EXPECT_EQ(entries, QStringList({"发送选中集合（2 项）至", "送去连拍精挑", "检查重复照片", "补全 GPS 定位", "导入系统相册",
                                  "制作与导出画册…"}));
  // Neither setting the count nor filling the menu asked the provider for paths.
  EXPECT_EQ(built, 0);
  // The header is a row of its own, as tall and as wide as its words.
  QAction* header = menu.menu().actions().front();
  EXPECT_FALSE(header->isEnabled());
  const QFontMetrics headerFont(header->font());
  EXPECT_GE(menu.menu().sizeHint().width(), headerFont.horizontalAdvance(header->text()));
  EXPECT_GE(menu.menu().actionGeometry(header).height(), headerFont.height());

  // trigger() runs the entry as a choice would, without the menu being opened.
  for (QAction* a : menu.menu().actions()) {
    if (a->text() == "补全 GPS 定位") a->trigger();
  }
  EXPECT_EQ(built, 1);
  EXPECT_EQ(tabs, QStringList({"map"}));
  const auto token = CrossModuleHandoffCoordinator::shared().token(HandoffTarget::gps);
  ASSERT_TRUE(token);
  EXPECT_EQ(token->label, "照片库选中");
  // The token carries the label, while the paths are looked up by its id.
  EXPECT_EQ(CrossModuleHandoffCoordinator::shared().paths(token->id), paths);

  paths = {" ", ""};  // nothing usable: no switch
  menu.send(HandoffTarget::bursts);
  // Blank and empty paths count as no paths at all, so the list still holds just the earlier
  // "map".
  EXPECT_EQ(tabs.size(), 1);
  paths = {"/c.jpg"};
  menu.send(HandoffTarget::portfolio);  // the export sheet, no tab
  EXPECT_EQ(tabs.size(), 1);
  EXPECT_TRUE(CrossModuleHandoffCoordinator::shared().portfolioSheetToken());
}

TEST_F(HandoffViewsTest, TheScopeBannerShowsSourceAndInputCountThenTheResolvedFigures) {
  // The 12 is the number of items sent. The headline shows it before anything is known about how
  // many of them fit.
  const HandoffToken token{QUuid::createUuid(), HandoffSource::cullKeptSet, HandoffTarget::bursts, 12, "", {}};
  HandoffScopeBanner banner(token, QStringLiteral("退出"));
  EXPECT_EQ(banner.headline(), "来自选片台保留 · 12张");
  // The source's title, whatever the sender called its set.
  HandoffToken labelled = token;
  labelled.source = HandoffSource::gallerySelection;
  labelled.label = "储存卡入库连拍";
  EXPECT_EQ(HandoffScopeBanner::headline(labelled), "来自照片库选中 · 12张");
  // Resolving: a spinner where the count will stand.
  EXPECT_EQ(banner.acceptedText(), "");
  EXPECT_TRUE(banner.isSpinnerShown());
  EXPECT_FALSE(banner.isSummaryShown());
  // Of the 12 items sent 9 are accepted: the figure takes the spinner's place and the summary
  // appears.
  banner.setResolved(false, 9, "已排除：3 项视频");
  EXPECT_EQ(banner.acceptedText(), "（适用 9 项）");
  EXPECT_FALSE(banner.isSpinnerShown());
  EXPECT_TRUE(banner.isSummaryShown());
  // A long summary takes two lines at most, cut at the end of the second.
  QString longSummary;
  for (int i = 0; i < 40; ++i) longSummary += QStringLiteral("已排除：第 %1 项不是照片；").arg(i);
  banner.setResolved(false, 9, longSummary);
  // heightForWidth() gives -1 for a widget whose height does not depend on its width, and 80 is
  // used then. The cut depends on the real width, so the banner needs a size and must be shown
  // before its label is read.
  banner.resize(600, banner.heightForWidth(600) > 0 ? banner.heightForWidth(600) : 80);
  banner.show();
  QCoreApplication::processEvents();
  // The banner keeps the whole text and shortens just what the label draws: one line break means
  // two lines, and the last character is an ellipsis.
  EXPECT_EQ(banner.summaryText(), longSummary);
  EXPECT_EQ(banner.summaryLabel().text().count('\n'), 1);
  EXPECT_TRUE(banner.summaryLabel().text().endsWith(QChar(0x2026)));
  banner.setResolved(false, 12, "");
  EXPECT_FALSE(banner.isSummaryShown());
  int exits = 0;
  QObject::connect(&banner, &HandoffScopeBanner::exitRequested, [&] { ++exits; });
  // findChild() returns the first push button it meets, so the exit button has to be the one found
  // first in the banner.
  banner.findChild<QPushButton*>()->click();
  EXPECT_EQ(exits, 1);
}

TEST_F(HandoffViewsTest, TheReceiverResolvesItsSetWithTheServiceAndLeavesTheScopeOnExit) {
  FakeService fake;
  fake.on("POST", "api/handoff/resolve",
          {200, R"({"accepted_count":1,"accepted_paths":["/b.jpg"],"excluded_summary":"已排除：1 项已有定位"})"});
  EXPECT_EQ(HandoffReceiverStrip::targetFor(NativeTab::map), HandoffTarget::gps);
  EXPECT_EQ(HandoffReceiverStrip::targetFor(NativeTab::gallery), std::nullopt);
  HandoffReceiverStrip strip(HandoffTarget::applePhotos, fake.baseUrl());
  EXPECT_TRUE(strip.isHidden());

  // The strip exists before the set is sent and shows its banner within this call: the checks
  // below read it without running the event loop.
  CrossModuleHandoffCoordinator::shared().dispatch(HandoffSource::gallerySelection, HandoffTarget::applePhotos, "",
                                                   {"/a.jpg", "/b.jpg"});
  ASSERT_NE(strip.banner(), nullptr);
  EXPECT_EQ(strip.banner()->headline(), "来自照片库选中 · 2张");
  // The reply comes in through the event loop, and the accepted text is empty until then.
  ASSERT_TRUE(runUntil([&] { return !strip.banner()->acceptedText().isEmpty(); }));
  EXPECT_EQ(strip.banner()->acceptedText(), "（适用 1 项）");
  EXPECT_EQ(strip.banner()->summaryText(), "已排除：1 项已有定位");
  const QJsonObject body = QJsonDocument::fromJson(fake.requests("POST", "api/handoff/resolve").back().body).object();
  // The service gets the target in snake case but the source in camel case, and both spellings are
  // part of the request format.
  EXPECT_EQ(body.value("target").toString(), "apple_photos");
  EXPECT_EQ(body.value("source").toString(), "gallerySelection");
  EXPECT_EQ(body.value("paths").toArray(), QJsonArray({"/a.jpg", "/b.jpg"}));

  // Leaving the scope clears the token and drops the banner, so a banner pointer must not be kept
  // across this click.
  strip.banner()->findChild<QPushButton*>()->click();
  EXPECT_FALSE(CrossModuleHandoffCoordinator::shared().token(HandoffTarget::applePhotos));
  EXPECT_EQ(strip.banner(), nullptr);
}

TEST_F(HandoffViewsTest, AnEvictedSetIsNotSent) {
  FakeService fake;
  auto& coordinator = CrossModuleHandoffCoordinator::shared();
  coordinator.dispatch(HandoffSource::gallerySelection, HandoffTarget::duplicates, "", {"/old.jpg"});
  // These sets fill the whole store and push out the paths of the first one. They go to another
  // target, so the token for duplicates still stands, but with nothing behind it.
  for (int i = 0; i < CrossModuleHandoffCoordinator::kMaxStoredSets; ++i) {
    coordinator.dispatch(HandoffSource::gallerySelection, HandoffTarget::bursts, "", {QString("/%1.jpg").arg(i)});
  }
  // Built after the dispatch, the strip picks up the token that is already waiting.
  HandoffReceiverStrip strip(HandoffTarget::duplicates, fake.baseUrl());
  ASSERT_NE(strip.banner(), nullptr);
  EXPECT_EQ(strip.banner()->summaryText(), HandoffReceiverStrip::kStaleText);
  // A request would need the event loop to go out, so a count of 0 proves something only after it
  // has run.
  ASSERT_TRUE(runUntilIdle());
  EXPECT_EQ(fake.count("POST", "api/handoff/resolve"), 0);
}

}  // namespace
