#include "index/WatcherQueue.h"

#include "base/ThreadPriority.h"

#include "base/PathText.h"
#include "base/Volumes.h"
#include "index/Revision.h"

#include <iostream>

#include <dirent.h>
#include <sys/stat.h>

namespace orvane {

namespace {

bool isUnderAny(const std::string& path, const std::vector<std::string>& folders) {
  for (const auto& folder : folders) {
    if (isUnder(path, folder)) return true;
  }
  return false;
}

// Where the user's volumes are mounted on this system.
bool isUserVolumePath(const std::string& path) {
  for (const char* top : {"/media/", "/run/media/", "/mnt/"}) {
    const std::string prefix(top);
    if (path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0) return true;
  }
  return false;
}

bool isEmptyFolder(const std::string& path) {
  DIR* dir = ::opendir(path.c_str());
  if (!dir) return true;
  bool empty = true;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") {
      empty = false;
      break;
    }
  }
  ::closedir(dir);
  return empty;
}

// Whether a root can be reconciled now. A volume that is not mounted usually leaves an empty
// mount-point folder behind; walking that would take every file of the volume out of the
// index, so such a root counts as offline.
bool isReachable(const std::string& root) {
  struct stat info {};
  if (::stat(root.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
  if (!isUserVolumePath(root)) return true;
  if (isUnderAny(root, Volumes::mountPoints())) return true;
  return !isEmptyFolder(root);
}

}  // namespace

WatcherQueue::WatcherQueue(Database& db, std::shared_ptr<Indexer> indexer)
    : db_(db), indexer_(std::move(indexer)), stopper_("watcher", "watcher", nlohmann::json::object()) {
  thread_ = std::thread([this] {
    ThreadPriority::markBackground();
    run();
  });
}

WatcherQueue::~WatcherQueue() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  stopper_.requestStop();
  wake_.notify_all();
  thread_.join();
}

void WatcherQueue::push(Work work) {
  {
    const std::lock_guard lock(mutex_);
    work_.push_back(std::move(work));
  }
  wake_.notify_one();
}

void WatcherQueue::addEvents(std::vector<std::string> paths, std::vector<std::string> rescanDirs, bool dropped) {
  Work work;
  work.paths = std::move(paths);
  work.rescanDirs = std::move(rescanDirs);
  if (dropped) work.reconcileScope = std::vector<std::string>{};
  push(std::move(work));
}

void WatcherQueue::addReconcile(std::vector<std::string> scopePaths) {
  Work work;
  for (auto& path : scopePaths) path = withoutTrailingSlashes(path);
  work.reconcileScope = std::move(scopePaths);
  push(std::move(work));
}

void WatcherQueue::volumeEvent(bool mounted, const std::string& mountPath) {
  const std::string path = withoutTrailingSlashes(mountPath);
  setAvailability(path, mounted);
  if (mounted) addReconcile({path});
}

bool WatcherQueue::reconciling() const {
  const std::lock_guard lock(mutex_);
  return busy_ || !work_.empty();
}

void WatcherQueue::run() {
  while (true) {
    Work work;
    {
      std::unique_lock lock(mutex_);
      busy_ = false;
      wake_.wait(lock, [this] { return stopping_ || !work_.empty(); });
      if (stopping_) return;
      work = std::move(work_.front());
      work_.pop_front();
      busy_ = true;
    }
    try {
      process(work);
    } catch (const std::exception& e) {
      std::cerr << "orvane-core: watcher work failed: " << e.what() << std::endl;
    }
  }
}

void WatcherQueue::process(const Work& work) {
  // The indexer takes in only what a walk of the roots would find; a folder that is gone
  // takes its files out of the index.
  if (!work.paths.empty()) indexer_->indexPaths(work.paths);
  for (const auto& folder : work.rescanDirs) indexer_->rescanFolder(folder);
  if (work.reconcileScope) reconcile(*work.reconcileScope);
}

void WatcherQueue::reconcile(const std::vector<std::string>& scope) {
  struct Walk {
    std::string folder;
    bool wholeRoot;
  };
  std::vector<Walk> walks;
  for (const auto& root : indexer_->rootPaths()) {
    if (stopper_.stopRequested()) return;
    // The whole root, or only the scope folders that lie inside it.
    bool whole = scope.empty();
    std::vector<std::string> folders;
    for (const auto& path : scope) {
      if (isUnder(root, path)) {
        whole = true;
      } else if (isUnder(path, root)) {
        folders.push_back(path);
      }
    }
    if (!whole && folders.empty()) continue;
    if (!isReachable(root)) {
      setAvailability(root, false);
      continue;
    }
    setAvailability(root, true);
    if (whole) {
      walks.push_back({root, true});
    } else {
      for (const auto& folder : folders) walks.push_back({folder, false});
    }
  }
  // A card that is a root of its own inside a containing root is walked once, by the outer
  // walk; of two walks of one folder, the whole root's is kept.
  const auto covers = [&](size_t outer, size_t inner) {
    const Walk& o = walks[outer];
    const Walk& i = walks[inner];
    if (o.folder == i.folder) return o.wholeRoot != i.wholeRoot ? o.wholeRoot : outer < inner;
    return indexer_->walkReaches(o.folder, i.folder);
  };
  for (size_t i = 0; i < walks.size(); ++i) {
    if (stopper_.stopRequested()) return;
    bool covered = false;
    for (size_t o = 0; o < walks.size() && !covered; ++o) covered = o != i && covers(o, i);
    if (covered) continue;
    if (walks[i].wholeRoot) {
      indexer_->scanRoot(walks[i].folder, &stopper_);
    } else {
      indexer_->rescanFolder(walks[i].folder);
    }
  }
}

void WatcherQueue::setAvailability(const std::string& folder, bool online) {
  const std::string low = folder == "/" ? "/" : folder + "/";
  const std::string high = folder == "/" ? "0" : folder + "0";  // '0' follows '/'
  const int flag = online ? 1 : 0;
  db_.write([&](Connection& db) {
    db.prepare(
          "UPDATE roots SET availability = ?, updated_at = ? "
          "WHERE (root_path = ? OR (root_path > ? AND root_path < ?)) AND availability <> ?")
        .bind(1, online ? "online" : "offline")
        .bind(2, unixNow())
        .bind(3, folder)
        .bind(4, low)
        .bind(5, high)
        .bind(6, online ? "online" : "offline")
        .run();
    const int roots = db.changes();
    int files = 0;
    for (const char* sql : {"UPDATE files SET online = ? WHERE (path = ? OR (path > ? AND path < ?)) AND online <> ?",
                            "UPDATE stacks SET online = ? WHERE (display_path = ? OR (display_path > ? AND "
                            "display_path < ?)) AND online <> ?"}) {
      db.prepare(sql).bind(1, flag).bind(2, folder).bind(3, low).bind(4, high).bind(5, flag).run();
      files += db.changes();
    }
    if (files > 0) {
      Revision::bump(db, {"gallery", "drives"});
    } else if (roots > 0) {
      Revision::bump(db, {"drives"});
    }
  });
}

}  // namespace orvane
