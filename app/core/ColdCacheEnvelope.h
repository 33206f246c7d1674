#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

// One cached answer of the core service, as one file of the cold cache. The file is a
// compact JSON object keyed by the field names; the answer's bytes travel as Base64.
struct ColdCacheEnvelope {
  qint64 dbRevision = 0;   // database revision the answer belongs to
  QString filterKey;       // as the caller gave it, not sanitised
  QDateTime savedAt;
  QByteArray rawJSON;      // the answer exactly as received

  template <class F>
  void fields(F& f) {
    f.required("dbRevision", dbRevision);
    f.required("filterKey", filterKey);
    f.required("savedAt", savedAt);
    f.required("rawJSON", rawJSON);
  }

  QByteArray toFileBytes() const;
  // Empty unless all four keys are present with their types.
  static std::optional<ColdCacheEnvelope> fromFileBytes(const QByteArray& bytes);

  bool operator==(const ColdCacheEnvelope&) const = default;
};
