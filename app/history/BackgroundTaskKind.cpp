/*
 * Keeps each kind's raw word, symbol name and target workspace in one table. Lookups from a kind
 * index the table directly; the lookup from a raw word searches it.
 */
#include "BackgroundTaskKind.h"

#include <array>

namespace {

struct Row {
  BackgroundTaskKind kind;
  const char* raw;
  const char* icon;
  std::optional<NativeTab> target;
};
// The rows must keep the enum's order, because rowOf() uses the enum's value as the index:
// driveVerify is 1 and reads the second row. A kind added without a row would read past the end.
const std::array kRows{
    Row{BackgroundTaskKind::scan, "scan", "magnifyingglass.circle.fill", NativeTab::gallery},
    Row{BackgroundTaskKind::driveVerify, "drive_verify", "externaldrive.badge.checkmark", NativeTab::drives},
    Row{BackgroundTaskKind::appleImport, "apple_import", "photo.on.rectangle.angled", NativeTab::applePhotos},
    Row{BackgroundTaskKind::timeEdit, "time_edit", "clock.arrow.circlepath", NativeTab::gallery},
    Row{BackgroundTaskKind::gpsEdit, "gps_edit", "mappin.and.ellipse", NativeTab::map},
    Row{BackgroundTaskKind::folderMerge, "folder_merge", "folder.badge.plus", NativeTab::duplicates},
    Row{BackgroundTaskKind::portfolioExport, "portfolio_export", "book.closed.fill", std::nullopt},
};

const Row& rowOf(BackgroundTaskKind kind) { return kRows[static_cast<size_t>(kind)]; }

}  // namespace

namespace BackgroundTaskKinds {

QString rawValue(BackgroundTaskKind kind) { return QString::fromLatin1(rowOf(kind).raw); }

std::optional<BackgroundTaskKind> fromRawValue(const QString& raw) {
  for (const Row& row : kRows) {
    // An exact, case-sensitive match, so a word not in the table gives nullopt.
    if (raw == QLatin1String(row.raw)) return row.kind;
  }
  return std::nullopt;
}

QString icon(BackgroundTaskKind kind) { return QString::fromLatin1(rowOf(kind).icon); }

std::optional<NativeTab> targetTab(BackgroundTaskKind kind) { return rowOf(kind).target; }

}  // namespace BackgroundTaskKinds
