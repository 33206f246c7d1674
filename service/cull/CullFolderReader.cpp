/*
 * Turns a folder into days, and each day into groups of shots taken close together. A read walks
 * the folder, takes metadata from the index where size and time still match, then from a
 * process-wide cache, and probes the remaining files on several threads. Stills and RAWs with the
 * same base name are joined into one shot, and arrange() sorts the shots by time and cuts them
 * into days and groups. The threads must be joined before pairing starts, because pairing reads
 * the facts they write.
 */
#include "cull/CullFolderReader.h"

#include "base/PathText.h"
#include "index/Indexer.h"
#include "index/Scanner.h"
#include "media/MediaProbe.h"

#include <algorithm>
#include <atomic>
#include <ctime>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace orvane {

namespace {

// The files of one shot: folder and base name, in any letter case.
std::string shotKey(const std::string& path) {
  // Only the base name is lowered; the folder keeps its case. /p/IMG_1.JPG and /p/img_1.cr2 share
  // the key /p/img_1, while the same name in another folder gets its own.
  return joinPath(parentOf(path), lowerAscii(lastPathComponent(withoutExtension(path))));
}

// JPEG leads a pair over HEIC, HEIC over the other stills.
int stillRank(const std::string& ext) {
  // Compares lowercase extensions without a dot, so callers pass the result of lowerExtension().
  if (ext == "jpg" || ext == "jpeg") return 0;
  if (ext == "heic" || ext == "heif" || ext == "hif" || ext == "avif") return 1;
  return 2;
}

// What is known of one file: from the index, the cache or a fresh read.
struct FileFacts {
  std::int64_t size = 0;
  double mtime = 0;
  // Set once metadata came from any of the three sources; a file still false after probing gets no
  // shot.
  bool readable = false;
  MediaKind kind = MediaKind::None;
  MediaInfo info;
};

// Metadata read outside the index, kept for the next read of the same folder (a preview
// is usually followed by a session over the same folder). Keyed by path, valid while the
// size and modification time stay.
class ProbeCache {
 public:
  static constexpr std::size_t kMaxEntries = 100000;

  std::optional<MediaInfo> find(const std::string& path, std::int64_t size, double mtime) {
    std::lock_guard lock(mutex_);
    const auto it = entries_.find(path);
    if (it == entries_.end() || it->second.size != size || it->second.mtime != mtime) return std::nullopt;
    // Returns a copy made under the lock, so another thread clearing the cache cannot pull the
    // entry from under the caller.
    return it->second.info;
  }
  void insert(const std::string& path, std::int64_t size, double mtime, const MediaInfo& info) {
    std::lock_guard lock(mutex_);
    // A full cache is emptied as a whole, which costs no more than probing those files again.
    if (entries_.size() >= kMaxEntries) entries_.clear();
    entries_[path] = {size, mtime, info};
  }

 private:
  struct Entry {
    std::int64_t size;
    double mtime;
    MediaInfo info;
  };
  std::mutex mutex_;
  std::unordered_map<std::string, Entry> entries_;
};

ProbeCache& probeCache() {
  static ProbeCache cache;
  return cache;
}

CullShot shotOf(const std::string& mainPath, const FileFacts& main, const std::string& rawPath, const FileFacts* raw) {
  CullShot shot;
  shot.path = mainPath;
  shot.rawPath = rawPath;
  shot.isRaw = main.kind == MediaKind::Raw;
  shot.fileSize = main.size;
  shot.rawSize = raw ? raw->size : 0;
  const auto pick = [&](const auto member) {
    const auto& value = main.info.*member;
    // Each field is chosen on its own: a JPEG with a width but no lens keeps its width and takes
    // the lens from its RAW. Without a RAW the main file's value stands, even if empty.
    return value || !raw ? value : raw->info.*member;
  };
  shot.width = pick(&MediaInfo::width).value_or(0);
  shot.height = pick(&MediaInfo::height).value_or(0);
  shot.camera = pick(&MediaInfo::cameraModel).value_or("");
  shot.lens = pick(&MediaInfo::lensModel).value_or("");
  shot.captureTime = pick(&MediaInfo::captureTime).value_or("");
  // The modification time only stands in for sorting; captureTime stays empty, so the two cases
  // can be told apart.
  shot.sortTime = shot.captureTime.empty() ? Indexer::wallTime(main.mtime) : shot.captureTime;
  return shot;
}

std::string dayOf(const std::string& time) {
  std::string date = time.substr(0, 10);
  // 2024:03:01 02:15:00 becomes 2024-03-01.
  std::replace(date.begin(), date.end(), ':', '-');
  return date;
}

// Characters 11 and 12 hold the hour: 2024:03:01 02:15:00 gives 2. Text too short to have one
// gives 0.
int hourOf(const std::string& time) { return time.size() >= 13 ? std::atoi(time.substr(11, 2).c_str()) : 0; }

}  // namespace

