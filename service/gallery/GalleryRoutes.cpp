#include "base/PathText.h"
#include "gallery/GalleryRoutes.h"
#include "http/HttpServer.h"
#include "index/Revision.h"

#include <algorithm>
#include <array>
#include <map>
#include <mutex>
#include <sstream>
#include <unordered_map>

namespace orvane {

namespace {

using http::put;

constexpr double kBytesPerMb = 1048576.0;
constexpr long long kDefaultPageSize = 120;
// The review deck reads its whole online pool, 1200 stacks, in one page.
constexpr long long kMaxPageSize = 1200;
constexpr const char* kDocumentsCategory = "文档与截屏";
constexpr const char* kScreenshotSource = "截图";

// The WHERE part of a request over display files `f` (one per stack). Every value is bound,
// never spliced; each condition adds a clause and its values.
struct Conditions {
  std::vector<std::string> clauses;
  std::vector<std::string> values;

  void add(std::string clause, std::vector<std::string> clauseValues = {}) {
    clauses.push_back(std::move(clause));
    for (auto& v : clauseValues) values.push_back(std::move(v));
  }
  std::string where() const {
    std::string sql = " WHERE f.display_sort IS NOT NULL";
    for (const auto& clause : clauses) sql += " AND " + clause;
    return sql;
  }
  int bind(Statement& st, int first = 1) const {
    for (const auto& value : values) st.bind(first++, value);
    return first;
  }
};

// What a request asks for: the switches shape the whole view, the filters and search terms
// narrow the page.
struct GalleryRequest {
  bool onlineOnly = false;
  bool photographyOnly = false;
  bool rawOnly = false;
  struct Filter {
    const char* column;
    const char* index;  // the page index that starts with the column
    std::string value;
  };
  std::vector<Filter> filters;
  std::vector<std::string> terms;  // lower-case, all must match
  long long limit = kDefaultPageSize;
  long long offset = 0;

  Conditions library() const {
    Conditions c;
    if (onlineOnly) c.add("f.online = 1");
    return c;
  }
  // The view of the switches, without filters and search: what the facets count.
  Conditions view() const {
    Conditions c = library();
    if (photographyOnly) {
      c.add("f.semantic_category <> ? AND f.source <> ?", {kDocumentsCategory, kScreenshotSource});
    }
    if (rawOnly) c.add("f.stack_has_raw = 1");
    return c;
  }
  // Everything but the photographs-only switch: the stacks that switch may hide.
  Conditions narrowedWithoutPhotography() const {
    Conditions c = library();
    if (rawOnly) c.add("f.stack_has_raw = 1");
    addNarrowing(c);
    return c;
  }
  Conditions page() const {
    Conditions c = view();
    addNarrowing(c);
    return c;
  }
  std::string switchesKey() const {
    return std::string(onlineOnly ? "o" : "-") + (photographyOnly ? "p" : "-") + (rawOnly ? "r" : "-");
  }
  std::string filtersKey() const {
    std::string k = switchesKey();
    for (const auto& f : filters) k += std::string("\x1f") + f.column + "=" + f.value;
    return k;
  }
  // The index pages and counts walk: the narrowest filter's own (filters are kept narrowest
  // first), else the page index. Each covers the columns its queries test, so no wide row
  // is read.
  const char* index() const { return filters.empty() ? "files_page" : filters.front().index; }

 private:
  void addNarrowing(Conditions& c) const {
    for (const auto& f : filters) c.add(std::string(f.column) + " = ?", {f.value});
    for (const auto& term : terms) c.add("instr(f.search_text, ?) > 0", {term});
  }
};

GalleryRequest parseRequest(const httplib::Request& req, bool withFilters, bool withSearch) {
  GalleryRequest r;
  r.onlineOnly = http::query(req, "online_only") == "1";
  r.photographyOnly = http::query(req, "photography_only") == "1";
  r.rawOnly = http::query(req, "raw_only") == "1";
  r.limit = std::clamp(http::queryInt(req, "limit", kDefaultPageSize), 0LL, kMaxPageSize);
  r.offset = std::max(0LL, http::queryInt(req, "offset", 0));
  if (withFilters) {
    // The values are the facet keys; "ALL" (or nothing) leaves a dimension open.
    static const struct {
      const char* key;
      const char* column;
      const char* index;
    } kFilters[] = {{"month", "f.capture_month", "files_page_month"},
                    {"year", "f.capture_year", "files_page_year"},
                    {"camera", "f.camera_model", "files_page_camera"},
                    {"category", "f.semantic_category", "files_page_category"},
                    {"source", "f.source", "files_page_source"}};
    for (const auto& f : kFilters) {
      const std::string value = http::query(req, f.key);
      if (!value.empty() && value != "ALL") r.filters.push_back({f.column, f.index, value});
    }
  }
  if (withSearch) {
    std::istringstream words(lowerAscii(http::query(req, "q")));
    for (std::string word; words >> word;) r.terms.push_back(word);
  }
  return r;
}

// Library totals and facets change only with the index, so they are kept per revision and
// switches; pages and counts of a filter are always read fresh.
class RevisionCache {
 public:
  std::optional<nlohmann::json> get(std::int64_t revision, const std::string& key) {
    std::lock_guard lock(mutex_);
    if (revision != revision_) return std::nullopt;
    const auto it = entries_.find(key);
    if (it == entries_.end()) return std::nullopt;
    return it->second;
  }
  void put(std::int64_t revision, const std::string& key, nlohmann::json value) {
    std::lock_guard lock(mutex_);
    // A new revision, or a session of many searches, starts the cache afresh.
    if (revision != revision_ || entries_.size() >= kMaxEntries) {
      entries_.clear();
      revision_ = revision;
    }
    entries_[key] = std::move(value);
  }

