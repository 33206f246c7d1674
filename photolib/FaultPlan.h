#pragma once

#include "photolib/PlatformError.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace photolib {

// Faults injected into change blocks for acceptance tests. Read from the file that
// ORVANE_PHOTOS_FAULTS names before every change block; without that variable there are none.
//   {"failName": "bad*", "error": "PHPhotosErrorDomain:3302", "delayMs": 0, "diskFull": false,
//    "crashBeforeCommit": false, "crashAfterCommit": false, "blockName": ""}
// With blockName set, the faults hit only change blocks that add a resource of that name, so
// a test can end a process in the middle of a series of blocks.
struct FaultPlan {
  // The exit status of a process that a crash fault ended.
  static constexpr int kCrashExitStatus = 86;

  QString failName;  // wildcard on a resource's original file name, any letter case
  PlatformError failError = PlatformError::photos(PlatformError::InvalidResource);
  int delayMs = 0;         // while the library is locked for the commit
  bool diskFull = false;   // copies stop half-way with "no space left on device"
  bool crashBeforeCommit = false;
  bool crashAfterCommit = false;
  QString blockName;  // wildcard like failName; empty: every change block

  bool isEmpty() const;
  bool failsName(const QString& originalFilename) const;
  // Whether the faults hit a change block adding resources of these names.
  bool hitsBlock(const QStringList& originalFilenames) const;

  // The plan in force: none while faults are off or the file is missing or malformed.
  static std::optional<FaultPlan> current();
  static std::optional<FaultPlan> read(const QString& path, QString* error = nullptr);
  bool write(const QString& path, QString* error = nullptr) const;
  // "DOMAIN:CODE".
  static std::optional<PlatformError> errorFromText(const QString& text);
};

}  // namespace photolib
