/*
 * Turns the sidebar's state and one set of statistics into rows ready for display. The caller
 * picks the statistics with statsInUse and passes them to the builders, which sort the counts, put
 * a total row on top of sources and scenes, and mark the selected row. Nothing is kept between
 * calls except a constant icon table, so equal input gives equal rows.
 */
#include "NativeSidebarRows.h"

#include <algorithm>

namespace {

using Counts = QMap<QString, qint64>;

// The table without the excluded name, largest count first; equal counts keep table order.
std::vector<std::pair<QString, qint64>> byCount(const Counts& table, const QString& excluded) {
  std::vector<std::pair<QString, qint64>> pairs;
  // QMap iterates in ascending key order, and the stable sort keeps that order among equal counts,
  // so rows do not swap places between refreshes. A:3, B:7, C:3 becomes B, A, C.
  for (auto it = table.begin(); it != table.end(); ++it) {
    if (it.key() != excluded) pairs.emplace_back(it.key(), it.value());
  }
  std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  return pairs;
}

bool containsAny(const QString& text, std::initializer_list<const char*> words) {
  // The match is case-sensitive and finds a word anywhere in the text. sourceIcon lowers the name
  // first, so Latin words in its lists must be lower case.
  return std::any_of(words.begin(), words.end(), [&](const char* w) { return text.contains(QString::fromUtf8(w)); });
}

bool facetSelectable(const NativeSidebarState& state, GalleryFilterMode mode) {
  // A source or scene row is marked only while the gallery is in front, no search is on and the
  // filter mode is that facet. The mode holds one value, so sources and scenes are not marked
  // together.
  return state.selectedTab == NativeTab::gallery && !state.isSearching && state.filterMode == mode;
}

}  // namespace

const NativeStats& NativeSidebarRows::statsInUse(const NativeSidebarState& state, const NativeStats& engineStats) {
  // Either flag alone selects the fallback totals. The result refers to one of the arguments, so
  // both must outlive its use.
  return state.photographyOnly || state.isShowingSnapshot ? state.fallbackStats : engineStats;
}

std::vector<SidebarDockItem> NativeSidebarRows::workspaceItems(const NativeSidebarState& state,
                                                               const NativeStats& stats) {
  std::vector<SidebarDockItem> items;
  for (NativeTab tab : NativeTabs::allCases()) {
    items.push_back({NativeTabs::rawValue(tab), NativeTabs::title(tab), NativeTabs::icon(tab),
                     tab == NativeTab::gallery ? std::optional<qint64>(stats.totalStacks) : std::nullopt,
                     tab == state.selectedTab});
  }
  return items;
}

std::vector<SidebarDockItem> NativeSidebarRows::sourceItems(const NativeSidebarState& state,
                                                            const NativeStats& stats) {
  auto pairs = byCount(stats.sources, QStringLiteral("其他"));
  // The excluded name is gone before this cut, so it cannot use up a place: six sources including
  // "其他" leave five, of which four are kept.
  if (pairs.size() > 4) pairs.resize(4);
  // Inserted after sorting and cutting, so the total always leads and takes none of the four
  // places. It comes from totalStacks, not from adding up the rows, and may differ from their sum.
  pairs.insert(pairs.begin(), {kAll, stats.totalStacks});
  const bool selectable = facetSelectable(state, GalleryFilterMode::source);
  std::vector<SidebarDockItem> items;
  for (const auto& [name, count] : pairs) {
    // The id stays "ALL" while the title is the readable text; the selection is compared with the
    // id.
    items.push_back({name, name == kAll ? QStringLiteral("全部来源") : name, sourceIcon(name), count,
                     selectable && state.selectedSource == name});
  }
  return items;
}

std::vector<SidebarDockItem> NativeSidebarRows::categoryItems(const NativeSidebarState& state,
                                                              const NativeStats& stats) {
  auto pairs = byCount(stats.categories, QStringLiteral("聊天与分享"));
  pairs.insert(pairs.begin(), {kAll, stats.totalStacks});
  const bool selectable = facetSelectable(state, GalleryFilterMode::scene);
  std::vector<SidebarDockItem> items;
  for (const auto& [name, count] : pairs) {
    items.push_back({name, name == kAll ? QStringLiteral("全部照片") : name, categoryIcon(name), count,
                     selectable && state.selectedCategory == name});
  }
  return items;
}

QString NativeSidebarRows::sourceIcon(const QString& name) {
  // Tested before lowering the case, since "all" would no longer equal kAll.
  if (name == kAll) return QStringLiteral("tray.full");
  const QString n = name.toLower();
  // The first matching group wins, so the order of these tests matters: "微信下载" matches both the
  // chat and the folder words and gets the message icon.
  if (containsAny(n, {"相机", "camera", "sd", "raw"})) return QStringLiteral("camera");
  if (containsAny(n, {"iphone", "手机", "照片库", "apple"})) return QStringLiteral("iphone");
  if (containsAny(n, {"微信", "聊天", "社交", "qq"})) return QStringLiteral("message");
  if (containsAny(n, {"截图", "截屏", "screen"})) return QStringLiteral("macwindow");
  if (containsAny(n, {"外接", "硬盘", "移动"})) return QStringLiteral("externaldrive");
  if (containsAny(n, {"下载", "桌面", "目录"})) return QStringLiteral("folder");
  return QStringLiteral("photo.on.rectangle");
}

QString NativeSidebarRows::categoryIcon(const QString& name) {
  // Built once, on the first call. Names must match a key exactly; any other scene gets
  // "sparkles".
  static const QMap<QString, QString> icons{
      {QStringLiteral("ALL"), QStringLiteral("photo.stack")},
      {QStringLiteral("未分类"), QStringLiteral("tray")},
      {QStringLiteral("风光与自然"), QStringLiteral("mountain.2")},
      {QStringLiteral("人像与纪实"), QStringLiteral("person.crop.rectangle")},
      {QStringLiteral("城市与建筑"), QStringLiteral("building.2")},
      {QStringLiteral("植物与花园"), QStringLiteral("leaf")},
      {QStringLiteral("静物与美食"), QStringLiteral("cup.and.saucer")},
      {QStringLiteral("动物与宠物"), QStringLiteral("pawprint")},
      {QStringLiteral("夜景与微光"), QStringLiteral("moon.stars")},
      {QStringLiteral("运动与交通"), QStringLiteral("car.side")},
      {QStringLiteral("文档与截屏"), QStringLiteral("doc.text.image")},
  };
  return icons.value(name, QStringLiteral("sparkles"));
}
