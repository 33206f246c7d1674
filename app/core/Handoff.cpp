#include "Handoff.h"

namespace {
struct SourceRow {
  HandoffSource source;
  const char* raw;
  const char* title;
};
constexpr SourceRow kSources[] = {
    {HandoffSource::gallerySelection, "gallerySelection", "照片库选中"},
    {HandoffSource::burstKeptSet, "burstKeptSet", "连拍保留"},
    {HandoffSource::cullKeptSet, "cullKeptSet", "选片台保留"},
    {HandoffSource::reviewKeptSet, "reviewKeptSet", "去留保留"},
};

struct TargetRow {
  HandoffTarget target;
  const char* raw;
  const char* menuTitle;
  const char* systemImage;
  std::optional<NativeTab> tab;
  const char* resolveWord;
};
const TargetRow kTargets[] = {
    {HandoffTarget::bursts, "bursts", "送去连拍精挑", "square.stack.3d.down.right", NativeTab::bursts, "bursts"},
    {HandoffTarget::duplicates, "duplicates", "检查重复照片", "doc.on.doc", NativeTab::duplicates, "duplicates"},
    {HandoffTarget::gps, "gps", "补全 GPS 定位", "mappin.and.ellipse", NativeTab::map, "gps"},
    {HandoffTarget::applePhotos, "applePhotos", "导入系统相册", "photo.on.rectangle.angled", NativeTab::applePhotos,
     "apple_photos"},
    {HandoffTarget::portfolio, "portfolio", "制作与导出画册…", "book.closed", std::nullopt, "portfolio"},
};

const SourceRow& row(HandoffSource source) { return kSources[static_cast<int>(source)]; }
const TargetRow& row(HandoffTarget target) { return kTargets[static_cast<int>(target)]; }
}  // namespace

QString HandoffSources::rawValue(HandoffSource source) { return QString::fromUtf8(row(source).raw); }
QString HandoffSources::title(HandoffSource source) { return QString::fromUtf8(row(source).title); }
std::optional<HandoffSource> HandoffSources::fromRawValue(const QString& raw) {
  for (const auto& r : kSources) {
    if (raw == QLatin1String(r.raw)) return r.source;
  }
  return std::nullopt;
}

const std::array<HandoffTarget, 5>& HandoffTargets::allCases() {
  static const std::array<HandoffTarget, 5> all{HandoffTarget::bursts, HandoffTarget::duplicates, HandoffTarget::gps,
                                                HandoffTarget::applePhotos, HandoffTarget::portfolio};
  return all;
}
QString HandoffTargets::rawValue(HandoffTarget target) { return QString::fromUtf8(row(target).raw); }
QString HandoffTargets::menuTitle(HandoffTarget target) { return QString::fromUtf8(row(target).menuTitle); }
QString HandoffTargets::systemImage(HandoffTarget target) { return QString::fromUtf8(row(target).systemImage); }
std::optional<NativeTab> HandoffTargets::nativeTab(HandoffTarget target) { return row(target).tab; }
QString HandoffTargets::resolveWord(HandoffTarget target) { return QString::fromUtf8(row(target).resolveWord); }
std::optional<HandoffTarget> HandoffTargets::fromRawValue(const QString& raw) {
  for (const auto& r : kTargets) {
    if (raw == QLatin1String(r.raw)) return r.target;
  }
  return std::nullopt;
}
