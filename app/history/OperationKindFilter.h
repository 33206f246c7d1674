#pragma once

#include <QList>
#include <QString>

#include <optional>

// The kind filter of the operation history list; the raw value goes out as the "kind" query
// value and, except "all", is the kind word of a recorded operation.
enum class OperationKindFilter { all, timeEdit, gpsEdit, trash, folderMerge, legacyTimeEdit };

namespace OperationKindFilters {
const QList<OperationKindFilter>& allCases();
QString rawValue(OperationKindFilter filter);
QString title(OperationKindFilter filter);
// Exact, case included.
std::optional<OperationKindFilter> fromRawValue(const QString& raw);
}  // namespace OperationKindFilters
