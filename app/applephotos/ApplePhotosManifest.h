#pragma once

#include "core/Json.h"

#include <QString>
#include <QStringList>

#include <optional>

// The library index file: for every asset of the system photo library, the keys a local file
// is recognised by ("name|width|height"). Written whole by a library scan, patched after each
// committed import batch; the core service reads it. The scan's record and the patched file
// are one record here.
struct ApplePhotosManifest {
  static inline const QString kFileName = QStringLiteral("apple_photos_index.json");

  qint64 version = 1;
  QString generatedAt;  // ISO 8601, UTC, milliseconds
  qint64 assetCount = 0;
  QStringList keys;
  std::optional<QStringList> appliedBatchIDs;

  bool operator==(const ApplePhotosManifest&) const = default;

  template <class Fields>
  void fields(Fields& f) {
    f.required("version", version);
    f.required("generatedAt", generatedAt);
    f.required("assetCount", assetCount);
    f.required("keys", keys);
    f.optional("appliedBatchIds", appliedBatchIDs);  // "applied_batch_ids"
  }

  // Compact text with the file's snake_case keys.
  QByteArray encode() const { return json::encode(*this, json::Keys::Wire); }
  static std::optional<ApplePhotosManifest> decode(const QByteArray& text, QString* error = nullptr) {
    return json::decode<ApplePhotosManifest>(text, json::Keys::Wire, error);
  }
  // The file's time stamp form, e.g. 2025-03-01T08:15:30.123Z.
  static QString timestamp(const QDateTime& time);
};