 private:
  static constexpr size_t kMaxEntries = 512;
  std::mutex mutex_;
  std::int64_t revision_ = -1;
  std::map<std::string, nlohmann::json> entries_;
};

constexpr const char* kStackColumns =
    "f.stack_id, f.path, f.name, f.size, f.width, f.height, f.capture_month, f.capture_time, f.camera_model, "
    "f.lens_model, f.is_raw, f.is_panoramic, f.latitude, f.longitude, f.semantic_category, f.source_root, f.mtime, "
    "f.media_type, f.duration_sec, f.content_identifier, f.live_photo_pair_path, f.source, "
    "r.path, r.name, r.ext, r.size, v.path, v.size";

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
  stack["is_live_photo"] = live;
  if (live) {
    stack["live_photo_video_path"] = st.text(26);
    stack["live_photo_video_bytes"] = st.int64(27);
    stack["live_photo_video_size_mb"] = static_cast<double>(st.int64(27)) / kBytesPerMb;
  }
  stack["display_photo"] = std::move(photo);
  return stack;
}

std::int64_t countOf(Connection& db, const Conditions& where, const char* index = "files_facts") {
  auto st = db.prepare(std::string("SELECT COUNT(*) FROM files f INDEXED BY ") + index + where.where());
  where.bind(st);
  return st.step() ? st.int64(0) : 0;
}

// Figures of the whole library (online part when asked): they do not depend on filters.
nlohmann::json libraryTotals(Connection& db, const GalleryRequest& request) {
  const Conditions library = request.library();
  std::int64_t files = 0;
  double sizeMb = 0;
  {
    auto st = db.prepare(std::string("SELECT COUNT(*), COALESCE(SUM(size), 0) FROM files INDEXED BY files_size") +
                         (request.onlineOnly ? " WHERE online = 1" : ""));
    if (st.step()) {
      files = st.int64(0);
      sizeMb = static_cast<double>(st.int64(1)) / kBytesPerMb;
    }
  }
  Conditions waiting = library;
  waiting.add("f.media_type = 'photo' AND f.ai_analyzed_at IS NULL");
  const std::int64_t aiPending = countOf(db, waiting);
  // The client takes the library figures over the filtered ones; both are the library's.
  return {{"library_total_stacks", countOf(db, library)},
          {"total_files", files},
          {"total_size_mb", sizeMb},
          {"ai_pending", aiPending},
          {"library_total_files", files},
          {"library_total_size_mb", sizeMb},
          {"library_ai_pending", aiPending}};
}

// Figures of the view the switches make, without filters or search: what "摄影作品" counts.
// Without a switch on they are the library's.
nlohmann::json viewTotals(Connection& db, const GalleryRequest& request, const nlohmann::json& library) {
  if (!request.photographyOnly && !request.rawOnly) {
    return {{"view_total_stacks", library.at("library_total_stacks")}, {"view_total_files", library.at("library_total_files")}};
  }
  const Conditions view = request.view();
  auto st = db.prepare(
      "SELECT COUNT(*) FROM files WHERE stack_id IN (SELECT f.stack_id FROM files f INDEXED BY files_facts" +
      view.where() + ")");
  view.bind(st);
  const std::int64_t files = st.step() ? st.int64(0) : 0;
  return {{"view_total_stacks", countOf(db, view)}, {"view_total_files", files}};
}

// All six facet maps from one walk of the facts index.
nlohmann::json facets(Connection& db, const Conditions& view) {
  static const std::array<const char*, 6> kNames = {"sources", "categories", "cameras", "years", "months", "volumes"};
  auto st = db.prepare(
      "SELECT f.source, f.semantic_category, f.camera_model, f.capture_year, f.capture_month, f.volume "
      "FROM files f INDEXED BY files_facts" +
      view.where());
  view.bind(st);
  std::array<std::unordered_map<std::string, std::int64_t>, kNames.size()> counts;
  while (st.step()) {
    for (size_t i = 0; i < kNames.size(); ++i) {
      if (st.isNull(static_cast<int>(i))) continue;
      std::string value = st.text(static_cast<int>(i));
      if (!value.empty()) ++counts[i][std::move(value)];
    }
  }
  nlohmann::json maps = nlohmann::json::object();
  for (size_t i = 0; i < kNames.size(); ++i) {
    nlohmann::json map = nlohmann::json::object();
    for (const auto& [value, count] : counts[i]) map[value] = count;
    maps[kNames[i]] = std::move(map);
  }
  return maps;
}

// One page of file ids with the counts of the request.
struct Window {
  std::vector<std::int64_t> ids;
  std::int64_t total = 0;
  std::int64_t hidden = 0;
};

// The page order of each filter, as file ids, read from its index once per revision: a page
// at any depth is then a slice, where SQL's OFFSET walks every row before it.
class PageOrders {
 public:
  using Ids = std::vector<std::int64_t>;

