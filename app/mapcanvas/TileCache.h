#pragma once

#include "mapcanvas/TileKey.h"
#include "mapcanvas/TileProvider.h"

#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <chrono>
#include <list>
#include <memory>
#include <optional>
#include <vector>

namespace mapcanvas {

// The base-map tiles in memory, shared by the maps and snapshotters of the program, and the queue
// of requests to their provider. It holds at most budgetBytes() of images, dropping the least
// recently used first, except tiles a client needs right now (a view can never be short of its own
// screen). Main thread only.
class TileCache : public QObject {
  Q_OBJECT
 public:
  // 96 MiB: 384 tiles at 1× (about four 1600 × 1000 screens), 96 at 2×.
  static constexpr qint64 kDefaultBudgetBytes = qint64(96) << 20;
  // A failed tile is asked for again after this long.
  static constexpr std::chrono::seconds kRetryFailedAfter{30};

  explicit TileCache(std::shared_ptr<TileProvider> provider, qint64 budgetBytes = kDefaultBudgetBytes,
                     QObject* parent = nullptr);
  ~TileCache() override;
  // The offline world's tiles, made on first use.
  static std::shared_ptr<TileCache> shared();

  TileProvider& provider() const { return *provider_; }
  // Tiles drawn where this cache has none of its own (the offline world under a tile server's).
  std::shared_ptr<TileCache> fallback() const { return fallback_; }
  // Whether its source answers: it has delivered a tile, and its latest answer was not a failure.
  bool isAnswering() const { return delivered_ && !lastFailed_; }
  // The deepest zoom with detail that the map can show now: the source's while it answers, else
  // that of the offline world drawn in its place.
  int reachableDetailZoom() const;
  void setFallback(std::shared_ptr<TileCache> fallback) { fallback_ = std::move(fallback); }
  // The tile's image when held (null otherwise); marks it recently used.
  QImage tile(const TileKey& key);
  bool contains(const TileKey& key) const { return entries_.contains(key); }
  bool isLoading(const TileKey& key) const { return inFlight_.contains(key); }
  // Why the tile failed, while it is not asked for again.
  std::optional<QString> failure(const TileKey& key) const;
  // Why the tile's last request failed, also while it is asked for again; none once it came.
  std::optional<QString> lastFailure(const TileKey& key) const;

  // The tiles `client` needs now, most important first, replacing what it asked for before.
  // Requests start in that order up to the provider's limit; queued tiles that nobody needs any
  // more are never asked for. A destroyed client is forgotten.
  void want(QObject* client, const std::vector<TileKey>& keys);
  void forget(QObject* client);

  qint64 budgetBytes() const { return budget_; }
  qint64 totalBytes() const { return bytes_; }
  int count() const { return int(entries_.size()); }
  // Drops every image nobody needs now (an appearance change makes them all outdated).
  void clear();

 signals:
  void tileArrived(const mapcanvas::TileKey& key);
  void tileFailed(const mapcanvas::TileKey& key, const QString& error);

 private:
  struct Entry {
    QImage image;
    std::list<TileKey>::iterator use;
  };
  struct Client {
    QPointer<QObject> object;
    std::vector<TileKey> keys;
  };
  struct Failure {
    QString error;
    QElapsedTimer since;
  };

  void onReady(const TileKey& key, const QImage& image);
  void onFailed(const TileKey& key, const QString& error);
  void pump();
  void evict();
  bool isWanted(const TileKey& key) const { return wanted_.contains(key); }
  bool isRequestable(const TileKey& key) const;
  void updateWanted();

  std::shared_ptr<TileProvider> provider_;
  std::shared_ptr<TileCache> fallback_;
  bool delivered_ = false;
  bool lastFailed_ = false;
  qint64 budget_;
  qint64 bytes_ = 0;
  std::list<TileKey> uses_;  // most recent first
  QHash<TileKey, Entry> entries_;
  QHash<TileKey, bool> inFlight_;
  QHash<TileKey, Failure> failures_;
  std::vector<Client> clients_;  // latest want first
  QSet<TileKey> wanted_;
};

}  // namespace mapcanvas
