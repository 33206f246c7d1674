/*
 * Checks the memory-card prompt banner: the title and subtitle built from a detected card, the
 * callback behind each button, and whether both texts fit at the size hint. The static text
 * functions serve as the reference for the width check, so wording and layout are tested against
 * the same strings.
 */
#include "volumes/CardIngestMountPromptBanner.h"

#include "design/DS.h"
#include "design/DSPillButton.h"

#include <QFontMetricsF>

#include <gtest/gtest.h>

namespace {

TEST(CardIngestMountPromptBannerTest, TextsAndButtons) {
  DetectedCameraCard card;
  card.name = "EOS_DIGITAL";
  EXPECT_EQ(CardIngestMountPromptBanner::titleText(card), "检测到储存卡「EOS_DIGITAL」");
  // A missing, zero or negative count is treated as unknown and gives the subtitle without a
  // number.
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
  // Both counters are checked after each click, so swapped or doubly wired callbacks would show.
  EXPECT_EQ(dismissed, 0);
  banner.dismissButton()->click();
  EXPECT_EQ(dismissed, 1);
  EXPECT_EQ(opened, 1);
}

// The window shows the prompt at its size hint; both lines fit there unelided.
TEST(CardIngestMountPromptBannerTest, TheTextsFitAtTheSizeHint) {
  for (const auto& [name, count] : {std::pair<QString, qint64>{"EOS_DIGITAL", 3}, {"NIKON Z 8 CFEXPRESS", 12345},
                                    {"", 0}}) {
    DetectedCameraCard card;
    card.name = name;
    card.mediaCountHint = count;
    CardIngestMountPromptBanner banner(card, [] {}, [] {});
    // The banner is never shown, so it needs an explicit size before textRect() is read.
    banner.resize(banner.sizeHint());
    const qreal room = banner.textRect().width();
    // The fonts measured here have to match those the banner draws with, or the comparison proves
    // nothing.
    EXPECT_GE(room, QFontMetricsF(DS::Font::system(12, QFont::DemiBold))
                        .horizontalAdvance(CardIngestMountPromptBanner::titleText(card)))
        << name.toStdString();
    EXPECT_GE(room, QFontMetricsF(DS::Font::system(10.5)).horizontalAdvance(CardIngestMountPromptBanner::subtitleText(card)))
        << name.toStdString();
  }
}

}  // namespace
