#pragma once

#include "core/Json.h"

#include <QDateTime>
#include <QString>

#include <array>
#include <optional>

// The seven kinds of failed import, in the order the report lists them.
enum class ApplePhotoImportFailureCategory {
  FileMissing,
  FileUnreadable,
  InsufficientSpace,
  PermissionDenied,
  UnsupportedFormat,
  PhotoKitError,
  Cancelled,
};

inline constexpr std::array kAllImportFailureCategories{
    ApplePhotoImportFailureCategory::FileMissing,       ApplePhotoImportFailureCategory::FileUnreadable,
    ApplePhotoImportFailureCategory::InsufficientSpace, ApplePhotoImportFailureCategory::PermissionDenied,
    ApplePhotoImportFailureCategory::UnsupportedFormat, ApplePhotoImportFailureCategory::PhotoKitError,
    ApplePhotoImportFailureCategory::Cancelled,
};

// "fileMissing" …, the word the journal stores.
QString rawValue(ApplePhotoImportFailureCategory category);
std::optional<ApplePhotoImportFailureCategory> importFailureCategoryFromRaw(const QString& raw);
// The report's heading of the category.
QString title(ApplePhotoImportFailureCategory category);

namespace json {

// A journal date: ISO 8601 in UTC, whole seconds, "Z"; any other form is refused.
struct IsoSeconds {
  QDateTime* target = nullptr;
};
QString isoSecondsText(const QDateTime& date);
// Now, as a journal date keeps it.
QDateTime nowInWholeSeconds();
std::optional<QDateTime> dateFromIsoSeconds(const QString& text);

template <>
struct Codec<IsoSeconds> {
  static bool decode(const QJsonValue& v, IsoSeconds& out, Keys) {
    if (!v.isString()) return false;
    const auto date = dateFromIsoSeconds(v.toString());
    if (!date) return false;
    *out.target = *date;
    return true;
  }
  static QJsonValue encode(const IsoSeconds& v, Keys) { return isoSecondsText(*v.target); }
};

template <>
struct Codec<ApplePhotoImportFailureCategory> {
  static bool decode(const QJsonValue& v, ApplePhotoImportFailureCategory& out, Keys) {
    const auto category = v.isString() ? importFailureCategoryFromRaw(v.toString()) : std::nullopt;
    if (category) out = *category;
    return category.has_value();
  }
  static QJsonValue encode(ApplePhotoImportFailureCategory v, Keys) { return rawValue(v); }
};

}  // namespace json

// One file that did not reach the photo library.
struct ApplePhotoImportFailure {
  QString filePath;
  QString fileName;
  ApplePhotoImportFailureCategory category = ApplePhotoImportFailureCategory::PhotoKitError;
  QString message;
  std::optional<QString> rawError;  // the library's own words; none when found before any write
  QDateTime occurredAt;

  const QString& id() const { return filePath; }
  bool operator==(const ApplePhotoImportFailure&) const = default;

  template <class Fields>
  void fields(Fields& f) {
    json::IsoSeconds occurred{&occurredAt};
    f.required("filePath", filePath);
    f.required("fileName", fileName);
    f.required("category", category);
    f.required("message", message);
    f.optional("rawError", rawError);
    f.required("occurredAt", occurred);
  }
};
