#include "index/Indexer.h"

#include "base/Fnv1a.h"
#include "base/PathText.h"
#include "base/ThreadPriority.h"
#include "base/Volumes.h"
#include "index/PathGuard.h"
#include "index/ScanPipeline.h"
#include "index/Revision.h"
#include "jobs/JobRegistry.h"
#include "media/CaptureTimes.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <future>
#include <sstream>
#include <thread>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>

namespace orvane {

namespace {

// Files read and written per transaction: small enough that the gallery sees a first scan
// grow every fraction of a second, large enough that commits stay cheap.
constexpr size_t kBatchSize = 1024;
// A long scan's batches grow with what it has written (a quarter of it, up to this many):
// each commit writes every index page its batch touched, and at 100,000 files a batch of
// 1024 touched nearly one page per file in each of the files table's indexes.
constexpr size_t kMaxScanBatch = 16384;
// The writer's page cache while a bulk batch builds its indexes (see writeBatch).
constexpr int kIndexBuildCacheKiB = 16 << 10;
// How often a scan on a full disk tries its write again.
constexpr auto kDiskFullRetry = std::chrono::seconds(2);
// A still's video twin of at most this length is its live-photo motion, not a clip of its own.
constexpr double kLiveVideoMaxSec = 10.0;
// The "volumes" facet word of files on the machine's own disks.
constexpr const char* kLocalVolume = "本机";

// Thrown inside a batch's transaction when its scan is asked to stop: the batch is rolled
// back (the next scan reads those files again) rather than finished, so a stop takes effect
// within a fraction of a second even in a batch of thousands of files.
struct ScanStopped {};
// How many files a batch handles between looks at its scan's stop request.
constexpr size_t kStopCheckEvery = 256;
// Files a batch writes at a time, each run as soon as it is read.
constexpr size_t kWriteChunk = 1024;
// How long a batch's transaction waits for a run to be read before it ends the batch there.
constexpr auto kReadPatience = std::chrono::milliseconds(250);
// A root new to the index with at least this many files (and as many as the index holds
// already) is written in bulk: see Indexer::writeBatch.
constexpr size_t kBulkMinFiles = 4096;
// The indexes a batch's own statements read (the shot groups of its files and their stacks):
// they stay while a bulk batch writes.
constexpr const char* kKeptInBulk[] = {"files_group", "stacks_group"};

std::string envFolder(const char* variable, const std::string& fallbackUnderHome) {
  const char* value = std::getenv(variable);
  if (value && value[0] == '/') return withoutTrailingSlashes(value);
  const char* home = std::getenv("HOME");
  return withoutTrailingSlashes(std::string(home ? home : "") + "/" + fallbackUnderHome);
}

// Files of one shot share their folder and base name: IMG_1.JPG, IMG_1.CR2 and IMG_1.MOV.
std::string groupKeyOf(const std::string& dir, const std::string& name) {
  const auto dot = name.rfind('.');
  return dir + "/" + lowerAscii(dot == std::string::npos ? name : name.substr(0, dot));
}

// The root a path belongs to: the deepest registered root that holds it.
std::string rootFor(const std::string& path, const std::vector<std::string>& roots, const std::string& fallback) {
  const std::string* best = nullptr;
  for (const auto& root : roots) {
    if (isUnder(path, root) && (!best || root.size() > best->size())) best = &root;
  }
  return best ? *best : fallback;
}

}  // namespace

namespace {

// The "volumes" facet word: the name of the user volume a file lies on, or "本机".
std::string volumeFor(const std::string& path, const std::vector<std::string>& mounts) {
  for (const auto& mount : mounts) {
    if (isUnder(path, mount)) return lastPathComponent(mount);
  }
  return kLocalVolume;
}

// Whether a missing file was indexed on a user volume that is not mounted now. Unplugging a
// card usually leaves its empty mount-point folder behind, so its files look deleted to a
// walk of a folder that holds the mount point; they are only out of reach.
bool onUnmountedVolume(const std::string& path, const std::string& volume, const std::vector<std::string>& mounts) {
  if (volume.empty() || volume == kLocalVolume) return false;
  return std::none_of(mounts.begin(), mounts.end(),
                      [&](const std::string& mount) { return isUnder(path, mount) && lastPathComponent(mount) == volume; });
}

bool isGone(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

int stillRank(const std::string& ext) {
  if (ext == "jpg" || ext == "jpeg") return 0;
  if (ext == "heic" || ext == "heif" || ext == "hif" || ext == "avif") return 1;
  return 2;
}

struct GroupFile {
  std::string path;
  std::string ext;
  bool isRaw = false;
  bool isVideo = false;
  std::optional<double> duration;
  std::optional<std::string> captureTime;
  double mtime = 0;
  std::int64_t online = 1;
  // What stacking gives the file: its stack, and for a still with a live video (or the video)
  // the other half of the pair.
  std::string stackId;
  std::optional<std::string> pair;
  // What the index holds of those for the file, so that an unchanged one is not written again.
  std::string heldStackId;
  std::optional<std::string> heldPair;
  std::optional<int> subSecMs;  // the capture time's fraction of a second
};

// One row of the stacks table.
struct StackRow {
  std::string id;
  std::string displayPath;
  std::optional<std::string> rawPath;
  std::optional<std::string> videoPath;
  std::string sortTime;
  std::int64_t online = 1;
};

// What orders the library, newest first: the capture time with its fraction of a second, so
// that the frames of a burst keep their order within a second ("…:11.050" after "…:11"), or
// the file time for a file without one.
std::string sortTimeOf(const GroupFile& f) {
  if (!f.captureTime) return Indexer::wallTime(f.mtime);
  std::string time = *f.captureTime;
  if (f.subSecMs && *f.subSecMs > 0) {
    char fraction[8];
    std::snprintf(fraction, sizeof fraction, ".%03d", std::clamp(*f.subSecMs, 0, 999));
    time += fraction;
  }
  return time;
}

// Stacks a shot group (its files in path order): the best still leads, with the RAW twin and
// a short video as live photo; every other file stands alone. Fills each file's stack and pair.
std::vector<StackRow> stackGroup(std::vector<GroupFile>& files) {
  std::vector<GroupFile*> stills;
  std::vector<GroupFile*> raws;
  std::vector<GroupFile*> videos;
  for (auto& f : files) (f.isVideo ? videos : f.isRaw ? raws : stills).push_back(&f);
  std::stable_sort(stills.begin(), stills.end(),
                   [](const GroupFile* a, const GroupFile* b) { return stillRank(a->ext) < stillRank(b->ext); });

  struct Stack {
    GroupFile* display;
    GroupFile* raw = nullptr;
    GroupFile* video = nullptr;
  };
  std::vector<Stack> stacks;
  auto take = [](std::vector<GroupFile*>& list) {
    GroupFile* first = list.front();
    list.erase(list.begin());
    return first;
  };
  if (!stills.empty()) {
    Stack lead{take(stills)};
    if (!raws.empty()) lead.raw = take(raws);
    stacks.push_back(lead);
  } else if (!raws.empty()) {
    stacks.push_back(Stack{take(raws)});
  }
  if (!stacks.empty()) {
    const auto live = std::find_if(videos.begin(), videos.end(), [](const GroupFile* v) {
      return v->duration && *v->duration > 0 && *v->duration <= kLiveVideoMaxSec;
    });
    if (live != videos.end()) {
      stacks.front().video = *live;
      videos.erase(live);
    }
  }
  for (auto* list : {&stills, &raws, &videos}) {
    for (GroupFile* f : *list) stacks.push_back(Stack{f});
  }

  std::vector<StackRow> rows;
  for (const auto& s : stacks) {
    StackRow row{Indexer::stackIdFor(s.display->path), s.display->path, std::nullopt, std::nullopt,
                 sortTimeOf(*s.display), s.display->online};
    s.display->stackId = row.id;
    s.display->pair = std::nullopt;
    if (s.video) {
      row.videoPath = s.video->path;
      s.display->pair = s.video->path;
      s.video->stackId = row.id;
      s.video->pair = s.display->path;
    }
    if (s.raw) {
      row.rawPath = s.raw->path;
      s.raw->stackId = row.id;
      s.raw->pair = std::nullopt;
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// A file of a shot group from a row of path, ext, is_raw, media_type, duration_sec,
// capture_time, mtime, online, stack_id, live_photo_pair_path and capture_subsec_ms.
GroupFile groupFile(Statement& row) {
  GroupFile f{row.text(0), row.text(1), row.int64(2) != 0, row.text(3) == "video", row.optReal(4), row.optText(5),
              row.real(6), row.int64(7), {}, {}, row.text(8), row.optText(9)};
  if (const auto ms = row.optInt64(10)) f.subSecMs = static_cast<int>(*ms);
  return f;
}

// Rebuilds the stacks of shot groups from their files. Its statements are prepared once per
// write transaction, not once per group.
class Restacker {
 public:
  explicit Restacker(Connection& db)
      : select_(db.prepare("SELECT path, ext, is_raw, media_type, duration_sec, capture_time, mtime, online, stack_id, "
                           "live_photo_pair_path, capture_subsec_ms FROM files WHERE group_key = ? ORDER BY path")),
        clear_(db.prepare("DELETE FROM stacks WHERE group_key = ?")),
        setStack_(db.prepare("UPDATE files SET stack_id = ?, live_photo_pair_path = ? WHERE path = ?")),
        insert_(db.prepare("INSERT OR REPLACE INTO stacks (stack_id, group_key, display_path, raw_path, live_video_path, "
                           "sort_time, online) VALUES (?, ?, ?, ?, ?, ?, ?)")) {}

  void restack(const std::string& groupKey) {
    std::vector<GroupFile> files = members(groupKey);
    const auto rows = stackGroup(files);
    clear(groupKey);
    for (const auto& f : files) assign(f);
    insert(groupKey, rows);
  }
  // The group's files as the index holds them, in path order.
  std::vector<GroupFile> members(std::string_view groupKey) {
    select_.reset();
    select_.bind(1, groupKey);
    std::vector<GroupFile> files;
    while (select_.step()) files.push_back(groupFile(select_));
    return files;
  }
  // What the index holds of the groups from first to last (in key order): their files by group,
  // each in path order, and the groups that have stacks. One walk of each group index for a
  // batch of a root new to the index, whose groups it mostly does not hold, rather than a
  // lookup of every group.
  std::map<std::string, std::vector<GroupFile>, std::less<>> membersBetween(Connection& db, std::string_view first,
                                                                           std::string_view last,
                                                                           std::set<std::string, std::less<>>& stacked) {
    std::map<std::string, std::vector<GroupFile>, std::less<>> groups;
    auto files = db.prepare(
        "SELECT path, ext, is_raw, media_type, duration_sec, capture_time, mtime, online, stack_id, "
        "live_photo_pair_path, capture_subsec_ms, group_key FROM files WHERE group_key BETWEEN ? AND ? "
        "ORDER BY group_key, path");
    files.bind(1, first).bind(2, last);
    while (files.step()) groups[files.text(11)].push_back(groupFile(files));
    auto stacks = db.prepare("SELECT DISTINCT group_key FROM stacks WHERE group_key BETWEEN ? AND ?");
    stacks.bind(1, first).bind(2, last);
    while (stacks.step()) stacked.insert(stacks.text(0));
    return groups;
  }
  void clear(std::string_view groupKey) {
    clear_.reset();
    clear_.bind(1, groupKey).run();
  }
  void assign(const GroupFile& f) {
    if (f.stackId == f.heldStackId && f.pair == f.heldPair) return;
    setStack_.reset();
    setStack_.bind(1, f.stackId).bind(2, f.pair).bind(3, f.path).run();
  }
  void insert(std::string_view groupKey, const std::vector<StackRow>& rows) {
    for (const auto& row : rows) {
      insert_.reset();
      insert_.bindKept(1, row.id)
          .bindKept(2, groupKey)
          .bindKept(3, row.displayPath)
          .bindKept(4, row.rawPath)
          .bindKept(5, row.videoPath)
          .bindKept(6, row.sortTime)
          .bind(7, row.online)
          .run();
    }
  }

 private:
  Statement select_;
  Statement clear_;
  Statement setStack_;
  Statement insert_;
};

// Writes a file's row. Without the trigger (a bulk batch), the row carries its stack's sort
// time; otherwise the trigger writes it as the stacks go in.
constexpr const char* kUpsertFile = R"sql(
      INSERT INTO files (path, name, ext, dir, group_key, size, mtime, width, height, capture_time, capture_month,
        capture_year, camera_model, lens_model, is_raw, is_panoramic, latitude, longitude, media_type, duration_sec,
        content_identifier, source, volume, source_root, stack_id, live_photo_pair_path, online, indexed_at,
        capture_subsec_ms, display_sort, stack_has_raw, orientation)
      VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, ?22,
        ?23, ?24, ?26, ?27, 1, ?25, ?28, ?29, ?30, ?31)
      ON CONFLICT(path) DO UPDATE SET size = excluded.size, mtime = excluded.mtime, width = excluded.width,
        height = excluded.height, capture_time = excluded.capture_time, capture_subsec_ms = excluded.capture_subsec_ms,
        capture_month = excluded.capture_month,
        capture_year = excluded.capture_year, camera_model = excluded.camera_model, lens_model = excluded.lens_model,
        is_panoramic = excluded.is_panoramic, latitude = excluded.latitude, longitude = excluded.longitude,
        duration_sec = excluded.duration_sec, content_identifier = excluded.content_identifier,
        source = excluded.source, volume = excluded.volume, source_root = excluded.source_root, online = 1,
        indexed_at = excluded.indexed_at, stack_id = excluded.stack_id,
        live_photo_pair_path = excluded.live_photo_pair_path, orientation = excluded.orientation
    )sql";

// Drops the secondary indexes of files and stacks (but those a batch reads) and the trigger
// that copies a new stack's sort time to its display file (a bulk batch writes it with the
// row), and hands back their definitions. Entering 100,000 rows one by one into the indexes
// costs more than building the indexes again from the sorted table; the drop and
// the build are in one transaction, so no reader and no restart ever sees the index without them.
std::vector<std::string> dropForBulk(Connection& db) {
  std::vector<std::tuple<std::string, std::string, std::string>> dropped;
  auto list = db.prepare(
      "SELECT type, name, sql FROM sqlite_master WHERE ((type = 'index' AND tbl_name IN ('files', 'stacks')) OR "
      "(type = 'trigger' AND name = 'stacks_display_added')) AND sql IS NOT NULL ORDER BY type, name");
  while (list.step()) {
    std::string name = list.text(1);
    if (std::find(std::begin(kKeptInBulk), std::end(kKeptInBulk), name) == std::end(kKeptInBulk)) {
      dropped.emplace_back(list.text(0), std::move(name), list.text(2));
    }
  }
  std::vector<std::string> definitions;
  for (auto& [type, name, sql] : dropped) {
    // Names are the schema's own, never a double quote among them.
    db.exec("DROP " + std::string(type == "index" ? "INDEX" : "TRIGGER") + " \"" + name + "\"");
    definitions.push_back(std::move(sql));
  }
  return definitions;
}

std::set<std::string> domainsFor(bool touchedGps) {
  std::set<std::string> domains{"gallery", "bursts", "duplicates"};
  if (touchedGps) domains.insert("gps");
  return domains;
}

}  // namespace

IndexSummary& IndexSummary::operator+=(const IndexSummary& other) {
  seen += other.seen;
  added += other.added;
  updated += other.updated;
  unchanged += other.unchanged;
  removed += other.removed;
  wentOffline += other.wentOffline;
  backOnline += other.backOnline;
  unreadable += other.unreadable;
  nonUtf8Names += other.nonUtf8Names;
  emptyFiles += other.emptyFiles;
  tooLongPaths += other.tooLongPaths;
  batches += other.batches;
  return *this;
}

struct Indexer::Probed {
  // What the reading thread found, with what the row holds besides the metadata, worked out
  // there so that the single writer only writes.
  struct Read {
    MediaKind kind = MediaKind::None;
    MediaInfo info;
    std::string name;
    std::string dir;
    std::string ext;
    std::string groupKey;
    std::string source;
    std::string volume;
    std::string year;   // "yyyy": capture time, or file time without one
    std::string month;  // "yyyy-MM"
  };

  FoundFile file;
  bool existed = false;
  std::string sourceRoot;
  // Empty until read, and when the file could not be opened. Made by the reading thread: the
  // list of files to read is made on one thread before any reading starts, and at 700 bytes a
  // file (the reading's fields in place) making it held up a first scan of 100,000 photos by a
  // third of a second.
  std::unique_ptr<const Read> read;
  // What stands for reading the file's metadata: its row's, kept while it was away.
  std::unique_ptr<MediaInfo> kept;
};

Indexer::Indexer(Database& db, const std::string& serviceDataDir)
    : db_(db),
      scanner_(excludedFolders(serviceDataDir)),
      threads_(std::clamp(std::thread::hardware_concurrency(), 2u, 8u)) {}

std::vector<std::string> Indexer::excludedFolders(const std::string& serviceDataDir) {
  const std::string data = envFolder("XDG_DATA_HOME", ".local/share");
  const std::string state = envFolder("XDG_STATE_HOME", ".local/state");
  const std::string cache = envFolder("XDG_CACHE_HOME", ".cache");
  std::vector<std::string> folders{data + "/Trash", data + "/Orvane", data + "/orvane-core", state + "/Orvane",
                                   cache + "/Orvane"};
  if (!serviceDataDir.empty()) folders.push_back(withoutTrailingSlashes(serviceDataDir));
  // The system photo library where it is moved away from its package name.
  if (const char* library = std::getenv("ORVANE_PHOTOS_LIBRARY"); library && library[0] == '/') {
    folders.push_back(withoutTrailingSlashes(library));
  }
  return folders;
}

std::string Indexer::sourceFor(const std::string& path, const std::optional<std::string>& cameraModel) {
  const std::string lower = lowerAscii(path);
  if (lower.find("wechat") != std::string::npos || lower.find("微信") != std::string::npos) return "微信";
  const std::string name = lastPathComponent(lower);
  const std::string dir = parentOf(lower);
  if (name.rfind("screenshot", 0) == 0 || name.rfind("screen shot", 0) == 0 || name.find("截屏") != std::string::npos ||
      name.find("截图") != std::string::npos || lastPathComponent(dir) == "screenshots" || lastPathComponent(dir) == "截图" ||
      lastPathComponent(dir) == "截屏") {
    return "截图";
  }
  if (cameraModel) return "相机";
  // A file that names no camera (most camera videos) in a camera's own folder.
  for (std::string folder = dir; folder.size() > 1; folder = parentOf(folder)) {
    const std::string name = lastPathComponent(folder);
    if (name == "dcim" || name == "相机" || name == "camera" || name == "相机胶卷") return "相机";
  }
  return "其他";
}

std::string Indexer::wallTime(double seconds) {
  const auto t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y:%m:%d %H:%M:%S", &tm);
  return buf;
}

std::string Indexer::stackIdFor(const std::string& displayPath) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "st_%016llx", static_cast<unsigned long long>(fnv1a(displayPath)));
  return buf;
}

void Indexer::registerRoot(const std::string& pathIn, const std::string& mode, const std::string& label) {
  const std::string path = withoutTrailingSlashes(pathIn);
  // A root registered as asked already is left as it is: every scan registers its roots, and a
  // write there waited for whatever held the writer (a re-scan's second after a first scan).
  {
    auto held = db_.reader().prepare(
        "SELECT 1 FROM roots WHERE root_path = ? AND mode = ? AND label = ? AND availability = 'online'");
    held.bind(1, path).bind(2, mode).bind(3, label);
    if (held.step()) return;
  }
  const double now = unixNow();
  db_.write([&](Connection& db) {
    db.prepare(
          "INSERT INTO roots (root_path, mode, label, availability, added_at, updated_at) "
          "VALUES (?, ?, ?, 'online', ?, ?) ON CONFLICT(root_path) DO UPDATE SET mode = excluded.mode, "
          "label = excluded.label, availability = 'online', updated_at = excluded.updated_at")
        .bind(1, path)
        .bind(2, mode)
        .bind(3, label)
        .bind(4, now)
        .bind(5, now)
        .run();
  });
}

std::vector<std::string> Indexer::rootPaths() {
  std::vector<std::string> roots;
  auto st = db_.reader().prepare("SELECT root_path FROM roots ORDER BY root_path");
  while (st.step()) roots.push_back(st.text(0));
  return roots;
}

IndexSummary Indexer::scanRoot(const std::string& root, Job* job) {
  activeJob_ = job;
  // A stop cuts short the batch being written, or the copy of the log that follows its commit.
  // Its own write only: another indexer (the watcher's, a merge's) may hold the writer.
  if (job) job->setStopHook([this] { db_.interruptAbandonable(this); });
  struct Done {
    Job*& job;
    ~Done() {
      if (job) job->setStopHook({});
      job = nullptr;
    }
  } done{activeJob_};
  return walkAndIndex(withoutTrailingSlashes(root), job, true);
}

void Indexer::write(const std::function<void(Connection&)>& fn, Database::Abandon abandon, Database::LogCopy copy) {
  bool waited = false;
  for (;;) {
    try {
      db_.write(fn, abandon, copy, this);
      break;
    } catch (const DatabaseError& e) {
      if ((e.code() & 0xff) == SQLITE_INTERRUPT && activeJob_ && activeJob_->stopRequested()) throw ScanStopped{};
      // A scan on a full disk waits for room and goes on where it stopped; nothing else can.
      if (!e.isDiskFull() || !activeJob_) throw;
      if (!waited) {
        std::cerr << "orvane-core: scan waits for disk space: " << e.what() << std::endl;
        activeJob_->setMessage("磁盘空间不足，腾出空间后扫描会继续…");
        activeJob_->setExtra("disk_full", true);
        waited = true;
      }
      for (auto slept = std::chrono::milliseconds(0); slept < kDiskFullRetry; slept += std::chrono::milliseconds(100)) {
        if (activeJob_->stopRequested()) throw;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    }
  }
  if (waited) {
    activeJob_->setMessage("正在读取照片信息…");
    activeJob_->setExtra("disk_full", false);
  }
}

IndexSummary Indexer::rescanFolder(const std::string& folderIn) {
  const std::string folder = withoutTrailingSlashes(folderIn);
  const PathGuard guard(rootPaths());
  // Only what lies in the roots belongs to the index.
  if (std::none_of(guard.roots().begin(), guard.roots().end(), [&](const auto& root) { return isUnder(folder, root); })) {
    return {};
  }
  // A folder in a root that no walk comes to (a link, a hidden folder) holds nothing of the
  // library; what the index may still hold under it goes.
  struct stat st {};
  if (::lstat(folder.c_str(), &st) == 0 && !guard.walkReaches(folder, true, scanner_)) {
    IndexSummary summary;
    removePathsNow({folder}, true, summary);
    return summary;
  }
  return walkAndIndex(folder, nullptr, false);
}

IndexSummary Indexer::walkAndIndex(const std::string& folder, Job* job, bool markRootScanned) {
  IndexSummary summary;
  const auto stopped = [job] { return job && job->stopRequested(); };
  if (job) job->setMessage("正在查找照片…");
  const auto roots = rootPaths();
  // Only a root itself may be a link the user chose.
  const bool isRoot = markRootScanned || std::find(roots.begin(), roots.end(), folder) != roots.end();
  // What the index holds under the folder tells new, changed, unchanged and gone apart. Each
  // walking thread compares the folders it lists with what the index holds in each, as it goes:
  // a re-scan of 100,000 unchanged photos read them all into one map on one thread first, and
  // that reading was most of its time.
  const bool newToIndex = !holdsUnder(folder);
  struct Compared {
    std::mutex mutex;
    std::vector<Probed> changed;
    std::vector<std::string> backOnline;  // unchanged files of a volume that is mounted again
    std::vector<std::string> gone;        // held, and not found where they were
    std::vector<std::string> visited;     // the folders listed
    std::atomic<std::int64_t> unchanged{0};
  } compared;
  const auto compareFolder = [this, &compared](const std::string& listed, std::vector<FoundFile>& files) {
    // One statement per walking thread, reading the folder's rows from the covering index in
    // name order. The thread's connection is made first, so it outlives the statement.
    Connection& reader = db_.reader();
    thread_local struct {
      Connection* connection = nullptr;
      std::optional<Statement> statement;
    } mine;
    if (mine.connection != &reader || !mine.statement) {
      mine.statement.emplace(reader.prepare("SELECT name, size, mtime, online FROM files WHERE dir = ? ORDER BY name"));
      mine.connection = &reader;
    }
    Statement& held = *mine.statement;
    held.reset();
    held.bind(1, listed);
    // Every listed file lies right in the folder: in path order they are in name order.
    const size_t prefix = listed == "/" ? 1 : listed.size() + 1;
    const auto byPath = [](const FoundFile& a, const FoundFile& b) { return a.path < b.path; };
    std::sort(files.begin(), files.end(), byPath);
    std::vector<Probed> changed;
    std::vector<std::string> backOnline, gone;
    std::int64_t unchanged = 0;
    const auto heldPath = [&](std::string_view name) {
      return std::string(listed == "/" ? "" : listed) + "/" + std::string(name);
    };
    size_t kept = 0;  // files new to the index, moved to the front
    bool more = held.step();
    for (auto& file : files) {
      const std::string_view name = std::string_view(file.path).substr(prefix);
      for (; more && held.view(0) < name; more = held.step()) gone.push_back(heldPath(held.view(0)));
      if (!more || held.view(0) != name) {
        if (&files[kept] != &file) files[kept] = std::move(file);
        ++kept;
        continue;
      }
      const Known known{held.int64(1), held.real(2), held.int64(3) != 0};
      more = held.step();
      if (known.size == file.size && known.mtime == file.mtime) {
        ++unchanged;
        if (!known.online) backOnline.push_back(std::move(file.path));
        continue;
      }
      Probed& p = changed.emplace_back();
      p.existed = true;
      p.file = std::move(file);
    }
    for (; more; more = held.step()) gone.push_back(heldPath(held.view(0)));
    held.reset();
    files.resize(kept);
    compared.unchanged += unchanged;
    const std::lock_guard lock(compared.mutex);
    compared.visited.push_back(listed);
    if (changed.empty() && backOnline.empty() && gone.empty()) return;
    compared.changed.insert(compared.changed.end(), std::make_move_iterator(changed.begin()),
                            std::make_move_iterator(changed.end()));
    compared.backOnline.insert(compared.backOnline.end(), backOnline.begin(), backOnline.end());
    compared.gone.insert(compared.gone.end(), gone.begin(), gone.end());
  };
  // The folders the index holds under the one walked, one seek each rather than a walk of every
  // file's entry, found while the walk runs: what it did not list of them is gone.
  const bool background = ThreadPriority::isBackground();
  std::future<std::vector<std::string>> heldFolders;
  if (!newToIndex) {
    heldFolders = std::async(std::launch::async, [this, &folder, background] {
      if (background) ThreadPriority::runAsBatch();
      std::vector<std::string> held;
      Connection& reader = db_.reader();
      if (folder != "/") {
        auto itself = reader.prepare("SELECT 1 FROM files WHERE dir = ? LIMIT 1");
        if (itself.bind(1, folder).step()) held.push_back(folder);
      }
      auto next = reader.prepare("SELECT dir FROM files WHERE dir >= ?1 AND dir < ?2 ORDER BY dir LIMIT 1");
      const std::string last = folder == "/" ? "0" : folder + "0";
      for (std::string from = folder == "/" ? "/" : folder + "/";;) {
        next.reset();
        next.bind(1, from).bind(2, last);
        if (!next.step()) break;
        held.push_back(next.text(0));
        from = held.back() + '\0';  // the least text after it
      }
      return held;
    });
  }
  WalkResult walk = scanner_.walk(folder, stopped, isRoot, newToIndex ? Scanner::FolderHook() : compareFolder);
  summary.unchanged = compared.unchanged;
  summary.seen = static_cast<std::int64_t>(walk.files.size() + compared.changed.size()) + summary.unchanged;
  summary.nonUtf8Names = walk.nonUtf8Names;
  summary.emptyFiles = walk.emptyFiles;
  summary.tooLongPaths = walk.tooLongPaths;
  std::vector<Probed> pending = std::move(compared.changed);
  // The files new to the index: sorted by path here, where a file is a path and two numbers,
  // rather than once it is a Probed (moving those cost a first scan of 100,000 photos more
  // than a tenth of a second).
  std::sort(walk.files.begin(), walk.files.end(), [](const FoundFile& a, const FoundFile& b) { return a.path < b.path; });
  pending.reserve(pending.size() + walk.files.size());
  for (auto& file : walk.files) pending.emplace_back().file = std::move(file);
  for (auto& p : pending) p.sourceRoot = rootFor(p.file.path, roots, folder);
  if (job) {
    job->setTotal(summary.seen);
    job->addProcessed(summary.unchanged);
    job->setExtra("root", folder);
    job->setMessage("正在读取照片信息…");
  }
  setOnline(compared.backOnline, true, summary);
  const bool bulk = newToIndex && pending.size() >= kBulkMinFiles &&
                    static_cast<std::int64_t>(pending.size()) >= fileCount();
  indexProbed(pending, job, summary, bulk);

  // A stopped walk saw only part of the tree, so nothing may be taken as gone. Besides the
  // files missing from the folders listed, what the index holds in folders the walk did not
  // list is gone, but under a folder that could not be listed.
  if (!newToIndex && !stopped()) {
    std::vector<std::string> gone = std::move(compared.gone);
    std::sort(compared.visited.begin(), compared.visited.end());
    std::vector<std::string> unlisted;
    for (auto& dir : heldFolders.get()) {
      if (!std::binary_search(compared.visited.begin(), compared.visited.end(), dir)) unlisted.push_back(std::move(dir));
    }
    auto files = db_.reader().prepare("SELECT path FROM files WHERE dir = ?");
    for (const auto& dir : unlisted) {
      files.reset();
      files.bind(1, dir);
      while (files.step()) gone.push_back(files.text(0));
    }
    // The folder itself, indexed as a file before it became one.
    auto itself = db_.reader().prepare("SELECT path FROM files WHERE path = ?");
    itself.bind(1, folder);
    if (itself.step()) gone.push_back(folder);
    std::erase_if(gone, [&](const std::string& path) {
      return std::any_of(walk.unreadableFolders.begin(), walk.unreadableFolders.end(),
                         [&](const std::string& f) { return isUnder(path, f); });
    });
    removeGone(gone, summary);
  }
  // A stopped scan has not scanned the root. The log its batches left is copied in the next
  // pause, not at this commit: that copy (half a second after a first scan of 100,000 photos)
  // would hold up the scan's end, and a stop that came during it.
  if (markRootScanned && !stopped()) {
    write(
        [&](Connection& db) {
          db.prepare("UPDATE roots SET last_scan_at = ? WHERE root_path = ?").bind(1, unixNow()).bind(2, folder).run();
        },
        Database::Abandon::never, Database::LogCopy::atLull);
  }
  return summary;
}

bool Indexer::holdsUnder(const std::string& folder) {
  auto st = db_.reader().prepare("SELECT 1 FROM files WHERE path = ?1 OR (path > ?2 AND path < ?3) LIMIT 1");
  st.bind(1, folder).bind(2, folder == "/" ? "/" : folder + "/").bind(3, folder == "/" ? "0" : folder + "0");
  return st.step();
}

std::int64_t Indexer::fileCount() {
  auto st = db_.reader().prepare("SELECT count(*) FROM files");
  return st.step() ? st.int64(0) : 0;
}

void Indexer::restackGroups(Connection& db, const std::set<std::string>& groupKeys) {
  Restacker restacker(db);
  for (const auto& group : groupKeys) restacker.restack(group);
}

void Indexer::indexProbed(std::vector<Probed>& pending, Job* job, IndexSummary& summary, bool bulk) {
  if (pending.empty() || (job && job->stopRequested())) return;
  // In path order a shot's files land in one batch, and the path index grows at its end. A
  // new root's files come sorted already.
  const auto byPath = [](const Probed& a, const Probed& b) { return a.file.path < b.file.path; };
  if (!std::is_sorted(pending.begin(), pending.end(), byPath)) std::sort(pending.begin(), pending.end(), byPath);
  // A bulk batch builds the indexes over the whole table, so each one makes the table four
  // times what it held, and the last one takes the rest: all the builds add up to at most about
  // one and a half times the last one.
  const std::int64_t heldBefore = bulk ? fileCount() : 0;
  std::vector<size_t> batchEnds;
  for (size_t start = 0; start < pending.size(); start = batchEnds.back()) {
    size_t size = bulk ? std::max(kBatchSize, 3 * (static_cast<size_t>(heldBefore) + start))
                       : std::clamp(start / 4, kBatchSize, kMaxScanBatch);
    // A bulk batch takes the rest when less than twice its size would be left: one more batch
    // would build every index over the whole table again for a part of it.
    if (bulk && pending.size() - start < 3 * size) size = pending.size() - start;
    batchEnds.push_back(std::min(pending.size(), start + size));
  }
  ScanPipeline pipeline(pending.size());
  // The metadata of every file, read on all threads in path order; but in a bulk scan, a batch
  // after next waits until this one is written, so that no more than two batches' metadata is
  // held at once. The
  // threads last the whole call, so each keeps its RAW decoder and its readers for all batches.
  // A bulk scan's batches grow large, so its progress counts the files read rather than those
  // written.
  const bool background = ThreadPriority::isBackground();
  auto reading = std::async(std::launch::async, [this, &pending, &pipeline, &batchEnds, job, bulk, background] {
    struct Ended {
      ScanPipeline& pipeline;
      ~Ended() { pipeline.readingEnded(); }
    } ended{pipeline};
    const auto mounts = Volumes::mountPoints();
    std::atomic<size_t> next{0};
    std::atomic<bool> stopped{false};
    auto work = [&] {
      // Background work reads as batch threads: a request takes the processor from them at
      // once, yet on a busy machine they keep their share (at nice 10 a first scan took a
      // third longer than exiv2 at a load of 24). Its writing (this function's caller) stays
      // as it is, as it holds the index's writer.
      if (background) ThreadPriority::runAsBatch();
      std::int64_t read = 0;
      const auto count = [&] {
        if (job && bulk && read > 0) job->addProcessed(read);
        read = 0;
      };
      // Files before `open` may be read without waiting for the writer. A bulk scan's last batch
      // holds most of its files, so waiting there bounds nothing: its reading runs on while the
      // small first batches are written (it waited for each, and the writer then for it).
      size_t open = bulk || batchEnds.size() < 2 ? pending.size() : batchEnds[1];
      for (size_t i; !stopped && (i = next.fetch_add(1)) < pending.size(); ++read) {
        if (i >= open) {
          const size_t b = static_cast<size_t>(std::upper_bound(batchEnds.begin(), batchEnds.end(), i) - batchEnds.begin());
          if (!pipeline.waitWritten(batchEnds[b - 2])) stopped = true;
          open = batchEnds[b];
        }
        if (i % kStopCheckEvery == 0) {
          count();
          if ((job && job->stopRequested()) || pipeline.writingHasEnded()) stopped = true;
        }
        if (stopped) break;
        readFile(pending[i], mounts);
        pipeline.read(i);
      }
      count();
    };
    std::vector<std::thread> threads;
    const size_t count = std::min<size_t>(threads_, pending.size());
    for (size_t t = 1; t < count; ++t) threads.emplace_back(work);
    work();
    for (auto& t : threads) t.join();
  });
  // However the writing ends, the reading is told and waited for before pending goes.
  struct Joined {
    ScanPipeline& pipeline;
    std::future<void>& reading;
    ~Joined() {
      pipeline.writingEnded();
      if (reading.valid()) reading.wait();
    }
  } joined{pipeline, reading};
  std::vector<std::string> vanished;
  for (size_t start = 0, b = 0; start < pending.size();) {
    if (job && job->stopRequested()) break;
    const size_t end = batchEnds[b];
    // No transaction waits for a batch's first run to be read.
    if (pipeline.waitRead(std::min(end, start + kWriteChunk)) != ScanPipeline::Readiness::read) break;
    size_t wrote = 0;
    try {
      wrote = writeBatch(std::span<const Probed>(pending).subspan(start, end - start), summary, vanished, bulk,
                         [&pipeline, start](size_t upTo, std::chrono::milliseconds patience) {
                           return pipeline.waitRead(start + upTo, patience);
                         });
    } catch (const ScanStopped&) {
      break;
    }
    pipeline.written(start + wrote);
    if (job && !bulk) job->addProcessed(static_cast<std::int64_t>(wrote));
    // What a written batch read is no longer needed: a scan of a large root would otherwise
    // hold every file's metadata until its last batch.
    std::for_each(pending.begin() + static_cast<std::ptrdiff_t>(start),
                  pending.begin() + static_cast<std::ptrdiff_t>(start + wrote), [](Probed& p) { p = Probed{}; });
    // A batch ended early goes on as the next one.
    start += wrote;
    if (start == end) ++b;
  }
  pipeline.writingEnded();
  reading.get();
  removeGone(vanished, summary);
}

void Indexer::readFile(Probed& p, const std::vector<std::string>& mounts) {
  const MediaKind kind = MediaProbe::kindOf(lastPathComponent(p.file.path));
  auto info = p.kept ? std::optional<MediaInfo>(std::move(*p.kept)) : MediaProbe::probe(p.file.path, kind);
  if (!info) return;
  // A capture time edited into the sidecar of a file we do not rewrite wins.
  if (CaptureTimes::writeModeOf(p.file.path) == CaptureTimes::WriteMode::Sidecar) {
    if (const auto edited = CaptureTimes::sidecarTime(p.file.path)) info->captureTime = CaptureTimes::exifText(*edited);
  }
  auto read = std::make_unique<Probed::Read>();
  read->kind = kind;
  read->info = std::move(*info);
  read->name = lastPathComponent(p.file.path);
  read->dir = parentOf(p.file.path);
  read->ext = lowerExtension(read->name);
  read->groupKey = groupKeyOf(read->dir, read->name);
  read->source = sourceFor(p.file.path, read->info.cameraModel);
  read->volume = volumeFor(p.file.path, mounts);
  // Month and year place a file on the timeline: its capture time, or its mtime when it
  // carries none. Month keys read "yyyy-MM", year keys "yyyy", as the facets use them.
  const std::string when = read->info.captureTime ? *read->info.captureTime : Indexer::wallTime(p.file.mtime);
  read->year = when.substr(0, 4);
  read->month = read->year + "-" + when.substr(5, 2);
  p.read = std::move(read);
}

size_t Indexer::writeBatch(std::span<const Probed> batch, IndexSummary& summary, std::vector<std::string>& vanished,
                           bool bulk, const ReadUpTo& readUpTo) {
  const double now = unixNow();
  std::int64_t added = 0;
  std::int64_t updated = 0;
  std::int64_t unreadable = 0;
  const size_t vanishedBefore = vanished.size();
  size_t handled = 0;
  struct Row {
    const Probed* probed;
    std::string stackId;
    std::optional<std::string> pair;
    std::optional<std::string> displaySort;  // the stack's sort time, for its display file
    bool stackHasRaw = false;
  };
  write([&](Connection& db) {
    // Counted afresh when a write is tried again.
    added = updated = unreadable = 0;
    vanished.resize(vanishedBefore);
    handled = 0;
    bool gps = false;
    const auto checkStop = [this](size_t done) {
      if (activeJob_ && done % kStopCheckEvery == kStopCheckEvery - 1 && activeJob_->stopRequested()) throw ScanStopped{};
    };
    std::vector<std::string> rebuild;  // the indexes a bulk batch dropped
    // Prepared once the indexes are dropped.
    std::optional<Restacker> restacker;
    std::optional<Statement> upsert;
    // Whether each file of the batch is gone, looked at inside the transaction: a file deleted
    // after its look raises a watcher event whose removal is written after this batch. On a
    // thread of its own, ahead of the writing, as every look is a system call.
    std::vector<char> gone(batch.size());
    std::atomic<size_t> looked{0};
    std::atomic<bool> quit{false};
    auto looking = std::async(std::launch::async, [&] {
      for (size_t i = 0; i < batch.size() && !quit.load(std::memory_order_relaxed); ++i) {
        gone[i] = isGone(batch[i].file.path);
        if ((i + 1) % kWriteChunk == 0 || i + 1 == batch.size()) {
          looked.store(i + 1);
          looked.notify_all();
        }
      }
    });
    struct StopLooking {
      std::atomic<bool>& quit;
      std::future<void>& looking;
      ~StopLooking() {
        quit = true;
        looking.wait();
      }
    } stopLooking{quit, looking};
    const auto writeChunk = [&](size_t first, std::span<const Probed> chunk) {
      std::vector<Row> rows;
      rows.reserve(chunk.size());
      std::map<std::string_view, std::vector<size_t>> groups;  // group key → its rows in this chunk
      for (size_t done; (done = looked.load()) < first + chunk.size();) looked.wait(done);
      for (size_t i = 0; i < chunk.size(); ++i) {
        const Probed& p = chunk[i];
        checkStop(i);
        if (gone[first + i]) {
          if (p.existed) vanished.push_back(p.file.path);
          continue;
        }
        if (!p.read) {
          ++unreadable;
          continue;
        }
        groups[p.read->groupKey].push_back(rows.size());
        rows.push_back(Row{&p, {}, {}, {}, false});
        gps = gps || p.read->info.latitude.has_value() || p.existed;
        ++(p.existed ? updated : added);
      }
      if (rows.empty()) return;
      if (!restacker) {
        if (bulk) rebuild = dropForBulk(db);
        restacker.emplace(db);
        upsert.emplace(db.prepare(std::string(kUpsertFile) +
                                  (bulk ? ", display_sort = excluded.display_sort, stack_has_raw = excluded.stack_has_raw" : "")));
      }

      // Each group is stacked here, from the files the index holds and this chunk's, so a
      // file's row is written once with its stack rather than written and then restacked.
      std::vector<std::pair<std::string_view, std::vector<StackRow>>> stacks;
      stacks.reserve(groups.size());
      // Stacks led by a file an earlier batch wrote: without the trigger, a bulk batch gives
      // them their sort time itself.
      std::vector<const StackRow*> heldDisplays;
      size_t stacked = 0;
      std::set<std::string, std::less<>> heldStacks;
      std::map<std::string, std::vector<GroupFile>, std::less<>> held;
      if (bulk) held = restacker->membersBetween(db, groups.begin()->first, groups.rbegin()->first, heldStacks);
      for (const auto& [group, members] : groups) {
        checkStop(stacked++);
        std::vector<GroupFile> files;
        if (!bulk) {
          files = restacker->members(group);
        } else if (const auto it = held.find(group); it != held.end()) {
          files = std::move(it->second);
        }
        // The group's rows in this chunk (a shot has a few files): the row of a path, if any.
        const auto fresh = [&](const std::string& path) -> const size_t* {
          const auto it = std::find_if(members.begin(), members.end(),
                                       [&](size_t r) { return rows[r].probed->file.path == path; });
          return it == members.end() ? nullptr : &*it;
        };
        std::erase_if(files, [&](const GroupFile& f) { return fresh(f.path) != nullptr; });
        for (size_t r : members) {
          const Probed& p = *rows[r].probed;
          const Probed::Read& read = *p.read;
          files.push_back(GroupFile{p.file.path, read.ext, read.kind == MediaKind::Raw, read.kind == MediaKind::Video,
                                    read.info.durationSec, read.info.captureTime, p.file.mtime, 1});
          files.back().subSecMs = read.info.subSecMs;
        }
        std::sort(files.begin(), files.end(), [](const GroupFile& a, const GroupFile& b) { return a.path < b.path; });
        stacks.emplace_back(group, stackGroup(files));
        // A bulk batch writes a display file's sort time with its row (the trigger is gone);
        // otherwise the trigger does as the stacks go in.
        for (const StackRow& stack : stacks.back().second) {
          if (!bulk) break;
          if (const size_t* r = fresh(stack.displayPath)) {
            rows[*r].displaySort = stack.sortTime;
            rows[*r].stackHasRaw = stack.rawPath.has_value();
          } else {
            heldDisplays.push_back(&stack);
          }
        }
        if (!bulk || heldStacks.count(group) != 0) restacker->clear(group);
        for (const GroupFile& f : files) {
          if (const size_t* r = fresh(f.path)) {
            rows[*r].stackId = f.stackId;
            rows[*r].pair = f.pair;
          } else {
            restacker->assign(f);
          }
        }
      }

      for (const Row& row : rows) {
        checkStop(static_cast<size_t>(&row - rows.data()));
        const Probed& p = *row.probed;
        const Probed::Read& read = *p.read;
        const MediaInfo& info = read.info;
        upsert->reset();
        upsert->bindKept(1, p.file.path)
            .bindKept(2, read.name)
            .bindKept(3, read.ext)
            .bindKept(4, read.dir)
            .bindKept(5, read.groupKey)
            .bind(6, p.file.size)
            .bind(7, p.file.mtime)
            .bind(8, info.width)
            .bind(9, info.height)
            .bindKept(10, info.captureTime)
            .bindKept(11, read.month)
            .bindKept(12, read.year)
            .bindKept(13, info.cameraModel)
            .bindKept(14, info.lensModel)
            .bind(15, read.kind == MediaKind::Raw ? 1 : 0)
            .bind(16, info.isPanoramic ? 1 : 0)
            .bind(17, info.latitude)
            .bind(18, info.longitude)
            .bind(19, read.kind == MediaKind::Video ? "video" : "photo")
            .bind(20, info.durationSec)
            .bindKept(21, info.contentIdentifier)
            .bindKept(22, read.source)
            .bindKept(23, read.volume)
            .bindKept(24, p.sourceRoot)
            .bind(25, now)
            .bindKept(26, row.stackId)
            .bindKept(27, row.pair)
            .bind(28, info.subSecMs ? std::optional<std::int64_t>(*info.subSecMs) : std::nullopt)
            .bind(29, bulk ? row.displaySort : std::nullopt)
            .bind(30, bulk && row.stackHasRaw ? 1 : 0)
            .bind(31, std::int64_t{info.orientation})
            .run();
      }
      size_t inserted = 0;
      for (const auto& [group, rowsOfGroup] : stacks) {
        checkStop(inserted++);
        restacker->insert(group, rowsOfGroup);
      }
      if (!heldDisplays.empty()) {
        auto display = db.prepare("UPDATE files SET display_sort = ?, stack_has_raw = ? WHERE path = ?");
        for (const StackRow* stack : heldDisplays) {
          display.reset();
          display.bind(1, stack->sortTime).bind(2, stack->rawPath ? 1 : 0).bind(3, stack->displayPath).run();
        }
      }
    };
    // Each run of files is written as soon as it is read, so the writer does not wait for the
    // whole batch. A run that is late to be read (a slow disk) ends the batch where it is
    // rather than keep every other write waiting on the reading.
    for (size_t start = 0; start < batch.size(); start += kWriteChunk) {
      const size_t end = std::min(batch.size(), start + kWriteChunk);
      const auto readiness = readUpTo(end, start == 0 ? std::chrono::milliseconds::max() : kReadPatience);
      if (readiness == ScanPipeline::Readiness::ended) throw ScanStopped{};
      if (readiness == ScanPipeline::Readiness::late) break;
      writeChunk(start, batch.subspan(start, end - start));
      handled = end;
      // A request waiting to write gets in after this run rather than after the whole batch. A
      // bulk batch builds its indexes over the whole table, so it ends early only past a third
      // of its files: the table still grows by half or more each batch, however many wait.
      if (end < batch.size() && db_.requestsWaiting() && (!bulk || end * 3 >= batch.size())) break;
    }
    if (!restacker) return;  // nothing was written
    if (!rebuild.empty()) {
      // SQLite sorts an index build within the page cache's size, on top of a full cache: a
      // smaller cache while the builds run holds a large root's peak memory down at no cost in
      // time (328 → 280 MB at 121,000 photos). Given back however the builds end.
      db.exec("PRAGMA cache_size=" + std::to_string(-kIndexBuildCacheKiB));
      struct CacheBack {
        Connection& db;
        ~CacheBack() {
          try {
            db.exec("PRAGMA cache_size=" + std::to_string(-Database::kWriterCacheKiB));
          } catch (const DatabaseError&) {
            // A pragma that fails leaves the smaller cache: slower batches, nothing lost.
          }
        }
      } back{db};
      for (const auto& definition : rebuild) db.exec(definition);
    }
    Revision::bump(db, domainsFor(gps));
    // A bulk batch's log is long (its indexes are built anew): copied in the scan's next pause,
    // not before the next batch may start.
  }, Database::Abandon::onInterrupt, bulk ? Database::LogCopy::atLull : Database::LogCopy::atCommitWhenLong);
  summary.added += added;
  summary.updated += updated;
  summary.unreadable += unreadable;
  if (added + updated > 0) ++summary.batches;
  return handled;
}

void Indexer::removeGone(const std::vector<std::string>& candidates, IndexSummary& summary) {
  if (candidates.empty()) return;
  const auto mounts = Volumes::mountPoints();
  std::vector<std::string> gone;
  std::vector<std::string> offline;
  const PathGuard guard(rootPaths());
  auto volume = db_.reader().prepare("SELECT volume FROM files WHERE path = ?");
  for (const auto& path : candidates) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
      // Still on disk but behind a link or in a hidden folder, where no walk of the roots
      // comes: not the library's.
      if (!guard.walkReaches(path, false, scanner_)) gone.push_back(path);
      continue;
    }
    if (errno != ENOENT && errno != ENOTDIR) continue;
    volume.reset();
    volume.bind(1, path);
    const bool known = volume.step();
    (known && onUnmountedVolume(path, volume.optText(0).value_or(""), mounts) ? offline : gone).push_back(path);
  }
  setOnline(offline, false, summary);
  removePathsNow(gone, false, summary);
}

