/*
 * Merges batches into a copy of the index without touching a file. The lists keep the order to be
 * saved, while the sets beside them answer whether an entry is already there.
 */
#include "ApplePhotosManifestPatcher.h"

#include <QSet>

QString ApplePhotosManifest::timestamp(const QDateTime& time) { return time.toUTC().toString(Qt::ISODateWithMs); }

ApplePhotosManifestPatcher::Outcome ApplePhotosManifestPatcher::apply(const std::vector<ApplePhotoPendingIndexBatch>& batches,
                                                                      const ApplePhotosManifest& manifest,
                                                                      const QString& timestamp) {
  QStringList applied = manifest.appliedBatchIDs.value_or(QStringList());
  QSet<QString> appliedSet(applied.begin(), applied.end());
  QStringList keys = manifest.keys;
  QSet<QString> keySet(keys.begin(), keys.end());
  qint64 added = 0;
  int count = 0;
  for (const ApplePhotoPendingIndexBatch& batch : batches) {
    // Identifiers are recorded as the loop runs, so a batch repeated within one call also counts
    // once. A batch without an identifier could not be recognised later and is skipped.
    if (batch.batchID.isEmpty() || appliedSet.contains(batch.batchID)) continue;
    appliedSet.insert(batch.batchID);
    applied << batch.batchID;
    // A negative count must not shrink the total.
    added += std::max<qint64>(batch.assetCount, 0);
    ++count;
    for (const QString& key : batch.keys) {
      if (key.isEmpty() || keySet.contains(key)) continue;
      keySet.insert(key);
      keys << key;
    }
  }
  Outcome outcome{manifest, count};
  // When no batch was new, the old time stamp stays.
  outcome.updated.generatedAt = count > 0 ? timestamp : manifest.generatedAt;
  outcome.updated.assetCount = manifest.assetCount + added;
  outcome.updated.keys = std::move(keys);
  outcome.updated.appliedBatchIDs = applied.isEmpty() ? std::nullopt : std::optional<QStringList>(applied);
  return outcome;
}
