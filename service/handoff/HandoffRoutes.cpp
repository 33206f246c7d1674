#include "applephotos/ApplePhotosGap.h"
#include "bursts/BurstDetector.h"
#include "content/BackupPlaces.h"
#include "content/DuplicateFinder.h"
#include "duplicates/DuplicateReplies.h"
#include "handoff/HandoffRoutes.h"
#include "http/HttpServer.h"
#include "http/RequestBody.h"
#include "index/Revision.h"
#include "map/MissingGps.h"
#include "media/MediaProbe.h"
#include "places/Gazetteer.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <set>

namespace orvane {

namespace {

// The targets a set can be handed to, by the word the resolve call uses.
const std::array<std::string, 5> kTargets{"bursts", "duplicates", "gps", "apple_photos", "portfolio"};
const std::set<std::string> kSources{"gallerySelection", "burstKeptSet", "cullKeptSet", "reviewKeptSet",
                                     // the portfolio sheet sends the sources' titles
                                     "照片库选中", "连拍保留", "选片台保留", "去留保留"};

// Shots this close together in one folder make a burst.
constexpr double kBurstWindowSeconds = 2.0;

// What the index knows of a handed file.
struct IndexedFile {
  std::string path;
  std::string mediaType;
  bool hasGps = false;
  bool online = false;
  bool local = true;  // on this computer, not on a removable volume
  std::int64_t size = 0;
};

// Capture times are stored as "YYYY:MM:DD HH:MM:SS"; SQLite's date functions want dashes.
std::string julian(const std::string& table) {
  return "julianday(replace(substr(" + table + ".capture_time, 1, 10), ':', '-') || substr(" + table +
         ".capture_time, 11))";
}

class Resolver {
 public:
  Resolver(Connection& db, DuplicateFinder& finder, DuplicatePolicy policy) : db_(db), finder_(finder), policy_(policy) {}

  std::optional<IndexedFile> lookUp(const std::string& path) {
    auto st = db_.prepare(
        "SELECT media_type, latitude IS NOT NULL AND longitude IS NOT NULL, online, volume, size FROM files WHERE path "
        "= ?");
    st.bind(1, path);
    if (!st.step()) return std::nullopt;
    return IndexedFile{path, st.text(0), st.int64(1) != 0, st.int64(2) != 0, st.text(3) == "本机", st.int64(4)};
  }

  // Whether the target can work on the file, or why not.
  bool accepts(const std::string& target, const IndexedFile& f, std::string& reason) {
    const bool photo = f.mediaType == "photo";
    if (target == "gps") {
      if (!photo) return (reason = "视频"), false;
      if (f.hasGps) return (reason = "已有定位"), false;
      return true;
    }
    if (target == "apple_photos") {
      if (!f.online) return (reason = "所在磁盘未连接"), false;
      switch (applePhotos_.count(f.path) ? applePhotos_.at(f.path) : ApplePhotosGap::Standing::NotReady) {
        case ApplePhotosGap::Standing::Missing: return true;
        case ApplePhotosGap::Standing::InLibrary: return (reason = "已在系统相册"), false;
        case ApplePhotosGap::Standing::NotCompared: return (reason = "随实况照片一起导入"), false;
        case ApplePhotosGap::Standing::NotReady: return (reason = "系统相册尚未扫描"), false;
      }
      return false;
    }
    if (target == "portfolio") {
      if (!photo) return (reason = "视频"), false;
      // RAW and HEIF stills are developed for the book by the thumbnail renderer.
      if (!f.online) return (reason = "所在磁盘未连接"), false;
      return true;
    }
    if (target == "bursts") {
      if (!photo) return (reason = "视频"), false;
      if (!inBurst(f.path)) return (reason = "前后没有连拍"), false;
      return true;
    }
    // duplicates
    if (!f.online) return (reason = "所在磁盘未连接"), false;
    if (!f.local && !policy_.allVolumes) return (reason = "不在本机范围"), false;
    const auto place = duplicates().placeOf(f.path);
    if (!place) return (reason = "没有完全相同的副本"), false;
    if (place->role == DuplicateListing::Role::Backup) return (reason = "外置备份受保护"), false;
    return true;
  }

  // Where each handed file stands against the system photo library, looked up once.
  void setApplePhotoStandings(const std::vector<IndexedFile>& files) {
    std::vector<std::string> paths;
    for (const auto& f : files) paths.push_back(f.path);
    const auto standings = ApplePhotosGap::shared().standings(db_, paths);
    for (std::size_t i = 0; i < paths.size(); ++i) applePhotos_[paths[i]] = standings[i];
  }

  // The duplicate groups under the request's storage policy, searched once per request.
  const DuplicateListing& duplicates() {
    if (!duplicates_) duplicates_ = finder_.listing(policy_);
    return *duplicates_;
  }

