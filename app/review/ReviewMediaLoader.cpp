/*
 * Answers requests for a stack's frame from memory, or else through a load shared by everyone who
 * wants the same stack and bucket. requestLoad files the subscriber in inFlight_, grantOrQueue
 * starts the load or puts its key in waiters_, run awaits the image and stores it, and finish
 * calls the subscribers. Limited jobs go through the same slots and queue under keys of their own.
 * The sliding prewarm sits on top as an ordinary low-priority client, and its generation number
 * makes work left from an earlier position stop by itself.
 */
#include "ReviewMediaLoader.h"

#include "ReviewImageMemory.h"
#include "ReviewMediaTarget.h"
#include "ReviewStackPaths.h"

#include "photolibrary/SystemPhotoLibrary.h"
#include "thumbnails/ThumbnailLoader.h"

#include <QUrlQuery>
#include <QtConcurrent>

#include <qcoro/qcorofuture.h>

#include <algorithm>

namespace {

// Largest first, so the first hit is the sharpest thumbnail already decoded.
constexpr int kThumbnailProbeBuckets[] = {1600, 1000, 600, 480};

QCoro::Task<QImage> fetchThroughThumbnails(QUrl url, int maxPixelSize) {
  if (url.scheme() == QLatin1String("phasset")) {
    // A system-library photo from this machine only: a picture kept in the cloud is the
    // photo view's to download, with its progress.
    const QString id = QUrlQuery(url).queryItemValue(QStringLiteral("id"), QUrl::FullyDecoded);
    const auto request = [id, maxPixelSize] {
      photolib::ImageRequestOptions options;
      options.deliveryMode = photolib::ImageRequestOptions::DeliveryMode::HighQualityFormat;
      options.resizeMode = photolib::ImageRequestOptions::ResizeMode::Exact;
      const photolib::ImageResult result =
          SystemPhotoLibrary::shared().requestImage(id, QSize(maxPixelSize, maxPixelSize), options, {});
      // A degraded picture is turned into a null one, because run() stores whatever it gets as
      // sharp.
      return result.isDegraded ? QImage() : result.image;
    };
    co_return co_await QtConcurrent::run(request);
  }
  co_return co_await ThumbnailLoader::shared().image(std::move(url));
}

}  // namespace

ReviewMediaLoader::ReviewMediaLoader(Fetcher fetcher, Clock& clock, QObject* parent)
    : QObject(parent), fetcher_(fetcher ? std::move(fetcher) : Fetcher(&fetchThroughThumbnails)), clock_(clock) {}

ReviewMediaLoader& ReviewMediaLoader::shared() {
  // Created on first use and never deleted, so it takes no part in static destruction at exit.
  static auto* loader = new ReviewMediaLoader();
  return *loader;
}

std::optional<ReviewDecodedFrame> ReviewMediaLoader::syncLocalFrame(const GalleryStack& stack, int minBucket) {
  if (std::optional<ReviewDecodedFrame> sharp = ReviewImageMemory::frame(stack.stackId, minBucket)) return sharp;
  for (int bucket : kThumbnailProbeBuckets) {
    // A minBucket of 1000 tries only 1600 and 1000. A minBucket of 600 also reaches 480, which is
    // stored as degraded and does not end the search.
    if (minBucket > 600 && bucket < minBucket) continue;
    const QUrl url = ReviewStackPaths::thumbnailUrl(stack, bucket);
    if (!url.isValid()) continue;
    const QImage image = ThumbnailLoader::syncCachedImage(url);
    if (image.isNull()) continue;
    const ReviewDecodedFrame frame(image, bucket < minBucket);
    ReviewImageMemory::store(frame, stack.stackId, bucket);
    if (!frame.isDegraded) return frame;
  }
  return std::nullopt;
}

quint64 ReviewMediaLoader::request(const GalleryStack& stack, int bucket, bool highPriority, QObject* context,
                                   Done done) {
  return requestLoad(stack, bucket, highPriority, context, std::move(done), false);
}

quint64 ReviewMediaLoader::requestLoad(const GalleryStack& stack, int bucket, bool highPriority, QObject* context,
                                       Done done, bool fromLibrary) {
  if (std::optional<ReviewDecodedFrame> hit = ReviewImageMemory::frame(stack.stackId, bucket)) {
    done(std::move(hit));
    return 0;
  }
  const QUrl url = ReviewStackPaths::thumbnailUrl(stack, bucket);
  // A system-library photo is the photo view's to load (with its preview and download);
  // only the prewarm asks for one here, from this machine.
  if (!url.isValid() || (url.scheme() == QLatin1String("phasset")) != fromLibrary) {
    done(std::nullopt);
    return 0;
  }
  const quint64 id = nextId_++;
  const QString key = ReviewImageMemory::cacheKey(stack.stackId, bucket);
  requestKeys_.insert(id, key);
  // Must be read before the next line, because operator[] inserts the entry.
  const bool joins = inFlight_.contains(key);
  Load& load = inFlight_[key];
  // A load keeps the priority it was started with.
  if (!joins) {
    load.stack = stack;
    load.bucket = bucket;
    load.url = url;
    load.highPriority = highPriority;
  }
  load.subscribers.emplace(id, Subscriber{context, context != nullptr, std::move(done)});
  // Comes last because run() starts at once, up to its first suspension, and needs the entry
  // complete with its subscriber. The load reference must not be used afterwards, since the hash
  // may have changed.
  if (!joins) grantOrQueue(key);
  return id;
}

