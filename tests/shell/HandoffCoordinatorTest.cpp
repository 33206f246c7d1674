/*
 * Checks how a set of photo paths is handed from one part of the program to another. A dispatch
 * cleans the paths, stores them under a new token's id, makes that token the target's active one
 * and requests the target's tab through the shared notification hub; the portfolio gets a sheet
 * token and no tab request. Tokens and stored paths have separate lifetimes: a token can stay
 * active after its paths were evicted, and paths can outlast a token that was replaced.
 */
#include "core/CrossModuleHandoffCoordinator.h"
#include "core/NotificationHub.h"

#include "ManualClock.h"

#include <gtest/gtest.h>

namespace {

// Each test gets a fresh coordinator, while the hub is shared. The observer is set up before a
// test dispatches anything, so the list holds the requested tabs in order.
class HandoffCoordinatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    NotificationHub::shared().observe(Notifications::TabRequested, &context, [this](const QVariantMap& info) {
      requestedTabs << info.value(Notifications::TabKey).toString();
    });
  }
  // Returns the token the dispatch left, from the sheet's slot for the portfolio and from the
  // target's own slot otherwise. At least one path must be usable: blank ones store no token, and
  // the optional read here could be empty.
  HandoffToken dispatch(HandoffTarget target, const QStringList& paths, const QString& label = {}) {
    coordinator.dispatch(HandoffSource::gallerySelection, target, label, paths);
    return target == HandoffTarget::portfolio ? *coordinator.portfolioSheetToken() : *coordinator.token(target);
  }

  QObject context;
  ManualClock clock;
  // Built from the clock, so it has to stay declared after it; members are constructed in
  // declaration order.
  CrossModuleHandoffCoordinator coordinator{clock};
  QStringList requestedTabs;
};

TEST(HandoffRecordsTest, RawValuesTitlesTabsAndResolveWords) {
  const struct {
    HandoffTarget target;
    QString raw, title, resolveWord;
    std::optional<NativeTab> tab;
  } targets[] = {
      {HandoffTarget::bursts, "bursts", "送去连拍精挑", "bursts", NativeTab::bursts},
      {HandoffTarget::duplicates, "duplicates", "检查重复照片", "duplicates", NativeTab::duplicates},
      {HandoffTarget::gps, "gps", "补全 GPS 定位", "gps", NativeTab::map},
      {HandoffTarget::applePhotos, "applePhotos", "导入系统相册", "apple_photos", NativeTab::applePhotos},
      {HandoffTarget::portfolio, "portfolio", "制作与导出画册…", "portfolio", std::nullopt},
  };
  // The loop indexes allCases() by the table's rows, so a new target needs a row here at the same
  // position.
  ASSERT_EQ(HandoffTargets::allCases().size(), std::size(targets));
  for (size_t i = 0; i < std::size(targets); ++i) {
    const auto& t = targets[i];
    EXPECT_EQ(HandoffTargets::allCases()[i], t.target);
    EXPECT_EQ(HandoffTargets::rawValue(t.target), t.raw);
    EXPECT_EQ(HandoffTargets::fromRawValue(t.raw), t.target);
    EXPECT_EQ(HandoffTargets::menuTitle(t.target), t.title);
    EXPECT_EQ(HandoffTargets::resolveWord(t.target), t.resolveWord);
    EXPECT_EQ(HandoffTargets::nativeTab(t.target), t.tab);
  }
  // Only raw values parse back, and case counts. The resolve word differs from the raw value for
  // applePhotos alone, and it is not accepted here.
  EXPECT_EQ(HandoffTargets::fromRawValue("apple_photos"), std::nullopt);
  EXPECT_EQ(HandoffTargets::fromRawValue("Bursts"), std::nullopt);
  EXPECT_EQ(HandoffSources::fromRawValue("cullKeptSet"), HandoffSource::cullKeptSet);
  EXPECT_EQ(HandoffSources::fromRawValue("gallery"), std::nullopt);
  EXPECT_EQ(HandoffSources::title(HandoffSource::reviewKeptSet), "去留保留");
}

TEST_F(HandoffCoordinatorTest, PathsAreTrimmedDeduplicatedAndTheLabelFallsBackToTheSourceTitle) {
  const HandoffToken token = dispatch(HandoffTarget::bursts, {" /p/a.jpg", "/p/a.jpg", "", "\n", "/p/b.jpg"});
  EXPECT_EQ(coordinator.paths(token.id), QStringList({"/p/a.jpg", "/p/b.jpg"}));
  // Counts the cleaned paths, not the five given: trimming comes before the duplicate check, so
  // both spellings of a.jpg become one, and the blank entries drop out.
  EXPECT_EQ(token.inputCount, 2);
  EXPECT_EQ(token.label, "照片库选中");
  EXPECT_EQ(token.source, HandoffSource::gallerySelection);
  EXPECT_EQ(token.createdAt, clock.wallNow());
  // Only an empty label falls back to the source's title; a single space is kept as it is.
  EXPECT_EQ(dispatch(HandoffTarget::bursts, {"/p/c.jpg"}, " ").label, " ");
}

