/*
 * Keeps inotify watches on the folders of the given trees and turns kernel events into batches of
 * paths with flags. After start has walked the roots, the notifier wakes readEvents, handleEvent
 * updates the watch tables and queues reports, and scheduleDelivery decides when deliver sends
 * them. Events name just a descriptor, so the two maps between descriptors and paths must change
 * together whenever a folder appears, moves or goes. Mount changes arrive separately through
 * syncMounts.
 */
#include "InotifyTreeWatcher.h"

#include "MountTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QStringDecoder>
#include <QTimer>

#include <cerrno>
#include <dirent.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// IN_CLOSE_WRITE stands in for IN_MODIFY, so a long write is reported when the writer closes the
// file, not at every chunk.
constexpr quint32 kWatchMask = IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB |
                               IN_DELETE_SELF | IN_MOVE_SELF;

bool isSameOrBelow(const QString& path, const QString& top) {
  if (path == top) return true;
  if (top == QLatin1String("/")) return path.startsWith(QLatin1Char('/'));
  // The separator check keeps siblings apart: /a/bc starts with /a/b but does not lie below it.
  return path.size() > top.size() && path.startsWith(top) && path[top.size()] == QLatin1Char('/');
}

// Names that are not UTF-8 cannot travel as text; such entries are left out.
bool decodeName(const QByteArray& raw, QString& out) {
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  out = decoder(raw);
  return !decoder.hasError();
}

QStringList subfolders(const QString& dir) {
  QStringList result;
  DIR* handle = ::opendir(QFile::encodeName(dir).constData());
  if (!handle) return result;
  while (const dirent* entry = ::readdir(handle)) {
    const QByteArray name(entry->d_name);
    if (name == "." || name == "..") continue;
    QString decoded;
    if (!decodeName(name, decoded)) continue;
    const QString child = dir == QLatin1String("/") ? dir + decoded : dir + QLatin1Char('/') + decoded;
    bool isDir = entry->d_type == DT_DIR;
    // Some file systems leave the type unknown. lstat does not follow links, so a link to a folder
    // is not walked, which also keeps link loops out.
    if (entry->d_type == DT_UNKNOWN) {
      struct stat info {};
      isDir = ::lstat(QFile::encodeName(child).constData(), &info) == 0 && S_ISDIR(info.st_mode);
    }
    if (isDir) result.append(child);
  }
  ::closedir(handle);
  return result;
}

}  // namespace

InotifyTreeWatcher::InotifyTreeWatcher(const QStringList& roots, std::chrono::milliseconds latency, int watchLimit,
                                       QObject* parent)
    : FileEventStream(parent), latency_(latency), watchLimit_(watchLimit) {
  for (const QString& root : roots) roots_.append(QDir::cleanPath(root));
  // Non-blocking mode is required: readEvents reads until nothing is left, and a blocking read
  // would hang the thread there.
  fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  latencyTimer_ = new QTimer(this);
  latencyTimer_->setSingleShot(true);
  latencyTimer_->setTimerType(Qt::PreciseTimer);  // a coarse timer may fire up to 5 % early
  connect(latencyTimer_, &QTimer::timeout, this, &InotifyTreeWatcher::deliver);
}

InotifyTreeWatcher::~InotifyTreeWatcher() {
  stop();
  if (fd_ >= 0) ::close(fd_);
}

bool InotifyTreeWatcher::start() {
  if (fd_ < 0) return false;
  if (running_) return true;
  running_ = true;
  notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &InotifyTreeWatcher::readEvents);
  mounts_ = new MountTable(this);
  connect(mounts_, &MountTable::changed, this, &InotifyTreeWatcher::syncMounts);
  // Mounts already present are recorded before the walk, so syncMounts reports only what changes
  // afterwards.
  const QStringList points = mountPointsInTrees();
  mountPoints_ = QSet<QString>(points.begin(), points.end());
  for (const QString& root : roots_) watchTree(root);
  // Folders that could not be watched are already queued here, so eventsArrived may fire before
  // start returns; connect to it first.
  scheduleDelivery();
  return true;
}

void InotifyTreeWatcher::stop() {
  if (!running_) return;
  running_ = false;
  delete notifier_;
  notifier_ = nullptr;
  delete mounts_;
  mounts_ = nullptr;
  latencyTimer_->stop();
  for (auto it = pathOfWatch_.cbegin(); it != pathOfWatch_.cend(); ++it) ::inotify_rm_watch(fd_, it.key());
  pathOfWatch_.clear();
  watchOfPath_.clear();
  pendingPaths_.clear();
  pendingFlags_.clear();
}

