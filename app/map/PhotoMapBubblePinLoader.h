#pragma once

#include "thumbnails/ThumbnailMemoryCache.h"

#include <QImage>
#include <QObject>
#include <QStringList>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class ThumbnailLoader;

// The small thumbnails of the map's photo bubbles, kept in memory (800) and decoded off the main
// thread, at most 8 at a time for prewarming and pins together. A local file is decoded here at
// 140 pixels; a photo library item, or a file that does not decode here (an offline drive, a
// format Qt cannot read), comes through the one thumbnail loader. Main thread, but for the cache.
class PhotoMapBubblePinLoader : public QObject {
  Q_OBJECT
 public:
  static constexpr int kCacheLimit = 800;
  static constexpr int kDecodeLimit = 8;
  static constexpr int kPrewarmLimit = 64;
  static constexpr int kDecodePixels = 140;
  static constexpr int kLibraryPixels = 160;

  // A pending delivery; cancel() keeps it from reaching its completion.
  class Load {
   public:
    void cancel() { cancelled_ = true; }
    bool isCancelled() const { return cancelled_; }

   private:
    std::atomic<bool> cancelled_{false};
  };
  using Completion = std::function<void(const QImage&)>;

  // thumbnails: where images that do not decode here come from; the program's loader when none.
  explicit PhotoMapBubblePinLoader(ThumbnailLoader* thumbnails = nullptr, QObject* parent = nullptr);
  ~PhotoMapBubblePinLoader() override;
  static PhotoMapBubblePinLoader& shared();

  std::optional<QImage> cachedImage(const QString& path);
  // Decodes, in the background, the first 64 distinct paths not yet cached (local files only).
  void prewarm(const QStringList& paths);
  // The cached image is delivered before this returns, with no load; else a load is started and
  // its completion runs later on the main thread (a null image when there is none).
  std::shared_ptr<Load> loadThumbnail(const QString& path, Completion completion);

  // A local photo's picture at most maxPixel on its longer side, upright; null when it cannot be
  // read. Reads the picture itself, scaled while it is read, so a tiny embedded preview never shows.
  static QImage decodeLocalThumbnail(const QString& path, int maxPixel);

  // Decodes that ran at the same time at most, and decodes so far (tests).
  int peakConcurrentDecodes() const { return peak_; }
  int decodeCount() const { return decodes_; }
  void waitForDecodes() { pool_.waitForDone(); }

 private:
  QCoro::Task<> run(QString path, std::shared_ptr<Load> load, Completion completion);
  QImage countedDecode(const QString& path);

  ThumbnailLoader* thumbnails_;
  std::shared_ptr<ThumbnailMemoryCache> cache_;
  QThreadPool pool_;
  std::atomic<int> active_{0};
  std::atomic<int> peak_{0};
  std::atomic<int> decodes_{0};
};
