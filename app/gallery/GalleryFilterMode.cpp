#include "GalleryFilterMode.h"

namespace {

struct ModeText {
  const char* rawValue;
  const char* title;
  const char* icon;
};

// In declaration order of GalleryFilterMode.
constexpr ModeText kModes[] = {
    {"camera", "拍摄设备", "camera"},
    {"timeline", "时间轴", "calendar"},
    {"source", "来源", "tray.full"},
    {"scene", "场景", "sparkles"},
};

const ModeText& textOf(GalleryFilterMode mode) { return kModes[static_cast<int>(mode)]; }

}  // namespace

const std::array<GalleryFilterMode, 4>& GalleryFilterModes::allCases() {
  static const std::array<GalleryFilterMode, 4> cases = {GalleryFilterMode::camera, GalleryFilterMode::timeline,
                                                         GalleryFilterMode::source, GalleryFilterMode::scene};
  return cases;
}

QString GalleryFilterModes::rawValue(GalleryFilterMode mode) { return QString::fromLatin1(textOf(mode).rawValue); }
QString GalleryFilterModes::title(GalleryFilterMode mode) { return QString::fromUtf8(textOf(mode).title); }
QString GalleryFilterModes::icon(GalleryFilterMode mode) { return QString::fromLatin1(textOf(mode).icon); }

std::optional<GalleryFilterMode> GalleryFilterModes::fromRawValue(const QString& rawValue) {
  for (GalleryFilterMode mode : allCases()) {
    if (GalleryFilterModes::rawValue(mode) == rawValue) return mode;
  }
  return std::nullopt;
}

const std::optional<GalleryFacetsFull::Counts>& GalleryFilterModes::facetCounts(GalleryFilterMode mode,
                                                                                 const GalleryFacetsFull& facets) {
  switch (mode) {
    case GalleryFilterMode::camera: return facets.cameras;
    case GalleryFilterMode::timeline: return facets.years;
    case GalleryFilterMode::source: return facets.sources;
    case GalleryFilterMode::scene: return facets.categories;
  }
  return facets.cameras;
}
