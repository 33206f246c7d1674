#pragma once

#include "mapcanvas/TileProvider.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QString>

#include <chrono>
#include <deque>
#include <utility>

#include <qcoro/qcorotask.h>

struct HttpReply;

namespace mapcanvas {

// Base-map tiles from a raster tile server the user switched on. A request carries the tile's
// level, column and row in the address template and the program's name, nothing else (no cookie,
// no language, no referrer). Tiles are kept on disk under a size bound and used without asking
// while fresh; a stale one is asked for again and still drawn when the server fails. At most two
// requests run at once; a server that cannot be reached is left alone for a while. An answer that
// is not a tile (an error page, a picture of another shape) fails and is never kept. Dark tiles
// are the server's pictures in night tones.
class TileServerProvider : public TileProvider {
  Q_OBJECT
 public:
  struct Config {
    QString urlTemplate;  // "https://host/{z}/{x}/{y}.png"
    QString attribution;
    QString cacheDirectory;  // where tiles are kept; none: nothing is kept
    qint64 cacheBytes = qint64(256) << 20;
    int maximumZoom = 19;
    std::chrono::hours freshFor{24 * 7};
    std::chrono::milliseconds unreachablePause{30'000};
    std::chrono::milliseconds idleTimeout{6'000};
    std::chrono::milliseconds wholeTimeout{12'000};
  };
  static constexpr int kMaxRequests = 2;
  static constexpr qint64 kMaxTileBytes = 1 << 20;

  explicit TileServerProvider(Config config, QObject* parent = nullptr);
  ~TileServerProvider() override;

  void request(const TileKey& key) override;
  void cancel(const TileKey& key) override;
  // Tiles read from disk need no network: more may be asked for than run on it.
  int maxConcurrentRequests() const override { return 8; }
  int maximumZoom() const override { return config_.maximumZoom; }
  QString attribution() const override { return config_.attribution; }
  QString sourceId() const override;
  const Config& config() const { return config_; }

  // "Orvane/<version> (map tiles)".
  static QByteArray userAgent();
  // The tile a server's picture makes for a key, at the key's size and in its tones; null when
  // the bytes are not a square picture of a tile's size.
  static QImage decodeTile(const QByteArray& bytes, const TileKey& key);
  // A light tile in the night map's tones.
  static QImage nightTones(const QImage& tile);
  // Why a request got no tile, in words the map shows: the server's status, a time-out, or that
  // it cannot be reached and why.
  static QString failureText(const HttpReply& reply);

 private:
  struct Stored {
    QByteArray bytes;
    QImage image;
    bool fresh = false;
  };
  QString diskKey(const TileKey& key) const;
  QCoro::Task<> load(TileKey key, quint64 ticket);
  QCoro::Task<> fetch(TileKey key, quint64 ticket);
  void startFetches();
  bool isCurrent(const TileKey& key, quint64 ticket) const { return tickets_.value(key) == ticket; }
  void answer(const TileKey& key, const QImage& image);
  // A stale tile kept on disk, when there is one, else the failure.
  void fail(const TileKey& key, quint64 ticket, const QString& error);
  bool isPaused() const { return !pausedUntil_.hasExpired(); }

  Config config_;
  quint64 nextTicket_ = 0;
  QHash<TileKey, quint64> tickets_;  // the requests not yet answered
  std::deque<std::pair<TileKey, quint64>> queue_;  // waiting for the network
  QHash<TileKey, QImage> stale_;     // of the queued ones
  int running_ = 0;
  int writes_ = 0;
  QDeadlineTimer pausedUntil_{0};
  QString pauseReason_;  // why the server is being left alone
};

}  // namespace mapcanvas
