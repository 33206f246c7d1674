#pragma once

#include "applephotos/ApplePhotoImportBlockReason.h"
#include "applephotos/ApplePhotoImportCandidate.h"
#include "applephotos/ApplePhotoImportJournal.h"

#include <QDateTime>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>
#include <vector>

class ApplePhotoImportingBackend;
class ApplePhotoIndexPersisting;
class ApplePhotoImportJournalPersisting;

// Writes local files into the system photo library in batches and keeps the import journal
// so that no committed photo drops out of the record and none is written twice: the batch is
// journaled as in flight before the library write, its outcome after it, and then it is
// added to the library index. A write whose outcome cannot be known blocks new imports until
// the library has been rescanned.
//
// Every operation blocks (the backend writes to the library): call them off the GUI thread.
// Operations run one at a time. A run asked for while another runs is refused at once;
// recovery, reconciliation and flushing wait for a running run to end, so they never rewrite
// the journal behind its back. requestCancel() may be called from any thread at any time.
class ApplePhotoImportCoordinator {
 public:
  static constexpr int kDefaultChunkSize = 40;

  struct RecoveryState {
    std::optional<ApplePhotoImportJournal> journal;
    std::optional<ApplePhotoImportBlockReason> blockReason;
    bool operator==(const RecoveryState&) const = default;
  };
  struct RunOutcome {
    bool ignoredAlreadyRunning = false;
    std::optional<ApplePhotoImportBlockReason> blockedReason;
    std::optional<ApplePhotoImportJournal> journal;
    QStringList committedPaths;
    bool operator==(const RunOutcome&) const = default;
  };
  // After every batch whose library write returned: the batch's committed candidates and
  // where the run stands. Called on the run's thread.
  using BatchCallback =
      std::function<void(const std::vector<ApplePhotoImportCandidate>& committed, const ApplePhotoImportProgress& progress)>;
  // The journal's clock, whole seconds.
  using Now = std::function<QDateTime()>;

  ApplePhotoImportCoordinator(std::shared_ptr<ApplePhotoImportingBackend> backend,
                              std::shared_ptr<ApplePhotoIndexPersisting> indexStore,
                              std::shared_ptr<ApplePhotoImportJournalPersisting> journalStore,
                              int chunkSize = kDefaultChunkSize, Now now = {});
  ~ApplePhotoImportCoordinator();

  int chunkSize() const { return chunkSize_; }
  bool isRunning() const { return running_.load(); }
  void requestCancel() { cancel_.store(true); }
  bool isCancelRequested() const { return cancel_.load(); }

  RecoveryState recoverJournalOnLaunch();
  // After the index file was rebuilt from a full library scan: settles every uncertain write.
  RecoveryState reconcileAfterAuthoritativeRescan();
  RecoveryState flushPendingIndex();

  // priorJournal: the last run's journal when its failures are retried, else none.
  RunOutcome run(const std::vector<ApplePhotoImportCandidate>& candidates, const QString& label,
                 const std::optional<ApplePhotoImportJournal>& priorJournal, const BatchCallback& onBatchCommitted = {});

 private:
  RunOutcome runLocked(const std::vector<ApplePhotoImportCandidate>& candidates, const QString& label,
                       const std::optional<ApplePhotoImportJournal>& priorJournal, const BatchCallback& onBatchCommitted);
  std::optional<QString> save(const ApplePhotoImportJournal& journal);
  // The stored journal, or what to answer at once: nothing when missing, a block when unreadable.
  std::variant<ApplePhotoImportJournal, RecoveryState> loadStored() const;
  // Hands the pending batches to the index; a journal that waited only for them is settled.
  // False when there was nothing to hand over.
  bool flushInto(ApplePhotoImportJournal& journal);
  // The journal, blocked while a write is in flight.
  static RecoveryState stateOf(const ApplePhotoImportJournal& journal);

  std::shared_ptr<ApplePhotoImportingBackend> backend_;
  std::shared_ptr<ApplePhotoIndexPersisting> indexStore_;
  std::shared_ptr<ApplePhotoImportJournalPersisting> journalStore_;
  int chunkSize_;
  Now now_;
  std::atomic<bool> running_{false};
  std::atomic<bool> cancel_{false};
  std::mutex operation_;
};
