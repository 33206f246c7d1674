#include "base/PathText.h"
#include "cull/CullFolderReader.h"
#include "cull/CullRoutes.h"
#include "cull/CullSessions.h"
#include "http/HttpServer.h"
#include "http/RequestBody.h"
#include "index/Indexer.h"
#include "index/PathGuard.h"
#include "journal/Operations.h"
#include "media/ThumbnailRenderer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>
#include <semaphore>

namespace orvane {

namespace {

// The most photos one session holds when a client names no limit, and whatever it asks for.
constexpr std::int64_t kDefaultSessionLimit = 1200;
constexpr std::int64_t kMaxSessionLimit = 10000;
// Suggested folders in the overview.
constexpr int kSuggestedFolders = 12;
// The 1:1 view is served at the full size of the file (never enlarged).
constexpr int kFullResolutionEdge = 16384;

const std::string kIdPattern = "([A-Za-z0-9_-]+)";

// The folder a session may read, resolved: a request path whose real place is in the
// user's home, on a mounted user volume or in a root of the index, outside the Trash and the
// program's own folders, and that the service can list. Anything else is refused.
std::string sessionFolder(Connection& db, const std::string& dataDir, const std::string& text) {
  const std::string asked = PathGuard::requestPath(text, "folder_path");
  const std::string real = PathGuard::resolve(asked);
  struct stat st {};
  if (real.empty() || ::stat(real.c_str(), &st) != 0) {
    if (errno == EACCES) throw http::Refusal(403, "没有读取这个文件夹的权限。");
    throw http::Refusal(404, "文件夹不存在。");
  }
  if (!S_ISDIR(st.st_mode)) throw http::Refusal(400, "这不是文件夹。");
  if (!PathGuard::isUserPlace(db, dataDir, real)) {
    throw http::Refusal(403, "只能从个人文件夹、外接磁盘或图库文件夹里选片。");
  }
  if (::access(real.c_str(), R_OK | X_OK) != 0) throw http::Refusal(403, "没有读取这个文件夹的权限。");
  return real;
}

std::string folderName(const std::string& folder) { return lastPathComponent(folder); }

// The camera most photos of the day were taken with.
std::string mainCamera(const CullDay& day) {
  std::map<std::string, int> counts;
  for (const auto& g : day.groups) {
    for (const auto& s : g.shots) {
      if (!s.camera.empty()) ++counts[s.camera];
    }
  }
  std::string best;
  int most = 0;
  for (const auto& [camera, n] : counts) {
    if (n > most) best = camera, most = n;
  }
  return best;
}

nlohmann::json previewJson(const std::string& folder, const CullFolder& read) {
  std::int64_t photos = 0;
  std::int64_t raws = 0;
  nlohmann::json scenes = nlohmann::json::array();
  for (const auto& day : read.days) {
    const auto& first = day.groups.front().shots.front();
    const auto& last = day.groups.back().shots.back();
    photos += day.photoCount();
    raws += day.rawFileCount();
    scenes.push_back({{"date", day.date},
                      {"photo_count", day.photoCount()},
                      {"raw_count", day.rawFileCount()},
                      {"group_count", static_cast<std::int64_t>(day.groups.size())},
                      {"camera", mainCamera(day)},
                      {"first_time", first.sortTime},
                      {"last_time", last.sortTime},
                      {"cover_path", day.groups[day.groups.size() / 2].shots.front().path}});
  }
  return {{"folder_path", folder},
          {"folder_name", folderName(folder)},
          {"photo_count", photos},
          {"raw_count", raws},
          {"scenes", std::move(scenes)}};
}

// Shooting folders of the index, newest photos first, each with a cover.
nlohmann::json suggestedFolders(Connection& db) {
  nlohmann::json list = nlohmann::json::array();
  auto st = db.prepare(
      "SELECT dir, total(display_sort IS NOT NULL), total(is_raw), max(coalesce(capture_time, '')) AS latest, "
      "max(display_sort) FROM files WHERE online = 1 AND media_type = 'photo' GROUP BY dir "
      "HAVING total(display_sort IS NOT NULL) > 0 ORDER BY max(display_sort) DESC LIMIT ?");
  st.bind(1, kSuggestedFolders);
  auto cover = db.prepare(
      "SELECT path FROM files WHERE dir = ? AND online = 1 AND media_type = 'photo' AND display_sort IS NOT NULL "
      "ORDER BY display_sort DESC, path LIMIT 1");
  while (st.step()) {
    const std::string dir = st.text(0);
    nlohmann::json f{{"folder_path", dir},
                     {"name", folderName(dir)},
                     {"count", static_cast<std::int64_t>(st.real(1))},
                     {"raw_count", static_cast<std::int64_t>(st.real(2))},
                     {"latest", st.text(3).empty() ? st.text(4) : st.text(3)}};
    cover.reset();
    cover.bind(1, dir);
    if (cover.step()) f["cover_path"] = cover.text(0);
    list.push_back(std::move(f));
  }
  return list;
}

std::string trimmed(const std::string& text) {
  const auto begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string::npos) return "";
  return text.substr(begin, text.find_last_not_of(" \t\r\n") - begin + 1);
}

}  // namespace