// An unknown id, including the 0 of a request answered at once, is ignored. A cancelled request's
// callback is not run, so callers must do their own clearing up.
void ReviewMediaLoader::cancel(quint64 requestId) {
  const auto keyIt = requestKeys_.find(requestId);
  if (keyIt == requestKeys_.end()) return;
  const QString key = *keyIt;
  requestKeys_.erase(keyIt);
  const auto it = inFlight_.find(key);
  if (it == inFlight_.end()) return;
  it->subscribers.erase(requestId);
  if (!it->subscribers.empty() || it->running) return;
  // A load still waiting for a slot that nobody wants any more leaves the queue; a running
  // one finishes and fills the memory.
  std::erase_if(waiters_, [&](const auto& waiter) { return waiter.first == key; });
  inFlight_.erase(it);
}

void ReviewMediaLoader::enqueueJob(std::function<QFuture<void>()> job) {
  // The number comes from the request counter, so a job never joins another load. It has no
  // subscribers either; its result travels through the promise held by the job itself.
  const QString key = QStringLiteral("job:%1").arg(nextId_++);
  Load& load = inFlight_[key];
  load.highPriority = true;
  load.job = std::move(job);
  grantOrQueue(key);
}

// active_ counts slots taken, and the slot is counted before run() starts. Whatever path run()
// takes must end in releaseSlot(), or the limit shrinks for good.
void ReviewMediaLoader::grantOrQueue(const QString& key) {
  if (active_ < kMaxConcurrency) {
    ++active_;
    run(key);
    return;
  }
  enqueue(key, inFlight_.value(key).highPriority);
}

void ReviewMediaLoader::enqueue(const QString& key, bool highPriority) {
  if (highPriority) {
    // High-priority keys form a block at the front, first come first served: with H1, H2, L1
    // waiting, H3 goes between H2 and L1.
    const auto firstLow = std::find_if(waiters_.begin(), waiters_.end(), [](const auto& w) { return !w.second; });
    waiters_.insert(firstLow, {key, true});
    return;
  }
  const auto lowCount = std::count_if(waiters_.begin(), waiters_.end(), [](const auto& w) { return !w.second; });
  // Only low-priority waiters count here. With eight waiting, a ninth pushes out the oldest, whose
  // subscribers are answered with no frame.
  if (lowCount >= kMaxLowPriorityWaiters) {
    const auto oldest = std::find_if(waiters_.begin(), waiters_.end(), [](const auto& w) { return !w.second; });
    const QString dropped = oldest->first;
    waiters_.erase(oldest);
    finish(dropped, std::nullopt);
  }
  waiters_.push_back({key, false});
}

void ReviewMediaLoader::releaseSlot() {
  // The slot passes straight to the first waiter.
  if (!waiters_.empty()) {
    const QString next = waiters_.front().first;
    waiters_.pop_front();
    run(next);
    return;
  }
  active_ = std::max(0, active_ - 1);
}

QCoro::Task<> ReviewMediaLoader::run(QString key) {
  // The loader can be destroyed during either co_await, so self is checked after each before a
  // member is touched.
  QPointer<ReviewMediaLoader> self(this);
  const auto it = inFlight_.find(key);
  // The entry may be gone by the time its turn comes; the slot is still passed on.
  if (it == inFlight_.end()) {
    releaseSlot();
    co_return;
  }
  it->running = true;
  if (it->job) {
    // Copied out, as are the values below, because other requests can change the hash during the
    // wait and invalidate the iterator.
    const std::function<QFuture<void>()> job = it->job;
    co_await job();
    if (!self) co_return;
    inFlight_.remove(key);
    releaseSlot();
    co_return;
  }
  const QUrl url = it->url;
  const int bucket = it->bucket;
  const QString stackId = it->stack.stackId;
  // Twice the bucket but no more than 2560: 480 asks for 960, 1000 for 2000, and both 1600 and
  // 2400 for 2560.
  const int maxPixelSize = std::max(bucket, std::min(2 * bucket, 2560));
  const QImage image = co_await fetcher_(url, maxPixelSize);
  if (!self) co_return;
  std::optional<ReviewDecodedFrame> frame;
  if (!image.isNull()) {
    frame = ReviewDecodedFrame(image, false);
    ReviewImageMemory::store(*frame, stackId, bucket);
  }
  // The slot is handed on before the callbacks run, so new requests made from a callback meet an
  // up-to-date count and queue.
  releaseSlot();
  finish(key, std::move(frame));
}