void Indexer::setOnline(const std::vector<std::string>& paths, bool online, IndexSummary& summary) {
  for (size_t start = 0; start < paths.size(); start += kBatchSize) {
    const size_t end = std::min(paths.size(), start + kBatchSize);
    std::int64_t changed = 0;
    write([&](Connection& db) {
      changed = 0;
      auto update = db.prepare("UPDATE files SET online = ?1 WHERE path = ?2 AND online <> ?1 RETURNING group_key");
      std::set<std::string> groups;
      for (size_t i = start; i < end; ++i) {
        update.reset();
        update.bind(1, online ? 1 : 0).bind(2, paths[i]);
        while (update.step()) {
          groups.insert(update.text(0));
          ++changed;
        }
      }
      if (groups.empty()) return;
      Restacker restacker(db);
      for (const auto& group : groups) restacker.restack(group);
      Revision::bump(db, {"gallery", "drives"});
    });
    (online ? summary.backOnline : summary.wentOffline) += changed;
    if (changed > 0) ++summary.batches;
  }
}

IndexSummary Indexer::removePaths(const std::vector<std::string>& paths) {
  IndexSummary summary;
  std::vector<std::string> cleaned;
  for (const auto& p : paths) cleaned.push_back(withoutTrailingSlashes(p));
  removePathsNow(cleaned, true, summary);
  return summary;
}