bool InotifyTreeWatcher::addWatch(const QString& dir, bool followLink) {
  // The watcher's own limit fails with the same errno as the kernel's, so watchTree treats both
  // alike. A negative limit means none, and a path already in the table is let through.
  if (watchLimit_ >= 0 && !watchOfPath_.contains(dir) && pathOfWatch_.size() >= watchLimit_) {
    errno = ENOSPC;
    return false;
  }
  const quint32 mask = kWatchMask | IN_ONLYDIR | (followLink ? 0u : quint32(IN_DONT_FOLLOW));
  const int wd = ::inotify_add_watch(fd_, QFile::encodeName(dir).constData(), mask);
  if (wd < 0) return false;
  // The same folder reached under a new name (after a move we did not see) keeps one entry.
  if (const auto old = pathOfWatch_.constFind(wd); old != pathOfWatch_.cend() && *old != dir) {
    watchOfPath_.remove(*old);
  }
  pathOfWatch_.insert(wd, dir);
  watchOfPath_.insert(dir, wd);
  return true;
}

void InotifyTreeWatcher::watchTree(const QString& top) {
  QStringList stack{top};
  while (!stack.isEmpty()) {
    const QString dir = stack.takeLast();
    // A root may itself be a link and is followed; a link found further down is refused with
    // ENOTDIR.
    if (!addWatch(dir, dir == top && roots_.contains(dir))) {
      // A vanished folder is reported by its parent; any other failure leaves the folder
      // unwatched, so its reader has to look at it by itself.
      if (errno != ENOENT && errno != ENOTDIR) report(dir, MustScanSubDirs);
      continue;
    }
    // Listing after adding the watch leaves no gap: a subfolder made in between shows up in the
    // listing, as an event, or both. Meeting it twice is harmless, as inotify returns the same
    // descriptor for the same folder.
    stack.append(subfolders(dir));
  }
}

void InotifyTreeWatcher::forgetWatch(int wd) {
  const auto it = pathOfWatch_.find(wd);
  if (it == pathOfWatch_.end()) return;
  // A mount can leave two descriptors under one path, the covered folder's and the volume's. The
  // path entry goes only if it still belongs to this descriptor.
  if (watchOfPath_.value(*it, -1) == wd) watchOfPath_.remove(*it);
  pathOfWatch_.erase(it);
}

// Drops the table entries for a folder and all below it. Pass removeWatches when the folders live
// on elsewhere; for deleted ones the kernel removes the watches itself. Descriptors are collected
// first because forgetWatch erases from the map being walked.
void InotifyTreeWatcher::forgetTree(const QString& top, bool removeWatches) {
  QList<int> gone;
  for (auto it = pathOfWatch_.cbegin(); it != pathOfWatch_.cend(); ++it) {
    if (isSameOrBelow(it.value(), top)) gone.append(it.key());
  }
  for (int wd : gone) {
    if (removeWatches) ::inotify_rm_watch(fd_, wd);
    forgetWatch(wd);
  }
}

void InotifyTreeWatcher::renameTree(const QString& from, const QString& to) {
  QList<std::pair<int, QString>> moved;
  for (auto it = pathOfWatch_.cbegin(); it != pathOfWatch_.cend(); ++it) {
    // Watches follow the folder, not its name, so only the paths need rewriting: moving /r/a to
    // /r/b turns /r/a/x into /r/b plus /x.
    if (isSameOrBelow(it.value(), from)) moved.append({it.key(), to + it.value().mid(from.size())});
  }
  for (const auto& [wd, path] : moved) {
    forgetWatch(wd);
    pathOfWatch_.insert(wd, path);
    watchOfPath_.insert(path, wd);
  }
}

bool InotifyTreeWatcher::isInTrees(const QString& path) const {
  for (const QString& root : roots_) {
    if (isSameOrBelow(path, root)) return true;
  }
  return false;
}

QStringList InotifyTreeWatcher::mountPointsInTrees() const {
  QStringList inside;
  for (const QString& point : MountTable::mountPoints()) {
    if (isInTrees(point) && !inside.contains(point)) inside.append(point);
  }
  return inside;
}

void InotifyTreeWatcher::syncMounts() {
  const QStringList now = mountPointsInTrees();
  const QSet<QString> current(now.begin(), now.end());
  for (const QString& point : now) {
    if (mountPoints_.contains(point)) continue;
    // The old watches see the covered folder; the mounted tree needs its own.
    watchTree(point);
    report(point, Mount);
  }
  for (const QString& point : std::as_const(mountPoints_)) {
    if (current.contains(point)) continue;
    report(point, Unmount);
    // What the volume covered is visible again.
    if (QFileInfo::exists(point)) watchTree(point);
  }
  mountPoints_ = current;
  scheduleDelivery();
}

