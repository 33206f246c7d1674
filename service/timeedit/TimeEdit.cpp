#include "timeedit/TimeEdit.h"

#include "base/ByteBudget.h"
#include "base/Parallel.h"
#include "base/PathText.h"
#include "base/SafeFiles.h"
#include "base/WriteClaim.h"
#include "index/Indexer.h"
#include "index/PathGuard.h"
#include "index/Revision.h"
#include "jobs/JobRegistry.h"
#include "journal/Backups.h"
#include "journal/Operations.h"
#include "journal/UndoSteps.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <future>
#include <thread>
#include <iostream>
#include <mutex>
#include <set>
#include <unordered_map>

namespace orvane {

namespace {

constexpr std::size_t kMaxPaths = 20000;
constexpr std::size_t kSamples = 7;
constexpr std::size_t kSkippedItems = 200;
// Files replaced, and put on record, at a time: each batch waits for the disk's journal twice.
constexpr std::size_t kBatch = 256;
// Files of a batch synced and renamed at once: each mostly waits for the disk's journal.
constexpr std::size_t kWaiting = 32;
constexpr std::int64_t kMaxShift = 200LL * 366 * 86400;
constexpr off_t kMaxFileBytes = off_t{4} << 30;
constexpr const char* kStopped = "任务已停止，这个文件未修改。";
constexpr const char* kInterrupted = "服务在任务进行中停止，这个文件未修改。";
constexpr const char* kChangedSinceRead = "文件在读取后被其他程序改动，未修改。";
constexpr const char* kChangedSinceEdit = "文件在修改后又被改动或替换过，为保护改动未还原。";
constexpr const char* kGone = "文件已不在原处，未还原。";
// Where the originals of rewritten photos are kept (see Backups).
constexpr const char* kBackupKind = "time";

// Undos and the settling after a restart run one at a time.
std::mutex undoMutex;

std::string shortTag(const std::string& key) {
  const auto dot = key.rfind('.');
  const std::string name = dot == std::string::npos ? key : key.substr(dot + 1);
  return key.rfind("Xmp.", 0) == 0 ? "XMP-" + key.substr(4, key.find('.', 4) - 4) + ":" + name : name;
}

std::string targetOf(const OperationEntry& entry, const nlohmann::json& before) {
  return entry.writeMode == "sidecar" ? before.value("sidecar", std::string()) : entry.filePath;
}

nlohmann::json beforeOf(const OperationEntry& entry) {
  auto json = nlohmann::json::parse(entry.beforeValues, nullptr, false);
  return json.is_object() ? json : nlohmann::json::object();
}

bool writableFolder(const std::string& path) { return ::access(parentOf(path).c_str(), W_OK) == 0; }

void finishIndex(Connection& db, const std::set<std::string>& groups) {
  if (groups.empty()) return;
  Indexer::restackGroups(db, groups);
  Revision::bump(db, {"gallery"});
}

// A photo whose own bytes the edit replaced (not a sidecar beside it).
bool rewrotePhoto(const OperationEntry& entry) { return entry.status == "success" && entry.writeMode == "embedded"; }

// A photo our edit or its undo rewrote, listed as it stands now, with what it holds as the
// reference of the next content check.
void listRewritten(Connection& db, const OperationEntry& entry, const std::optional<ContentHashes::Entry>& digests) {
  Indexer::restamp(db, entry.indexPath, entry.filePath);
  ContentHashes::takeAsReference(db, entry.indexPath, digests);
}

// The index as it was before the edit, for one file back: the capture time it listed then, and
// for a photo whose own bytes came back its listing as the file stands and its digest as what a
// content check compares with. Its revision rises once, at the undo's end.
void indexAsBefore(Connection& db, const OperationEntry& entry, const nlohmann::json& before,
                   const std::optional<ContentHashes::Entry>& digests) {
  if (entry.writeMode == "embedded") listRewritten(db, entry, digests);
  const auto& time = before.contains("index_time") ? before["index_time"] : nlohmann::json();
  std::set<std::string> groups;
  Indexer::setCaptureTime(db, entry.indexPath, time.is_string() ? std::optional(time.get<std::string>()) : std::nullopt,
                          groups);
  if (!groups.empty()) Indexer::restackGroups(db, groups);
}

// The undos a stopped service left running: each file under way is back or not as it holds
// now, and the index follows those back.
void settleUndos(ServiceContext& context) {
  UndoSteps::settleAll(context.db, context.dataDir,
                       {.kind = "time_edit",
                        .backupKind = kBackupKind,
                        .changed = kChangedSinceEdit,
                        .gone = kGone,
                        .rewritesPhoto = [](const OperationEntry& e) { return e.writeMode == "embedded"; },
                        .indexBack = [](Connection& db, const OperationEntry& e,
                                        const std::optional<ContentHashes::Entry>& digests) {
                          indexAsBefore(db, e, beforeOf(e), digests);
                        },
                        .revisions = {"gallery"},
                        .what = "capture-time edit"});
}

// A file of the edit on its way: its new bytes in its hidden twin, which must be on disk
// (syncFile) before it may replace the file.
struct Written {
  std::string target;
  std::string temp;
  WriteClaim claim;
  std::optional<ContentHashes::Digests> digests;  // a photo's new bytes
  std::string error;                              // why it is not written
};

// The new bytes of one file (or its sidecar) written to its hidden twin, on their way to the
// disk, with the file time the file keeps (`mtimeNs`) for a photo; a photo's original kept at
// `backup`. The written's error is empty on success, else why not.
void prepareWrite(TimeEditPlan& plan, const std::string& backup, std::int64_t mtimeNs, Written& written) {
  std::string& target = written.target;
  std::string& temp = written.temp;
  WriteClaim& claim = written.claim;
  written.error = [&]() -> std::string {
  std::string error;
  std::string bytes;
  mode_t mode = 0644;
  target = plan.mode == CaptureTimes::WriteMode::Embedded ? plan.real : plan.sidecar;
  // Its folder was resolved when the edit was admitted.
  claim = WriteClaim::takeResolved(target);
  if (!claim) return WriteClaim::kBusy;
  temp = tempTwin(target);
  if (plan.mode == CaptureTimes::WriteMode::Embedded) {
    // Read once; the new file is written from the rewritten head and the original's own bytes.
    FileBytes original;
    const auto held = ByteBudget::wholeFiles().take(plan.stamp ? static_cast<std::uint64_t>(plan.stamp->size) : 0);
    if (!readWholeFile(plan.real, original, error, kMaxFileBytes)) return error;
    const auto now = FileStamp::of(plan.real);
    if (!now || !plan.stamp || !now->sameFileUnchanged(*plan.stamp)) return kChangedSinceRead;
    CaptureTimes::Rewritten parts;
    try {
      parts = CaptureTimes::rewrittenParts(original.view(), plan.newTags);
    } catch (const std::exception& e) {
      return exceptionText(e);
    }
    const std::string kept = Backups::keep(plan.real, original.view(), backup, plan.stamp, kChangedSinceRead);
    if (!kept.empty()) return kept;
    struct stat st {};
    if (::stat(plan.real.c_str(), &st) == 0) mode = st.st_mode & 07777;
    if (!writeNewFile(temp, {parts.head, parts.tail}, mode, false, error)) return error;
    // On the twin: the rename keeps it.
    setModificationTime(temp, mtimeNs);
    // What a content check compares the photo with once it is in place, taken while its bytes
    // are at hand.
    written.digests = ContentHashes::ofBytes({parts.head, parts.tail});
    return {};
  } else {
    try {
      bytes = CaptureTimes::sidecarPacket(plan.oldSidecar, plan.after, plan.offset);
    } catch (const std::exception& e) {
      return exceptionText(e);
    }
    struct stat st {};
    if (plan.sidecarExisted && ::stat(plan.sidecar.c_str(), &st) == 0) mode = st.st_mode & 07777;
  }
  if (!writeNewFile(temp, bytes, mode, false, error)) return error;
  return {};
  }();
}

nlohmann::json sampleOf(const std::string& path, const std::string& before, const std::string& after,
                        const std::string& status) {
  nlohmann::json sample{{"path", path}, {"file_name", lastPathComponent(path)}, {"before", before}, {"after", after}};
  if (!status.empty()) sample["status"] = status;
  return sample;
}

std::string shown(const std::optional<std::int64_t>& seconds) {
  return seconds ? CaptureTimes::shownText(*seconds) : std::string();
}

// What putting back the file (or sidecar) entry i of an edit changed takes (see
// UndoSteps::putBack): the original kept for it, or for an edit from before originals were kept
// its old tag values written back; a sidecar's old text, or no sidecar.
UndoSteps::PutBack putBackOf(const std::string& dataDir, const Operation& op, std::size_t i) {
  const OperationEntry& entry = op.entries[i];
  const nlohmann::json before = beforeOf(entry);
  UndoSteps::PutBack item;
  item.seq = i;
  item.target = targetOf(entry, before);
  if (entry.writeMode == "sidecar") {
    if (before.value("sidecar_existed", false)) {
      item.bytes = before.value("sidecar_old", std::string());
    } else {
      item.remove = true;
    }
    return item;
  }
  item.backup = Backups::pathOf(dataDir, kBackupKind, op.opId, i);
  item.spare = Backups::spareOf(item.backup);
  item.mtimeNs = before.value("mtime_ns", std::int64_t{0});
  CaptureTimes::TagValues old;
  if (before.contains("tags") && before["tags"].is_object()) {
    for (const auto& [key, value] : before["tags"].items()) {
      old[key] = value.is_string() ? std::optional(value.get<std::string>()) : std::nullopt;
    }
  }
  item.rewrite = [old](const std::string& now, std::string& bytes, std::string& error) {
    try {
      bytes = CaptureTimes::rewritten(now, old);
      return true;
    } catch (const std::exception& e) {
      error = exceptionText(e);
      return false;
    }
  };
  return item;
}

}  // namespace

TimeEditRequest TimeEditRequest::fromBody(const http::Body& body) {
  TimeEditRequest request;
  request.paths = PathGuard::requestPaths(body.texts("paths", {.required = true, .unique = true, .atMost = kMaxPaths}),
                                          "paths");
  const std::string mode = body.text("mode");
  if (mode != "offset" && mode != "set") throw http::Refusal(400, "mode 应为 offset 或 set。");
  request.setMode = mode == "set";
  request.allowNoExif = body.boolean("allow_no_exif", true);
  request.updateFileTime = body.boolean("update_file_time", false);
  if (request.setMode) {
    const auto target = CaptureTimes::wallSeconds(body.text("target_datetime"));
    if (!target || body.text("target_datetime").size() != 19) {
      throw http::Refusal(400, "目标时间的格式应为 yyyy-MM-dd HH:mm:ss。");
    }
    if (!CaptureTimes::inRange(*target)) throw http::Refusal(400, "目标时间必须在 1970 年到 2100 年之间。");
    request.target = *target;
  } else {
    const std::int64_t days = body.integer("days"), hours = body.integer("hours");
    const std::int64_t minutes = body.integer("minutes"), seconds = body.integer("seconds");
    for (const std::int64_t v : {days, hours, minutes, seconds}) {
      if (v < -kMaxShift || v > kMaxShift) throw http::Refusal(400, "偏移量超出范围。");
    }
    request.shift = ((days * 24 + hours) * 60 + minutes) * 60 + seconds;
    if (request.shift < -kMaxShift || request.shift > kMaxShift) throw http::Refusal(400, "偏移量超出范围。");
  }
  return request;
}

std::vector<TimeEditPlan> TimeEdit::admitted(ServiceContext& context, const TimeEditRequest& request) {
  Connection& db = context.db.reader();
  ReadTransaction snapshot(db);
  const PathGuard library = PathGuard::ofLibrary(db, context.dataDir);
  auto known = db.prepare("SELECT 1 FROM files WHERE path = ?");
  std::vector<TimeEditPlan> plans;
  plans.reserve(request.paths.size());
  // Each folder of the request resolved once: its photos mostly share a few.
  std::unordered_map<std::string, std::optional<std::string>> folders;
  for (const auto& path : request.paths) {
    TimeEditPlan plan;
    plan.path = path;
    known.reset();
    known.bind(1, path);
    const std::string folder = parentOf(path);
    auto inside = folders.find(folder);
    if (inside == folders.end()) inside = folders.emplace(folder, library.realFolderInside(folder)).first;
    const auto real = inside->second ? std::optional(joinPath(*inside->second, lastPathComponent(path))) : std::nullopt;
    if (!known.step()) {
      plan.skipReason = "不在照片库的索引中，未改动。";
    } else if (!real) {
      plan.skipReason = "不在照片库的文件夹中，未改动。";
    } else {
      plan.real = *real;
    }
    plans.push_back(std::move(plan));
  }
  return plans;
}

void TimeEdit::read(TimeEditPlan& plan, const TimeEditRequest& request) {
  if (plan.skipped()) return;
  struct stat st {};
  if (::lstat(plan.real.c_str(), &st) != 0) {
    plan.skipReason = "文件已不存在或外接盘未连接。";
    return;
  }
  if (!S_ISREG(st.st_mode)) {
    plan.skipReason = "不是普通文件（可能是链接），未改动。";
    return;
  }
  plan.mode = CaptureTimes::writeModeOf(plan.real);
  plan.stamp = FileStamp::of(plan.real);
  plan.oldMtimeNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  if (plan.mode == CaptureTimes::WriteMode::Unsupported) {
    plan.skipReason = "这种格式不能写入拍摄时间。";
    return;
  }
  try {
    if (plan.mode == CaptureTimes::WriteMode::Embedded) {
      // Read-only by its mode bits too: a service running as root must respect them as well.
      if (::access(plan.real.c_str(), W_OK) != 0 || (st.st_mode & 0222) == 0) {
        plan.skipReason = "文件是只读的，未改动。";
        return;
      }
      if (!writableFolder(plan.real)) {
        plan.skipReason = "没有写入这个文件夹的权限，未改动。";
        return;
      }
      plan.oldTags = CaptureTimes::readTags(plan.real);
      plan.offset = plan.oldTags["Exif.Photo.OffsetTimeOriginal"];
      plan.oldTags.erase("Exif.Photo.OffsetTimeOriginal");
      plan.before = CaptureTimes::captureTime(plan.real, plan.oldTags);
    } else {
      plan.sidecar = CaptureTimes::sidecarOf(plan.real);
      struct stat sidecar {};
      plan.sidecarExisted = ::lstat(plan.sidecar.c_str(), &sidecar) == 0;
      plan.sidecarStamp = FileStamp::of(plan.sidecar);
      std::string error;
      if (plan.sidecarExisted && (!readWholeFile(plan.sidecar, plan.oldSidecar, error, kMaxSidecarBytes) ||
                                  ::access(plan.sidecar.c_str(), W_OK) != 0)) {
        plan.skipReason = "旁车文件不可读写，未改动。";
        return;
      }
      if (!writableFolder(plan.sidecar)) {
        plan.skipReason = "没有写入这个文件夹的权限，未改动。";
        return;
      }
      plan.before = CaptureTimes::sidecarTime(plan.real);
      if (!plan.before) {
        const auto info = MediaProbe::probe(plan.real, MediaProbe::kindOf(lastPathComponent(plan.real)));
        if (info && info->captureTime) plan.before = CaptureTimes::wallSeconds(*info->captureTime);
      }
    }
  } catch (const std::exception& e) {
    plan.skipReason = exceptionText(e);
    return;
  }
  if (!plan.before && !request.allowNoExif) {
    plan.skipReason = "没有可读的拍摄时间，未改动。";
    return;
  }
  const std::int64_t base = plan.before ? *plan.before : CaptureTimes::wallOfEpoch(st.st_mtim.tv_sec);
  plan.after = request.setMode ? request.target : base + request.shift;
  if (!CaptureTimes::inRange(plan.after)) {
    plan.skipReason = "修改后的时间不在 1970 年到 2100 年之间，未改动。";
    return;
  }
  if (plan.mode == CaptureTimes::WriteMode::Embedded) {
    plan.newTags = CaptureTimes::shiftedTags(plan.oldTags, request.setMode ? std::nullopt : std::optional(request.shift),
                                             request.setMode ? std::optional(request.target) : std::nullopt, plan.after);
  }
}

nlohmann::json TimeEdit::preview(ServiceContext& context, const TimeEditRequest& request) {
  std::vector<TimeEditPlan> plans = admitted(context, request);
  std::int64_t valid = 0, skipped = 0, noTime = 0;
  nlohmann::json samples = nlohmann::json::array();
  nlohmann::json skippedItems = nlohmann::json::array();
  parallelFor(0, plans.size(), [&](std::size_t i) { read(plans[i], request); });
  for (auto& plan : plans) {
    if (plan.skipped()) {
      ++skipped;
      if (skippedItems.size() < kSkippedItems) skippedItems.push_back({{"path", plan.path}, {"reason", plan.skipReason}});
    } else {
      ++valid;
      if (!plan.before) ++noTime;
    }
    if (samples.size() < kSamples) {
      samples.push_back(sampleOf(plan.path, shown(plan.before), plan.skipped() ? "" : shown(plan.after),
                                 plan.skipped() ? "skipped" : ""));
    }
  }
  return {{"total", static_cast<std::int64_t>(plans.size())},
          {"valid", valid},
          {"skipped", skipped},
          {"will_skip", noTime},
          {"samples", std::move(samples)},
          {"skipped_items", std::move(skippedItems)}};
}

void TimeEdit::run(ServiceContext& context, Job& job, const TimeEditRequest& request, std::vector<TimeEditPlan> plans) {
  const auto total = static_cast<std::int64_t>(plans.size());
  job.setTotal(total);
  job.setExtra("mode", request.modeWord());
  job.setExtra("phase", "reading");
  parallelFor(0, plans.size(), [&](std::size_t i) {
    if (!job.stopRequested()) read(plans[i], request);
  });

  // On record before any file changes.
  Operation op{job.id(), "time_edit", "running", Operations::now(), Operations::now(), {}};
  for (const auto& plan : plans) {
    OperationEntry entry;
    entry.filePath = plan.real.empty() ? plan.path : plan.real;
    entry.indexPath = plan.path;
    entry.writeMode = plan.mode == CaptureTimes::WriteMode::Sidecar ? "sidecar" : "embedded";
    const bool read = plan.stamp.has_value() || plan.skipped();
    entry.status = plan.skipped() ? "skipped" : (read ? "pending" : "skipped");
    entry.error = plan.skipped() ? plan.skipReason : (read ? "" : kStopped);
    nlohmann::json tags = nlohmann::json::object();
    nlohmann::json changed = nlohmann::json::object();
    for (const auto& [key, value] : plan.oldTags) tags[key] = value ? nlohmann::json(*value) : nlohmann::json(nullptr);
    for (const auto& [key, value] : plan.newTags) {
      if (value) changed[shortTag(key)] = *value;
    }
    if (plan.mode == CaptureTimes::WriteMode::Sidecar && !plan.skipped()) {
      changed["XMP-exif:DateTimeOriginal"] = CaptureTimes::shownText(plan.after);
      changed["XMP-xmp:CreateDate"] = CaptureTimes::shownText(plan.after);
    }
    if (!changed.empty() && entry.status == "pending") entry.changedTags = changed.dump();
    nlohmann::json before{{"mode", request.modeWord()},
                          {"before", shown(plan.before)},
                          {"after", entry.status == "pending" ? shown(plan.after) : ""},
                          {"tags", std::move(tags)},
                          {"mtime_ns", plan.oldMtimeNs},
                          {"update_file_time", request.updateFileTime}};
    if (!plan.sidecar.empty()) {
      before["sidecar"] = plan.sidecar;
      before["sidecar_existed"] = plan.sidecarExisted;
      if (plan.sidecarExisted) before["sidecar_old"] = plan.oldSidecar;
    }
    entry.beforeValues = before.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    op.entries.push_back(std::move(entry));
  }
  {
    Connection& db = context.db.reader();
    auto st = db.prepare("SELECT capture_time FROM files WHERE path = ?");
    for (auto& entry : op.entries) {
      st.reset();
      st.bind(1, entry.indexPath);
      nlohmann::json before = beforeOf(entry);
      before["index_time"] = st.step() && !st.isNull(0) ? nlohmann::json(st.text(0)) : nlohmann::json(nullptr);
      entry.beforeValues = before.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
  }
  context.db.write([&](Connection& db) { Operations::record(db, op); });
  job.setExtra("op_id", op.opId);
  job.setExtra("phase", "applying");

  std::int64_t succeeded = 0, failed = 0, skipped = 0;
  for (const auto& entry : op.entries) skipped += entry.status == "skipped";
  const auto publish = [&] {
    job.setExtra("succeeded", succeeded);
    job.setExtra("failed", failed);
    job.setExtra("skipped", skipped);
  };
  publish();
  job.addProcessed(skipped);

  std::vector<std::size_t> pending;
  for (std::size_t i = 0; i < plans.size(); ++i) {
    if (op.entries[i].status == "pending") pending.push_back(i);
  }
  const std::string backupDir = parentOf(Backups::pathOf(context.dataDir, kBackupKind, op.opId, 0));
  if (!pending.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(backupDir, ec);
  }
  // Every file's new bytes go to their twins and on to the disk one after another without a
  // pause, while the files written before them take their places a batch at a time.
  std::vector<Written> prepared(pending.size());
  std::vector<char> begun(pending.size(), 0);
  std::future<void> recording;
  const std::size_t finished = pipelinedRuns(
      pending.size(), kBatch,
      [&](std::size_t k) {
        if (job.stopRequested()) return;
        const std::size_t i = pending[k];
        const TimeEditPlan& plan = plans[i];
        // The file keeps its file time unless asked to take the new capture time.
        const std::int64_t ns = request.updateFileTime ? CaptureTimes::epochOfWall(plan.after, plan.offset) * 1'000'000'000
                                                       : plan.oldMtimeNs;
        prepareWrite(plans[i], Backups::pathOf(context.dataDir, kBackupKind, op.opId, i), ns, prepared[k]);
        begun[k] = 1;
      },
      [&](std::size_t start, std::size_t end) {
        if (job.stopRequested()) return false;
        // The batch's backups are on disk; each file is replaced once its twin is, several at
        // once (each waits on the disk on its own), looked at again right before its rename: a
        // change another program made since the read (the photo, or a sidecar written or
        // created meanwhile) is never written over.
        syncFolderEntries(backupDir, false);
        parallelFor(start, end, [&](std::size_t k) {
          const std::size_t i = pending[k];
          Written& w = prepared[k];
          OperationEntry& entry = op.entries[i];
          const TimeEditPlan& plan = plans[i];
          if (w.error.empty() && !syncFile(w.temp, w.error)) ::unlink(w.temp.c_str());
          if (!w.error.empty()) {
            const auto now = plan.stamp ? FileStamp::of(plan.real) : std::nullopt;
            entry.status = now && !now->sameFileUnchanged(*plan.stamp) ? "skipped" : "failed";
            entry.error = w.error;
          } else {
            const bool embedded = plan.mode == CaptureTimes::WriteMode::Embedded;
            const auto now = FileStamp::of(embedded ? plan.real : plan.sidecar);
            const auto& was = embedded ? plan.stamp : plan.sidecarStamp;
            if (now.has_value() != was.has_value() || (now && !now->sameFileUnchanged(*was))) {
              entry.status = "skipped";
              entry.error = kChangedSinceRead;
              ::unlink(w.temp.c_str());
            } else if (::rename(w.temp.c_str(), w.target.c_str()) != 0) {
              entry.status = "failed";
              entry.error = errnoText(errno, w.target);
              ::unlink(w.temp.c_str());
            } else {
              entry.status = "success";
              Operations::stamp(entry, w.target);
            }
          }
          w.claim = WriteClaim();
        }, kWaiting);
        std::set<std::string> folders;
        for (std::size_t k = start; k < end; ++k) {
          if (op.entries[pending[k]].status == "success") folders.insert(parentOf(prepared[k].target));
        }
        for (const auto& dir : folders) syncFolderEntries(dir, false);
        // What a content check compares each rewritten photo with from now on: its new bytes,
        // as it stands now.
        const auto reference = [&](std::size_t k) -> std::optional<ContentHashes::Entry> {
          const OperationEntry& entry = op.entries[pending[k]];
          if (!prepared[k].digests || entry.size < 0) return std::nullopt;
          return ContentHashes::Entry{
              {entry.size, entry.mtimeNs, entry.ctimeNs, 0, 0}, prepared[k].digests->head, prepared[k].digests->full};
        };
        // On record while the next batch takes its place, one batch after another.
        if (recording.valid()) recording.get();
        recording = std::async(std::launch::async, [&, start, end, reference] {
          context.db.write([&](Connection& db) {
            std::set<std::string> groups;
            Operations::updateEntries(db, op, std::vector<std::size_t>(pending.begin() + static_cast<std::ptrdiff_t>(start),
                                                                       pending.begin() + static_cast<std::ptrdiff_t>(end)));
            for (std::size_t k = start; k < end; ++k) {
              const std::size_t i = pending[k];
              if (op.entries[i].status == "success") {
                Indexer::setCaptureTime(db, plans[i].path, CaptureTimes::exifText(plans[i].after), groups);
              }
            }
            for (std::size_t k = start; k < end; ++k) {
              if (rewrotePhoto(op.entries[pending[k]])) listRewritten(db, op.entries[pending[k]], reference(k));
            }
            finishIndex(db, groups);
          });
        });
        for (std::size_t k = start; k < end; ++k) {
          const std::string& status = op.entries[pending[k]].status;
          succeeded += status == "success";
          failed += status == "failed";
          skipped += status == "skipped";
        }
        job.addProcessed(static_cast<std::int64_t>(end - start));
        publish();
        return true;
      });
  if (recording.valid()) recording.get();
  // Twins written past the stop never take their files' places.
  for (std::size_t k = finished; k < pending.size(); ++k) {
    if (begun[k] && prepared[k].error.empty()) ::unlink(prepared[k].temp.c_str());
  }
  prepared.clear();
  for (auto& entry : op.entries) {
    if (entry.status == "pending") {
      entry.status = "skipped";
      entry.error = kStopped;
      ++skipped;
    }
  }
  publish();
  if (job.stopRequested()) {
    op.status = "stopped";
  } else if (failed > 0 && succeeded == 0) {
    op.status = "failed";
  } else {
    op.status = failed > 0 ? "partial" : "done";
  }
  op.finishedAt = Operations::now();
  context.db.write([&](Connection& db) { Operations::update(db, op); });
  // The originals of files that kept their bytes serve nothing.
  Backups::release(context.dataDir, kBackupKind, op);
  if (!pending.empty()) Backups::tidy(context.db, context.dataDir);
  std::cout << "orvane-core: capture-time edit " << op.opId << ": " << succeeded << " changed, " << failed
            << " failed, " << skipped << " skipped" << std::endl;
}

nlohmann::json TimeEdit::reading(ServiceContext& context, const std::string& jobId) {
  auto job = context.jobs.find(jobId);
  if (job && job->kind() != "time_edit") job = nullptr;
  const bool running = job && job->isRunning();
  nlohmann::json j = job ? job->toJson() : nlohmann::json::object();
  // A running job is read from memory; its record is read once it has ended.
  const auto op = running ? std::nullopt : Operations::find(context.db.reader(), jobId);
  if (!job && !op) return nullptr;
  std::string status;
  std::int64_t total = 0, processed = 0, succeeded = 0, failed = 0, skipped = 0;
  bool canUndo = false;
  std::string error = j.value("error", "");
  nlohmann::json samples = nlohmann::json::array();
  std::string mode = j.contains("mode") ? j["mode"].get<std::string>() : "offset";
  if (running) {
    status = j.value("phase", "queued");
    total = j.value("total", std::int64_t{0});
    processed = j.value("processed", std::int64_t{0});
    succeeded = j.value("succeeded", std::int64_t{0});
    failed = j.value("failed", std::int64_t{0});
    skipped = j.value("skipped", std::int64_t{0});
  } else if (!op) {
    status = j.value("status", "") == "stopped" ? "stopped" : "failed";
  } else {
    status = op->status;
    // An edit the service's end cut short stopped midway, whatever it had changed by then.
    const bool cutShort = std::any_of(op->entries.begin(), op->entries.end(),
                                      [](const OperationEntry& e) { return e.error == kInterrupted; });
    if (cutShort && (status == "partial" || status == "stopped")) {
      status = "stopped";
      error = "服务在任务进行中停止，其余文件未修改。";
    }
    if (status == "partial") status = "done";
    if (status == "running") status = "applying";  // being written right now, by the recorder
    total = static_cast<std::int64_t>(op->entries.size());
    for (const auto& e : op->entries) {
      succeeded += e.status == "success" || e.status == "undone" || e.status == "undo_conflict" || e.status == "expired";
      failed += e.status == "failed";
      skipped += e.status == "skipped";
      canUndo = canUndo || e.status == "success" || e.status == "undo_conflict";
      if (error.empty() && op->status == "failed" && !e.error.empty()) error = e.error;
    }
    processed = succeeded + failed + skipped;
    canUndo = canUndo && op->status != "running";
  }
  if (op) {
    for (const auto& e : op->entries) {
      if (samples.size() >= kSamples) break;
      const nlohmann::json before = beforeOf(e);
      mode = before.value("mode", mode);
      samples.push_back(sampleOf(e.indexPath, before.value("before", ""), before.value("after", ""),
                                 e.status == "skipped" ? "skipped" : e.status));
    }
  }
  const bool finished = !running && status != "applying";
  std::int64_t percent = total > 0 ? std::min<std::int64_t>(100, processed * 100 / total) : 0;
  if (finished && (status == "done" || status.rfind("undo", 0) == 0 || status == "partial_undone")) percent = 100;
  return {{"job_id", jobId},
          {"status", status},
          {"mode", mode},
          {"total", total},
          {"processed", processed},
          {"succeeded", succeeded},
          {"failed", failed},
          {"skipped", skipped},
          {"percent", percent},
          {"error", error},
          {"finished_at", finished && op ? op->finishedAt : std::string()},
          {"can_undo", canUndo},
          {"samples", std::move(samples)}};
}

RestoreOutcome TimeEdit::undo(ServiceContext& context, Operation& op) {
  std::lock_guard lock(undoMutex);
  const auto held = Backups::hold();
  // Read again under the locks: an undo through the other route may have just ended, or the
  // bound let the originals go.
  if (auto fresh = Operations::find(context.db.reader(), op.opId)) op = std::move(*fresh);
  RestoreOutcome outcome;
  std::vector<std::size_t> todo;
  for (std::size_t i = op.entries.size(); i-- > 0;) {
    const std::string& status = op.entries[i].status;
    if (status == "success" || status == "undo_conflict") todo.push_back(i);
  }
  if (todo.empty()) {
    outcome.alreadyUndone = true;
    return outcome;
  }
  UndoSteps::begin(context.db, op, todo);
  // A batch at a time, as the edit wrote them: the files put back together, then the batch on
  // record with the index of the files back.
  for (const auto& batch : UndoSteps::inBatches(todo)) {
    std::vector<UndoSteps::PutBack> putting;
    for (const std::size_t i : batch) putting.push_back(putBackOf(context.dataDir, op, i));
    const std::vector<std::size_t> back = UndoSteps::putBack(op, putting, kGone, kChangedSinceEdit, outcome);
    std::vector<std::optional<ContentHashes::Entry>> digests(back.size());
    parallelFor(0, back.size(), [&](std::size_t k) {
      const OperationEntry& entry = op.entries[back[k]];
      if (entry.writeMode == "embedded") digests[k] = ContentHashes::readNow(entry.filePath);
    });
    UndoSteps::recordBatch(context.db, op, batch, [&](Connection& db) {
      for (std::size_t k = 0; k < back.size(); ++k) {
        const OperationEntry& entry = op.entries[back[k]];
        indexAsBefore(db, entry, beforeOf(entry), digests[k]);
      }
    });
  }
  UndoSteps::finish(context.db, op, outcome.conflicts.empty() ? "undo_failed" : "undo_conflict",
                    [&](Connection& db) {
                      if (!outcome.restored.empty()) Revision::bump(db, {"gallery"});
                    });
  // An original put back serves nothing more.
  Backups::release(context.dataDir, kBackupKind, op);
  return outcome;
}

void TimeEdit::recover(ServiceContext& context) {
  std::lock_guard lock(undoMutex);
  settleUndos(context);
  for (const auto& id : Operations::unfinished(context.db.reader(), "time_edit")) {
    auto op = Operations::find(context.db.reader(), id);
    if (!op) continue;
    std::set<std::string> groups;
    std::vector<std::pair<std::string, std::string>> indexed;
    std::vector<std::pair<const OperationEntry*, std::optional<ContentHashes::Entry>>> rewritten;
    for (auto& entry : op->entries) {
      if (entry.status != "pending") continue;
      const nlohmann::json before = beforeOf(entry);
      const std::string target = targetOf(entry, before);
      ::unlink(tempTwin(target).c_str());
      // A file renamed into place before the record caught up holds the new time.
      std::optional<std::int64_t> now;
      try {
        now = entry.writeMode == "sidecar"
                  ? CaptureTimes::sidecarTime(entry.filePath)
                  : CaptureTimes::captureTime(entry.filePath, CaptureTimes::readTags(entry.filePath));
      } catch (const std::exception&) {
      }
      const auto after = CaptureTimes::wallSeconds(before.value("after", ""));
      if (now && after && *now == *after) {
        entry.status = "success";
        Operations::stamp(entry, target);
        indexed.emplace_back(entry.indexPath, CaptureTimes::exifText(*after));
        if (rewrotePhoto(entry)) rewritten.emplace_back(&entry, ContentHashes::readNow(target));
      } else {
        entry.status = "skipped";
        entry.error = kInterrupted;
      }
    }
    // Partly done when some files took their new time: those not reached are no failures.
    std::size_t changed = 0, notReached = 0, failed = 0;
    for (const auto& entry : op->entries) {
      changed += entry.status == "success";
      notReached += entry.status == "skipped" && entry.error == kInterrupted;
      failed += entry.status == "failed";
    }
    op->status = Operations::settledStatus(changed, notReached, failed);
    op->finishedAt = Operations::now();
    context.db.write([&](Connection& db) {
      for (const auto& [path, time] : indexed) Indexer::setCaptureTime(db, path, time, groups);
      for (const auto& [entry, digests] : rewritten) listRewritten(db, *entry, digests);
      finishIndex(db, groups);
      Operations::save(db, *op);
    });
    // Only the files that landed can be undone; the originals of the rest are let go.
    Backups::release(context.dataDir, kBackupKind, *op);
    std::cout << "orvane-core: capture-time edit " << op->opId << " was cut short; " << changed << " files changed, "
              << notReached << " not reached: settled as " << op->status << std::endl;
  }
  Backups::tidy(context.db, context.dataDir);
}

}  // namespace orvane