void installCullRoutes(httplib::Server& server, ServiceContext& context) {
  const std::string session = "/api/cull/session/" + kIdPattern;

  // The stored sessions and the shooting folders of the index worth culling.
  server.Get("/api/cull/overview", [&context](const httplib::Request&, httplib::Response& res) {
    Connection& db = context.db.reader();
    ReadTransaction snapshot(db);
    http::sendJson(res, {{"sessions", CullSessions::overview(db)},
                         {"suggested_folders", suggestedFolders(db)},
                         {"data_dir", context.dataDir + "/cull"},
                         {"generated_at", Operations::now()}});
  });

  // The shooting days of a folder; null when it holds no photo.
  server.Post("/api/cull/preview", [&context](const httplib::Request& req, httplib::Response& res) {
    const http::Body body(req);
    const std::string folder = sessionFolder(context.db.reader(), context.dataDir, body.text("folder_path"));
    const CullFolder read = CullFolderReader(context.db, context.dataDir).read(folder);
    if (read.days.empty()) return http::sendJson(res, nullptr);
    http::sendJson(res, previewJson(folder, read));
  });

  // A new session over one shooting day of a folder (every day when "date" is empty), at
  // most "limit" photos in time order.
  server.Post("/api/cull/sessions", [&context](const httplib::Request& req, httplib::Response& res) {
    const http::Body body(req);
    const std::string asked = body.text("folder_path");
    const std::string date = body.text("date", "");
    const std::string name = body.text("name", "");
    const std::int64_t limit = body.has("limit") ? body.integer("limit") : kDefaultSessionLimit;
    if (limit < 1 || limit > kMaxSessionLimit) {
      throw http::Refusal(400, "limit 应在 1 到 " + std::to_string(kMaxSessionLimit) + " 之间。");
    }
    const std::string folder = sessionFolder(context.db.reader(), context.dataDir, asked);

    const CullFolder read = CullFolderReader(context.db, context.dataDir).read(folder);
    std::vector<const CullDay*> days;
    for (const auto& day : read.days) {
      if (date.empty() || day.date == date) days.push_back(&day);
    }
    if (days.empty()) {
      return http::sendError(res, 404, read.days.empty() ? "这个文件夹里没有照片。" : "这个文件夹里没有这一天的照片。");
    }
    CullSessionSpec spec;
    spec.folderPath = folder;
    spec.date = days.size() == 1 ? days.front()->date : days.front()->date + " – " + days.back()->date;
    spec.name = trimmed(name);
    if (spec.name.empty()) spec.name = folderName(folder) + " · " + spec.date;
    std::int64_t room = limit;
    for (const CullDay* day : days) {
      for (const auto& group : day->groups) {
        const auto take = std::min<std::int64_t>(room, static_cast<std::int64_t>(group.shots.size()));
        if (take > 0) {
          spec.groups.push_back({{group.shots.begin(), group.shots.begin() + take}});
          room -= take;
        }
        spec.truncated += static_cast<std::int64_t>(group.shots.size()) - take;
      }
    }
    const std::string id = Operations::newId("cull");
    context.db.write([&](Connection& db) { CullSessions::create(db, id, spec); });
    Connection& db = context.db.reader();
    ReadTransaction snapshot(db);
    res.set_content(*CullSessions::session(db, id), "application/json");
  });

  server.Get(session, [&context](const httplib::Request& req, httplib::Response& res) {
    Connection& db = context.db.reader();
    ReadTransaction snapshot(db);
    const auto found = CullSessions::session(db, req.matches[1]);
    if (!found) return http::sendError(res, 404, "找不到这个选片会话。");
    res.set_content(*found, "application/json");
  });

  // Deletes the session's data; the photos and their sidecars stay.
  server.Delete(session, [&context](const httplib::Request& req, httplib::Response& res) {
    const std::string id = req.matches[1];
    bool removed = false;
    context.db.write([&](Connection& db) { removed = CullSessions::remove(db, id); });
    if (!removed) return http::sendError(res, 404, "找不到这个选片会话。");
    http::sendJson(res, {{"status", "deleted"}, {"id", id}});
  });

  // A photo of the session at full resolution, as JPEG; RAW files developed.
  auto developing = std::make_shared<std::counting_semaphore<2>>(2);
  server.Get(session + "/photo", [&context, developing](const httplib::Request& req, httplib::Response& res) {
    const std::string id = req.matches[1];
    const std::string path = http::query(req, "path");
    if (path.empty()) return http::sendError(res, 400, "缺少照片路径。");
    std::set<std::string> files;
    std::string folder;
    {
      Connection& db = context.db.reader();
      ReadTransaction snapshot(db);
      if (!CullSessions::exists(db, id)) return http::sendError(res, 404, "找不到这个选片会话。");
      files = CullSessions::files(db, id);
      folder = CullSessions::folder(db, id).value_or("");
    }
    if (!files.contains(path)) return http::sendError(res, 403, "这张照片不在这个选片会话里。");
    // The file as it really is now: one swapped for a link that leads out of the session's
    // folder is not read.
    const auto real = PathGuard({folder}).resolvedInside(path);
    if (!real) return http::sendError(res, 403, "这张照片已不在选片会话的文件夹里。");
    developing->acquire();
    ThumbnailRenderer::Result result;
    try {
      result = ThumbnailRenderer::render(*real, kFullResolutionEdge);
    } catch (...) {
      developing->release();
      throw;
    }
    developing->release();
    if (result.outcome == ThumbnailRenderer::Outcome::Missing) return http::sendError(res, 404, "文件不存在。");
    if (result.outcome != ThumbnailRenderer::Outcome::Rendered) return http::sendError(res, 415, result.detail);
    res.status = 200;
    res.set_content(std::move(result.jpeg), "image/jpeg");
  });
}

}  // namespace orvane