  // Call inside the read transaction the revision was read in.
  std::shared_ptr<const Ids> get(Connection& db, std::int64_t revision, const GalleryRequest& request) {
    const std::string key = request.filtersKey();
    std::lock_guard lock(mutex_);
    if (revision != revision_) {
      orders_.clear();
      held_ = 0;
      revision_ = revision;
    }
    if (const auto it = orders_.find(key); it != orders_.end()) return it->second;
    const Conditions page = request.page();
    auto st = db.prepare(std::string("SELECT f.id FROM files f INDEXED BY ") + request.index() + page.where() +
                         " ORDER BY f.display_sort DESC, f.path ASC");
    page.bind(st);
    auto ids = std::make_shared<Ids>();
    while (st.step()) ids->push_back(st.int64(0));
    // Many filters in one revision: start afresh rather than grow without bound.
    if (held_ + ids->size() > kMaxHeldIds) {
      orders_.clear();
      held_ = 0;
    }
    held_ += ids->size();
    orders_.emplace(key, ids);
    return ids;
  }

 private:
  static constexpr size_t kMaxHeldIds = 2'000'000;
  std::mutex mutex_;
  std::int64_t revision_ = -1;
  size_t held_ = 0;
  std::map<std::string, std::shared_ptr<const Ids>> orders_;
};

// The search text of every display file in page order, read from the index once per
// revision: matching words in memory takes milliseconds where testing every index entry in
// SQL takes tens of them on a large library.
class SearchCorpus {
 public:
  struct Entry {
    std::int64_t id;
    std::string text;
    bool online;
    bool raw;
    bool hidden;  // what the photographs-only switch hides
  };
  using Entries = std::vector<Entry>;

  // Call inside the read transaction the revision was read in.
  std::shared_ptr<const Entries> get(Connection& db, std::int64_t revision) {
    std::lock_guard lock(mutex_);
    if (!entries_ || revision != revision_) {
      auto entries = std::make_shared<Entries>();
      auto st = db.prepare(
          "SELECT f.id, f.search_text, f.online, f.stack_has_raw, (f.semantic_category = ? OR f.source = ?) "
          "FROM files f INDEXED BY files_search WHERE f.display_sort IS NOT NULL "
          "ORDER BY f.display_sort DESC, f.path ASC");
      st.bind(1, kDocumentsCategory).bind(2, kScreenshotSource);
      while (st.step()) {
        entries->push_back({st.int64(0), st.text(1), st.int64(2) != 0, st.int64(3) != 0, st.int64(4) != 0});
      }
      entries_ = std::move(entries);
      revision_ = revision;
    }
    return entries_;
  }

