#pragma once

#include "bursts/BurstProDecodedImage.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <mutex>
#include <optional>

// The last few full-resolution decodes, so flipping between the reference and the candidate
// does not decode again. Least recently used first out, by count and by the bytes of the
// pixels: the entries never weigh more than the budget together. Any thread.
class BurstProFullResCache {
 public:
  static constexpr int kSharedEntries = 2;
  // Two frames of the decoder's pixel ceiling.
  static constexpr qint64 kSharedByteBudget = 800LL * 1024 * 1024;

  // maxEntries is at least 1.
  explicit BurstProFullResCache(int maxEntries, qint64 byteBudget = kSharedByteBudget);

  // The program-wide cache of two entries.
  static BurstProFullResCache& shared();

  // Marks a hit as most recently used.
  std::optional<BurstProDecodedImage> cached(const QString& path);
  void store(const BurstProDecodedImage& image, const QString& path);
  void clear();
  int count() const;
  int maxEntries() const { return maxEntries_; }
  qint64 byteBudget() const { return byteBudget_; }
  qint64 totalBytes() const;

 private:
  void touch(const QString& path);

  const int maxEntries_;
  const qint64 byteBudget_;
  mutable std::mutex mutex_;
  QHash<QString, BurstProDecodedImage> entries_;
  QStringList lruOrder_;
  qint64 totalBytes_ = 0;
};
