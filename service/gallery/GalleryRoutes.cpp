#include "base/PathText.h"
#include "gallery/GalleryCatalogue.h"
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
using Entry = GalleryCatalogue::Entry;
using Dimension = GalleryCatalogue::Dimension;

// What a request asks for: the switches shape the whole view, the filters and search terms
// narrow the page.
struct GalleryRequest {
  bool onlineOnly = false;
  bool photographyOnly = false;
  bool rawOnly = false;
  struct Filter {
    Dimension dimension;
    std::string value;
  };
  std::vector<Filter> filters;
  std::vector<std::string> terms;  // lower-case, all must match
  long long limit = kDefaultPageSize;
  long long offset = 0;

  bool inLibrary(const Entry& e) const { return !onlineOnly || e.online; }
  // Everything but the photographs-only switch: the stacks that switch may hide.
  bool inSwitchesButPhotography(const Entry& e) const { return inLibrary(e) && (!rawOnly || e.raw); }
  // The view of the switches, without filters and search: what the facets count.
  bool inView(const Entry& e) const { return inSwitchesButPhotography(e) && !(photographyOnly && e.hidden); }

  std::string switchesKey() const {
    return std::string(onlineOnly ? "o" : "-") + (photographyOnly ? "p" : "-") + (rawOnly ? "r" : "-");
  }
  std::string filtersKey() const {
    std::string k = switchesKey();
    for (const auto& f : filters) k += "\x1f" + std::to_string(f.dimension) + "=" + f.value;
    return k;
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
      Dimension dimension;
    } kFilters[] = {{"month", GalleryCatalogue::Month},
                    {"year", GalleryCatalogue::Year},
                    {"camera", GalleryCatalogue::Camera},
                    {"category", GalleryCatalogue::Category},
                    {"source", GalleryCatalogue::Source}};
    for (const auto& f : kFilters) {
      std::string value = http::query(req, f.key);
      if (!value.empty() && value != "ALL") r.filters.push_back({f.dimension, std::move(value)});
    }
  }
  if (withSearch) {
    std::istringstream words(lowerAscii(http::query(req, "q")));
    for (std::string word; words >> word;) r.terms.push_back(word);
  }
  return r;
}

// Library totals and facets change only with the index, so they are kept per revision and
// switches.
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
    // A new revision starts the cache afresh.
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

// One value of the newest revision asked for, made once per revision.
template <typename T>
class PerRevision {
 public:
  template <typename Make>
  std::shared_ptr<const T> get(std::int64_t revision, Make&& make) {
    std::lock_guard lock(mutex_);
    if (!value_ || revision != revision_) {
      value_ = std::make_shared<const T>(make());
      revision_ = revision;
    }
    return value_;
  }
  // The newest value made, if any.
  std::shared_ptr<const T> latest() {
    std::lock_guard lock(mutex_);
    return value_;
  }

