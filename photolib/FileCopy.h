#pragma once

#include "photolib/PlatformError.h"

#include <QString>

#include <optional>

namespace photolib {

// Copies one file into the library, hashing it on the way, and makes the copy durable.
class FileCopy {
 public:
  struct Copied {
    qint64 bytes = 0;
    QString sha256;  // lower-case hex
  };

  // target must not exist yet. stopHalfWay makes the copy fail as a full disk would, after
  // half of the bytes (fault injection). The source is only ever opened for reading.
  static Result<Copied> copy(const QString& source, const QString& target, bool stopHalfWay = false);
  // The hash of a kept file, for verification; empty when it cannot be read.
  static QString sha256Of(const QString& path);
  // The error of a failed read of a photo the caller named (no such file, no permission …).
  static PlatformError readError(int errorNumber, const QString& fileName);
  // The error of a failed write into the library.
  static PlatformError writeError(int errorNumber);
  // fsync of a folder, so entries made in it survive a power cut.
  static bool syncFolder(const QString& path);
};

}  // namespace photolib
