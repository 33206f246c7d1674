/*
 * Translates the capture-time edit's modes, request body and job states between the program's
 * types and the words used in JSON. Mode words go out through rawValue and come back through
 * fromRawValue, which relies on the same spelling. The two job predicates each test one status
 * word against their own list.
 */
#include "TimeEditRecords.h"

#include <QJsonArray>

QString TimeEditModes::rawValue(TimeEditMode mode) {
  return mode == TimeEditMode::set ? QStringLiteral("set") : QStringLiteral("offset");
}

QString TimeEditModes::title(TimeEditMode mode) {
  return mode == TimeEditMode::set ? QStringLiteral("统一时间点") : QStringLiteral("整体平移");
}

// Compares with rawValue's own output, so the spellings live in one place; the match is
// case-sensitive, and "Set" gives nullopt.
std::optional<TimeEditMode> TimeEditModes::fromRawValue(const QString& raw) {
  for (const TimeEditMode mode : allCases) {
    if (rawValue(mode) == raw) return mode;
  }
  return std::nullopt;
}

// The four duration fields are written even when they are 0 or the mode is "set".
QJsonObject TimeEditRequestBody::encoded() const {
  QJsonObject body{{QStringLiteral("paths"), QJsonArray::fromStringList(paths)},
                   {QStringLiteral("mode"), mode},
                   {QStringLiteral("days"), days},
                   {QStringLiteral("hours"), hours},
                   {QStringLiteral("minutes"), minutes},
                   {QStringLiteral("seconds"), seconds},
                   {QStringLiteral("allow_no_exif"), allowNoExif},
                   {QStringLiteral("update_file_time"), updateFileTime}};
  if (targetDatetime) body.insert(QStringLiteral("target_datetime"), *targetDatetime);
  return body;
}

bool TimeEditJobStatus::isRunning() const {
  return status == QLatin1String("queued") || status == QLatin1String("reading") || status == QLatin1String("applying");
}

// A word in neither list makes both predicates false, so !isRunning() does not imply finished.
bool TimeEditJobStatus::isFinished() const {
  static const QStringList finals{QStringLiteral("done"),          QStringLiteral("failed"),
                                  QStringLiteral("undo"),          QStringLiteral("undone"),
                                  QStringLiteral("partial_undone"), QStringLiteral("undo_conflict"),
                                  QStringLiteral("undo_failed"),   QStringLiteral("stopped")};
  return finals.contains(status);
}