 private:
  std::mutex mutex_;
  std::int64_t revision_ = -1;
  std::shared_ptr<const Entries> entries_;
};

// Search goes through the corpus once: every match is counted (and those the
// photographs-only switch hides), the page's paths are kept.
Window searchWindow(const SearchCorpus::Entries& corpus, const GalleryRequest& request) {
  Window w;
  for (const auto& e : corpus) {
    if ((request.onlineOnly && !e.online) || (request.rawOnly && !e.raw)) continue;
    const bool matches = std::all_of(request.terms.begin(), request.terms.end(),
                                     [&](const std::string& term) { return e.text.find(term) != std::string::npos; });
    if (!matches) continue;
    if (e.hidden) ++w.hidden;
    if (e.hidden && request.photographyOnly) continue;
    if (w.total >= request.offset && w.total < request.offset + request.limit) w.ids.push_back(e.id);
    ++w.total;
  }
  return w;
}

// The gallery's page is a slice of its filter's order; the photographs-only switch's hidden
// count is kept per revision for the next pages.
Window galleryWindow(Connection& db, RevisionCache& cache, PageOrders& orders, std::int64_t revision,
                     const GalleryRequest& request) {
  const auto order = orders.get(db, revision, request);
  Window w;
  w.total = static_cast<std::int64_t>(order->size());
  const auto first = std::min<std::int64_t>(request.offset, w.total);
  const auto last = std::min<std::int64_t>(first + request.limit, w.total);
  w.ids.assign(order->begin() + first, order->begin() + last);

  const std::string hiddenKey = "hidden" + request.filtersKey();
  auto hidden = cache.get(revision, hiddenKey);
  if (!hidden) {
    Conditions narrowed = request.narrowedWithoutPhotography();
    narrowed.add("(f.semantic_category = ? OR f.source = ?)", {kDocumentsCategory, kScreenshotSource});
    hidden = nlohmann::json(countOf(db, narrowed, request.index()));
    cache.put(revision, hiddenKey, *hidden);
  }
  w.hidden = hidden->get<std::int64_t>();
  return w;
}

struct GalleryCaches {
  RevisionCache figures;
  PageOrders orders;
  SearchCorpus corpus;
};

nlohmann::json answer(Connection& db, GalleryCaches& caches, const GalleryRequest& request) {
  RevisionCache& cache = caches.figures;
  ReadTransaction snapshot(db);
  const std::int64_t revision = Revision::read(db).dbRevision;
  const Window window = request.terms.empty() ? galleryWindow(db, cache, caches.orders, revision, request)
                                              : searchWindow(*caches.corpus.get(db, revision), request);

  nlohmann::json stacks = nlohmann::json::array();
  auto row = db.prepare(std::string("SELECT ") + kStackColumns +
                        " FROM files f JOIN stacks s ON s.stack_id = f.stack_id"
                        " LEFT JOIN files r ON r.path = s.raw_path LEFT JOIN files v ON v.path = s.live_video_path"
                        " WHERE f.id = ?");
  for (const auto id : window.ids) {
    row.reset();
    row.bind(1, id);
    if (row.step()) stacks.push_back(stackJson(row));
  }

  const std::string libraryKey = std::string("library") + (request.onlineOnly ? "o" : "-");
  auto totals = cache.get(revision, libraryKey);
  if (!totals) {
    totals = libraryTotals(db, request);
    cache.put(revision, libraryKey, *totals);
  }
  const std::string facetsKey = "facets" + request.switchesKey();
  auto facetMaps = cache.get(revision, facetsKey);
  if (!facetMaps) {
    facetMaps = facets(db, request.view());
    cache.put(revision, facetsKey, *facetMaps);
  }

  const std::string viewKey = "view" + request.switchesKey();
  auto viewFigures = cache.get(revision, viewKey);
  if (!viewFigures) {
    viewFigures = viewTotals(db, request, *totals);
    cache.put(revision, viewKey, *viewFigures);
  }

  nlohmann::json reply = *totals;
  reply.update(*viewFigures);
  reply["stacks"] = std::move(stacks);
  reply["total_stacks"] = window.total;
  reply["photography_hidden_stacks"] = window.hidden;
  reply["facets"] = std::move(*facetMaps);
  return reply;
}

}  // namespace

void installGalleryRoutes(httplib::Server& server, ServiceContext& context) {
  auto caches = std::make_shared<GalleryCaches>();

  // One page of stacks, newest capture first (ties by path), with the count for the request,
  // the library's totals and the facet counts. "limit" = 1 with "online_only" = 1 is the
  // host's statistics request.
  server.Get("/api/gallery", [&context, caches](const httplib::Request& req, httplib::Response& res) {
    http::sendJson(res, answer(context.db.reader(), *caches, parseRequest(req, true, false)));
  });

  // The same page over the stacks whose name, folder, camera, lens, category or date holds
  // every word of "q".
  server.Get("/api/search", [&context, caches](const httplib::Request& req, httplib::Response& res) {
    http::sendJson(res, answer(context.db.reader(), *caches, parseRequest(req, false, true)));
  });
}

}  // namespace orvane
