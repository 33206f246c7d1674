#pragma once

#include "ReviewDecodedFrame.h"

#include "core/Clock.h"
#include "gallery/GalleryStack.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QSizeF>
#include <QUrl>
#include <QtConcurrent>

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

// Loads the review deck's photos at the size each pane needs and keeps them in the review
// memory. One load runs per stack and size bucket however many views ask; at most four run
// at once, the photo views' requests ahead of the prewarm's, and at most eight prewarm
// requests wait (the oldest is dropped for a newer one). Around the front card it prewarms
// the next cards, two at a time, after a short pause that fast stepping cancels: local files
// through the thumbnails, system-library photos from this machine (never downloaded).
// Main thread only; the images come through the thumbnail loader, which decodes off it.
class ReviewMediaLoader : public QObject {
  Q_OBJECT
 public:
  static constexpr int kMaxConcurrency = 4;
  static constexpr int kMaxLowPriorityWaiters = 8;
  static constexpr int kPrewarmConcurrency = 2;
  static constexpr Clock::Duration kPrewarmDelay{55};

  // Loads the image of a thumbnail address decoded to at most maxPixelSize on its long side;
  // a null image when it cannot be had.
  using Fetcher = std::function<QCoro::Task<QImage>(QUrl url, int maxPixelSize)>;
  using Done = std::function<void(std::optional<ReviewDecodedFrame>)>;

  // Without a fetcher, the program-wide thumbnail loader.
  explicit ReviewMediaLoader(Fetcher fetcher = {}, Clock& clock = Clock::system(), QObject* parent = nullptr);
  static ReviewMediaLoader& shared();

  // A sharp frame at minBucket or above from the review memory, else from the thumbnail
  // loader's memory (smaller thumbnails met on the way are kept as degraded previews).
  static std::optional<ReviewDecodedFrame> syncLocalFrame(const GalleryStack& stack, int minBucket);

  // Asks for the stack's frame at the bucket. A frame already in memory, or an address that
  // cannot be formed, is answered at once (done runs before this returns, and the result is
  // 0); otherwise done runs later on the main thread, unless the request was cancelled or
  // `context` is gone. The result is the request's id for cancel().
  quint64 request(const GalleryStack& stack, int bucket, bool highPriority, QObject* context, Done done);
  // Forgets the request; a load nobody waits for any more leaves the queue.
  void cancel(quint64 requestId);

  // Runs `work` off the main thread under the same limit on concurrent loads, ahead of the
  // waiting prewarms: for decodes without a thumbnail address (the system photo library's
  // image requests). Never dropped; a loader gone before it ran answers a default Result.
  template <typename Result>
  QFuture<Result> runLimited(std::function<Result()> work) {
    auto pending = std::make_shared<Pending<Result>>();
    QFuture<Result> future = pending->promise.future();
    enqueueJob([pending, work = std::move(work)] {
      return QtConcurrent::run([pending, work] { pending->resolve(work()); });
    });
    return future;
  }

  void updateSlidingPrewarm(const std::vector<GalleryStack>& items, int centerIndex, QSizeF paneSize,
                            qreal displayScale);
  void cancelPrewarm();

  // The prewarm's order of neighbours: +1, −1, +2, +3, +4, inside the deck.
  static std::vector<int> prewarmIndices(int centerIndex, int count);
  // Loads running and waiting, for tests and the benchmark.
  int activeLoads() const { return active_; }
  int waitingLoads() const { return static_cast<int>(waiters_.size()); }
  int inFlightLoads() const { return static_cast<int>(inFlight_.size()); }

 private:
  struct Subscriber {
    QPointer<QObject> context;
    bool hasContext = false;
    Done done;
  };
  template <typename Result>
  struct Pending {
    QPromise<Result> promise;
    bool resolved = false;
    Pending() { promise.start(); }
    ~Pending() {
      if (!resolved) resolve(Result{});
    }
    void resolve(Result result) {
      resolved = true;
      promise.addResult(std::move(result));
      promise.finish();
    }
  };
  struct Load {
    GalleryStack stack;
    int bucket = 0;
    QUrl url;
    bool highPriority = false;
    bool running = false;
    std::function<QFuture<void>()> job;  // a limited decode in place of a thumbnail fetch
    std::map<quint64, Subscriber> subscribers;
  };

  // As request(); `fromLibrary` asks for a system-library photo (the prewarm), refused otherwise.
  quint64 requestLoad(const GalleryStack& stack, int bucket, bool highPriority, QObject* context, Done done,
                      bool fromLibrary);
  void enqueueJob(std::function<QFuture<void>()> job);
  void grantOrQueue(const QString& key);
  void enqueue(const QString& key, bool highPriority);
  void releaseSlot();
  void finish(const QString& key, std::optional<ReviewDecodedFrame> frame);
  QCoro::Task<> run(QString key);
  QCoro::Task<> startPrewarm(quint64 generation, std::vector<GalleryStack> targets, QSizeF paneSize, qreal scale);
  void pumpPrewarm(quint64 generation);

  Fetcher fetcher_;
  Clock& clock_;
  quint64 nextId_ = 1;
  int active_ = 0;
  QHash<QString, Load> inFlight_;
  QHash<quint64, QString> requestKeys_;
  std::deque<std::pair<QString, bool>> waiters_;  // key, high priority; in grant order

  quint64 prewarmGeneration_ = 0;
  std::deque<std::pair<GalleryStack, int>> prewarmQueue_;  // stack, bucket
  std::vector<quint64> prewarmRequests_;
};