 private:
  std::mutex mutex_;
  std::int64_t revision_ = -1;
  std::shared_ptr<const T> value_;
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

template <typename Predicate>
std::int64_t countOf(const GalleryCatalogue& catalogue, Predicate&& keep) {
  const auto& entries = catalogue.entries();
  return static_cast<std::int64_t>(std::count_if(entries.begin(), entries.end(), keep));
}

// Figures of the whole library (online part when asked): they do not depend on filters.
nlohmann::json libraryTotals(Connection& db, const GalleryCatalogue& catalogue, const GalleryRequest& request) {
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
  const std::int64_t aiPending =
      countOf(catalogue, [&](const Entry& e) { return request.inLibrary(e) && e.aiPending; });
  // The client takes the library figures over the filtered ones; both are the library's.
  return {{"library_total_stacks", countOf(catalogue, [&](const Entry& e) { return request.inLibrary(e); })},
          {"total_files", files},
          {"total_size_mb", sizeMb},
          {"ai_pending", aiPending},
          {"library_total_files", files},
          {"library_total_size_mb", sizeMb},
          {"library_ai_pending", aiPending}};
}

// Figures of the view the switches make, without filters or search: what "摄影作品" counts.
// Without a switch on they are the library's.
nlohmann::json viewTotals(Connection& db, const GalleryCatalogue& catalogue, const GalleryRequest& request,
                          const nlohmann::json& library) {
  if (!request.photographyOnly && !request.rawOnly) {
    return {{"view_total_stacks", library.at("library_total_stacks")}, {"view_total_files", library.at("library_total_files")}};
  }
  // Every file of the view's stacks, the RAW and video twins with their display files. The
  // unary plus keeps SQLite off the (online, size) index: reading the table in order is four
  // times faster than looking up nearly every row from it.
  std::string view = "f.display_sort IS NOT NULL";
  if (request.onlineOnly) view += " AND +f.online = 1";
  if (request.photographyOnly) view += " AND f.semantic_category <> ?1 AND f.source <> ?2";
  if (request.rawOnly) view += " AND f.stack_has_raw = 1";
  auto st = db.prepare("SELECT COUNT(*) FROM files WHERE stack_id IN (SELECT f.stack_id FROM files f WHERE " + view +
                       ")");
  if (request.photographyOnly) {
    st.bind(1, GalleryCatalogue::kDocumentsCategory).bind(2, GalleryCatalogue::kScreenshotSource);
  }
  const std::int64_t files = st.step() ? st.int64(0) : 0;
  return {{"view_total_stacks", countOf(catalogue, [&](const Entry& e) { return request.inView(e); })},
          {"view_total_files", files}};
}

// All six facet maps from one walk of the catalogue.
nlohmann::json facets(const GalleryCatalogue& catalogue, const GalleryRequest& request) {
  static const std::array<const char*, GalleryCatalogue::kDimensions> kNames = {"sources", "categories", "cameras",
                                                                                "years",   "months",     "volumes"};
  std::array<std::map<std::uint32_t, std::int64_t>, GalleryCatalogue::kDimensions> counts;
  for (const Entry& e : catalogue.entries()) {
    if (!request.inView(e)) continue;
    for (size_t d = 0; d < kNames.size(); ++d) {
      if (e.values[d] != 0) ++counts[d][e.values[d]];
    }
  }
  nlohmann::json maps = nlohmann::json::object();
  for (size_t d = 0; d < kNames.size(); ++d) {
    nlohmann::json map = nlohmann::json::object();
    for (const auto& [value, count] : counts[d]) map[catalogue.word(static_cast<Dimension>(d), value)] = count;
    maps[kNames[d]] = std::move(map);
  }
  return maps;
}

// One page of file ids with the counts of the request.
struct Window {
  std::vector<std::int64_t> ids;
  std::int64_t total = 0;
  std::int64_t hidden = 0;
};

// A filter's page order, as file ids, and how many stacks of it the photographs-only switch
// hides: a page at any depth is then a slice.
struct PageOrder {
  std::vector<std::int64_t> ids;
  std::int64_t hidden = 0;
};

PageOrder pageOrderOf(const GalleryCatalogue& catalogue, const GalleryRequest& request) {
  PageOrder order;
  std::vector<std::pair<size_t, std::uint32_t>> wanted;
  for (const auto& f : request.filters) {
    const auto value = catalogue.find(f.dimension, f.value);
    if (!value) return order;  // a value no stack carries
    wanted.emplace_back(f.dimension, *value);
  }
  for (const Entry& e : catalogue.entries()) {
    if (!request.inSwitchesButPhotography(e)) continue;
    if (!std::all_of(wanted.begin(), wanted.end(), [&](const auto& w) { return e.values[w.first] == w.second; })) {
      continue;
    }
    if (e.hidden) {
      ++order.hidden;
      if (request.photographyOnly) continue;
    }
    order.ids.push_back(e.id);
  }
  return order;
}

// The page orders of one revision, each made once from its catalogue.
class PageOrders {
 public:
  std::shared_ptr<const PageOrder> get(const GalleryCatalogue& catalogue, std::int64_t revision,
                                       const GalleryRequest& request) {
    const std::string key = request.filtersKey();
    std::lock_guard lock(mutex_);
    if (revision != revision_) {
      orders_.clear();
      held_ = 0;
      revision_ = revision;
    }
    if (const auto it = orders_.find(key); it != orders_.end()) return it->second;
    auto order = std::make_shared<const PageOrder>(pageOrderOf(catalogue, request));
    // Many filters in one revision: start afresh rather than grow without bound (filters that
    // match nothing hold no ids, but each still holds its entry).
    if (held_ + order->ids.size() > kMaxHeldIds || orders_.size() >= kMaxOrders) {
      orders_.clear();
      held_ = 0;
    }
    held_ += order->ids.size();
    orders_.emplace(key, order);
    return order;
  }

 private:
  static constexpr size_t kMaxHeldIds = 2'000'000;
  static constexpr size_t kMaxOrders = 512;
  std::mutex mutex_;
  std::int64_t revision_ = -1;
  size_t held_ = 0;
  std::map<std::string, std::shared_ptr<const PageOrder>> orders_;
};

// The search text of every catalogue entry, in its order: matching words in memory takes
// milliseconds where testing every row in SQL takes tens of them on a large library. The texts
// lie end to end in one buffer, so a search reads memory in order.
struct SearchTexts {
  std::string buffer;
  std::vector<size_t> ends;  // entry i's text is [ends[i - 1], ends[i])

