#include "map/GpsWriter.h"

#include "base/ByteBudget.h"
#include "base/Parallel.h"
#include "base/PathText.h"
#include "base/SafeFiles.h"
#include "base/WriteClaim.h"
#include "content/ContentHashes.h"
#include "http/RequestBody.h"
#include "index/Indexer.h"
#include "index/PathGuard.h"
#include "index/Revision.h"
#include "journal/Backups.h"
#include "journal/Operations.h"
#include "media/CaptureTimes.h"
#include "media/MediaProbe.h"
#include "media/XmpSidecar.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <future>
#include <iostream>
#include <map>
#include <mutex>
#include <set>
#include <unordered_map>

namespace orvane {

namespace {

constexpr std::size_t kMaxPaths = 20000;
// Files replaced, and put on record, at a time: each batch waits for the disk's journal twice.
constexpr std::size_t kBatch = 256;
// Files of a batch synced and renamed at once: each mostly waits for the disk's journal.
constexpr std::size_t kWaiting = 32;
constexpr off_t kMaxFileBytes = off_t{4} << 30;
constexpr const char* kBackupKind = GpsWriter::kBackupKind;
constexpr const char* kInterrupted = "服务在写入过程中停止，这个文件未修改。";
constexpr const char* kChangedSinceListing = "文件在列出后被改动过，未改动。";
constexpr const char* kChangedWhileWriting = "文件在读取后被其他程序改动，未改动。";

// One write (and the settling after a restart) at a time.
std::mutex writeMutex;

std::int64_t nanoseconds(const timespec& t) { return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

nlohmann::json position(std::optional<double> latitude, std::optional<double> longitude) {
  return {{"latitude", latitude ? nlohmann::json(*latitude) : nlohmann::json(nullptr)},
          {"longitude", longitude ? nlohmann::json(*longitude) : nlohmann::json(nullptr)}};
}

// What the write does to one path.
struct Plan {
  std::string path;  // as asked (and indexed, when it is)
  std::string real;  // its folder resolved, the file itself not followed
  bool indexed = false;
  std::optional<double> beforeLatitude;
  std::optional<double> beforeLongitude;
  // The file as the index listed it (size, modification time) and its capture time there.
  std::optional<std::pair<std::int64_t, double>> listed;
  std::optional<std::string> indexTime;
  CaptureTimes::WriteMode mode = CaptureTimes::WriteMode::Unsupported;
  std::optional<std::int64_t> captureTime;
  bool offline = false;
  std::string fileFault;   // the file keeps its bytes; the index still takes the position
  std::string leftAlone;   // neither the file nor the index changes
  std::optional<FileStamp> stamp;
  std::optional<FileStamp> sidecarStamp;
  std::int64_t oldMtimeNs = 0;
  mode_t fileMode = 0644;
  std::string sidecar;
  bool sidecarExisted = false;
  std::string oldSidecar;
  // Filled while writing.
  std::string target;
  std::string temp;
  std::string backup;
  std::string error;
  WriteClaim claim;  // from the read its last look compares with to the rename
  std::optional<ContentHashes::Digests> digests;  // of the rewritten photo's new bytes

  // Only where the files were asked for: a position kept in the index alone touches no file.
  bool writesFile() const {
    return leftAlone.empty() && fileFault.empty() && !offline && !real.empty() &&
           mode != CaptureTimes::WriteMode::Unsupported;
  }
};

// The checks that need no file contents: where the path leads, whether it changed since the
// index listed it, whether it can be written.
void admit(Plan& plan, const GpsWriteRequest& request) {
  const auto& listed = plan.listed;
  struct stat st {};
  if (::lstat(plan.real.c_str(), &st) != 0) {
    plan.offline = true;
    return;
  }
  if (!S_ISREG(st.st_mode)) {
    plan.leftAlone = "不是普通文件（可能是链接），未改动。";
    return;
  }
  if (listed && (listed->first != st.st_size || std::abs(listed->second - static_cast<double>(st.st_mtim.tv_sec) -
                                                           st.st_mtim.tv_nsec / 1e9) > 1e-3)) {
    plan.leftAlone = kChangedSinceListing;
    return;
  }
  if (!request.writeFiles) return;
  plan.stamp = FileStamp::of(plan.real);
  plan.oldMtimeNs = nanoseconds(st.st_mtim);
  plan.fileMode = st.st_mode & 07777;
  plan.mode = GpsWriter::rewritesInPlace(plan.real) ? CaptureTimes::WriteMode::Embedded : CaptureTimes::WriteMode::Sidecar;
  const std::string folder = parentOf(plan.real);
  if (plan.mode == CaptureTimes::WriteMode::Embedded) {
    // Read-only by its mode bits too: a service running as root must respect them as well.
    if (::access(plan.real.c_str(), W_OK) != 0 || (st.st_mode & 0222) == 0) {
      plan.fileFault = "文件是只读的，未改动。";
      return;
    }
  } else {
    plan.sidecar = CaptureTimes::sidecarOf(plan.real);
  }
  if (::access(folder.c_str(), W_OK) != 0) plan.fileFault = "没有写入这个文件夹的权限，未改动。";
}

// Photos of one request that would share a sidecar (SAME.CR2, SAME.NEF and SAME.ARW all name
// SAME.xmp) are different shots: each takes one of its own, named after the whole file, as the
// cull hand-off names them. A name still shared after that is left alone.
void separateSharedSidecars(std::vector<Plan>& plans) {
  const auto groups = [&] {
    std::map<std::string, std::vector<std::size_t>> bySidecar;
    for (std::size_t i = 0; i < plans.size(); ++i) {
      if (plans[i].writesFile() && plans[i].mode == CaptureTimes::WriteMode::Sidecar) {
        bySidecar[plans[i].sidecar].push_back(i);
      }
    }
    return bySidecar;
  };
  for (const auto& [sidecar, users] : groups()) {
    if (users.size() < 2) continue;
    for (const std::size_t i : users) plans[i].sidecar = CaptureTimes::ownSidecarOf(plans[i].real);
  }
  for (const auto& [sidecar, users] : groups()) {
    if (users.size() < 2) continue;
    for (const std::size_t i : users) plans[i].fileFault = "与同一批的另一张照片共用旁车文件，未改动。";
  }
}

// The sidecar as it is now, merged into rather than replaced.
void readSidecar(Plan& plan) {
  struct stat sidecar {};
  plan.sidecarExisted = ::lstat(plan.sidecar.c_str(), &sidecar) == 0;
  std::string error;
  if (plan.sidecarExisted && (!readWholeFile(plan.sidecar, plan.oldSidecar, error, kMaxSidecarBytes) ||
                              ::access(plan.sidecar.c_str(), W_OK) != 0 || (sidecar.st_mode & 0222) == 0)) {
    plan.fileFault = "旁车文件不可读写，未改动。";
    return;
  }
  if (plan.sidecarExisted) {
    plan.fileMode = sidecar.st_mode & 07777;
    plan.sidecarStamp = FileStamp::of(plan.sidecar);
  }
}

// Why a write placed no photo at all: the first reason, and how many were refused.
std::string nothingPlaced(const nlohmann::json& skippedItems) {
  std::string text = "没有照片写入位置";
  if (!skippedItems.empty()) text += "：" + skippedItems.front().value("reason", std::string());
  if (skippedItems.size() > 1) text += "（共 " + std::to_string(skippedItems.size()) + " 张）";
  return text;
}

CaptureTimes::TagValues embeddedTags(const GpsWriteRequest& request, const Plan& plan) {
  CaptureTimes::TagValues tags{
      {"Exif.GPSInfo.GPSVersionID", "2 3 0 0"},
      {"Exif.GPSInfo.GPSLatitudeRef", request.latitude >= 0 ? "N" : "S"},
      {"Exif.GPSInfo.GPSLatitude", GpsWriter::exifDegrees(request.latitude)},
      {"Exif.GPSInfo.GPSLongitudeRef", request.longitude >= 0 ? "E" : "W"},
      {"Exif.GPSInfo.GPSLongitude", GpsWriter::exifDegrees(request.longitude)},
      {"Exif.GPSInfo.GPSMapDatum", "WGS-84"},
  };
  if (plan.captureTime) {
    std::string xmp = CaptureTimes::shownText(*plan.captureTime);
    xmp[10] = 'T';
    tags["Exif.Photo.DateTimeOriginal"] = CaptureTimes::exifText(*plan.captureTime);
    tags["Exif.Photo.DateTimeDigitized"] = CaptureTimes::exifText(*plan.captureTime);
    tags["Xmp.xmp.CreateDate"] = xmp;
  }
  return tags;
}

CaptureTimes::TagValues sidecarTags(const GpsWriteRequest& request, const Plan& plan) {
  CaptureTimes::TagValues tags{
      {"Xmp.exif.GPSVersionID", "2.3.0.0"},
      {"Xmp.exif.GPSLatitude", GpsWriter::xmpDegrees(request.latitude, 'N', 'S')},
      {"Xmp.exif.GPSLongitude", GpsWriter::xmpDegrees(request.longitude, 'E', 'W')},
      {"Xmp.exif.GPSMapDatum", "WGS-84"},
  };
  if (plan.captureTime) {
    std::string xmp = CaptureTimes::shownText(*plan.captureTime);
    xmp[10] = 'T';
    tags["Xmp.exif.DateTimeOriginal"] = xmp;
    tags["Xmp.xmp.CreateDate"] = xmp;
  }
  return tags;
}

// The file's new bytes in its hidden twin, on their way to the disk (syncFile waits for them),
// and for an embedded file its original kept as a backup (a second name of the same file
// where the disk allows, else a copy); empty on success, else why not.
std::string prepare(Plan& plan, const GpsWriteRequest& request, const std::string& backupDir, std::size_t seq) {
  std::string error;
  plan.target = plan.mode == CaptureTimes::WriteMode::Embedded ? plan.real : plan.sidecar;
  // Its folder was resolved when the write was planned.
  plan.claim = WriteClaim::takeResolved(plan.target);
  if (!plan.claim) return WriteClaim::kBusy;
  plan.temp = tempTwin(plan.target);
  if (plan.mode == CaptureTimes::WriteMode::Embedded) {
    // Read once; the new file is written from the rewritten head and the original's own bytes.
    FileBytes original;
    const auto held = ByteBudget::wholeFiles().take(plan.stamp ? static_cast<std::uint64_t>(plan.stamp->size) : 0);
    if (!readWholeFile(plan.real, original, error, kMaxFileBytes)) return error;
    const auto now = FileStamp::of(plan.real);
    if (!now || !plan.stamp || !now->sameFileUnchanged(*plan.stamp)) return kChangedWhileWriting;
    CaptureTimes::Rewritten bytes;
    try {
      bytes = CaptureTimes::rewrittenParts(original.view(), embeddedTags(request, plan));
    } catch (const std::exception& e) {
      return e.what();
    }
    plan.backup = joinPath(backupDir, std::to_string(seq));
    const std::string kept = Backups::keep(plan.real, original.view(), plan.backup, plan.stamp, kChangedWhileWriting);
    if (!kept.empty()) return kept;
    if (!writeNewFile(plan.temp, {bytes.head, bytes.tail}, plan.fileMode, false, error)) return error;
    // The photo keeps its file time unless it takes a new capture time; the rename keeps it.
    setModificationTime(plan.temp, plan.captureTime
                                       ? CaptureTimes::epochOfWall(*plan.captureTime, std::nullopt) * 1'000'000'000
                                       : plan.oldMtimeNs);
    // What a content check compares the photo with once it is in place, taken while its bytes are at hand.
    if (plan.indexed) plan.digests = ContentHashes::ofBytes({bytes.head, bytes.tail});
    return {};
  }
  std::string bytes;
  try {
    bytes = mergedSidecarPacket(plan.oldSidecar, sidecarTags(request, plan));
  } catch (const std::exception& e) {
    return e.what();
  }
  if (!writeNewFile(plan.temp, bytes, plan.fileMode, false, error)) return error;
  return {};
}

OperationEntry entryOf(const Plan& plan, const GpsWriteRequest& request) {
  OperationEntry e;
  e.filePath = plan.real.empty() ? plan.path : plan.real;
  e.indexPath = plan.path;
  e.status = "pending";
  e.writeMode = plan.writesFile() ? (plan.mode == CaptureTimes::WriteMode::Embedded ? "embedded" : "sidecar")
                                  : "db_only";
  e.changedTags = position(request.latitude, request.longitude).dump();
  nlohmann::json before = position(plan.beforeLatitude, plan.beforeLongitude);
  before["indexed"] = plan.indexed;
  // What the index listed, which its undo puts back with the file's old bytes.
  if (plan.listed) {
    before["index_size"] = plan.listed->first;
    before["index_mtime"] = plan.listed->second;
  }
  if (plan.indexed && plan.captureTime) {
    before["index_time"] = plan.indexTime ? nlohmann::json(*plan.indexTime) : nlohmann::json(nullptr);
  }
  if (plan.writesFile()) {
    before["mtime_ns"] = plan.oldMtimeNs;
    if (plan.stamp) before["inode"] = static_cast<std::int64_t>(plan.stamp->inode);
    if (plan.captureTime) before["capture_time"] = CaptureTimes::shownText(*plan.captureTime);
  }
  if (e.writeMode == "sidecar") {
    before["sidecar"] = plan.sidecar;
    before["sidecar_existed"] = plan.sidecarExisted;
    if (plan.sidecarExisted) before["sidecar_old"] = plan.oldSidecar;
    // What a restart compares the sidecar with: the photo's inode says nothing of it.
    if (plan.sidecarStamp) before["sidecar_inode"] = static_cast<std::int64_t>(plan.sidecarStamp->inode);
  }
  e.beforeValues = before.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return e;
}

// A photo of the index whose own bytes the write replaced (not a sidecar beside it).
bool rewroteIndexedPhoto(const Plan& plan, const OperationEntry& entry) {
  return plan.indexed && entry.status == "written" && plan.mode == CaptureTimes::WriteMode::Embedded;
}

// The index takes the position of each written entry; capture times move the photo too.
void indexPositions(Connection& db, const std::vector<std::pair<std::string, std::optional<std::int64_t>>>& done,
                    double latitude, double longitude) {
  auto locate = db.prepare("UPDATE files SET latitude = ?, longitude = ? WHERE path = ?");
  std::set<std::string> groups;
  for (const auto& [path, time] : done) {
    locate.reset();
    locate.bind(1, latitude).bind(2, longitude).bind(3, path).run();
    Indexer::restamp(db, path, path);
    if (time) Indexer::setCaptureTime(db, path, CaptureTimes::exifText(*time), groups);
  }
  if (!groups.empty()) Indexer::restackGroups(db, groups);
  Revision::bump(db, {"gps", "gallery"});
}

// HEIC and HEIF photos get sidecars too; the reply counts them apart from the RAW files.
bool isHeic(const std::string& path) {
  const std::string ext = lowerExtension(path);
  return ext == "heic" || ext == "heif" || ext == "hif";
}

}  // namespace

bool GpsWriter::rewritesInPlace(const std::string& path) {
  const std::string ext = lowerExtension(path);
  return ext == "jpg" || ext == "jpeg" || ext == "tif" || ext == "tiff" || ext == "png";
}

std::string GpsWriter::exifDegrees(double value) {
  // Counted in ten-thousandths of a second, so rounding carries into minutes and degrees.
  const long long total = std::llround(std::abs(value) * 3600.0 * 10000.0);
  char text[80];
  std::snprintf(text, sizeof text, "%lld/1 %lld/1 %lld/10000", total / 36'000'000, total % 36'000'000 / 600'000,
                total % 600'000);
  return text;
}

std::string GpsWriter::xmpDegrees(double value, char positive, char negative) {
  // Counted in millionths of a minute: 31.9999999999 is 32,0.000000, never 31,60.000000.
  const long long total = std::llround(std::abs(value) * 60.0 * 1e6);
  char text[80];
  std::snprintf(text, sizeof text, "%lld,%lld.%06lld%c", total / 60'000'000, total % 60'000'000 / 1'000'000,
                total % 1'000'000, value >= 0 ? positive : negative);
  return text;
}

GpsWriteRequest GpsWriteRequest::fromRequest(const httplib::Request& req) {
  const http::Body body(req);
  GpsWriteRequest request;
  request.paths =
      PathGuard::requestPaths(body.texts("file_paths", {.required = true, .unique = true, .atMost = kMaxPaths}),
                              "file_paths");
  request.latitude = body.number("latitude");
  request.longitude = body.number("longitude");
  if (std::abs(request.latitude) > 90 || std::abs(request.longitude) > 180) {
    throw http::Refusal(400, "坐标超出范围：纬度应在 -90 到 90 之间，经度应在 -180 到 180 之间。");
  }
  if (std::abs(request.latitude) < 1e-6 && std::abs(request.longitude) < 1e-6) {
    throw http::Refusal(400, "0°, 0° 不是有效的拍摄地点。");
  }
  request.updateFileTime = body.boolean("update_file_time", false);
  request.writeFiles = body.boolean("write_exif", false) || request.updateFileTime;
  if (request.updateFileTime) {
    const auto json = nlohmann::json::parse(req.body, nullptr, false);
    const auto times = json.is_object() ? json.find("capture_times") : json.end();
    if (json.is_object() && times != json.end() && !times->is_null()) {
      if (!times->is_object()) throw http::Refusal(400, "capture_times 应是从文件路径到拍摄时间的对象。");
      for (const auto& [path, text] : times->items()) {
        const auto seconds = text.is_string() ? CaptureTimes::wallSeconds(text.get<std::string>()) : std::nullopt;
        if (!seconds || text.get<std::string>().size() != 19 || !CaptureTimes::inRange(*seconds)) {
          throw http::Refusal(400, "拍摄时间的格式应为 yyyy-MM-dd HH:mm:ss，且在 1970 年到 2100 年之间。");
        }
        request.captureTimes[path] = *seconds;
      }
    }
  }
  return request;
}

nlohmann::json GpsWriter::write(ServiceContext& context, const GpsWriteRequest& request) {
  std::lock_guard lock(writeMutex);
  std::vector<Plan> plans(request.paths.size());
  {
    Connection& db = context.db.reader();
    ReadTransaction snapshot(db);
    auto known = db.prepare("SELECT latitude, longitude, size, mtime, capture_time FROM files WHERE path = ?");
    // The places and each folder of the request resolved once: a request's photos mostly
    // share a few folders.
    const PathGuard::UserPlaces places = PathGuard::userPlaces(db, context.dataDir);
    std::unordered_map<std::string, std::string> resolvedFolders;
    for (std::size_t i = 0; i < plans.size(); ++i) {
      Plan& plan = plans[i];
      plan.path = request.paths[i];
      known.reset();
      known.bind(1, plan.path);
      if (known.step()) {
        plan.indexed = true;
        plan.beforeLatitude = known.optReal(0);
        plan.beforeLongitude = known.optReal(1);
        plan.listed = std::pair(known.int64(2), known.real(3));
        plan.indexTime = known.optText(4);
      }
      std::string asked = parentOf(plan.path);
      auto resolved = resolvedFolders.find(asked);
      if (resolved == resolvedFolders.end()) {
        std::string folder = PathGuard::resolve(asked);
        resolved = resolvedFolders.emplace(std::move(asked), std::move(folder)).first;
      }
      const std::string& folder = resolved->second;
      if (!places.holds(folder)) {
        plan.leftAlone = "不在个人文件夹、外接磁盘或图库中，未改动。";
        continue;
      }
      plan.real = joinPath(folder, lastPathComponent(plan.path));
      if (const auto time = request.captureTimes.find(plan.path); time != request.captureTimes.end()) {
        plan.captureTime = time->second;
      }
    }
  }
  parallelFor(0, plans.size(), [&](std::size_t i) {
    if (plans[i].leftAlone.empty()) admit(plans[i], request);
  });
  separateSharedSidecars(plans);
  parallelFor(0, plans.size(), [&](std::size_t i) {
    if (plans[i].writesFile() && plans[i].mode == CaptureTimes::WriteMode::Sidecar) readSidecar(plans[i]);
  });

  // On record before any file changes: every path that the index or a file will take.
  Operation op{Operations::newId("gps"), "gps_edit", "running", Operations::now(), Operations::now(), {}};
  std::vector<std::size_t> entryOfPlan(plans.size(), SIZE_MAX);
  nlohmann::json skippedItems = nlohmann::json::array();
  std::int64_t offline = 0;
  for (std::size_t i = 0; i < plans.size(); ++i) {
    const Plan& plan = plans[i];
    if (!plan.leftAlone.empty() || (!plan.indexed && !plan.writesFile())) {
      std::string reason = plan.leftAlone;
      if (reason.empty()) reason = plan.offline ? "文件已不存在或外接盘未连接。" : plan.fileFault;
      if (reason.empty()) reason = "不在照片库的索引中，未改动。";
      skippedItems.push_back({{"path", plan.path}, {"reason", reason}, {"placed", false}});
      continue;
    }
    if (request.writeFiles && plan.offline) ++offline;
    if (!plan.fileFault.empty()) {
      skippedItems.push_back({{"path", plan.path}, {"reason", plan.fileFault}, {"placed", plan.indexed}});
    }
    entryOfPlan[i] = op.entries.size();
    op.entries.push_back(entryOf(plan, request));
  }
  nlohmann::json reply{{"updated", 0},        {"exif_updated", 0}, {"time_updated", 0},
                       {"xmp_written", 0},    {"skipped_offline", offline}, {"failed", skippedItems.size()},
                       {"op_id", nullptr},    {"skipped_items", nullptr}};
  if (op.entries.empty()) {
    reply["detail"] = nothingPlaced(skippedItems);
    reply["skipped_items"] = std::move(skippedItems);
    reply["db_revision"] = Revision::read(context.db.reader()).dbRevision;
    return reply;
  }
  const std::string backupDir = parentOf(Backups::pathOf(context.dataDir, kBackupKind, op.opId, 0));
  context.db.write([&](Connection& db) { Operations::record(db, op); });

  std::vector<std::size_t> writing;
  for (std::size_t i = 0; i < plans.size(); ++i) {
    if (entryOfPlan[i] != SIZE_MAX && plans[i].writesFile()) writing.push_back(i);
  }
  if (!writing.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(backupDir, ec);
  }
  std::int64_t exifUpdated = 0, xmpWritten = 0, xmpRaw = 0, xmpHeic = 0, timeUpdated = 0;
  // Every file's new bytes go to their twins and on to the disk one after another without a
  // pause, while the files written before them take their places a batch at a time.
  std::future<void> recording;
  pipelinedRuns(
      writing.size(), kBatch,
      [&](std::size_t k) {
        Plan& plan = plans[writing[k]];
        plan.error = prepare(plan, request, backupDir, entryOfPlan[writing[k]]);
      },
      [&](std::size_t start, std::size_t end) {
        // The batch's backups are on disk; each file is replaced once its twin is, several at
        // once (each waits on the disk on its own), unless it changed since it was read.
        syncFolderEntries(backupDir, false);
        parallelFor(start, end, [&](std::size_t k) {
          Plan& plan = plans[writing[k]];
          OperationEntry& entry = op.entries[entryOfPlan[writing[k]]];
          if (plan.error.empty()) syncFile(plan.temp, plan.error);
          if (plan.error.empty()) {
            const bool embedded = plan.mode == CaptureTimes::WriteMode::Embedded;
            const auto now = FileStamp::of(embedded ? plan.real : plan.sidecar);
            const auto& was = embedded ? plan.stamp : plan.sidecarStamp;
            if (now.has_value() != was.has_value() || (now && !now->sameFileUnchanged(*was))) {
              plan.error = kChangedWhileWriting;
            }
          }
          if (plan.error.empty() && ::rename(plan.temp.c_str(), plan.target.c_str()) != 0) {
            plan.error = errnoText(errno, plan.target);
          }
          if (plan.error.empty()) {
            entry.status = "written";
            Operations::stamp(entry, plan.target);
          } else if (!plan.temp.empty()) {
            ::unlink(plan.temp.c_str());
          }
          plan.claim = {};
        }, kWaiting);
        std::set<std::string> folders;
        for (std::size_t k = start; k < end; ++k) {
          Plan& plan = plans[writing[k]];
          OperationEntry& entry = op.entries[entryOfPlan[writing[k]]];
          folders.insert(parentOf(plan.target));
          if (!plan.error.empty()) {
            skippedItems.push_back({{"path", plan.path}, {"reason", plan.error}, {"placed", plan.indexed}});
            // The index still takes the user's position; the file is as it was.
            entry.writeMode = "db_only";
            entry.error = plan.error;
            entry.status = plan.indexed ? "pending" : "failed";
            continue;
          }
          if (plan.mode == CaptureTimes::WriteMode::Embedded) {
            ++exifUpdated;
          } else {
            ++xmpWritten;
            xmpHeic += isHeic(plan.real);
            xmpRaw += MediaProbe::kindOf(plan.real) == MediaKind::Raw;
          }
          timeUpdated += plan.captureTime.has_value();
        }
        for (const auto& dir : folders) syncFolderEntries(dir, false);
        // What a content check compares each rewritten photo with from now on: its new bytes,
        // as it stands now.
        const auto reference = [&](std::size_t k) -> std::optional<ContentHashes::Entry> {
          const Plan& plan = plans[writing[k]];
          const OperationEntry& entry = op.entries[entryOfPlan[writing[k]]];
          if (!plan.digests || entry.size < 0) return std::nullopt;
          return ContentHashes::Entry{
              {entry.size, entry.mtimeNs, entry.ctimeNs, 0, 0}, plan.digests->head, plan.digests->full};
        };
        // On record while the next batch takes its place, one batch after another.
        if (recording.valid()) recording.get();
        recording = std::async(std::launch::async, [&, start, end, reference] {
          std::vector<std::size_t> seqs;
          for (std::size_t k = start; k < end; ++k) seqs.push_back(entryOfPlan[writing[k]]);
          context.db.write([&](Connection& db) {
            Operations::updateEntries(db, op, seqs);
            for (std::size_t k = start; k < end; ++k) {
              if (rewroteIndexedPhoto(plans[writing[k]], op.entries[entryOfPlan[writing[k]]])) {
                ContentHashes::takeAsReference(db, plans[writing[k]].path, reference(k));
              }
            }
          });
        });
        return true;
      });
  if (recording.valid()) recording.get();

  // The index, the entries and the operation's end in one step.
  std::int64_t updated = 0;
  std::vector<std::pair<std::string, std::optional<std::int64_t>>> done;
  for (std::size_t i = 0; i < plans.size(); ++i) {
    if (entryOfPlan[i] == SIZE_MAX) continue;
    OperationEntry& entry = op.entries[entryOfPlan[i]];
    if (entry.status == "failed") continue;
    const bool written = entry.status == "written";
    entry.status = "success";
    if (plans[i].indexed) {
      done.emplace_back(plans[i].path, written ? plans[i].captureTime : std::nullopt);
      ++updated;
    }
  }
  std::int64_t succeeded = 0;
  for (const auto& entry : op.entries) succeeded += entry.status == "success";
  op.status = succeeded == 0 ? "failed" : (skippedItems.empty() ? "done" : "partial");
  op.finishedAt = Operations::now();
  std::int64_t revision = 0;
  context.db.write([&](Connection& db) {
    // Each entry is on record whole already: only its word changes now.
    Operations::update(db, op);
    if (!done.empty()) indexPositions(db, done, request.latitude, request.longitude);
    revision = Revision::read(db).dbRevision;
  });
  // The originals of files that kept their bytes serve nothing.
  Backups::release(context.dataDir, kBackupKind, op);
  if (!writing.empty()) Backups::tidy(context.db, context.dataDir);
  reply["updated"] = updated;
  reply["exif_updated"] = exifUpdated;
  reply["xmp_written"] = xmpWritten;
  reply["xmp_written_raw"] = xmpRaw;
  reply["xmp_written_heic"] = xmpHeic;
  reply["time_updated"] = timeUpdated;
  reply["failed"] = skippedItems.size();
  reply["op_id"] = op.opId;
  if (succeeded == 0) reply["detail"] = nothingPlaced(skippedItems);
  reply["skipped_items"] = std::move(skippedItems);
  reply["db_revision"] = revision;
  return reply;
}

UndoSteps::PutBack GpsWriter::putBackOf(const std::string& dataDir, const Operation& op, std::size_t seq) {
  const OperationEntry& entry = op.entries[seq];
  auto before = nlohmann::json::parse(entry.beforeValues, nullptr, false);
  if (!before.is_object()) before = nlohmann::json::object();
  UndoSteps::PutBack item;
  item.seq = seq;
  if (entry.writeMode == "sidecar") {
    item.target = before.value("sidecar", std::string());
    if (before.value("sidecar_existed", false)) {
      item.bytes = before.value("sidecar_old", std::string());
    } else {
      item.remove = true;
    }
  } else {
    item.target = entry.filePath;
    item.backup = Backups::pathOf(dataDir, kBackupKind, op.opId, seq);
    item.spare = Backups::spareOf(item.backup);
    item.mtimeNs = before.value("mtime_ns", std::int64_t{0});
  }
  return item;
}

void GpsWriter::recover(ServiceContext& context) {
  std::lock_guard lock(writeMutex);
  for (const auto& id : Operations::unfinished(context.db.reader(), "gps_edit")) {
    auto op = Operations::find(context.db.reader(), id);
    if (!op) continue;
    std::vector<std::pair<std::string, std::optional<std::int64_t>>> done;
    std::vector<std::pair<std::string, std::optional<ContentHashes::Entry>>> rewritten;
    std::optional<std::pair<double, double>> where;
    for (auto& entry : op->entries) {
      if (entry.status != "pending" && entry.status != "written") continue;
      const auto before = nlohmann::json::parse(entry.beforeValues, nullptr, false);
      const auto written = nlohmann::json::parse(entry.changedTags, nullptr, false);
      const bool indexed = before.is_object() && before.value("indexed", false);
      bool landed = entry.status == "written";
      if (!landed && entry.writeMode != "db_only" && before.is_object()) {
        const std::string target = entry.writeMode == "sidecar" ? before.value("sidecar", "") : entry.filePath;
        ::unlink(tempTwin(target).c_str());
        // A file renamed into place before the record caught up is a file of its own.
        const bool sidecar = entry.writeMode == "sidecar";
        if (sidecar && before.value("sidecar_existed", false) && !before.contains("sidecar_inode")) {
          // Recorded before the sidecar's own inode was: its old text tells instead.
          std::string now, error;
          landed = readWholeFile(target, now, error, kMaxFileBytes) && now != before.value("sidecar_old", std::string());
        } else {
          landed = Operations::replacedOnDisk(target, !sidecar || before.value("sidecar_existed", false),
                                              before.value(sidecar ? "sidecar_inode" : "inode", std::int64_t{-1}));
        }
        if (landed) Operations::stamp(entry, target);
      }
      if (landed || (entry.writeMode == "db_only" && indexed)) {
        entry.status = "success";
        if (indexed) done.emplace_back(entry.indexPath, std::nullopt);
        if (indexed && landed && entry.writeMode == "embedded") {
          rewritten.emplace_back(entry.indexPath, ContentHashes::readNow(entry.filePath));
        }
        if (written.is_object() && written["latitude"].is_number() && written["longitude"].is_number()) {
          where = std::pair(written["latitude"].get<double>(), written["longitude"].get<double>());
        }
      } else {
        entry.status = "skipped";
        entry.error = kInterrupted;
      }
    }
    // Partly done when some photos took the position: those not reached are no failures.
    std::size_t placed = 0, notReached = 0, refused = 0;
    for (const auto& entry : op->entries) {
      placed += entry.status == "success";
      notReached += entry.status == "skipped" && entry.error == kInterrupted;
      refused += entry.status == "failed" || (entry.status == "success" && !entry.error.empty());
    }
    op->status = Operations::settledStatus(placed, notReached, refused);
    op->finishedAt = Operations::now();
    context.db.write([&](Connection& db) {
      Operations::save(db, *op);
      if (!done.empty() && where) indexPositions(db, done, where->first, where->second);
      for (const auto& [path, digests] : rewritten) ContentHashes::takeAsReference(db, path, digests);
    });
    // Only the files that landed can be undone; the originals of the rest are let go.
    Backups::release(context.dataDir, kBackupKind, *op);
    std::cout << "orvane-core: GPS write " << op->opId << " was cut short; " << placed << " photos placed, "
              << notReached << " not reached: settled as " << op->status << std::endl;
  }
  Backups::tidy(context.db, context.dataDir);
}

}  // namespace orvane
