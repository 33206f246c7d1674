#include "OperationKindFilter.h"

#include <array>

namespace {

struct Row {
  OperationKindFilter filter;
  const char* raw;
  const char* title;
};
const std::array kRows{
    Row{OperationKindFilter::all, "all", "全部"},
    Row{OperationKindFilter::timeEdit, "time_edit", "时间修改"},
    Row{OperationKindFilter::gpsEdit, "gps_edit", "GPS 补全"},
    Row{OperationKindFilter::trash, "trash", "回收站"},
    Row{OperationKindFilter::folderMerge, "folder_merge", "文件夹合并"},
    Row{OperationKindFilter::legacyTimeEdit, "legacy_time_edit", "旧版记录"},
};

const Row& rowOf(OperationKindFilter filter) { return kRows[static_cast<size_t>(filter)]; }

}  // namespace

namespace OperationKindFilters {

const QList<OperationKindFilter>& allCases() {
  static const QList<OperationKindFilter> cases = [] {
    QList<OperationKindFilter> list;
    for (const Row& row : kRows) list << row.filter;
    return list;
  }();
  return cases;
}

QString rawValue(OperationKindFilter filter) { return QString::fromLatin1(rowOf(filter).raw); }

QString title(OperationKindFilter filter) { return QString::fromUtf8(rowOf(filter).title); }

std::optional<OperationKindFilter> fromRawValue(const QString& raw) {
  for (const Row& row : kRows) {
    if (raw == QLatin1String(row.raw)) return row.filter;
  }
  return std::nullopt;
}

}  // namespace OperationKindFilters
