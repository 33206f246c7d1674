#include "NativeTab.h"

namespace {

struct TabInfo {
  NativeTab tab;
  const char* raw;
  const char* title;
  const char* icon;
};

constexpr TabInfo kTabs[] = {
    {NativeTab::gallery, "gallery", "照片库", "square.grid.2x2"},
    {NativeTab::lumenAtlas, "lumenAtlas", "光影志", "camera.aperture"},
    {NativeTab::review, "review", "去留", "rectangle.stack.badge.minus"},
    {NativeTab::cull, "cull", "选片台", "photo.stack"},
    {NativeTab::map, "map", "拍摄地图", "map"},
    {NativeTab::drives, "drives", "外接硬盘", "externaldrive"},
    {NativeTab::applePhotos, "applePhotos", "系统相册", "photo.on.rectangle.angled"},
    {NativeTab::duplicates, "duplicates", "重复照片", "square.on.square"},
    {NativeTab::bursts, "bursts", "连拍选片", "camera.badge.clock"},
};

const TabInfo& info(NativeTab tab) { return kTabs[static_cast<int>(tab)]; }

}  // namespace

const std::array<NativeTab, 9>& NativeTabs::allCases() {
  static const std::array<NativeTab, 9> tabs{NativeTab::gallery,     NativeTab::lumenAtlas, NativeTab::review,
                                             NativeTab::cull,        NativeTab::map,        NativeTab::drives,
                                             NativeTab::applePhotos, NativeTab::duplicates, NativeTab::bursts};
  return tabs;
}

QString NativeTabs::rawValue(NativeTab tab) { return QString::fromLatin1(info(tab).raw); }
QString NativeTabs::title(NativeTab tab) { return QString::fromUtf8(info(tab).title); }
QString NativeTabs::icon(NativeTab tab) { return QString::fromLatin1(info(tab).icon); }

std::optional<NativeTab> NativeTabs::fromRawValue(const QString& rawValue) {
  for (const auto& t : kTabs) {
    if (rawValue == QLatin1String(t.raw)) return t.tab;
  }
  return std::nullopt;
}
