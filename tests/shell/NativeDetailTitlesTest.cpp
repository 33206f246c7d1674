/*
 * Pins the wording that NativeDetailTitles derives from a tab, the gallery's state and the
 * engine's counts. Everything, the locale included, is passed in as an argument, so no window or
 * running engine is needed. The gallery and the engine are given different totals, so each
 * expected text also shows which of the two a number was taken from.
 */
#include "shell/NativeDetailTitles.h"

#include <gtest/gtest.h>

namespace {

// A fixed locale keeps the comma in 1,234 independent of the settings of the machine that runs the
// tests.
const QLocale kUS(QLocale::English, QLocale::UnitedStates);

NativeStats engineStats(qint64 files, qint64 stacks) {
  NativeStats s;
  s.totalFiles = files;
  s.totalStacks = stacks;
  return s;
}

TEST(NativeDetailTitles, TitleIsSearchResultsOnlyForASearchedGallery) {
  EXPECT_EQ(NativeDetailTitles::title(NativeTab::gallery, "sea"), "搜索结果");
  EXPECT_EQ(NativeDetailTitles::title(NativeTab::gallery, ""), "照片库");
  EXPECT_EQ(NativeDetailTitles::title(NativeTab::duplicates, "sea"), "重复照片");
  EXPECT_EQ(NativeDetailTitles::title(NativeTab::bursts, ""), "连拍选片");
}

// A query outranks the filters; then RAW and photography together, RAW alone, photography alone,
// and the facet filter last. The snapshot flag decides whose totals appear: with no query or
// filter, a snapshot gives 5,678 and 1,234 from the gallery, a live list 9,000 and 7,000 from the
// engine.
TEST(NativeDetailTitles, GallerySubtitleTableFirstMatchingRowWins) {
  struct Row {
    const char* query;
    bool raw, photo, facet, snapshot;
    const char* expected;
  };
  // 1234 stacks, 5678 files in the store; the engine counts 9000 files in 7000 stacks.
  const Row rows[] = {
      {"sea", true, true, false, false, "1,234 组匹配 · 摄影 · JPG + RAW"},
      {"sea", true, false, true, true, "1,234 组匹配 · RAW 模式"},
      {"sea", false, true, false, false, "1,234 组匹配 · 摄影模式"},
      {"sea", false, false, true, false, "1,234 组匹配"},
      {"", true, true, true, false, "1,234 组 · 摄影作品 · JPG + RAW"},
      {"", true, false, false, true, "1,234 组 · JPG + RAW 作品"},
      {"", false, true, true, false, "1,234 组 · 摄影模式"},
      {"", false, true, false, true, "1,234 组 · 摄影作品 5,678 张"},
      {"", false, false, true, true, "1,234 组 · 图库 5,678 张"},
      {"", false, false, false, true, "5,678 张 · 1,234 组"},
      {"", false, false, true, false, "1,234 组 · 图库 9,000 张"},
      {"", false, false, false, false, "9,000 张 · 7,000 组"},
  };
  for (const Row& row : rows) {
    NativeDetailTitles::Gallery g;
    g.query = QString::fromUtf8(row.query);
    g.rawOnly = row.raw;
    g.photographyOnly = row.photo;
    g.hasFacetFilter = row.facet;
    g.isShowingSnapshot = row.snapshot;
    g.totalStacks = 1234;
    g.totalFiles = 5678;
    EXPECT_EQ(NativeDetailTitles::gallerySubtitle(g, engineStats(9000, 7000), kUS), QString::fromUtf8(row.expected))
        << row.expected;
  }
}

// The same state as the live facet row of the table, but with default stats: the 1,500 comes from
// the gallery where the table's 9,000 came from the engine.
TEST(NativeDetailTitles, LiveFacetFilterFallsBackToTheGalleryTotalWhileTheEngineHasNone) {
  NativeDetailTitles::Gallery g;
  g.hasFacetFilter = true;
  g.totalStacks = 3;
  g.totalFiles = 1500;
  EXPECT_EQ(NativeDetailTitles::gallerySubtitle(g, NativeStats(), kUS), "3 组 · 图库 1,500 张");
}

TEST(NativeDetailTitles, SubtitlesOfTheOtherTabs) {
  const NativeStats stats = engineStats(12345, 6789);
  NativeDetailTitles::Gallery g;
  EXPECT_EQ(NativeDetailTitles::subtitle(NativeTab::lumenAtlas, g, stats, kUS), "光学记忆星盘 · 35mm 胶片印样 · 可导出年鉴海报");
  EXPECT_EQ(NativeDetailTitles::subtitle(NativeTab::map, g, stats, kUS), "拍摄地图 · EXIF GPS · 路线回览");
  EXPECT_EQ(NativeDetailTitles::subtitle(NativeTab::duplicates, g, stats, kUS), "12,345 张 · 6,789 组");
  EXPECT_EQ(NativeDetailTitles::subtitle(NativeTab::bursts, g, stats, kUS), "12,345 张 · 6,789 组");
  // The gallery is still as constructed here, with no loaded stacks, so the review tab says it is
  // waiting.
  EXPECT_EQ(NativeDetailTitles::subtitle(NativeTab::review, g, stats, kUS), "去留 · 等待图库");
  g.loadedStacks = 1057;  // plain digits, no grouping
  EXPECT_EQ(NativeDetailTitles::subtitle(NativeTab::review, g, stats, kUS), "1057 张 · 逐张决定去留 · 键盘过片");

  // With no drive connected the photo count is left out: the 99 appears nowhere.
  EXPECT_EQ(NativeDetailTitles::drivesSubtitle(0, 99, kUS), "备份健康 · 等待外接硬盘");
  EXPECT_EQ(NativeDetailTitles::drivesSubtitle(2, 10, kUS), "2 块已连接 · 10 张仅一份");
  EXPECT_EQ(NativeDetailTitles::drivesSubtitle(2, 12000, kUS), "2 块已连接 · 12,000 张仅一份");
}

}  // namespace