void Indexer::removePathsNow(const std::vector<std::string>& paths, bool withContents, IndexSummary& summary) {
  for (size_t start = 0; start < paths.size(); start += kBatchSize) {
    const size_t end = std::min(paths.size(), start + kBatchSize);
    std::int64_t removed = 0;
    write([&](Connection& db) {
      removed = 0;
      auto remove = db.prepare(withContents
                                   ? "DELETE FROM files WHERE path = ?1 OR (path > ?2 AND path < ?3) "
                                     "RETURNING group_key, latitude IS NOT NULL"
                                   : "DELETE FROM files WHERE path = ?1 RETURNING group_key, latitude IS NOT NULL");
      std::set<std::string> groups;
      bool gps = false;
      for (size_t i = start; i < end; ++i) {
        const std::string& path = paths[i];
        remove.reset();
        remove.bind(1, path);
        if (withContents) remove.bind(2, path + "/").bind(3, path + "0");
        while (remove.step()) {
          groups.insert(remove.text(0));
          gps = gps || remove.int64(1) != 0;
          ++removed;
        }
      }
      if (groups.empty()) return;
      Restacker restacker(db);
      for (const auto& group : groups) restacker.restack(group);
      Revision::bump(db, domainsFor(gps));
    });
    summary.removed += removed;
    if (removed > 0) ++summary.batches;
  }
}

