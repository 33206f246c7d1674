#pragma once

#include "ReviewDecodedFrame.h"

#include <QHash>
#include <QImage>
#include <QString>

#include <list>
#include <mutex>
#include <optional>

// The review deck's memory of decoded frames, kept per stack and size bucket and shared by
// every review view, and of the backdrop's blurred images. Both evict the least recently used
// entry past a count or a byte limit. Safe from any thread.
class ReviewImageMemory {
 public:
  static constexpr int kFrameCountLimit = 48;
  static constexpr qint64 kFrameCostLimit = 128LL * 1024 * 1024;
  static constexpr int kBackdropCountLimit = 16;
  static constexpr qint64 kBackdropCostLimit = 16LL * 1024 * 1024;

  static QString cacheKey(const QString& stackId, int bucket);
  // The largest sharp frame at `minBucket` or above.
  static std::optional<ReviewDecodedFrame> frame(const QString& stackId, int minBucket);
  // Any frame of the stack, the largest bucket first, degraded or not.
  static std::optional<ReviewDecodedFrame> bestAvailablePreview(const QString& stackId);
  // Keeps the frame unless a sharp one of the same key is there and the new one is degraded
  // or smaller.
  static void store(const ReviewDecodedFrame& frame, const QString& stackId, int bucket);
  static QImage blurredBackdrop(const QString& key);
  static void storeBlurredBackdrop(const QImage& image, const QString& key);
  static void clearAll();

  // What the frame memory holds now.
  static int frameCount();
  static qint64 frameCost();

 private:
  template <class V>
  class Lru {
   public:
    Lru(int countLimit, qint64 costLimit) : countLimit_(countLimit), costLimit_(costLimit) {}
    std::optional<V> find(const QString& key);
    void insert(const QString& key, V value, qint64 cost);
    void clear();
    int count() const { return static_cast<int>(order_.size()); }
    qint64 cost() const { return total_; }

   private:
    struct Entry {
      QString key;
      V value;
      qint64 cost;
    };
    int countLimit_;
    qint64 costLimit_;
    qint64 total_ = 0;
    std::list<Entry> order_;  // most recent first
    QHash<QString, typename std::list<Entry>::iterator> index_;
  };

  static std::mutex& mutex();
  static Lru<ReviewDecodedFrame>& frames();
  static Lru<QImage>& backdrops();
};
