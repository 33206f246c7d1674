/*
 * Answers the HTTP requests of photo culling: it suggests folders, previews a folder's shooting
 * days, creates, returns and deletes stored sessions, and serves their photos in full size. A
 * folder named by a client passes sessionFolder before CullFolderReader reads it, and the result
 * becomes either a preview or the CullSessionSpec that CullSessions stores. Writes go through
 * context.db.write; stored sessions are read from a reader connection under a ReadTransaction,
 * which gives several queries one state of the database. The photo route serves a path only if the
 * session lists it, and its requests share a semaphore that limits concurrent rendering.
 */
#include "CullFolderReader.h"
#include "CullSessions.h"
#include "HttpServer.h"
#include "Indexer.h"
#include "Operations.h"
#include "Routes.h"
#include "ThumbnailRenderer.h"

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

// The most photos one session may hold, whatever a client asks for.
constexpr std::int64_t kMaxSessionLimit = 10000;
// Suggested folders in the overview.
constexpr int kSuggestedFolders = 12;
// The 1:1 view is served at the full size of the file (never enlarged).
constexpr int kFullResolutionEdge = 16384;

const std::string kIdPattern = "([A-Za-z0-9_-]+)";

// Compares whole path parts: "/a/bc" is not under "/a/b", because the character after the folder
// must be a slash. An empty folder contains nothing, so a place that resolved() could not find
// admits no path.
bool isUnder(const std::string& path, const std::string& folder) {
  if (folder.empty()) return false;
  if (folder == "/") return !path.empty() && path[0] == '/';
  return path == folder ||
         (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/');
}

// Follows symbolic links. On failure the result is empty and errno still holds the reason, which
// sessionFolder reads before it makes another call.
std::string resolved(const std::string& path) {
  char buffer[PATH_MAX];
  return ::realpath(path.c_str(), buffer) ? std::string(buffer) : std::string();
}

// Works on the text alone and leaves symbolic links as they are: "/a//b/" becomes "/a/b", and "/"
// stays "/".
std::string lexicallyClean(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  std::string out;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] == '/' && !out.empty() && out.back() == '/') continue;  // "//" reads as "/"
    out += path[i];
  }
  return out;
}