void InotifyTreeWatcher::readEvents() {
  // The buffer is read through inotify_event pointers, hence the alignment.
  alignas(inotify_event) char buffer[64 * 1024];
  QHash<quint32, QString> movedAway;  // folders moved out of a watched folder, by cookie
  while (true) {
    const ssize_t length = ::read(fd_, buffer, sizeof buffer);
    if (length <= 0) break;
    for (ssize_t offset = 0; offset < length;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
      const QByteArray name = event->len > 0 ? QByteArray(event->name) : QByteArray();
      handleEvent(event->wd, event->mask, event->cookie, name, movedAway);
      // The length counts the null padding after the name, so stepping by the name's own length
      // would land inside the padding.
      offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  // A folder that left without arriving elsewhere in the trees is no longer ours; its
  // watches would report under stale paths.
  for (const QString& path : std::as_const(movedAway)) forgetTree(path, true);
  scheduleDelivery();
}

void InotifyTreeWatcher::handleEvent(int wd, quint32 mask, quint32 cookie, const QByteArray& name,
                                     QHash<quint32, QString>& movedAway) {
  // An overflow event carries no valid descriptor, so it has to be handled before the lookup
  // below.
  if (mask & IN_Q_OVERFLOW) {
    for (const QString& root : std::as_const(roots_)) report(root, KernelDropped | MustScanSubDirs);
    // Folders created while events were lost have no watches yet.
    for (const QString& root : std::as_const(roots_)) watchTree(root);
    return;
  }
  const auto found = pathOfWatch_.constFind(wd);
  // Events still queued for a watch that was dropped meanwhile end here.
  if (found == pathOfWatch_.cend()) return;
  const QString dir = *found;
  if (mask & IN_IGNORED) {
    forgetWatch(wd);
    return;
  }
  if (mask & IN_UNMOUNT) {
    // Whichever notices the unmount first, this event or syncMounts, takes the point out of the
    // set, so it is reported once.
    if (mountPoints_.remove(dir)) report(dir, Unmount);
    return;
  }
  if (name.isEmpty()) {
    // Events of the watched folder itself; its parent reports them, except for a root.
    if ((mask & (IN_DELETE_SELF | IN_MOVE_SELF)) && roots_.contains(dir)) {
      report(dir, ItemIsDir);
      // The moved root keeps its watches, which would go on reporting under the old path.
      if (mask & IN_MOVE_SELF) forgetTree(dir, true);
    }
    return;
  }
  QString decoded;
  if (!decodeName(name, decoded)) return;
  const QString path = dir == QLatin1String("/") ? dir + decoded : dir + QLatin1Char('/') + decoded;
  if (!(mask & IN_ISDIR)) {
    report(path, 0);
    return;
  }
  if (mask & IN_CREATE) {
    // Files put into the new folder before its watch existed give no events; the folder's own
    // report below is the only sign of them.
    watchTree(path);
  } else if (mask & IN_MOVED_FROM) {
    // The watches stay until the matching arrival turns up or readEvents has drained the queue.
    movedAway.insert(cookie, path);
  } else if (mask & IN_MOVED_TO) {
    const auto from = movedAway.find(cookie);
    if (from != movedAway.end() && cookie != 0) {
      renameTree(*from, path);
      movedAway.erase(from);
    } else {
      // Its departure was not seen, as when it comes from outside the trees, so it has no watches
      // to rename.
      watchTree(path);
    }
  } else if (mask & IN_DELETE) {
    forgetTree(path, false);
  }
  report(path, ItemIsDir);
}

void InotifyTreeWatcher::report(const QString& path, quint32 flags) {
  // The two lists run in parallel: the flags at an index belong to the path at that index.
  pendingPaths_.append(path);
  pendingFlags_.append(flags);
}

void InotifyTreeWatcher::scheduleDelivery() {
  // A running timer will take along whatever is queued until it fires. With a latency of 500 ms
  // and a delivery 200 ms ago, the timer below is set to 300 ms.
  if (pendingPaths_.isEmpty() || latencyTimer_->isActive()) return;
  // The first events after a quiet spell go out at once; later ones wait out the latency.
  const qint64 wait = sinceDelivery_.isValid() ? latency_.count() - sinceDelivery_.elapsed() : 0;
  if (wait <= 0) {
    deliver();
  } else {
    latencyTimer_->start(static_cast<int>(wait));
  }
}

void InotifyTreeWatcher::deliver() {
  if (pendingPaths_.isEmpty()) return;
  // The queues are emptied and the clock restarted before the signal, so reports made while a
  // receiver runs go into a fresh batch and wait out the latency.
  const QStringList paths = std::exchange(pendingPaths_, {});
  const QList<quint32> flags = std::exchange(pendingFlags_, {});
  sinceDelivery_.start();
  emit eventsArrived(paths, flags);
}
