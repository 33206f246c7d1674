#include "GalleryFilterMode.h"

#include <QCollator>

#include <algorithm>

namespace {

struct ModeText {
  const char* rawValue;
  const char* title;
  const char* icon;
  const char* allLabel;  // the chip that filters nothing
};

// In declaration order of GalleryFilterMode.
constexpr ModeText kModes[] = {
    {"camera", "拍摄设备", "camera", "全部设备"},
    {"timeline", "时间轴", "calendar", "全部时间"},
    {"source", "来源", "tray.full", "全部来源"},
    {"scene", "场景", "sparkles", "全部照片"},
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

std::vector<GalleryChip> GalleryFilterModes::chips(GalleryFilterMode mode, const GalleryFacetsFull& facets,
                                                   const QString& selected, qint64 libraryTotal) {
  using Entry = std::pair<QString, qint64>;
  std::vector<Entry> entries;
  if (const auto& counts = facetCounts(mode, facets)) {
    for (auto it = counts->cbegin(); it != counts->cend(); ++it) {
      if (!it.key().isEmpty()) entries.emplace_back(it.key(), it.value());
    }
  }
  // Largest first; equal counts by name as a file browser orders names ("2" before "10").
  QCollator collator;
  collator.setNumericMode(true);
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  std::stable_sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
    return a.second != b.second ? a.second > b.second : collator.compare(a.first, b.first) < 0;
  });
  if (mode == GalleryFilterMode::timeline) {
    // Newest year first; names that are no number follow in count order.
    const auto year = [](const QString& name) {
      bool ok = false;
      const qint64 value = name.toLongLong(&ok, 10);
      return ok ? value : -1;
    };
    std::stable_sort(entries.begin(), entries.end(),
                     [&](const Entry& a, const Entry& b) { return year(a.first) > year(b.first); });
  }

  const QString& all = GalleryChip::kAllId;
  std::vector<GalleryChip> result{{all, QString::fromUtf8(textOf(mode).allLabel), libraryTotal, selected == all}};
  for (const auto& [name, count] : entries) result.push_back({name, name, count, selected == name});
  return result;
}
