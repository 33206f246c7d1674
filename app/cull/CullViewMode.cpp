/*
 * Maps view modes and group filters to text keys, titles and symbol names, and maps the keys back.
 * The way back walks the header's lists and compares each rawValue, so a key is spelled in one
 * place only. In each switch the last enumerator breaks out to the final return, so every path
 * returns a value without a default label that would silence compiler warnings about a newly added
 * enumerator.
 */
#include "CullViewMode.h"

namespace cullmode {

QString rawValue(CullViewMode mode) {
  switch (mode) {
    case CullViewMode::grid:
      return QStringLiteral("grid");
    case CullViewMode::loupe:
      return QStringLiteral("loupe");
    case CullViewMode::compare:
      break;
  }
  return QStringLiteral("compare");
}

QString title(CullViewMode mode) {
  switch (mode) {
    case CullViewMode::grid:
      return QStringLiteral("网格");
    case CullViewMode::loupe:
      return QStringLiteral("单张");
    case CullViewMode::compare:
      break;
  }
  return QStringLiteral("对比");
}

QString icon(CullViewMode mode) {
  switch (mode) {
    case CullViewMode::grid:
      return QStringLiteral("square.grid.2x2");
    case CullViewMode::loupe:
      return QStringLiteral("rectangle.expand.vertical");
    case CullViewMode::compare:
      break;
  }
  return QStringLiteral("rectangle.split.2x1");
}

// The match is exact and case-sensitive: "grid" finds the mode, while "Grid" or an empty string
// gives nullopt and leaves the fallback to the caller.
std::optional<CullViewMode> modeFromRaw(const QString& raw) {
  for (CullViewMode mode : kAllModes) {
    if (rawValue(mode) == raw) return mode;
  }
  return std::nullopt;
}

QString rawValue(CullGroupFilter filter) {
  switch (filter) {
    case CullGroupFilter::all:
      return QStringLiteral("all");
    case CullGroupFilter::unreviewed:
      return QStringLiteral("unreviewed");
    case CullGroupFilter::aiReview:
      return QStringLiteral("aiReview");
    case CullGroupFilter::picked:
      return QStringLiteral("picked");
    case CullGroupFilter::rejected:
      break;
  }
  return QStringLiteral("rejected");
}

QString title(CullGroupFilter filter) {
  switch (filter) {
    case CullGroupFilter::all:
      return QStringLiteral("全部");
    case CullGroupFilter::unreviewed:
      return QStringLiteral("未审");
    case CullGroupFilter::aiReview:
      return QStringLiteral("AI 待确认");
    case CullGroupFilter::picked:
      return QStringLiteral("保留");
    case CullGroupFilter::rejected:
      break;
  }
  return QStringLiteral("淘汰");
}

// Unknown text gives nullopt, not CullGroupFilter::all, so a caller can tell the two apart.
std::optional<CullGroupFilter> filterFromRaw(const QString& raw) {
  for (CullGroupFilter filter : kAllFilters) {
    if (rawValue(filter) == raw) return filter;
  }
  return std::nullopt;
}

}  // namespace cullmode