TEST_F(HandoffCoordinatorTest, TargetsGetTheirTabRequestedAndThePortfolioOpensItsSheetInstead) {
  dispatch(HandoffTarget::gps, {"/p/a.jpg"});
  dispatch(HandoffTarget::applePhotos, {"/p/a.jpg"});
  EXPECT_EQ(requestedTabs, QStringList({"map", "applePhotos"}));

  const HandoffToken sheet = dispatch(HandoffTarget::portfolio, {"/p/a.jpg"});
  EXPECT_EQ(requestedTabs.size(), 2);
  // The portfolio's token is kept apart from the other targets' tokens. Closing the sheet drops
  // both the token and its paths.
  EXPECT_FALSE(coordinator.token(HandoffTarget::portfolio));
  coordinator.closePortfolioSheet();
  EXPECT_FALSE(coordinator.portfolioSheetToken());
  EXPECT_TRUE(coordinator.paths(sheet.id).isEmpty());
  coordinator.closePortfolioSheet();  // nothing open: stays closed
  EXPECT_FALSE(coordinator.portfolioSheetToken());

  // Nothing usable: nothing stored, nothing requested.
  coordinator.dispatch(HandoffSource::cullKeptSet, HandoffTarget::duplicates, "", {" ", "\t", ""});
  EXPECT_FALSE(coordinator.token(HandoffTarget::duplicates));
  EXPECT_EQ(requestedTabs.size(), 2);
}

TEST_F(HandoffCoordinatorTest, OneActiveTokenPerTargetAndClearingDropsOnlyItsPaths) {
  const HandoffToken first = dispatch(HandoffTarget::bursts, {"/p/a.jpg"});
  const HandoffToken second = dispatch(HandoffTarget::bursts, {"/p/b.jpg"});
  const HandoffToken other = dispatch(HandoffTarget::duplicates, {"/p/c.jpg"});
  EXPECT_EQ(coordinator.token(HandoffTarget::bursts), second);
  EXPECT_EQ(coordinator.paths(first.id), QStringList({"/p/a.jpg"}));  // replaced, kept until evicted

  // Clearing goes by the active token, so it removes the second set; the replaced first set stays
  // stored, as checked below.
  coordinator.clear(HandoffTarget::bursts);
  EXPECT_FALSE(coordinator.token(HandoffTarget::bursts));
  EXPECT_TRUE(coordinator.paths(second.id).isEmpty());
  EXPECT_EQ(coordinator.paths(other.id), QStringList({"/p/c.jpg"}));
  coordinator.clear(HandoffTarget::gps);  // no token: nothing changes
  EXPECT_EQ(coordinator.paths(first.id), QStringList({"/p/a.jpg"}));
  // Only duplicates is left: bursts was cleared and gps never had a token.
  EXPECT_EQ(coordinator.activeHandoffs().size(), 1u);
}

TEST_F(HandoffCoordinatorTest, TheSeventeenthSetEvictsTheOldestWhileItsTokenStaysActive) {
  const HandoffToken first = dispatch(HandoffTarget::gps, {"/p/0.jpg"});
  std::vector<HandoffToken> later;
  // Starts at 1 because the gps set already takes a place: 1 + 15 = 16 fills the store without
  // evicting. Sets of replaced tokens take up places too, so repeated dispatches to one target are
  // enough.
  for (int i = 1; i < CrossModuleHandoffCoordinator::kMaxStoredSets; ++i) {
    later.push_back(dispatch(HandoffTarget::bursts, {QStringLiteral("/p/%1.jpg").arg(i)}));
  }
  EXPECT_EQ(coordinator.paths(first.id), QStringList({"/p/0.jpg"}));  // sixteen stored
  later.push_back(dispatch(HandoffTarget::bursts, {"/p/16.jpg"}));
  EXPECT_TRUE(coordinator.paths(first.id).isEmpty());
  // Eviction takes the paths and leaves the token, so whoever reads an active token must expect an
  // empty path list.
  EXPECT_EQ(coordinator.token(HandoffTarget::gps), first);
  EXPECT_EQ(coordinator.paths(later.front().id), QStringList({"/p/1.jpg"}));
  // The eighteenth set pushes out the next oldest, /p/1.jpg, so eviction follows the order of
  // storing.
  later.push_back(dispatch(HandoffTarget::bursts, {"/p/17.jpg"}));
  EXPECT_TRUE(coordinator.paths(later.front().id).isEmpty());
}

}  // namespace
