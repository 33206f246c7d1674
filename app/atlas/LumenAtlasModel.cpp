/*
 * Turns library counts into coloured arcs, and an arc's id back into a photo filter.
 * rawDistribution() filters and sorts the counts of one dimension, segments() lays them out as
 * angles, and activeSegment() picks the arc to feature. A segment's id is its raw key, which is
 * why localMatches() and filmStripURL() can filter by it directly. The functions work from their
 * arguments and keep no state between calls.
 */
#include "LumenAtlasModel.h"

#include "LumenPalette.h"

#include "core/ServiceHttp.h"
#include "design/ColorMix.h"

#include <algorithm>

namespace {

using Counts = GalleryFacetsFull::Counts;
using Entry = LumenAtlasModel::Entry;

// An empty excluded means that nothing is excluded by name; the empty key is governed by
// dropEmptyKey alone.
std::vector<Entry> keep(const Counts& counts, bool dropEmptyKey, const QString& excluded = {}) {
  std::vector<Entry> kept;
  for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
    if (it.value() < 1) continue;
    if (dropEmptyKey && it.key().isEmpty()) continue;
    if (!excluded.isEmpty() && it.key() == excluded) continue;
    kept.push_back({it.key(), it.value()});
  }
  return kept;
}

}  // namespace

LumenAtlasModel::Distribution LumenAtlasModel::rawDistribution(LumenDimension dimension, const GalleryFacetsFull& facets,
                                                               const NativeStats& stats) {
  Distribution result;
  switch (dimension) {
    case LumenDimension::scene:
      // Chat and shared images are not photography; they would swamp the spectrum.
      result.entries = keep(facets.categories ? *facets.categories : stats.categories, false, QStringLiteral("聊天与分享"));
      break;
    case LumenDimension::camera: {
      const Counts cameras = facets.cameras.value_or(Counts{});
      if (!cameras.isEmpty()) {
        result.entries = keep(cameras, true);
      } else {
        result.entries = keep(facets.sources ? *facets.sources : stats.sources, false);
        // Recorded because the keys are now source names, and filmStripURL() must then filter by
        // source.
        result.fromSources = true;
      }
      break;
    }
    case LumenDimension::year:
      // Years have no fallback in the stats, so without the facet this dimension is empty.
      result.entries = keep(facets.years.value_or(Counts{}), true);
      break;
  }
  // Largest first, with ties broken by key so that equal counts keep a stable order. segments()
  // relies on this when it cuts the list at kMaxSegments, as does activeSegment() when it falls
  // back to the first arc.
  std::sort(result.entries.begin(), result.entries.end(), [](const Entry& a, const Entry& b) {
    if (a.count != b.count) return a.count > b.count;
    return a.key < b.key;
  });
  return result;
}

std::vector<LumenSegment> LumenAtlasModel::segments(const std::vector<Entry>& entries) {
  std::vector<LumenSegment> result;
  if (entries.empty()) return result;
  const auto& palette = LumenPalette::pairs();
  if (entries.size() == 1) {
    // A ring open by 4° at 12 o'clock.
    const Entry& only = entries.front();
    result.push_back({only.key, only.key, only.count, 1.0, -88, 268, palette[0].first, palette[0].second});
    return result;
  }
  // Shares are taken of all entries, hidden ones included, so those shown may add up to less than
  // 1. Sweeps use shownTotal instead, so the arcs still fill the circle.
  double total = 0;
  for (const Entry& e : entries) total += static_cast<double>(e.count);
  const size_t shown = std::min<size_t>(entries.size(), kMaxSegments);
  double shownTotal = 0;
  for (size_t k = 0; k < shown; ++k) shownTotal += static_cast<double>(entries[k].count);
  const double n = static_cast<double>(shown);
  // What the gaps and minimum sweeps leave over is shared out by count. Taking a gap of 4 and a
  // minimum of 6 as an illustration, three arcs leave 330 degrees, and counts of 50, 30 and 20
  // sweep 171, 105 and 72. If the gaps leave less than the minimums need, this is 0 and each arc
  // gets the minimum.
  const double free = std::max(0.0, std::max(360 - kGap * n, kMinimumSweep * n) - kMinimumSweep * n);
  // Starting half a gap past 12 o'clock centres the gap between the last and first arcs there.
  double cursor = -90 + kGap / 2;
  for (size_t k = 0; k < shown; ++k) {
    const Entry& e = entries[k];
    const double count = static_cast<double>(e.count);
    const double sweep = kMinimumSweep + (shownTotal > 0 ? free * count / shownTotal : 0);
    // Colours start over when there are more arcs than palette pairs.
    const auto& pair = palette[k % palette.size()];
    result.push_back({e.key, e.key, e.count, total > 0 ? count / total : 0, cursor, cursor + sweep, pair.first, pair.second});
    cursor += sweep + kGap;
  }
  return result;
}