// A request's path value that is a plain absolute path: no NUL, no "." or ".." part.
bool isPlainAbsolute(const std::string& path) {
  // C calls such as realpath stop at a NUL and would look at a shorter path than the one checked
  // here.
  if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos) return false;
  std::size_t start = 1;
  while (start <= path.size()) {
    // min turns "not found" into the end of the text. Parts are compared whole, so "/a/.." is
    // refused, while "/a/..b" passes.
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string part = path.substr(start, end - start);
    if (part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

// Why a folder may not be culled: an HTTP status and the text for the user.
struct Refusal {
  int status;
  std::string detail;
};

// The folder a session may read: a plain absolute path whose resolved form lies in the
// user's home, on a user volume or in a root of the index, outside the Trash and the
// program's own folders, and that the service can list. The path is kept as asked (only
// cleaned), so its files keep the names the index knows them by.
std::optional<std::string> sessionFolder(Connection& db, const std::string& dataDir, const std::string& asked,
                                         Refusal& refusal) {
  if (!isPlainAbsolute(asked)) {
    refusal = {400, "folder_path 必须是绝对路径。"};
    return std::nullopt;
  }
  const std::string folder = lexicallyClean(asked);
  // The checks below use the resolved path, so a link inside the home folder that leads elsewhere
  // is judged by its target.
  const std::string real = resolved(folder);
  if (real.empty()) {
    refusal = errno == EACCES ? Refusal{403, "没有读取这个文件夹的权限。"} : Refusal{404, "文件夹不存在。"};
    return std::nullopt;
  }
  struct stat st {};
  if (::stat(real.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    refusal = {400, "这不是文件夹。"};
    return std::nullopt;
  }
  // The permitted places are resolved as well, since a plain comparison needs both sides free of
  // links. One that cannot be resolved, such as a root whose folder is gone, becomes empty and
  // matches nothing.
  std::vector<std::string> allowed;
  if (const char* home = std::getenv("HOME"); home && home[0] == '/') allowed.push_back(resolved(home));
  for (const auto& mount : Indexer::userVolumeMounts()) allowed.push_back(resolved(mount));
  auto roots = db.prepare("SELECT root_path FROM roots");
  while (roots.step()) allowed.push_back(resolved(roots.text(0)));
  const bool inside =
      std::any_of(allowed.begin(), allowed.end(), [&](const auto& root) { return isUnder(real, root); });
  const auto excluded = Indexer::excludedFolders(dataDir);
  // Lying in an excluded folder outweighs lying in a permitted one.
  const bool ours = std::any_of(excluded.begin(), excluded.end(), [&](const auto& f) {
    const std::string r = resolved(f);
    return !r.empty() && isUnder(real, r);
  });
  if (!inside || ours) {
    refusal = {403, "只能从个人文件夹、外接磁盘或图库文件夹里选片。"};
    return std::nullopt;
  }
  // Listing a directory takes read permission, reaching the files in it takes execute permission.
  if (::access(real.c_str(), R_OK | X_OK) != 0) {
    refusal = {403, "没有读取这个文件夹的权限。"};
    return std::nullopt;
  }
  return folder;
}

// Reads the fields of a request body; the first bad one answers 400 with its detail.
class BodyFields {
 public:
  // Keeps references to both, so it must not outlive the handler's body and response.
  BodyFields(const nlohmann::json& body, httplib::Response& res) : body_(body), res_(res) {}

  bool ok() const { return ok_; }
  // An empty result means either an absent optional field or a bad one, so callers have to test
  // ok() before they use it. A JSON null counts as absent.
  std::optional<std::string> text(const char* key, bool required) {
    const auto it = body_.find(key);
    if (it == body_.end() || it->is_null()) return required ? fail(key, "is required") : std::nullopt;
    if (!it->is_string()) return fail(key, "must be a string");
    return it->get<std::string>();
  }
  std::optional<std::int64_t> integer(const char* key, bool required) {
    const auto it = body_.find(key);
    if (it == body_.end() || it->is_null()) return required ? failInt(key, "is required") : std::nullopt;
    if (!it->is_number_integer()) return failInt(key, "must be an integer");
    return it->get<std::int64_t>();
  }

 private:
  std::nullopt_t fail(const char* key, const char* why) {
    if (ok_) http::sendError(res_, 400, std::string(key) + " " + why);
    ok_ = false;
    return std::nullopt;
  }
  std::nullopt_t failInt(const char* key, const char* why) { return fail(key, why); }

  const nlohmann::json& body_;
  httplib::Response& res_;
  bool ok_ = true;
};

// "/photos/2024" gives "2024"; for "/" nothing follows the slash, so the folder itself is
// returned.
std::string folderName(const std::string& folder) {
  const auto slash = folder.rfind('/');
  const std::string name = slash == std::string::npos ? folder : folder.substr(slash + 1);
  return name.empty() ? folder : name;
}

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
  // The map runs in name order and the test is strict, so in a tie the first name wins: 5 for "A"
  // and 5 for "B" gives "A". The result is empty when no shot names a camera.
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
    // front() and back() need a day to have at least one group, and its first and last group at
    // least one shot.
    const auto& first = day.groups.front().shots.front();
    const auto& last = day.groups.back().shots.back();
    photos += day.photoCount();
    raws += day.rawFileCount();
    // The cover is the first shot of the middle group: index 2 of 5 groups, 2 of 4, 0 of 1.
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
  // SQLite's total() returns a floating-point number, which is why the counts are read with
  // real(). Rows without display_sort are not counted, and HAVING drops a folder that has no
  // others.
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
    // One prepared statement serves the whole loop; SQLite accepts new values only after a reset.
    cover.reset();
    cover.bind(1, dir);
    if (cover.step()) f["cover_path"] = cover.text(0);
    list.push_back(std::move(f));
  }
  return list;
}

// Text of whitespace alone gives an empty result, which makes a new session fall back to its
// default name. In "  a b " begin is 2 and the last character is at 4, so 3 characters are kept.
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
    // The queries below see the same state of the database, so a cover is looked up in the data
    // its folder came from.
    ReadTransaction snapshot(db);
    http::sendJson(res, {{"sessions", CullSessions::overview(db)},
                         {"suggested_folders", suggestedFolders(db)},
                         {"data_dir", context.dataDir + "/cull"},
                         {"generated_at", Operations::now()}});
  });

  // The shooting days of a folder; null when it holds no photo.
  server.Post("/api/cull/preview", [&context](const httplib::Request& req, httplib::Response& res) {
    const auto body = http::jsonBody(req, res);
    if (!body) return;
    BodyFields fields(*body, res);
    const auto asked = fields.text("folder_path", true);
    // Must come before *asked is used, which is empty when the field was bad.
    if (!fields.ok()) return;
    Refusal refusal;
    const auto folder = sessionFolder(context.db.reader(), context.dataDir, *asked, refusal);
    if (!folder) return http::sendError(res, refusal.status, refusal.detail);
    const CullFolder read = CullFolderReader(context.db, context.dataDir).read(*folder);
    if (read.days.empty()) return http::sendJson(res, nullptr);
    http::sendJson(res, previewJson(*folder, read));
  });

  // A new session over one shooting day of a folder (every day when "date" is empty), at
  // most "limit" photos in time order.
  server.Post("/api/cull/sessions", [&context](const httplib::Request& req, httplib::Response& res) {
    const auto body = http::jsonBody(req, res);
    if (!body) return;
    BodyFields fields(*body, res);
    const auto asked = fields.text("folder_path", true);
    const auto date = fields.text("date", false);
    const auto name = fields.text("name", false);
    const auto limit = fields.integer("limit", false);
    if (!fields.ok()) return;
    if (limit && (*limit < 1 || *limit > kMaxSessionLimit)) {
      return http::sendError(res, 400, "limit must be between 1 and " + std::to_string(kMaxSessionLimit));
    }
    Refusal refusal;
    const auto folder = sessionFolder(context.db.reader(), context.dataDir, *asked, refusal);
    if (!folder) return http::sendError(res, refusal.status, refusal.detail);

    const CullFolder read = CullFolderReader(context.db, context.dataDir).read(*folder);
    // The pointers lead into read, which therefore has to stay unchanged until the spec is filled.
    std::vector<const CullDay*> days;
    for (const auto& day : read.days) {
      if (!date || date->empty() || day.date == *date) days.push_back(&day);
    }
    if (days.empty()) {
      return http::sendError(res, 404, read.days.empty() ? "这个文件夹里没有照片。" : "这个文件夹里没有这一天的照片。");
    }
    CullSessionSpec spec;
    spec.folderPath = *folder;
    spec.date = days.size() == 1 ? days.front()->date : days.front()->date + " – " + days.back()->date;
    spec.name = trimmed(name.value_or(""));
    if (spec.name.empty()) spec.name = folderName(*folder) + " · " + spec.date;
    // Counts the photos still allowed, 1200 when no limit was sent. With room 5 and groups of 3, 4
    // and 2 shots it takes 3, 2 and 0: the second group is cut, the third left out, and truncated
    // becomes 2 + 2 = 4.
    std::int64_t room = limit.value_or(1200);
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
    // The snapshot starts after the write has returned, so the answer is read back from the stored
    // session.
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
  // The handler outlives this function and has to be copyable, which a semaphore is not, so it
  // holds the semaphore through a shared pointer.
  server.Get(session + "/photo", [&context, developing](const httplib::Request& req, httplib::Response& res) {
    const std::string id = req.matches[1];
    const std::string path = http::query(req, "path");
    if (path.empty()) return http::sendError(res, 400, "path is required");
    std::set<std::string> files;
    {
      // The block ends the snapshot before the wait below, so a queued request does not hold a
      // read transaction.
      Connection& db = context.db.reader();
      ReadTransaction snapshot(db);
      if (!CullSessions::exists(db, id)) return http::sendError(res, 404, "找不到这个选片会话。");
      files = CullSessions::files(db, id);
    }
    // The path must match a stored one exactly; otherwise the route would serve other files too.
    if (!files.contains(path)) return http::sendError(res, 403, "这张照片不在这个选片会话里。");
    // Two renderings run at a time and further requests wait here. Requests refused above take no
    // slot.
    developing->acquire();
    ThumbnailRenderer::Result result;
    try {
      result = ThumbnailRenderer::render(path, kFullResolutionEdge);
    } catch (...) {
      // A slot not given back after an exception would be lost for good; after two, later requests
      // would wait forever.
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