IndexSummary Indexer::indexPaths(const std::vector<std::string>& paths,
                                 const std::unordered_map<std::string, KeptReading>& kept) {
  IndexSummary summary;
  const auto roots = rootPaths();
  const PathGuard guard(roots);
  std::vector<Probed> pending;
  std::vector<std::string> missing;
  std::vector<std::string> emptied;
  std::vector<std::string> backOnline;
  auto known = db_.reader().prepare("SELECT size, mtime, online FROM files WHERE path = ?");
  for (const auto& raw : paths) {
    const std::string path = withoutTrailingSlashes(raw);
    if (path.empty() || path[0] != '/') continue;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
      if (errno == ENOENT || errno == ENOTDIR) missing.push_back(path);
      continue;
    }
    // The index takes in from here only what a walk of the roots would find.
    if (!guard.walkReaches(path, S_ISDIR(st.st_mode), scanner_)) continue;
    if (S_ISDIR(st.st_mode)) {
      summary += walkAndIndex(path, nullptr, false);
      continue;
    }
    if (!S_ISREG(st.st_mode) || MediaProbe::kindOf(lastPathComponent(path)) == MediaKind::None) continue;
    if (!Scanner::isValidUtf8(path.c_str())) {
      ++summary.nonUtf8Names;
      continue;
    }
    ++summary.seen;
    if (st.st_size == 0) {
      ++summary.emptyFiles;
      emptied.push_back(path);
      continue;
    }
    Probed p;
    p.file = FoundFile{path, static_cast<std::int64_t>(st.st_size),
                       static_cast<double>(st.st_mtim.tv_sec) + st.st_mtim.tv_nsec / 1e9};
    known.reset();
    known.bind(1, path);
    p.existed = known.step();
    if (p.existed && known.int64(0) == p.file.size && known.real(1) == p.file.mtime) {
      if (known.int64(2) == 0) backOnline.push_back(path);
      ++summary.unchanged;
      continue;
    }
    p.sourceRoot = rootFor(path, roots, parentOf(path));
    if (const auto it = kept.find(path); it != kept.end() && it->second.standsFor(st)) {
      p.kept = std::make_unique<MediaInfo>(it->second.info);
    }
    pending.push_back(std::move(p));
  }
  setOnline(backOnline, true, summary);
  indexProbed(pending, nullptr, summary);
  removeGone(missing, summary);
  removePathsNow(emptied, false, summary);
  return summary;
}