std::optional<LumenSegment> LumenAtlasModel::activeSegment(const std::vector<LumenSegment>& segments,
                                                           const std::optional<QString>& hoveredId,
                                                           const std::optional<QString>& selectedId) {
  const auto find = [&segments](const std::optional<QString>& id) -> std::optional<LumenSegment> {
    if (!id) return std::nullopt;
    for (const LumenSegment& s : segments) {
      if (s.id == *id) return s;
    }
    return std::nullopt;
  };
  // An id that matches no segment counts as unset, so a stale hover falls through to the
  // selection, and a stale selection to the first arc.
  if (auto hovered = find(hoveredId)) return hovered;
  if (auto selected = find(selectedId)) return selected;
  if (segments.empty()) return std::nullopt;
  return segments.front();
}

std::array<QColor, 3> LumenAtlasModel::ambientColors(const std::optional<LumenSegment>& active, bool dark) {
  if (dark) {
    const QColor c = QColor::fromRgbF(0.10f, 0.08f, 0.14f);
    if (active) return {ColorMix::withAlpha(active->color, 0.45), ColorMix::withAlpha(active->secondaryColor, 0.28), c};
    return {QColor::fromRgbF(0.28f, 0.14f, 0.06f), QColor::fromRgbF(0.14f, 0.18f, 0.28f), c};
  }
  const QColor c = QColor::fromRgbF(0.96f, 0.93f, 0.88f);
  // The light scheme swaps the two colours, so the secondary one leads.
  if (active) return {ColorMix::withAlpha(active->secondaryColor, 0.42), ColorMix::withAlpha(active->color, 0.22), c};
  return {QColor::fromRgbF(0.98f, 0.88f, 0.78f), QColor::fromRgbF(0.92f, 0.94f, 0.98f), c};
}

QString LumenAtlasModel::matchValue(const GalleryStack& stack, LumenDimension dimension) {
  switch (dimension) {
    case LumenDimension::scene:
      return stack.category.value_or(QString());
    case LumenDimension::camera:
      // The source is used only for a stack without a camera.
      if (stack.camera) return *stack.camera;
      return stack.source.value_or(QString());
    case LumenDimension::year:
      // The first four characters serve as the year, so 2024-05 matches the key 2024.
      return stack.displayPhoto.captureMonth.value_or(QString()).left(4);
  }
  return {};
}

std::vector<GalleryStack> LumenAtlasModel::localMatches(const std::vector<GalleryStack>& stacks, LumenDimension dimension,
                                                        const std::optional<QString>& targetId, size_t limit) {
  std::vector<GalleryStack> matches;
  for (const GalleryStack& stack : stacks) {
    // Stops at the limit, keeping the input order; a limit of 0 returns nothing. Without a target
    // id every stack matches.
    if (matches.size() >= limit) break;
    if (!targetId || matchValue(stack, dimension) == *targetId) matches.push_back(stack);
  }
  return matches;
}

QUrl LumenAtlasModel::filmStripURL(const QUrl& base, LumenDimension dimension, const std::optional<QString>& targetId,
                                   bool fromSources) {
  ServiceHttp::Query query{{QStringLiteral("limit"), QStringLiteral("10")}, {QStringLiteral("offset"), QStringLiteral("0")}};
  // Without a target the request asks for the first ten items unfiltered.
  if (targetId) {
    const bool sources = dimension == LumenDimension::camera && fromSources;
    query.append({sources ? QStringLiteral("source") : LumenDimensions::filterKey(dimension), *targetId});
  }
  return ServiceHttp::endpoint(base, QStringLiteral("api/gallery"), query);
}
