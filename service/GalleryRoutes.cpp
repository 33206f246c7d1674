/*
 * Answers the gallery request with one page of stacks, library totals and facet counts, all read
 * from the index within a single read transaction. The handler turns query parameters into
 * Conditions, which supply both the WHERE text and the bound values for the page query, the counts
 * and the facets. Rows of the page query become JSON in stackJson, which reads columns by position
 * and so depends on the order in kStackColumns.
 */
#include "HttpServer.h"
#include "Routes.h"

#include <algorithm>

namespace orvane {

namespace {

constexpr double kBytesPerMb = 1048576.0;
constexpr long long kDefaultPageSize = 120;
// A request for 5000 stacks gets 1000, and a negative limit becomes 0, which gives an empty page
// but still full totals.
constexpr long long kMaxPageSize = 1000;

// The WHERE part of a gallery request over stacks `s` joined with their display file `f`.
// Every value is bound, never spliced; request filters add a clause and a value each.
struct Conditions {
  std::vector<std::string> clauses;
  // Must follow the order of the placeholders in clauses, because bind numbers them one after
  // another.
  std::vector<std::string> values;

  // Empty without clauses, so the result can be appended to any query; two clauses a and b give "
  // WHERE a AND b".
  std::string where() const {
    std::string sql;
    for (const auto& clause : clauses) sql += (sql.empty() ? " WHERE " : " AND ") + clause;
    return sql;
  }
  void bind(Statement& st, int first = 1) const {
    for (const auto& value : values) st.bind(first++, value);
  }
};

// Reads of one reply see one state of the index, also while a scan's batch lands.
class ReadTransaction {
 public:
  // In SQLite a plain BEGIN takes no snapshot yet; the first read after it fixes the state the
  // later reads see.
  explicit ReadTransaction(Connection& db) : db_(db) { db_.exec("BEGIN"); }
  ~ReadTransaction() {
    try {
      // A destructor must not throw, least of all while another exception unwinds, so a failed
      // COMMIT is swallowed.
      db_.exec("COMMIT");
    } catch (const DatabaseError&) {
      // A read transaction has nothing to lose; the next BEGIN starts clean.
    }
  }
  ReadTransaction(const ReadTransaction&) = delete;
  ReadTransaction& operator=(const ReadTransaction&) = delete;

