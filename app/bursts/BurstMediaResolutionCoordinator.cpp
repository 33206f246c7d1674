/*
 * Turns background answers about frame paths into a table that is changed on the main thread.
 * requestResolve starts a new generation when the revision changes, then hands the unknown paths
 * to the executor. Each answer is queued back to accept, which stores it and emits recordsChanged,
 * so views can read record or availability again.
 */
#include "BurstMediaResolutionCoordinator.h"

#include "bursts/SystemBurstFileChecker.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSet>

namespace {

QString key(const QString& path, qint64 revision) { return BurstMediaIOExecutor::requestKey(path, revision); }

}  // namespace

BurstMediaResolutionCoordinator::BurstMediaResolutionCoordinator(std::shared_ptr<BurstFileChecking> checker,
                                                                 std::chrono::milliseconds timeout,
                                                                 BurstMediaIOExecutor::Now now, QObject* parent)
    : QObject(parent),
      executor_(checker ? std::move(checker) : std::make_shared<SystemBurstFileChecker>(), timeout, std::move(now)) {}

BurstMediaResolutionCoordinator::~BurstMediaResolutionCoordinator() = default;

BurstMediaResolutionCoordinator& BurstMediaResolutionCoordinator::shared() {
  static auto* coordinator = new BurstMediaResolutionCoordinator;
  return *coordinator;
}

std::optional<BurstResolvedMediaRecord> BurstMediaResolutionCoordinator::record(const QString& path, qint64 revision) const {
  const auto found = records_.constFind(key(path, revision));
  if (found == records_.constEnd()) return std::nullopt;
  return *found;
}

BurstMediaAvailability BurstMediaResolutionCoordinator::availability(const QString& path, bool preferRAW,
                                                                     qint64 revision) const {
  const auto found = records_.constFind(key(path, revision));
  return found == records_.constEnd() ? BurstMediaAvailability::resolving() : found->availability(preferRAW);
}

void BurstMediaResolutionCoordinator::requestResolve(const QStringList& paths, qint64 revision) {
  if (revision != activeRevision_) {
    activeRevision_ = revision;
    ++generation_;
    records_.clear();
    emit recordsChanged();
    executor_.resetForRevision();
  }
  const quint64 generation = generation_;
  QSet<QString> asked;
  for (const QString& path : paths) {
    // `asked` covers repeats within this list; a path still in flight from an earlier call has no
    // record yet and goes to the executor again.
    if (path.isEmpty() || asked.contains(path) || records_.contains(key(path, revision))) continue;
    asked.insert(path);
    const QPointer<BurstMediaResolutionCoordinator> self(this);
    executor_.resolveAsync(path, revision, [self, generation, k = key(path, revision)](const BurstResolvedMediaRecord& r) {
      // The answer may arrive on a worker's thread or, for a tripped breaker, inside resolveAsync
      // itself. Queuing brings both to the main thread after this loop, and `self` is tested
      // there.
      QMetaObject::invokeMethod(
          QCoreApplication::instance(), [self, generation, k, r] {
            if (self) self->accept(generation, k, r);
          },
          Qt::QueuedConnection);
    });
  }
}

void BurstMediaResolutionCoordinator::accept(quint64 generation, const QString& k, const BurstResolvedMediaRecord& r) {
  // Revisions 7, 8, then 7 again give generations 1, 2 and 3, so an answer from the first 7 is
  // dropped although its key matches.
  if (generation != generation_) return;
  // With 513 records held, the next answer empties the table and becomes its only entry.
  if (records_.size() > kRecordLimit) records_.clear();
  records_.insert(k, r);
  emit recordsChanged();
}
