#pragma once

#include <QString>

#include <utility>
#include <variant>

namespace photolib {

// An error as the library's callers classify it: a domain, a code and an English
// description in the platform's own wording.
struct PlatformError {
  static inline const QString PhotosDomain = QStringLiteral("PHPhotosErrorDomain");
  static inline const QString CocoaDomain = QStringLiteral("NSCocoaErrorDomain");
  static inline const QString PosixDomain = QStringLiteral("NSPOSIXErrorDomain");

  // Codes of PhotosDomain.
  enum PhotosCode : qint64 {
    InternalError = -1,
    UserCancelled = 3072,
    IdentifierNotFound = 3201,
    ChangeNotSupported = 3300,
    InvalidResource = 3302,
    MissingResource = 3303,
    RequestNotSupportedForAsset = 3306,
    AccessRestricted = 3310,
    AccessUserDenied = 3311,
  };
  // Codes of CocoaDomain.
  enum CocoaCode : qint64 {
    FileNoSuchFile = 4,
    FileReadNoPermission = 257,
    FileReadNoSuchFile = 260,
    FileWriteOutOfSpace = 640,
  };

  QString domain;
  qint64 code = 0;
  QString description;

  // detail, when given, follows the platform's sentence.
  static PlatformError photos(qint64 code, const QString& detail = {});
  // fileName names the file in the sentence.
  static PlatformError cocoa(qint64 code, const QString& fileName = {});
  static PlatformError posix(int errorNumber);
  // Any domain and code, with the platform's generic sentence.
  static PlatformError generic(const QString& domain, qint64 code);

  bool operator==(const PlatformError&) const = default;
};

// A value, or the error that took its place.
template <class T>
class Result {
 public:
  Result(T value) : value_(std::move(value)) {}
  Result(PlatformError error) : value_(std::move(error)) {}

  bool ok() const { return value_.index() == 0; }
  const T& value() const { return std::get<0>(value_); }
  T& value() { return std::get<0>(value_); }
  const PlatformError& error() const { return std::get<1>(value_); }

 private:
  std::variant<T, PlatformError> value_;
};

}  // namespace photolib
