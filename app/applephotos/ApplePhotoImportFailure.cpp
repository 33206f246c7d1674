/*
 * Translates failure categories to and from their journal words, gives their report headings, and
 * writes and reads journal dates. The codecs in the header rely on these functions and refuse a
 * value when the reading side returns nothing.
 */
#include "ApplePhotoImportFailure.h"

#include <QRegularExpression>

using Category = ApplePhotoImportFailureCategory;

// Stored journals contain these words, so a changed one would no longer be recognised when an
// older journal is read.
QString rawValue(Category category) {
  switch (category) {
    case Category::FileMissing: return QStringLiteral("fileMissing");
    case Category::FileUnreadable: return QStringLiteral("fileUnreadable");
    case Category::InsufficientSpace: return QStringLiteral("insufficientSpace");
    case Category::PermissionDenied: return QStringLiteral("permissionDenied");
    case Category::UnsupportedFormat: return QStringLiteral("unsupportedFormat");
    case Category::PhotoKitError: return QStringLiteral("photoKitError");
    case Category::Cancelled: return QStringLiteral("cancelled");
  }
  return {};
}

// Searches through rawValue, so both directions share one table. The match is exact and
// case-sensitive, and a category missing from kAllImportFailureCategories would be written but not
// read back.
std::optional<Category> importFailureCategoryFromRaw(const QString& raw) {
  for (const Category category : kAllImportFailureCategories) {
    if (rawValue(category) == raw) return category;
  }
  return std::nullopt;
}

QString title(Category category) {
  switch (category) {
    case Category::FileMissing: return QStringLiteral("文件缺失或硬盘离线");
    case Category::FileUnreadable: return QStringLiteral("文件不可读或无权限");
    case Category::InsufficientSpace: return QStringLiteral("目标图库空间不足");
    case Category::PermissionDenied: return QStringLiteral("系统相册权限不足");
    case Category::UnsupportedFormat: return QStringLiteral("格式不支持或文件损坏");
    case Category::PhotoKitError: return QStringLiteral("系统相册写入失败");
    case Category::Cancelled: return QStringLiteral("已取消");
  }
  return {};
}

namespace json {

QString isoSecondsText(const QDateTime& date) { return date.toUTC().toString(Qt::ISODate); }

// Milliseconds are cut off, not rounded, so a date equals itself after being written and read.
QDateTime nowInWholeSeconds() {
  const QDateTime now = QDateTime::currentDateTimeUtc();
  return now.addMSecs(-now.time().msec());
}

std::optional<QDateTime> dateFromIsoSeconds(const QString& text) {
  // Qt reads more forms than the journal writes; only the written one is accepted.
  static const QRegularExpression form(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$"));
  if (!form.match(text).hasMatch()) return std::nullopt;
  const QDateTime date = QDateTime::fromString(text, Qt::ISODate);
  // The pattern checks only the shape: month 13 passes it and is refused here.
  if (!date.isValid()) return std::nullopt;
  return date.toUTC();
}

}  // namespace json
