#pragma once

#include "index/Database.h"
#include "index/Indexer.h"
#include "jobs/JobRegistry.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace orvane {

// The file watcher's work, accepted at once and done in order on one thread: changed
// paths, folders to rescan, reconciliations of roots and mounted volumes. Every path is
// looked at when its turn comes, so batches that arrive out of order do no harm.
class WatcherQueue {
 public:
  // The queue shares its indexer: its thread may still be in a walk when the routes that made
  // it let go.
  WatcherQueue(Database& db, std::shared_ptr<Indexer> indexer);
  ~WatcherQueue();
  WatcherQueue(const WatcherQueue&) = delete;
  WatcherQueue& operator=(const WatcherQueue&) = delete;

  void addEvents(std::vector<std::string> paths, std::vector<std::string> rescanDirs, bool dropped);
  // All roots, or only those inside (or holding) the scope paths.
  void addReconcile(std::vector<std::string> scopePaths);
  // Marks the roots and files on the volume online or offline at once; a mounted volume's
  // roots are then reconciled in turn.
  void volumeEvent(bool mounted, const std::string& mountPath);

  // True from the moment work is accepted until all of it is done.
  bool reconciling() const;

 private:
  struct Work {
    std::vector<std::string> paths;
    std::vector<std::string> rescanDirs;
    std::optional<std::vector<std::string>> reconcileScope;  // empty list: every root
  };

  void push(Work work);
  void run();
  void process(const Work& work);
  void reconcile(const std::vector<std::string>& scope);
  void setAvailability(const std::string& folder, bool online);

  Database& db_;
  std::shared_ptr<Indexer> indexer_;
  Job stopper_;  // tells a long walk to give up at shutdown
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Work> work_;
  bool busy_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace orvane