void Indexer::setCaptureTime(Connection& db, const std::string& path, const std::optional<std::string>& exifTime,
                             std::set<std::string>& groups) {
  std::string when;
  if (exifTime) {
    when = *exifTime;
  } else {
    auto mtime = db.prepare("SELECT mtime FROM files WHERE path = ?");
    mtime.bind(1, path);
    if (!mtime.step()) return;
    when = wallTime(mtime.real(0));
  }
  auto st = db.prepare(
      "UPDATE files SET capture_time = ?, capture_month = ?, capture_year = ? WHERE path = ? RETURNING group_key");
  st.bind(1, exifTime).bind(2, when.substr(0, 4) + "-" + when.substr(5, 2)).bind(3, when.substr(0, 4)).bind(4, path);
  while (st.step()) groups.insert(st.text(0));
}

void Indexer::restamp(Connection& db, const std::string& path, const std::string& file) {
  struct stat st {};
  if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  db.prepare("UPDATE files SET size = ?, mtime = ? WHERE path = ?")
      .bind(1, static_cast<std::int64_t>(st.st_size))
      .bind(2, static_cast<double>(st.st_mtim.tv_sec) + st.st_mtim.tv_nsec / 1e9)
      .bind(3, path)
      .run();
}

}  // namespace orvane