std::int64_t CullDay::photoCount() const {
  std::int64_t n = 0;
  for (const auto& g : groups) n += static_cast<std::int64_t>(g.shots.size());
  return n;
}

std::int64_t CullDay::rawFileCount() const {
  std::int64_t n = 0;
  for (const auto& g : groups) {
    // A still paired with a RAW adds one here and one to photoCount(); a lone JPEG adds only to
    // the latter.
    for (const auto& s : g.shots) n += (s.isRaw || !s.rawPath.empty()) ? 1 : 0;
  }
  return n;
}

CullFolderReader::CullFolderReader(Database& db, std::string serviceDataDir)
    : db_(db), dataDir_(std::move(serviceDataDir)) {}

std::optional<double> CullFolderReader::wallSeconds(const std::string& time) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  if (time.size() < 19 || std::sscanf(time.c_str(), "%4d:%2d:%2d %2d:%2d:%2d", &y, &mo, &d, &h, &mi, &s) != 6) {
    return std::nullopt;
  }
  // Days from the civil date (proleptic Gregorian), so gaps across months and years count.
  y -= mo <= 2;
  // January and February were just counted to the previous year, which puts the leap day at the
  // year's end. An era is 400 years; the y - 399 makes the division round down for negative years.
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  const int doy = (153 * (mo + (mo > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // Shifts the count to start at 1970-01-01. For 2024:03:01, era is 5, yoe 24, doy 0 and doe 8766,
  // which gives 730485 + 8766 - 719468 = 19783 days.
  const double days = era * 146097.0 + doe - 719468.0;
  return days * 86400.0 + h * 3600.0 + mi * 60.0 + s;
}

CullFolder CullFolderReader::arrange(std::vector<CullShot> shots) {
  std::sort(shots.begin(), shots.end(), [](const CullShot& a, const CullShot& b) {
    // Times are compared as text; equal times fall back to the path, so the order is the same on
    // each read.
    return a.sortTime != b.sortTime ? a.sortTime < b.sortTime : a.path < b.path;
  });
  CullFolder folder;
  std::optional<double> previous;
  for (auto& shot : shots) {
    const auto at = wallSeconds(shot.sortTime);
    // A time that cannot be parsed, or no earlier one to compare with, counts as a huge gap and so
    // starts a new group.
    const double gap = at && previous ? *at - *previous : 1e18;
    const std::string date = dayOf(shot.sortTime);
    // Shooting past midnight stays with the evening it began: a frame in the early hours joins the
    // previous day if it follows the last one closely enough. The day keeps its first date, so
    // later frames of that night pass this same test.
    const bool continuesNight = hourOf(shot.sortTime) < kNightEndsHour && gap <= kNightGapSeconds;
    if (folder.days.empty() || (date != folder.days.back().date && !continuesNight)) {
      folder.days.push_back(CullDay{date, {}});
    }
    auto& groups = folder.days.back().groups;
    // Testing for an empty list first matters: a new day has no group yet, and back() would be
    // undefined. A group always receives a shot right after it is created, so its own back() is
    // valid.
    const bool newGroup = groups.empty() || gap > kBurstGapSeconds ||
                          groups.back().shots.back().camera != shot.camera ||
                          groups.back().shots.size() >= kMaxGroupSize;
    if (newGroup) groups.push_back({});
    groups.back().shots.push_back(std::move(shot));
    if (at) previous = at;
  }
  return folder;
}

CullFolder CullFolderReader::read(const std::string& folder) const {
  const Scanner scanner(Indexer::excludedFolders(dataDir_));
  WalkResult walk = scanner.walk(folder);

  std::vector<std::pair<std::string, FileFacts>> files;
  for (auto& found : walk.files) {
    FileFacts facts;
    facts.kind = MediaProbe::kindOf(lastPathComponent(found.path));
    if (facts.kind != MediaKind::Photo && facts.kind != MediaKind::Raw) continue;
    facts.size = found.size;
    facts.mtime = found.mtime;
    files.emplace_back(std::move(found.path), std::move(facts));
  }

  // What the index holds unchanged needs no second read.
  {
    std::unordered_map<std::string, std::size_t> at;
    for (std::size_t i = 0; i < files.size(); ++i) at.emplace(files[i].first, i);
    auto st = db_.reader().prepare(
        "SELECT path, size, mtime, width, height, capture_time, camera_model, lens_model FROM files "
        "WHERE path > ? AND path < ?");
    // Selects everything below the folder by text range: "0" is the character after "/", so /a/b
    // covers the paths between /a/b/ and /a/b0 and leaves out /a/bc.
    st.bind(1, folder == "/" ? "/" : folder + "/").bind(2, folder == "/" ? "0" : folder + "0");
    while (st.step()) {
      const auto it = at.find(st.text(0));
      if (it == at.end()) continue;
      FileFacts& f = files[it->second].second;
      // A changed size or time means the indexed metadata may be stale, so the file stays unread
      // and is probed below.
      if (f.size != st.int64(1) || f.mtime != st.real(2)) continue;
      f.readable = true;
      f.info.width = st.optInt64(3);
      f.info.height = st.optInt64(4);
      f.info.captureTime = st.optText(5);
      f.info.cameraModel = st.optText(6);
      f.info.lensModel = st.optText(7);
    }
  }
  std::vector<std::size_t> unread;
  for (std::size_t i = 0; i < files.size(); ++i) {
    auto& [path, f] = files[i];
    if (f.readable) continue;
    if (auto cached = probeCache().find(path, f.size, f.mtime)) {
      f.info = std::move(*cached);
      f.readable = true;
    } else {
      unread.push_back(i);
    }
  }
  std::atomic<std::size_t> next{0};
  auto probe = [&] {
    // Each index is claimed by exactly one thread, so the threads write to different elements of
    // files and need no lock there.
    for (std::size_t n; (n = next.fetch_add(1)) < unread.size();) {
      auto& [path, f] = files[unread[n]];
      if (auto info = MediaProbe::probe(path, f.kind)) {
        f.info = std::move(*info);
        f.readable = true;
        probeCache().insert(path, f.size, f.mtime, f.info);
      }
    }
  };
  std::vector<std::thread> threads;
  // Bounds the threads to 2 to 8, and never more than there are files. The calling thread works
  // too, hence the loop from 1; with nothing unread no thread starts and probe() returns at once.
  const std::size_t count =
      std::min<std::size_t>(std::clamp(std::thread::hardware_concurrency(), 2u, 8u), unread.size());
  for (std::size_t t = 1; t < count; ++t) threads.emplace_back(probe);
  probe();
  for (auto& t : threads) t.join();

  // Pairs: the first still of a base name with its first RAW; the rest stand alone.
  std::map<std::string, std::pair<std::vector<std::size_t>, std::vector<std::size_t>>> byShot;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!files[i].second.readable) continue;  // cannot be opened: nothing to cull
    auto& [stills, raws] = byShot[shotKey(files[i].first)];
    (files[i].second.kind == MediaKind::Raw ? raws : stills).push_back(i);
  }
  std::vector<CullShot> shots;
  shots.reserve(files.size());
  for (auto& [key, lists] : byShot) {
    auto& [stills, raws] = lists;
    const auto byRankThenPath = [&](std::size_t a, std::size_t b) {
      const int ra = stillRank(lowerExtension(files[a].first));
      const int rb = stillRank(lowerExtension(files[b].first));
      return ra != rb ? ra < rb : files[a].first < files[b].first;
    };
    std::sort(stills.begin(), stills.end(), byRankThenPath);
    std::sort(raws.begin(), raws.end(), [&](std::size_t a, std::size_t b) { return files[a].first < files[b].first; });
    std::size_t s = 0;
    std::size_t r = 0;
    // With a.jpg, a.heic and a.cr2, the JPEG and the RAW form one shot and the HEIC becomes a shot
    // of its own. Setting both positions to 1 keeps the paired files from being added twice.
    if (!stills.empty() && !raws.empty()) {
      shots.push_back(
          shotOf(files[stills[0]].first, files[stills[0]].second, files[raws[0]].first, &files[raws[0]].second));
      s = r = 1;
    }
    for (; s < stills.size(); ++s)
      shots.push_back(shotOf(files[stills[s]].first, files[stills[s]].second, {}, nullptr));
    for (; r < raws.size(); ++r) shots.push_back(shotOf(files[raws[r]].first, files[raws[r]].second, {}, nullptr));
  }
  return arrange(std::move(shots));
}

}  // namespace orvane