void ReviewMediaLoader::finish(const QString& key, std::optional<ReviewDecodedFrame> frame) {
  const auto it = inFlight_.find(key);
  if (it == inFlight_.end()) return;
  // The subscribers are moved out and the entry erased before any callback runs, so a callback may
  // request the same key again without joining a finished load or disturbing this loop.
  std::map<quint64, Subscriber> subscribers = std::move(it->subscribers);
  inFlight_.erase(it);
  for (auto& [id, subscriber] : subscribers) {
    requestKeys_.remove(id);
    // hasContext tells a context that has since been destroyed, which silences the callback, from
    // one that was never given.
    if (subscriber.hasContext && !subscriber.context) continue;
    subscriber.done(frame);
  }
}

std::vector<int> ReviewMediaLoader::prewarmIndices(int centerIndex, int count) {
  std::vector<int> indices;
  if (centerIndex < 0 || centerIndex >= count) return indices;
  // Indices outside the deck are left out: at 5 of 7 cards the result is 6, 4, and at 0 of 3 it is
  // 1, 2.
  for (int offset : {1, -1, 2, 3, 4}) {
    const int i = centerIndex + offset;
    if (i >= 0 && i < count) indices.push_back(i);
  }
  return indices;
}

void ReviewMediaLoader::updateSlidingPrewarm(const std::vector<GalleryStack>& items, int centerIndex,
                                             QSizeF paneSize, qreal displayScale) {
  cancelPrewarm();
  std::vector<GalleryStack> targets;
  for (int i : prewarmIndices(centerIndex, static_cast<int>(items.size()))) targets.push_back(items[static_cast<size_t>(i)]);
  if (targets.empty()) return;
  startPrewarm(prewarmGeneration_, std::move(targets), paneSize, displayScale);
}

void ReviewMediaLoader::cancelPrewarm() {
  // The new number stops a prewarm still in its delay as well as callbacks of the old one;
  // clearing the queue alone would reach neither.
  ++prewarmGeneration_;
  prewarmQueue_.clear();
  for (quint64 id : std::exchange(prewarmRequests_, {})) cancel(id);
}

// Takes its arguments by value because it outlives the call that started it.
QCoro::Task<> ReviewMediaLoader::startPrewarm(quint64 generation, std::vector<GalleryStack> targets, QSizeF paneSize,
                                              qreal scale) {
  QPointer<ReviewMediaLoader> self(this);
  co_await clock_.sleep(kPrewarmDelay);
  if (!self || generation != prewarmGeneration_) co_return;
  for (const GalleryStack& stack : targets) {
    // The same sizing as ReviewPhotoImage uses in fill mode, so for an equal pane and scale the
    // warmed bucket is the one that view will look up.
    const QSize size = ReviewMediaTarget::targetPixels(paneSize, scale, stack.displayPhoto.width,
                                                       stack.displayPhoto.height,
                                                       ReviewMediaTarget::ContentMode::fill);
    prewarmQueue_.emplace_back(stack, ReviewMediaTarget::localBucketSize(size));
  }
  pumpPrewarm(generation);
}

void ReviewMediaLoader::pumpPrewarm(quint64 generation) {
  if (generation != prewarmGeneration_) return;
  while (static_cast<int>(prewarmRequests_.size()) < kPrewarmConcurrency && !prewarmQueue_.empty()) {
    const auto [stack, bucket] = prewarmQueue_.front();
    prewarmQueue_.pop_front();
    if (ReviewImageMemory::frame(stack.stackId, bucket)) continue;
    // The callback needs the request's id, which is known only after requestLoad returns, so both
    // share this cell.
    auto slot = std::make_shared<quint64>(0);
    auto onDone = [this, generation, slot](std::optional<ReviewDecodedFrame>) {
      // Zero means the answer came from within requestLoad; the loop below is still running and
      // goes on to the next card itself, so nothing is pumped from here.
      if (*slot == 0 || generation != prewarmGeneration_) return;
      std::erase(prewarmRequests_, *slot);
      pumpPrewarm(generation);
    };
    // A system-library card is warmed from this machine only, never downloaded.
    const quint64 id = requestLoad(stack, bucket, false, this, onDone, ReviewStackPaths::isApplePhotoAsset(stack));
    if (id == 0) continue;
    *slot = id;
    prewarmRequests_.push_back(id);
  }
}
