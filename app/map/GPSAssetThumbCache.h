#pragma once

#include <QImage>
#include <QString>
#include <QUrl>

#include <functional>

#include <qcoro/qcorotask.h>

class PhotoMapBubblePinLoader;

// The GPS studio's own thumbnails, for its map cards and its cluster cards: at most 220, by
// file path or by a system photo library path ("phasset://…"), so the studio's pictures do not
// push the map's bubbles out of their cache (nor the other way round).
class GPSAssetThumbCache {
 public:
  static constexpr int kLimit = 220;
  using Completion = std::function<void(const QImage&)>;

  // A cached picture comes before this returns; otherwise the map's loader decodes it and the
  // completion runs later on the main thread (a null image when there is none). Main thread.
  static void load(const QString& path, Completion completion);
  static bool contains(const QString& path);
  // A larger picture, not cached: a file decoded at most `maxSide` on its longer side (the
  // service's thumbnail for what Qt cannot decode), a system photo library photo
  // ("phasset://…") by its asset id. Null when there is none. Off the main thread.
  static QCoro::Task<QImage> loadCGImageAsync(QString path, int maxSide, QUrl service);
  static int count();
  // Tests: another loader behind the cache, and an empty cache.
  static void setLoader(PhotoMapBubblePinLoader* loader);
  static void clear();
};
