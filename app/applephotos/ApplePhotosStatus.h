/*
 * Holds the comparison's figures as a plain record that a visitor can walk field by field.
 */
#pragma once

#include <QString>

#include <optional>

// The core service's comparison of the local index with the library index file
// (api/apple/photos/status).
struct ApplePhotosStatus {
  bool ready = false;
  qint64 assetCount = 0;
  QString indexedAt;
  qint64 localCount = 0;
  qint64 missingCount = 0;
  // Empty means that no RAW count was given, not that it is 0.
  std::optional<qint64> missingRawCount;
  qint64 matchedCount = 0;
  qint64 skippedLibrary = 0;

  // Two answers that differ only in indexedAt are unequal.
  bool operator==(const ApplePhotosStatus&) const = default;

  // Only members listed here reach the visitor.
  template <class Fields>
  void fields(Fields& f) {
    f.required("ready", ready);
    f.required("assetCount", assetCount);
    f.required("indexedAt", indexedAt);
    f.required("localCount", localCount);
    f.required("missingCount", missingCount);
    f.optional("missingRawCount", missingRawCount);
    f.required("matchedCount", matchedCount);
    f.required("skippedLibrary", skippedLibrary);
  }
};
