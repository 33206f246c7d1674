#include "HttpServer.h"
#include "RequestBody.h"
#include "Routes.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <map>
#include <set>

namespace orvane {

namespace {

// The targets a set can be handed to, by the word the resolve call uses.
const std::array<std::string, 5> kTargets{"bursts", "duplicates", "gps", "apple_photos", "portfolio"};
const std::set<std::string> kSources{"gallerySelection", "burstKeptSet", "cullKeptSet", "reviewKeptSet"};

// Shots this close together in one folder make a burst.
constexpr double kBurstWindowSeconds = 2.0;
// How many same-sized files are compared byte for byte with each handed file.
constexpr int kMaxTwinCandidates = 12;

// What the index knows of a handed file.
struct IndexedFile {
  std::string path;
  std::string mediaType;
  bool hasGps = false;
  bool online = false;
  bool local = true;  // on this computer, not on a removable volume
  std::int64_t size = 0;
};

// The duplicates storage policy the duplicates workspace sends along.
struct DuplicatePolicy {
  bool allVolumes = false;
  bool protectExternalBackups = true;
};

// Capture times are stored as "YYYY:MM:DD HH:MM:SS"; SQLite's date functions want dashes.
std::string julian(const std::string& table) {
  return "julianday(replace(substr(" + table + ".capture_time, 1, 10), ':', '-') || substr(" + table +
         ".capture_time, 11))";
}

bool sameBytes(const std::string& a, const std::string& b) {
  std::ifstream fa(a, std::ios::binary);
  std::ifstream fb(b, std::ios::binary);
  if (!fa || !fb) return false;
  std::array<char, 64 * 1024> ba{};
  std::array<char, 64 * 1024> bb{};
  while (fa && fb) {
    fa.read(ba.data(), ba.size());
    fb.read(bb.data(), bb.size());
    if (fa.gcount() != fb.gcount() || std::memcmp(ba.data(), bb.data(), std::size_t(fa.gcount())) != 0) return false;
  }
  return fa.eof() && fb.eof();
}

class Resolver {
 public:
  Resolver(Connection& db, DuplicatePolicy policy) : db_(db), policy_(policy) {}

  std::optional<IndexedFile> lookUp(const std::string& path) {
    auto st = db_.prepare(
        "SELECT media_type, latitude IS NOT NULL AND longitude IS NOT NULL, online, volume, size FROM files "
        "WHERE path = ?");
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
      // There is no Photos library here, so every photo of the index is missing from it.
      if (!f.online) return (reason = "所在磁盘未连接"), false;
      return true;
    }
    if (target == "portfolio") {
      if (!photo) return (reason = "视频"), false;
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
    if (!f.local && policy_.protectExternalBackups) return (reason = "外置备份受保护"), false;
    if (!hasTwin(f)) return (reason = "没有完全相同的副本"), false;
    return true;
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

  bool hasTwin(const IndexedFile& f) {
    auto st = db_.prepare(
        "SELECT path FROM files WHERE size = ? AND path <> ? AND online = 1 AND (? OR volume = '本机') LIMIT ?");
    st.bind(1, f.size).bind(2, f.path).bind(3, policy_.allVolumes ? 1 : 0).bind(4, kMaxTwinCandidates);
    while (st.step()) {
      if (sameBytes(f.path, st.text(0))) return true;
    }
    return false;
  }

  Connection& db_;
  DuplicatePolicy policy_;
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

}  // namespace

// Narrows a handed-off set to what the receiving workspace can work on. Read-only: only
// paths of the index are looked at, and the files themselves only to compare bytes.
void installHandoffRoutes(httplib::Server& server, ServiceContext& context) {
  server.Post("/api/handoff/resolve", [&context](const httplib::Request& req, httplib::Response& res) {
    const http::Body body(req);
    const std::string target = body.text("target");
    if (std::find(kTargets.begin(), kTargets.end(), target) == kTargets.end()) throw http::Refusal(400, "unknown target");
    if (!kSources.count(body.text("source"))) throw http::Refusal(400, "unknown source");
    // Looked up by the exact path the index holds; only those paths are ever opened.
    const std::vector<std::string> paths = body.texts("paths", {.required = true, .unique = true});
    if (paths.empty()) throw http::Refusal(400, "paths must be a non-empty list");
    DuplicatePolicy policy;
    const std::string scope = body.text("scope", "local");
    if (scope != "local" && scope != "all") throw http::Refusal(400, "scope must be local or all");
    policy.allVolumes = scope == "all";
    policy.protectExternalBackups = body.boolean("protect_external_backups", true);

    Resolver resolver(context.db.reader(), policy);
    std::vector<IndexedFile> indexed;
    for (const auto& path : paths) {
      if (auto f = resolver.lookUp(path)) indexed.push_back(std::move(*f));
    }
    const std::size_t notIndexed = paths.size() - indexed.size();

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
    http::sendJson(res, {{"target", target},
                         {"input_count", paths.size()},
                         {"accepted_count", accepted.size()},
                         {"accepted_paths", accepted},
                         {"excluded_count", paths.size() - accepted.size()},
                         {"excluded_summary", excludedSummary(notIndexed, reasons)},
                         {"target_counts", counts}});
  });
}

}  // namespace orvane
