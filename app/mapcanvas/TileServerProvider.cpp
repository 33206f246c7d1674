#include "TileServerProvider.h"

#include "core/OutsideSources.h"
#include "core/ServiceHttp.h"
#include "core/WorkerPool.h"
#include "thumbnails/ThumbnailDiskCache.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotimer.h>

#include <algorithm>

namespace mapcanvas {

namespace {

// The disk cache's reads, writes and trims, and the decoding: a pool the application's end
// drains, so no write is still running while the globals it uses are torn down.
QThreadPool& tileWork() {
  static QThreadPool& pool = WorkerPool::make(2);
  return pool;
}

// Tiles written between two trims of the folder.
constexpr int kWritesPerTrim = 200;
constexpr int kMaxFiles = 200'000;
constexpr const char* kSuffix = ".tile";

// Night tones by a tile's brightness: names (dark ink) light, water deep, blocks, parks and
// coloured roads a little above the land, and streets (white) the lightest of the ground.
const QList<QRgb>& nightRamp() {
  static const QList<QRgb> ramp = [] {
    const std::pair<int, QColor> stops[] = {{0, QColor(0xd6, 0xdc, 0xe4)},   {110, QColor(0x8a, 0x93, 0x9f)},
                                            {165, QColor(0x2a, 0x33, 0x40)}, {200, QColor(0x17, 0x21, 0x2c)},
                                            {212, QColor(0x2c, 0x32, 0x3b)}, {232, QColor(0x2c, 0x32, 0x3b)},
                                            {240, QColor(0x24, 0x29, 0x2f)}, {255, QColor(0x3e, 0x46, 0x52)}};
    QList<QRgb> table;
    for (int v = 0; v < 256; ++v) {
      size_t i = 1;
      while (i + 1 < std::size(stops) && stops[i].first < v) ++i;
      const auto& [v0, c0] = stops[i - 1];
      const auto& [v1, c1] = stops[i];
      const double t = std::clamp(double(v - v0) / double(v1 - v0), 0.0, 1.0);
      auto mix = [t](int a, int b) { return int(a + (b - a) * t + 0.5); };
      table.append(qRgb(mix(c0.red(), c1.red()), mix(c0.green(), c1.green()), mix(c0.blue(), c1.blue())));
    }
    return table;
  }();
  return ramp;
}

}  // namespace

TileServerProvider::TileServerProvider(Config config, QObject* parent) : TileProvider(parent), config_(std::move(config)) {
  if (!config_.cacheDirectory.isEmpty()) {
    // Created, and brought under its bound once, off this thread.
    [[maybe_unused]] QFuture<void> trimming = QtConcurrent::run(&tileWork(), [dir = config_.cacheDirectory, bytes = config_.cacheBytes] {
      ThumbnailDiskCache cache(dir, QString::fromLatin1(kSuffix));
      ThumbnailDiskCache::trim(dir, kMaxFiles, bytes);
    });
  }
}

TileServerProvider::~TileServerProvider() = default;

QString TileServerProvider::sourceId() const {
  return QString::fromLatin1(
      QCryptographicHash::hash(config_.urlTemplate.trimmed().toUtf8(), QCryptographicHash::Sha256).toHex().left(12));
}

QByteArray TileServerProvider::userAgent() {
  const QString version = QCoreApplication::applicationVersion();
  return "Orvane/" + (version.isEmpty() ? QByteArray("0.1") : version.toLatin1()) + " (map tiles)";
}

QString TileServerProvider::diskKey(const TileKey& key) const {
  return config_.urlTemplate.trimmed() + QLatin1Char('|') + QString::number(key.z) + QLatin1Char('/') +
         QString::number(key.x) + QLatin1Char('/') + QString::number(key.y);
}

QImage TileServerProvider::nightTones(const QImage& tile) {
  const QImage gray = tile.convertToFormat(QImage::Format_Grayscale8);
  // The grey levels read through a colour table: one lookup per pixel, done by Qt.
  QImage indexed(gray.constBits(), gray.width(), gray.height(), gray.bytesPerLine(), QImage::Format_Indexed8);
  indexed.setColorTable(nightRamp());
  return indexed.convertToFormat(QImage::Format_RGB32);
}

QImage TileServerProvider::decodeTile(const QByteArray& bytes, const TileKey& key) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  // The size is read from the header first: a tile is square and of a tile's size, so a page
  // of another shape (or a picture made to exhaust memory) is never decoded.
  const QSize size = reader.size();
  if (!size.isValid() || size.width() != size.height() || size.width() < 64 || size.width() > 1024) return {};
  QImage image = reader.read();
  if (image.isNull() || image.size() != size) return {};
  image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
  if (image.width() != key.pixelSize()) {
    image = image.scaled(key.pixelSize(), key.pixelSize(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  }
  return key.dark ? nightTones(image) : image;
}

void TileServerProvider::request(const TileKey& key) {
  const quint64 ticket = ++nextTicket_;
  tickets_.insert(key, ticket);
  // The task runs on by itself; its first step waits on the disk, so nothing is answered here.
  [[maybe_unused]] auto task = load(key, ticket);
}

void TileServerProvider::cancel(const TileKey& key) {
  tickets_.remove(key);
  stale_.remove(key);
}

QCoro::Task<> TileServerProvider::load(TileKey key, quint64 ticket) {
  QPointer<TileServerProvider> self(this);
  Stored stored;
  if (!config_.cacheDirectory.isEmpty()) {
    QFuture<Stored> reading = QtConcurrent::run(
        &tileWork(),
        [dir = config_.cacheDirectory, name = diskKey(key), key, freshFor = config_.freshFor]() -> Stored {
          const ThumbnailDiskCache disk(dir, QString::fromLatin1(kSuffix));
          Stored s;
          s.bytes = disk.read(name, QDateTime());
          if (s.bytes.isEmpty()) return s;
          s.image = decodeTile(s.bytes, key);
          if (s.image.isNull()) {
            disk.remove(name);  // not a tile: it is asked for again
            return s;
          }
          const QDateTime written = QFileInfo(disk.fileFor(name)).lastModified();
          s.fresh = written.isValid() && written.secsTo(QDateTime::currentDateTime()) <
                                             std::chrono::duration_cast<std::chrono::seconds>(freshFor).count();
          return s;
        });
    stored = co_await reading;
    if (!self) co_return;
  } else {
    // Answered later all the same, never inside the request.
    QCoro::Task<> turn = QCoro::sleepFor(std::chrono::milliseconds(0));
    co_await std::move(turn);
    if (!self) co_return;
  }
  if (!isCurrent(key, ticket)) co_return;
  if (!stored.image.isNull() && stored.fresh) {
    answer(key, stored.image);
    co_return;
  }
  if (!stored.image.isNull()) stale_.insert(key, stored.image);
  queue_.emplace_back(key, ticket);
  startFetches();
}

void TileServerProvider::startFetches() {
  while (running_ < kMaxRequests && !queue_.empty()) {
    const auto [key, ticket] = queue_.front();
    queue_.pop_front();
    if (!isCurrent(key, ticket)) continue;
    if (isPaused()) {
      fail(key, ticket, pauseReason_);
      continue;
    }
    ++running_;
    [[maybe_unused]] auto task = fetch(key, ticket);
  }
}

QCoro::Task<> TileServerProvider::fetch(TileKey key, quint64 ticket) {
  QPointer<TileServerProvider> self(this);
  OutsideRequest request{OutsideSources::tileUrl(config_.urlTemplate, key.z, key.x, key.y)};
  request.headers = {{"User-Agent", userAgent()},
                     {"Accept", "image/png,image/jpeg,image/webp;q=0.9,image/*;q=0.8"},
                     // Named, or Qt sends the system's language in its place.
                     {"Accept-Language", "*"}};
  request.idleTimeout = config_.idleTimeout;
  request.wholeTimeout = config_.wholeTimeout;
  request.maxBodyBytes = kMaxTileBytes;
  const HttpReply reply = co_await ServiceHttp::outside(std::move(request));
  if (!self) co_return;
  --running_;
  QString error;
  if (reply.isOk()) {
    QFuture<QImage> decoding = QtConcurrent::run(&tileWork(), decodeTile, reply.body, key);
    const QImage image = co_await decoding;
    if (!self) co_return;
    if (!image.isNull()) {
      if (!config_.cacheDirectory.isEmpty()) {
        const bool trim = ++writes_ % kWritesPerTrim == 0;
        [[maybe_unused]] QFuture<void> writing =
            QtConcurrent::run(&tileWork(), [dir = config_.cacheDirectory, name = diskKey(key), bytes = reply.body,
                               limit = config_.cacheBytes, trim] {
              ThumbnailDiskCache(dir, QString::fromLatin1(kSuffix)).write(name, bytes);
              if (trim) ThumbnailDiskCache::trim(dir, kMaxFiles, limit);
            });
      }
      stale_.remove(key);
      answer(key, image);
      startFetches();
      co_return;
    }
    error = QStringLiteral("瓦片服务的回答不是地图瓦片");
  } else {
    error = failureText(reply);
    // Offline, or the server is gone: the next tiles come from the offline map at once.
    if (!reply.isHttp() && !reply.tooLarge) {
      pausedUntil_.setRemainingTime(config_.unreachablePause);
      pauseReason_ = error;
    }
  }
  fail(key, ticket, error);
  startFetches();
}

QString TileServerProvider::failureText(const HttpReply& reply) {
  if (reply.isHttp()) return QStringLiteral("瓦片服务回答 HTTP %1").arg(reply.status);
  if (reply.tooLarge) return QStringLiteral("瓦片服务的回答过大");
  if (reply.timedOut) return QStringLiteral("瓦片服务没有及时回答");
  QString why = reply.errorText.trimmed();
  while (why.endsWith(QChar(0x3002)) || why.endsWith(QLatin1Char('.'))) why.chop(1);
  return why.isEmpty() ? QStringLiteral("瓦片服务无法连接") : QStringLiteral("瓦片服务无法连接（%1）").arg(why);
}

void TileServerProvider::answer(const TileKey& key, const QImage& image) {
  tickets_.remove(key);
  emit tileReady(key, image);
}

void TileServerProvider::fail(const TileKey& key, quint64 ticket, const QString& error) {
  const QImage stale = stale_.take(key);
  if (!isCurrent(key, ticket)) return;
  if (!stale.isNull()) {
    answer(key, stale);
    return;
  }
  tickets_.remove(key);
  emit tileFailed(key, error);
}

}  // namespace mapcanvas