 private:
  Connection& db_;
};

// stackJson reads these by number, from 0 for s.stack_id to 27 for v.size. Inserting a column in
// the middle shifts each index after it, so add new ones at the end.
constexpr const char* kStackColumns =
    "s.stack_id, f.path, f.name, f.size, f.width, f.height, f.capture_month, f.capture_time, f.camera_model, "
    "f.lens_model, f.is_raw, f.is_panoramic, f.latitude, f.longitude, f.semantic_category, f.source_root, f.mtime, "
    "f.media_type, f.duration_sec, f.content_identifier, f.live_photo_pair_path, f.source, "
    "r.path, r.name, r.ext, r.size, v.path, v.size";

// An absent value leaves the key out of the reply instead of sending null.
template <class T>
void put(nlohmann::json& j, const char* key, const std::optional<T>& value) {
  if (value) j[key] = *value;
}

nlohmann::json stackJson(const Statement& st) {
  nlohmann::json photo{{"file_path", st.text(1)}, {"file_name", st.text(2)}, {"file_size", st.int64(3)}};
  put(photo, "width", st.optInt64(4));
  put(photo, "height", st.optInt64(5));
  put(photo, "capture_month", st.optText(6));
  put(photo, "capture_time", st.optText(7));
  put(photo, "camera_model", st.optText(8));
  put(photo, "lens_model", st.optText(9));
  photo["is_raw"] = st.int64(10);
  photo["is_panoramic"] = st.int64(11);
  put(photo, "latitude", st.optReal(12));
  put(photo, "longitude", st.optReal(13));
  photo["semantic_category"] = st.text(14);
  put(photo, "source_root", st.optText(15));
  photo["mtime"] = st.real(16);
  photo["media_type"] = st.text(17);
  put(photo, "duration_sec", st.optReal(18));
  put(photo, "content_identifier", st.optText(19));
  put(photo, "live_photo_pair_path", st.optText(20));

  // Columns 22 to 25 come from a LEFT JOIN, so they are NULL both when the stack has no RAW path
  // and when that path is not in files. Testing r.path covers both cases.
  nlohmann::json stack{{"stack_id", st.text(0)},
                       {"has_raw", !st.isNull(22)},
                       {"category", st.text(14)},
                       {"source", st.text(21)}};
  put(stack, "camera", st.optText(8));
  if (!st.isNull(22)) {
    stack["raw_info"] = {{"file_path", st.text(22)},
                         {"file_name", st.text(23)},
                         {"file_ext", st.text(24)},
                         {"file_size_mb", static_cast<double>(st.int64(25)) / kBytesPerMb}};
  }
  const bool live = !st.isNull(26);
  // True only when the video's own row was found in files; the stack's path alone is not enough.
  stack["is_live_photo"] = live;
  if (live) {
    stack["live_photo_video_path"] = st.text(26);
    stack["live_photo_video_bytes"] = st.int64(27);
    stack["live_photo_video_size_mb"] = static_cast<double>(st.int64(27)) / kBytesPerMb;
  }
  stack["display_photo"] = std::move(photo);
  return stack;
}

// The SQL passed in must end before its WHERE part, which is appended here.
std::int64_t countOf(Connection& db, const std::string& sql, const Conditions& where) {
  auto st = db.prepare(sql + where.where());
  where.bind(st);
  return st.step() ? st.int64(0) : 0;
}

// Counts stacks per value of one column, skipping NULL and empty values, so the counts may add up
// to less than the total. The column name is spliced into the SQL and must therefore be a constant
// from the code, never request text.
nlohmann::json facet(Connection& db, const char* column, const Conditions& where) {
  Conditions c = where;
  c.clauses.push_back(std::string(column) + " IS NOT NULL AND " + column + " <> ''");
  auto st = db.prepare(std::string("SELECT ") + column + ", COUNT(*) FROM stacks s JOIN files f ON f.path = s.display_path" +
                       c.where() + " GROUP BY 1");
  c.bind(st);
  // Starts as an object so that a library without values sends {} rather than null.
  nlohmann::json map = nlohmann::json::object();
  while (st.step()) map[st.text(0)] = st.int64(1);
  return map;
}

}  // namespace

// The handler keeps a reference to context, which must outlive the server.
void installGalleryRoutes(httplib::Server& server, ServiceContext& context) {
  // One page of stacks, newest capture first (ties by path), with the library's totals and
  // facet counts. "limit" = 1 with "online_only" = 1 is the host's statistics request.
  server.Get("/api/gallery", [&context](const httplib::Request& req, httplib::Response& res) {
    const long long limit = std::clamp(http::queryInt(req, "limit", kDefaultPageSize), 0LL, kMaxPageSize);
    const long long offset = std::max(0LL, http::queryInt(req, "offset", 0));
    Conditions library;
    if (http::query(req, "online_only") == "1") library.clauses.push_back("s.online = 1");
    const Conditions& page = library;

    Connection& db = context.db.reader();
    // Declared before the statements, so it is destroyed after them; page, totals and facets then
    // describe the same state.
    ReadTransaction snapshot(db);
    nlohmann::json reply;
    nlohmann::json stacks = nlohmann::json::array();
    {
      auto st = db.prepare(std::string("SELECT ") + kStackColumns +
                           " FROM stacks s JOIN files f ON f.path = s.display_path"
                           " LEFT JOIN files r ON r.path = s.raw_path LEFT JOIN files v ON v.path = s.live_video_path" +
                           page.where() + " ORDER BY s.sort_time DESC, s.display_path ASC LIMIT ? OFFSET ?");
      page.bind(st);
      // LIMIT and OFFSET follow the filter placeholders: without filter values they are parameters
      // 1 and 2, with two values 3 and 4.
      const int next = static_cast<int>(page.values.size()) + 1;
      st.bind(next, static_cast<std::int64_t>(limit)).bind(next + 1, static_cast<std::int64_t>(offset));
      while (st.step()) stacks.push_back(stackJson(st));
    }
    reply["stacks"] = std::move(stacks);
    // Counts the matches regardless of limit and offset. The inner join leaves out stacks whose
    // display file has no row, just as the page query does.
    reply["total_stacks"] = countOf(db, "SELECT COUNT(*) FROM stacks s JOIN files f ON f.path = s.display_path", page);

    const std::int64_t libraryStacks =
        countOf(db, "SELECT COUNT(*) FROM stacks s JOIN files f ON f.path = s.display_path", library);
    Conditions onlineFiles;
    // The library clause names s.online, which does not exist in a query on files alone, so the
    // filter is restated for that table.
    if (!library.clauses.empty()) onlineFiles.clauses.push_back("online = 1");
    std::int64_t files = 0;
    double sizeMb = 0;
    {
      // Counts single files, including RAW and live video companions, so it can exceed the number
      // of stacks. SUM over no rows is NULL, hence the COALESCE.
      auto st = db.prepare("SELECT COUNT(*), COALESCE(SUM(size), 0) FROM files" + onlineFiles.where());
      if (st.step()) {
        files = st.int64(0);
        sizeMb = static_cast<double>(st.int64(1)) / kBytesPerMb;
      }
    }
    Conditions waiting = library;
    // Looks at the display file only: a stack waits while that file is a photo without an analysis
    // time.
    waiting.clauses.push_back("f.media_type = 'photo' AND f.ai_analyzed_at IS NULL");
    const std::int64_t aiPending =
        countOf(db, "SELECT COUNT(*) FROM stacks s JOIN files f ON f.path = s.display_path", waiting);

    reply["library_total_stacks"] = libraryStacks;
    reply["total_files"] = files;
    reply["total_size_mb"] = sizeMb;
    reply["ai_pending"] = aiPending;
    reply["library_total_files"] = files;
    reply["library_total_size_mb"] = sizeMb;
    reply["library_ai_pending"] = aiPending;
    // Each facet runs its own grouped query under the library conditions, so the counts cover the
    // whole library and not just the returned page.
    reply["facets"] = {{"sources", facet(db, "f.source", library)},
                       {"categories", facet(db, "f.semantic_category", library)},
                       {"cameras", facet(db, "f.camera_model", library)},
                       {"years", facet(db, "f.capture_year", library)},
                       {"months", facet(db, "f.capture_month", library)},
                       {"volumes", facet(db, "f.volume", library)}};
    http::sendJson(res, reply);
  });
}

}  // namespace orvane
