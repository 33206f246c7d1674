/*
 * Keeps tile images under a byte budget and feeds requests to a provider. want() records a
 * client's list, cancels requests that no list holds any more and calls pump(), which fills the
 * free request slots. Answers arrive in onReady() and onFailed(), which update the records, signal
 * the result and pump again, so the queue keeps itself moving. entries_, uses_ and bytes_ describe
 * the same images and must change together.
 */
#include "TileCache.h"

#include "mapcanvas/OfflineWorldProvider.h"

#include <algorithm>

namespace mapcanvas {

TileCache::TileCache(std::shared_ptr<TileProvider> provider, qint64 budgetBytes, QObject* parent)
    : QObject(parent), provider_(std::move(provider)), budget_(budgetBytes) {
  connect(provider_.get(), &TileProvider::tileReady, this, &TileCache::onReady);
  connect(provider_.get(), &TileProvider::tileFailed, this, &TileCache::onFailed);
}

TileCache::~TileCache() = default;

std::shared_ptr<TileCache> TileCache::shared() {
  static std::shared_ptr<TileCache> cache = std::make_shared<TileCache>(std::make_shared<OfflineWorldProvider>());
  return cache;
}

QImage TileCache::tile(const TileKey& key) {
  auto it = entries_.find(key);
  if (it == entries_.end()) return {};
  // Moves the node to the front without invalidating the iterator kept in the entry.
  uses_.splice(uses_.begin(), uses_, it->use);
  return it->image;
}

std::optional<QString> TileCache::failure(const TileKey& key) const {
  auto it = failures_.constFind(key);
  // An expired failure stays in the table: the tile may be requested again while lastFailure()
  // still gives the reason.
  if (it == failures_.cend() || it->since.hasExpired(std::chrono::milliseconds(kRetryFailedAfter).count())) {
    return std::nullopt;
  }
  return it->error;
}

std::optional<QString> TileCache::lastFailure(const TileKey& key) const {
  auto it = failures_.constFind(key);
  if (it == failures_.cend() || entries_.contains(key)) return std::nullopt;
  return it->error;
}

void TileCache::want(QObject* client, const std::vector<TileKey>& keys) {
  auto it = std::find_if(clients_.begin(), clients_.end(), [client](const Client& c) { return c.object == client; });
  if (it == clients_.end()) {
    // Connected only for a new client, so repeated calls do not pile up connections.
    connect(client, &QObject::destroyed, this, [this, client] { forget(client); });
  } else {
    clients_.erase(it);
  }
  // The latest caller goes first and gets the first turn in pump().
  clients_.insert(clients_.begin(), Client{client, keys});
  updateWanted();
  // Requests for tiles nobody needs any more are called off; a late answer is still kept.
  for (auto f = inFlight_.begin(); f != inFlight_.end();) {
    if (isWanted(f.key())) {
      ++f;
      continue;
    }
    provider_->cancel(f.key());
    f = inFlight_.erase(f);
  }
  pump();
}

void TileCache::forget(QObject* client) {
  // By the time destroyed() is emitted the QPointer already reads null, hence the second test.
  std::erase_if(clients_, [client](const Client& c) { return c.object == client || c.object.isNull(); });
  disconnect(client, &QObject::destroyed, this, nullptr);
  updateWanted();
  // Tiles that only this client protected can go now.
  evict();
}

void TileCache::clear() {
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (isWanted(it.key())) {
      ++it;
      continue;
    }
    bytes_ -= it->image.sizeInBytes();
    uses_.erase(it->use);
    it = entries_.erase(it);
  }
  failures_.clear();
}

void TileCache::updateWanted() {
  wanted_.clear();
  for (const Client& c : clients_) {
    for (const TileKey& key : c.keys) wanted_.insert(key);
  }
}

bool TileCache::isRequestable(const TileKey& key) const {
  return key.isValid() && !entries_.contains(key) && !inFlight_.contains(key) && !failure(key);
}

void TileCache::pump() {
  const int limit = std::max(provider_->maxConcurrentRequests(), 1);
  // Round robin over the clients' lists, so each gets its most important tiles first.
  size_t depth = 0;
  // Stays false once `depth` is past the end of every list, which ends the loop. With lists A1 A2
  // and B1 and three free slots, the order is A1, B1, A2.
  bool more = true;
  while (inFlight_.size() < limit && more) {
    more = false;
    for (const Client& c : clients_) {
      if (depth >= c.keys.size()) continue;
      more = true;
      const TileKey& key = c.keys[depth];
      if (!isRequestable(key)) continue;
      // The failure stays on record while the tile is asked for again: the map keeps saying why.
      inFlight_.insert(key, true);
      provider_->request(key);
      if (inFlight_.size() >= limit) return;
    }
    ++depth;
  }
}

void TileCache::onReady(const TileKey& key, const QImage& image) {
  inFlight_.remove(key);
  failures_.remove(key);
  if (image.isNull()) {
    onFailed(key, QStringLiteral("empty tile"));
    return;
  }
  // A tile can arrive again while held; the old image's bytes and use node go first, or both would
  // be counted twice.
  if (auto it = entries_.find(key); it != entries_.end()) {
    bytes_ -= it->image.sizeInBytes();
    uses_.erase(it->use);
    entries_.erase(it);
  }
  uses_.push_front(key);
  entries_.insert(key, Entry{image, uses_.begin()});
  bytes_ += image.sizeInBytes();
  delivered_ = true;
  lastFailed_ = false;
  // The new tile is most recent and so goes last, but it too is dropped if nobody wants it and the
  // budget is still exceeded.
  evict();
  emit tileArrived(key);
  pump();
}

void TileCache::onFailed(const TileKey& key, const QString& error) {
  inFlight_.remove(key);
  Failure f{error, {}};
  f.since.start();
  failures_.insert(key, f);
  lastFailed_ = true;
  emit tileFailed(key, error);
  pump();
}

int TileCache::reachableDetailZoom() const {
  const int own = provider().detailZoom();
  if (!fallback_ || isAnswering()) return own;
  return std::min(own, fallback_->provider().detailZoom());
}

// Walks from the least recently used end. erase() returns the node after the removed one, so the
// next step back lands on the next more recent tile. Wanted tiles are skipped, so the total can
// stay above the budget.
void TileCache::evict() {
  auto it = uses_.end();
  while (bytes_ > budget_ && it != uses_.begin()) {
    --it;
    if (isWanted(*it)) continue;
    auto entry = entries_.find(*it);
    bytes_ -= entry->image.sizeInBytes();
    entries_.erase(entry);
    it = uses_.erase(it);
  }
}

}  // namespace mapcanvas
