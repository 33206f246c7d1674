/*
 * Pins how the sidebar's rows follow from two plain values, the sidebar state and the library's
 * totals: which rows appear, in what order, with which icon and count, and which one is selected.
 * Each test fills in a state and stats by hand, passes them to the static functions of
 * NativeSidebarRows and compares what comes back, so no window, engine or event loop takes part.
 * Two helpers reduce a row list to ids, so that one comparison checks membership and order
 * together.
 */
#include "shell/NativeSidebarRows.h"

#include <gtest/gtest.h>

namespace {

QStringList ids(const std::vector<SidebarDockItem>& items) {
  QStringList out;
  for (const auto& i : items) out << i.id;
  return out;
}

// Returns a list and not a single id, so that a second row selected by mistake fails the
// comparison too.
QStringList selectedIds(const std::vector<SidebarDockItem>& items) {
  QStringList out;
  for (const auto& i : items)
    if (i.selected) out << i.id;
  return out;
}

TEST(NativeSidebarRows, EmptyLibraryShowsNineWorkspacesAndTheAllRows) {
  const NativeSidebarState state;
  const NativeStats stats;
  const auto workspaces = NativeSidebarRows::workspaceItems(state, stats);
  // Must be an ASSERT: the checks below index up to 8 and would read past a shorter list.
  ASSERT_EQ(workspaces.size(), 9u);
  EXPECT_EQ(ids(workspaces), (QStringList{"gallery", "lumenAtlas", "review", "cull", "map", "drives", "applePhotos",
                                          "duplicates", "bursts"}));
  EXPECT_EQ(workspaces[0].count, 0);
  EXPECT_EQ(workspaces[0].icon, "square.grid.2x2");
  EXPECT_EQ(workspaces[8].title, "连拍选片");
  EXPECT_EQ(workspaces[8].icon, "camera.badge.clock");
  for (size_t i = 1; i < workspaces.size(); ++i) EXPECT_FALSE(workspaces[i].count) << i;
  EXPECT_EQ(selectedIds(workspaces), QStringList{"gallery"});

  const auto sources = NativeSidebarRows::sourceItems(state, stats);
  ASSERT_EQ(sources.size(), 1u);
  EXPECT_EQ(sources[0].title, "全部来源");
  EXPECT_EQ(sources[0].icon, "tray.full");
  EXPECT_EQ(sources[0].count, 0);
  const auto scenes = NativeSidebarRows::categoryItems(state, stats);
  ASSERT_EQ(scenes.size(), 1u);
  EXPECT_EQ(scenes[0].title, "全部照片");
  EXPECT_EQ(scenes[0].icon, "photo.stack");
}

TEST(NativeSidebarRows, TopFourSourcesWithoutOtherAndEverySceneWithoutChats) {
  NativeStats stats;
  stats.totalStacks = 500;
  // "其他" is left out although its 900 is the highest count. The next four by count stay (120, 80,
  // 60, 40), so iPhone with 30 and NAS with 10 drop off.
  stats.sources = {{"其他", 900}, {"相机", 120}, {"微信", 80}, {"截图", 60}, {"下载", 40}, {"iPhone", 30}, {"NAS", 10}};
  // The chats' 400 is left out, and the rest are expected in the order of their counts, 50, 7, 5,
  // 1, although the 5 stands before the 50 here.
  stats.categories = {{"聊天与分享", 400}, {"未分类", 5}, {"风光与自然", 50}, {"夜景与微光", 7}, {"新场景", 1}};
  const NativeSidebarState state;
  const auto sources = NativeSidebarRows::sourceItems(state, stats);
  EXPECT_EQ(ids(sources), (QStringList{"ALL", "相机", "微信", "截图", "下载"}));
  // The ALL row shows totalStacks, not the sum of the sources, which would be 1240.
  EXPECT_EQ(sources[0].count, 500);
  EXPECT_EQ(sources[1].count, 120);
  const auto scenes = NativeSidebarRows::categoryItems(state, stats);
  EXPECT_EQ(ids(scenes), (QStringList{"ALL", "风光与自然", "夜景与微光", "未分类", "新场景"}));
  EXPECT_EQ(scenes[1].icon, "mountain.2");
  EXPECT_EQ(scenes[2].icon, "moon.stars");
  EXPECT_EQ(scenes[3].icon, "tray");
  EXPECT_EQ(scenes[4].icon, "sparkles");
}

TEST(NativeSidebarRows, SourceIconsTakeTheFirstMatchingRule) {
  // Names that fit two rules show the order: "iPhone RAW" gets the camera, so that rule comes
  // before the one that gives "iPhone 15" its icon. "Drawings" gets the camera too, as it contains
  // the letters "raw".
  const std::pair<const char*, const char*> cases[] = {
      {"iPhone 15", "iphone"},         {"iPhone RAW", "camera"}, {"Drawings", "camera"},
      {"SD 卡", "camera"},             {"微信图片", "message"},   {"QQ", "message"},
      {"Screenshots", "macwindow"},    {"截屏", "macwindow"},     {"移动硬盘", "externaldrive"},
      {"桌面", "folder"},              {"NAS", "photo.on.rectangle"},
      {"Nikon Z6", "photo.on.rectangle"},
  };
  for (const auto& [name, icon] : cases) {
    EXPECT_EQ(NativeSidebarRows::sourceIcon(QString::fromUtf8(name)), icon) << name;
  }
}

TEST(NativeSidebarRows, FacetRowsAreHighlightedOnlyWhileTheGalleryBrowsesThatFacetWithoutSearch) {
  NativeStats stats;
  stats.sources = {{"相机", 3}};
  stats.categories = {{"未分类", 3}};
  NativeSidebarState state;
  // Both facets keep a selection throughout, so the filter mode alone decides which list is
  // highlighted.
  state.selectedSource = "相机";
  state.selectedCategory = "未分类";
  state.filterMode = GalleryFilterMode::source;
  EXPECT_EQ(selectedIds(NativeSidebarRows::sourceItems(state, stats)), QStringList{"相机"});
  EXPECT_TRUE(selectedIds(NativeSidebarRows::categoryItems(state, stats)).isEmpty());

  state.filterMode = GalleryFilterMode::scene;
  EXPECT_TRUE(selectedIds(NativeSidebarRows::sourceItems(state, stats)).isEmpty());
  EXPECT_EQ(selectedIds(NativeSidebarRows::categoryItems(state, stats)), QStringList{"未分类"});

  state.isSearching = true;
  EXPECT_TRUE(selectedIds(NativeSidebarRows::categoryItems(state, stats)).isEmpty());
  // Search is switched off again before the tab changes, so that each condition is shown to clear
  // the highlight by itself.
  state.isSearching = false;
  state.selectedTab = NativeTab::map;
  EXPECT_TRUE(selectedIds(NativeSidebarRows::categoryItems(state, stats)).isEmpty());

  state.selectedTab = NativeTab::gallery;
  state.filterMode = GalleryFilterMode::source;
  state.selectedSource = "ALL";
  EXPECT_EQ(selectedIds(NativeSidebarRows::sourceItems(state, stats)), QStringList{"ALL"});
}

// The totals 10 and 4 tell which stats came back. The flags are set one at a time, as either of
// them alone must switch to the gallery's own.
TEST(NativeSidebarRows, SnapshotOrPhotographsOnlyUseTheGallerysOwnTotals) {
  NativeStats engine;
  engine.totalStacks = 10;
  NativeSidebarState state;
  state.fallbackStats.totalStacks = 4;
  EXPECT_EQ(NativeSidebarRows::statsInUse(state, engine).totalStacks, 10);
  state.isShowingSnapshot = true;
  EXPECT_EQ(NativeSidebarRows::statsInUse(state, engine).totalStacks, 4);
  state.isShowingSnapshot = false;
  state.photographyOnly = true;
  EXPECT_EQ(NativeSidebarRows::statsInUse(state, engine).totalStacks, 4);
}

}  // namespace
