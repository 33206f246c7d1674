/*
 * Builds errors from a domain, a code and a sentence for the user. The generic wording is the
 * base: Photos errors add their detail to it, and Cocoa codes without a sentence of their own fall
 * back on it.
 */
#include "PlatformError.h"

#include <cerrno>
#include <cstring>

namespace photolib {

namespace {

const QString kCouldNotComplete = QStringLiteral("The operation couldn’t be completed.");

}  // namespace

PlatformError PlatformError::generic(const QString& domain, qint64 code) {
  // The first arg() fills two places at once and leaves %3 for the code: domain D and code 7 end
  // in "(D error 7.)".
  return {domain, code, QStringLiteral("%1 (%2 error %3.)").arg(kCouldNotComplete, domain).arg(code)};
}

PlatformError PlatformError::photos(qint64 code, const QString& detail) {
  PlatformError error = generic(PhotosDomain, code);
  if (!detail.isEmpty()) error.description += QLatin1Char(' ') + detail;
  return error;
}

PlatformError PlatformError::cocoa(qint64 code, const QString& fileName) {
  const QString name = QStringLiteral("“%1”").arg(fileName);
  switch (code) {
    case FileNoSuchFile:
      return {CocoaDomain, code, QStringLiteral("The file %1 doesn’t exist.").arg(name)};
    case FileReadNoSuchFile:
      return {CocoaDomain, code, QStringLiteral("The file %1 couldn’t be opened because there is no such file.").arg(name)};
    case FileReadNoPermission:
      return {CocoaDomain, code,
              QStringLiteral("The file %1 couldn’t be opened because you don’t have permission to view it.").arg(name)};
    case FileWriteOutOfSpace:
      return {CocoaDomain, code,
              fileName.isEmpty()
                  ? QStringLiteral("The file couldn’t be saved because there isn’t enough space.")
                  : QStringLiteral("The file %1 couldn’t be saved because there isn’t enough space.").arg(name)};
    default:
      return generic(CocoaDomain, code);
  }
}

PlatformError PlatformError::posix(int errorNumber) {
  // strerror() answers in the system's local encoding, hence fromLocal8Bit().
  return {PosixDomain, errorNumber, kCouldNotComplete + QLatin1Char(' ') + QString::fromLocal8Bit(std::strerror(errorNumber))};
}

}  // namespace photolib
