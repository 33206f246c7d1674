#pragma once

#include "core/NativeTab.h"

#include <QString>

#include <optional>

// The kinds of background job; the raw values are also the kind words the core service
// reports its jobs with.
enum class BackgroundTaskKind { scan, driveVerify, appleImport, timeEdit, gpsEdit, folderMerge, portfolioExport };

namespace BackgroundTaskKinds {
QString rawValue(BackgroundTaskKind kind);
std::optional<BackgroundTaskKind> fromRawValue(const QString& raw);
QString icon(BackgroundTaskKind kind);  // a system symbol name
// The workspace the task center's jump button opens; none for the portfolio export.
std::optional<NativeTab> targetTab(BackgroundTaskKind kind);
}  // namespace BackgroundTaskKinds
