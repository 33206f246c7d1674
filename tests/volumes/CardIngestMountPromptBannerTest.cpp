#include "volumes/CardIngestMountPromptBanner.h"

#include "design/DSPillButton.h"

#include <gtest/gtest.h>

namespace {

TEST(CardIngestMountPromptBannerTest, TextsAndButtons) {
  DetectedCameraCard card;
  card.name = "EOS_DIGITAL";
  EXPECT_EQ(CardIngestMountPromptBanner::titleText(card), "检测到储存卡「EOS_DIGITAL」");
  for (const std::optional<qint64> count : {std::optional<qint64>(), std::optional<qint64>(0), std::optional<qint64>(-3)}) {
    card.mediaCountHint = count;
    EXPECT_EQ(CardIngestMountPromptBanner::subtitleText(card), "已发现储存卡 · 仅提示确认，点击后预检目录内容");
  }
  card.mediaCountHint = 1;
  EXPECT_EQ(CardIngestMountPromptBanner::subtitleText(card), "约 1 个媒体文件 · 仅提示确认，不会自动复制或修改卡内容");
  card.name.clear();
  EXPECT_EQ(CardIngestMountPromptBanner::titleText(card), "检测到储存卡「」");

  int opened = 0, dismissed = 0;
  CardIngestMountPromptBanner banner(card, [&] { ++opened; }, [&] { ++dismissed; });
  banner.openButton()->click();
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(dismissed, 0);
  banner.dismissButton()->click();
  EXPECT_EQ(dismissed, 1);
  EXPECT_EQ(opened, 1);
}

}  // namespace