 private:
  bool inBurst(const std::string& path) {
    const std::string sql = "SELECT 1 FROM files a JOIN files b ON b.dir = a.dir AND b.path <> a.path "
                            "AND b.media_type = 'photo' AND b.online = 1 WHERE a.path = ? AND a.capture_time IS NOT NULL "
                            "AND b.capture_time IS NOT NULL AND abs(" +
                            julian("a") + " - " + julian("b") + ") * 86400.0 <= ? LIMIT 1";
    auto st = db_.prepare(sql);
    st.bind(1, path).bind(2, kBurstWindowSeconds);
    return st.step();
  }

  Connection& db_;
  DuplicateFinder& finder_;
  DuplicatePolicy policy_;
  std::shared_ptr<const DuplicateListing> duplicates_;
  std::map<std::string, ApplePhotosGap::Standing> applePhotos_;
};

// "3 项未收录在图库中 · 2 项已有定位": the reasons by how often they were given, most first.
std::string excludedSummary(std::size_t notIndexed, const std::map<std::string, std::size_t>& reasons) {
  std::vector<std::pair<std::size_t, std::string>> parts;
  if (notIndexed > 0) parts.emplace_back(notIndexed, "未收录在图库中");
  for (const auto& [reason, count] : reasons) parts.emplace_back(count, reason);
  std::stable_sort(parts.begin(), parts.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::string text;
  for (const auto& [count, reason] : parts) {
    if (!text.empty()) text += " · ";
    text += std::to_string(count) + " 项" + reason;
  }
  return text.empty() ? text : "已排除：" + text;
}

// The book's works in the order handed: sizes and what the index read of each photo. Capture
// times go out as "YYYY-MM-DDTHH:MM:SS"; focal length, aperture and ISO, which the index does
// not keep, are read from the file itself (null when it has none); the place is the offline gazetteer's town for the photo's position, "" without one.
nlohmann::json portfolioWorks(Connection& db, const std::vector<std::string>& paths) {
  nlohmann::json works = nlohmann::json::array();
  auto st = db.prepare(
      "SELECT name, coalesce(width, 0), coalesce(height, 0), coalesce(capture_time, ''), coalesce(camera_model, ''), "
      "coalesce(lens_model, ''), latitude, longitude FROM files WHERE path = ?");
  for (std::size_t i = 0; i < paths.size(); ++i) {
    st.reset();
    st.bind(1, paths[i]);
    if (!st.step()) continue;
    std::string capture = st.text(3);
    if (capture.size() >= 19) {
      capture = capture.substr(0, 19);
      capture[4] = '-';
      capture[7] = '-';
      capture[10] = 'T';
    } else {
      capture.clear();
    }
    nlohmann::json work{{"file_path", paths[i]},
                        {"file_name", st.text(0)},
                        {"order", static_cast<int>(i)},
                        {"capture_time", capture},
                        {"camera_model", st.text(4)},
                        {"lens", st.text(5)},
                        {"width", st.int64(1)},
                        {"height", st.int64(2)},
                        {"location_name", ""},
                        {"focal_mm", nullptr},
                        {"aperture", nullptr},
                        {"iso", nullptr},
                        {"latitude", nullptr},
                        {"longitude", nullptr}};
    // Only a path the index holds gets here, and only that path is opened.
    if (const auto info = MediaProbe::probe(paths[i], MediaProbe::kindOf(st.text(0)))) {
      if (info->focalMm) work["focal_mm"] = *info->focalMm;
      if (info->aperture) work["aperture"] = *info->aperture;
      if (info->iso) work["iso"] = *info->iso;
      if (work["camera_model"].get_ref<const std::string&>().empty() && info->cameraModel) {
        work["camera_model"] = *info->cameraModel;
      }
      if (work["lens"].get_ref<const std::string&>().empty() && info->lensModel) work["lens"] = *info->lensModel;
    }
    if (!st.isNull(6) && !st.isNull(7)) {
      work["latitude"] = st.real(6);
      work["longitude"] = st.real(7);
      if (const auto label = Gazetteer::shared().label(st.real(6), st.real(7))) work["location_name"] = *label;
    }
    works.push_back(std::move(work));
  }
  return works;
}

}  // namespace

// Narrows a handed-off set to what the receiving workspace can work on. Read-only: only
// paths of the index are looked at, and the files themselves only to compare bytes.
void installHandoffRoutes(httplib::Server& server, ServiceContext& context) {
  server.Post("/api/handoff/resolve", [&context](const httplib::Request& req, httplib::Response& res) {
    const http::Body body(req);
    const std::string target = body.text("target");
    if (std::find(kTargets.begin(), kTargets.end(), target) == kTargets.end()) throw http::Refusal(400, "未知的流转目标。");
    if (!kSources.count(body.text("source"))) throw http::Refusal(400, "未知的流转来源。");
    // Looked up by the exact path the index holds; only those paths are ever opened.
    const std::vector<std::string> paths = body.texts("paths", {.required = true, .unique = true});
    if (paths.empty()) throw http::Refusal(400, "没有要流转的照片。");
    DuplicatePolicy policy;
    const std::string scope = body.text("scope", "local");
    if (scope != "local" && scope != "all") throw http::Refusal(400, "scope 应为 local 或 all。");
    policy.allVolumes = scope == "all";
    policy.protectExternalBackups = body.boolean("protect_external_backups", true);
    policy.backups = BackupPlaces::now(context.db.reader(), context.dataDir);

    Resolver resolver(context.db.reader(), DuplicateFinder::of(context.db), policy);
    std::vector<IndexedFile> indexed;
    for (const auto& path : paths) {
      if (auto f = resolver.lookUp(path)) indexed.push_back(std::move(*f));
    }
    const std::size_t notIndexed = paths.size() - indexed.size();
    resolver.setApplePhotoStandings(indexed);

    nlohmann::json counts = nlohmann::json::object();
    nlohmann::json accepted = nlohmann::json::array();
    std::map<std::string, std::size_t> reasons;
    for (const auto& word : kTargets) {
      std::size_t count = 0;
      for (const auto& f : indexed) {
        std::string reason;
        const bool ok = resolver.accepts(word, f, reason);
        count += ok ? 1 : 0;
        if (word != target) continue;
        if (ok) {
          accepted.push_back(f.path);
        } else {
          ++reasons[reason];
        }
      }
      counts[word] = count;
    }
    nlohmann::json burstGroups;
    nlohmann::json burstRevision;
    if (target == "bursts") {
      burstRevision = Revision::read(context.db.reader()).dbRevision;
      // The bursts the handed photos form among themselves. A photo with a neighbour in the
      // index may still form none with the others handed (another camera, a longer gap, another
      // scene): it is not shown, so it is not counted as taken, and the summary says why.
      const auto candidates = accepted.get<std::vector<std::string>>();
      burstGroups = BurstDetector::detect(context.db, BurstDetector::indexedFrames(context.db.reader(), &candidates));
      std::set<std::string> grouped;
      for (const auto& group : burstGroups) {
        for (const auto& frame : group) grouped.insert(frame.value("file_path", std::string()));
      }
      nlohmann::json shown = nlohmann::json::array();
      for (const auto& path : candidates) {
        if (grouped.count(path)) {
          shown.push_back(path);
        } else {
          ++reasons["未与同批照片组成连拍"];
        }
      }
      accepted = std::move(shown);
      counts["bursts"] = accepted.size();
    }
    nlohmann::json reply{{"target", target},
                         {"input_count", paths.size()},
                         {"accepted_count", accepted.size()},
                         {"accepted_paths", accepted},
                         {"excluded_count", paths.size() - accepted.size()},
                         {"excluded_summary", excludedSummary(notIndexed, reasons)},
                         {"target_counts", counts}};
    // The Photos-gap workspace shows the accepted photos as its list items.
    if (target == "apple_photos") reply["items"] = ApplePhotosGap::shared().items(accepted.get<std::vector<std::string>>());
    if (target == "portfolio") {
      reply["source"] = body.text("source");
      reply["works"] = portfolioWorks(context.db.reader(), accepted.get<std::vector<std::string>>());
    }
    // The duplicates workspace shows the groups of the accepted paths in place of the library's.
    if (target == "duplicates") {
      reply.update(duplicates::groupsTouching(resolver.duplicates(), accepted.get<std::set<std::string>>()));
    }
    // The GPS studio lists the accepted photos' day clusters in the form of its own listing.
    if (target == "gps") {
      map::MissingGpsOptions options;
      options.only = accepted.get<std::set<std::string>>();
      options.exists = [](const std::string& path) {
        std::error_code error;
        return std::filesystem::exists(path, error);
      };
      Connection& db = context.db.reader();
      ReadTransaction snapshot(db);
      // The hand-off's own counts and reasons stand; the listing adds its clusters and totals.
      nlohmann::json listing = map::readMissingGps(db, options, map::wallClockNow());
      for (auto& [key, value] : listing.items()) {
        if (!reply.contains(key)) reply[key] = std::move(value);
      }
      reply["db_revision"] = Revision::read(db).dbRevision;
    }
    if (target == "bursts") {
      reply["db_revision"] = std::move(burstRevision);
      reply["burst_groups"] = std::move(burstGroups);
    }
    http::sendJson(res, reply);
  });
}

}  // namespace orvane