  std::string_view at(size_t i) const {
    const size_t begin = i == 0 ? 0 : ends[i - 1];
    return std::string_view(buffer).substr(begin, ends[i] - begin);
  }
};

// Call inside the read transaction the catalogue was read in.
SearchTexts readSearchTexts(Connection& db, const GalleryCatalogue& catalogue) {
  // Read in table order, then laid out in the catalogue's.
  std::string staged;
  std::unordered_map<std::int64_t, std::pair<size_t, size_t>> byId;  // id → offset, length in staged
  byId.reserve(catalogue.entries().size());
  auto st = db.prepare("SELECT f.id, f.search_text FROM files f WHERE f.display_sort IS NOT NULL");
  while (st.step()) {
    const std::string_view text = st.view(1);
    byId.emplace(st.int64(0), std::make_pair(staged.size(), text.size()));
    staged += text;
  }
  SearchTexts texts;
  texts.buffer.reserve(staged.size());
  texts.ends.reserve(catalogue.entries().size());
  for (const Entry& e : catalogue.entries()) {
    if (const auto it = byId.find(e.id); it != byId.end()) {
      texts.buffer.append(staged, it->second.first, it->second.second);
    }
    texts.ends.push_back(texts.buffer.size());
  }
  return texts;
}

// Search goes through the catalogue once: every match is counted (and those the
// photographs-only switch hides), the page's ids are kept.
Window searchWindow(const GalleryCatalogue& catalogue, const SearchTexts& texts, const GalleryRequest& request) {
  Window w;
  const auto& entries = catalogue.entries();
  for (size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    if (!request.inSwitchesButPhotography(e)) continue;
    const std::string_view text = texts.at(i);
    const bool matches = std::all_of(request.terms.begin(), request.terms.end(), [&](const std::string& term) {
      return text.find(term) != std::string_view::npos;
    });
    if (!matches) continue;
    if (e.hidden) ++w.hidden;
    if (e.hidden && request.photographyOnly) continue;
    if (w.total >= request.offset && w.total < request.offset + request.limit) w.ids.push_back(e.id);
    ++w.total;
  }
  return w;
}

// The gallery's page is a slice of its filter's order.
Window galleryWindow(const PageOrder& order, const GalleryRequest& request) {
  Window w;
  w.total = static_cast<std::int64_t>(order.ids.size());
  const auto first = std::min<std::int64_t>(request.offset, w.total);
  const auto last = std::min<std::int64_t>(first + request.limit, w.total);
  w.ids.assign(order.ids.begin() + first, order.ids.begin() + last);
  w.hidden = order.hidden;
  return w;
}

struct GalleryCaches {
  // Reading the catalogue of a large index is most of the first page's time after a start, so
  // the last one of a run is kept on disk for the next, which takes it while the index has not
  // changed since.
  explicit GalleryCaches(std::string keptPath) : keptPath(std::move(keptPath)) {}
  ~GalleryCaches() {
    try {
      const auto catalogue = catalogues.latest();
      if (catalogue && catalogue->stamp() != keptStamp) catalogue->save(keptPath);
    } catch (const std::exception&) {
      // Not kept: the next start reads the index instead.
    }
  }
  // Made under the catalogues' lock: only the first catalogue of a run can be the kept one.
  GalleryCatalogue make(Connection& db) {
    if (!keptTried) {
      keptTried = true;
      if (auto kept = GalleryCatalogue::load(keptPath, db)) {
        keptStamp = kept->stamp();
        return std::move(*kept);
      }
    }
    return GalleryCatalogue::read(db);
  }

  const std::string keptPath;
  bool keptTried = false;
  std::optional<GalleryCatalogue::Stamp> keptStamp;
  PerRevision<GalleryCatalogue> catalogues;
  RevisionCache figures;
  PageOrders orders;
  PerRevision<SearchTexts> texts;
};

nlohmann::json answer(Connection& db, GalleryCaches& caches, const GalleryRequest& request) {
  RevisionCache& cache = caches.figures;
  ReadTransaction snapshot(db);
  const std::int64_t revision = Revision::read(db).dbRevision;
  // Both made inside this read transaction, so they stand for the revision read in it.
  const auto readCatalogue = [&db, &caches] { return caches.make(db); };
  const auto catalogue = caches.catalogues.get(revision, readCatalogue);
  Window window;
  if (request.terms.empty()) {
    window = galleryWindow(*caches.orders.get(*catalogue, revision, request), request);
  } else {
    const auto readTexts = [&db, &catalogue] { return readSearchTexts(db, *catalogue); };
    window = searchWindow(*catalogue, *caches.texts.get(revision, readTexts), request);
  }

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
    totals = libraryTotals(db, *catalogue, request);
    cache.put(revision, libraryKey, *totals);
  }
  const std::string facetsKey = "facets" + request.switchesKey();
  auto facetMaps = cache.get(revision, facetsKey);
  if (!facetMaps) {
    facetMaps = facets(*catalogue, request);
    cache.put(revision, facetsKey, *facetMaps);
  }

  const std::string viewKey = "view" + request.switchesKey();
  auto viewFigures = cache.get(revision, viewKey);
  if (!viewFigures) {
    viewFigures = viewTotals(db, *catalogue, request, *totals);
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
  auto caches = std::make_shared<GalleryCaches>(context.dataDir + "/gallery-catalogue");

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
