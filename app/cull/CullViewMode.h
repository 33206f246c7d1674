/*
 * Defines the view modes and group filters of the cull workspace, together with their full lists
 * and their conversions to and from text. The lists drive the reverse lookups.
 */
#pragma once

#include <QString>

#include <array>
#include <optional>

// The cull workspace's view of the current group.
enum class CullViewMode { grid, loupe, compare };

// The grid's group filter.
enum class CullGroupFilter { all, unreviewed, aiReview, picked, rejected };

namespace cullmode {

// A new enumerator must be added here as well, with the array size raised, or modeFromRaw will not
// find it.
inline constexpr std::array<CullViewMode, 3> kAllModes{CullViewMode::grid, CullViewMode::loupe, CullViewMode::compare};
inline constexpr std::array<CullGroupFilter, 5> kAllFilters{CullGroupFilter::all, CullGroupFilter::unreviewed,
                                                            CullGroupFilter::aiReview, CullGroupFilter::picked,
                                                            CullGroupFilter::rejected};

QString rawValue(CullViewMode mode);
QString title(CullViewMode mode);
QString icon(CullViewMode mode);
std::optional<CullViewMode> modeFromRaw(const QString& raw);

QString rawValue(CullGroupFilter filter);
QString title(CullGroupFilter filter);
std::optional<CullGroupFilter> filterFromRaw(const QString& raw);

}  // namespace cullmode
