#include "base/PathText.h"
#include "http/HttpServer.h"
#include "http/RequestBody.h"
#include "index/Revision.h"
#include "map/GpsWriter.h"
#include "map/LocationEdits.h"
#include "map/MapArchive.h"
#include "map/MapIndex.h"
#include "map/MapReadings.h"
#include "map/MapRoutes.h"
#include "map/MissingGps.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string_view>
#include <map>
#include <mutex>
#include <unordered_map>

namespace orvane {

namespace {

using http::put;

constexpr long long kDefaultLimit = 30000;
constexpr long long kMaxLimit = 100000;

std::optional<nlohmann::json> progressOf(JobRegistry& jobs, const char* kind) {
  const auto job = jobs.latest(kind);
  if (!job) return std::nullopt;
  return map::progressJson(*job);
}

// Appends JSON members to a text: strings escaped (invalid UTF-8 replaced, as the service's
// other replies do), numbers in their shortest exact form.
class JsonText {
 public:
  explicit JsonText(std::string& out) : out_(out) {}

  void text(const char* prefix, std::string_view value) {
    out_ += prefix;
    out_ += '"';
    for (size_t i = 0; i < value.size();) {
      const auto c = static_cast<unsigned char>(value[i]);
      if (c < 0x80) {
        if (c == '"' || c == '\\') {
          out_ += '\\';
          out_ += static_cast<char>(c);
        } else if (c < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
          out_ += escaped;
        } else {
          out_ += static_cast<char>(c);
        }
        ++i;
        continue;
      }
      const size_t length = sequenceLength(value, i);
      if (length == 0) {
        out_ += "\xef\xbf\xbd";  // U+FFFD
        ++i;
      } else {
        out_.append(value.substr(i, length));
        i += length;
      }
    }
    out_ += '"';
  }
  void number(const char* prefix, double value) {
    out_ += prefix;
    char digits[32];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out_.append(digits, end);
  }
  void integer(const char* prefix, std::int64_t value) {
    out_ += prefix;
    out_ += std::to_string(value);
  }

 private:
  // The length of the well-formed UTF-8 sequence at i, or 0.
  static size_t sequenceLength(std::string_view s, size_t i) {
    const auto c = static_cast<unsigned char>(s[i]);
    const size_t length = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c <= 0xDF ? 2 : 0;
    if (length == 0 || i + length > s.size()) return 0;
    for (size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
    }
    const auto second = static_cast<unsigned char>(s[i + 1]);
    if ((c == 0xE0 && second < 0xA0) || (c == 0xED && second > 0x9F) || (c == 0xF0 && second < 0x90) ||
        (c == 0xF4 && second > 0x8F)) {
      return 0;  // overlong, surrogate or beyond U+10FFFF
    }
    return length;
  }

  std::string& out_;
};

// The counts change with the index and with the jobs' readings; everything else of a reply
// changes only with the index. Both are kept for the state they were read in.
class MapCaches {
 public:
  // `readings`: the jobs' readings version taken before the snapshot began, so counts from an
  // older snapshot are never kept under a newer version.
  map::MapCounts counts(Connection& db, std::int64_t revision, std::uint64_t readings) {
    {
      std::lock_guard lock(mutex_);
      if (countsFor_ == std::make_pair(revision, readings)) return counts_;
    }
    const map::MapCounts fresh = map::countMap(db);
    std::lock_guard lock(mutex_);
    counts_ = fresh;
    countsFor_ = {revision, readings};
    return fresh;
  }

  struct Feed {
    std::string photos;   // the "photos" array as JSON text
    std::int64_t count = 0;
    std::string archive;  // the "archive" object as JSON text
  };
  std::shared_ptr<const Feed> feed(Connection& db, std::int64_t revision, long long limit) {
    {
      std::lock_guard lock(mutex_);
      if (feedRevision_ == revision) {
        if (const auto it = feeds_.find(limit); it != feeds_.end()) return it->second;
      }
    }
    auto fresh = std::make_shared<Feed>(readFeed(db, limit));
    std::lock_guard lock(mutex_);
    // A new revision, or a client asking for many sizes, starts the cache afresh.
    if (feedRevision_ != revision || feeds_.size() >= kMaxFeeds) {
      feeds_.clear();
      feedRevision_ = revision;
    }
    feeds_[limit] = fresh;
    return fresh;
  }

 private:
  static Feed readFeed(Connection& db, long long limit) {
    // Newest first, the gallery's order; one entry per display photo. Written as text
    // directly: tens of thousands of JSON objects would cost more than the query.
    auto st = db.prepare(std::string(
                             "SELECT f.path, f.name, f.capture_time, f.camera_model, f.volume, f.latitude, f.longitude, "
                             "f.semantic_category, (SELECT a.sharpness FROM map_ai_reads a WHERE a.path = f.path AND "
                             "a.size = f.size AND a.mtime = f.mtime), f.width, f.height "
                             "FROM files f INDEXED BY files_map WHERE ") +
                         map::kMapPhotos + " AND " + map::kLocated + " ORDER BY f.display_sort DESC, f.path LIMIT ?");
    st.bind(1, static_cast<std::int64_t>(limit));
    Feed feed;
    JsonText photos(feed.photos);
    feed.photos.reserve(static_cast<size_t>(std::min<long long>(limit, 4096)) * 256);
    feed.photos += '[';
    while (st.step()) {
      const double latitude = st.real(5);
      const double longitude = st.real(6);
      if (!std::isfinite(latitude) || !std::isfinite(longitude)) continue;
      if (feed.count++ > 0) feed.photos += ',';
      photos.text("{\"file_path\":", st.text(0));
      photos.text(",\"file_name\":", st.text(1));
      photos.number(",\"latitude\":", latitude);
      photos.number(",\"longitude\":", longitude);
      photos.text(",\"semantic_category\":", st.text(7));
      if (!st.isNull(2)) photos.text(",\"capture_time\":", st.text(2));
      if (!st.isNull(3)) photos.text(",\"camera_model\":", st.text(3));
      if (!st.isNull(4)) photos.text(",\"source_volume\":", st.text(4));
      if (!st.isNull(8)) photos.number(",\"sharpness_score\":", st.real(8));
      if (!st.isNull(9)) photos.integer(",\"width\":", st.int64(9));
      if (!st.isNull(10)) photos.integer(",\"height\":", st.int64(10));
      feed.photos += '}';
    }
    feed.photos += ']';

    std::vector<ArchivePhoto> all;
    auto every = db.prepare(std::string("SELECT f.capture_time, ") + map::kLocated +
                            ", f.latitude, f.longitude, f.semantic_category FROM files f WHERE " + map::kMapPhotos);
    while (every.step()) {
      ArchivePhoto p{every.optText(0), std::nullopt, std::nullopt, every.text(4)};
      if (every.int64(1) != 0) {
        p.latitude = every.real(2);
        p.longitude = every.real(3);
      }
      all.push_back(std::move(p));
    }
    feed.archive = http::dumpJson(buildTripArchive(std::move(all)));
    return feed;
  }

  static constexpr size_t kMaxFeeds = 4;
  std::mutex mutex_;
  std::pair<std::int64_t, std::uint64_t> countsFor_{-1, 0};
  map::MapCounts counts_;
  std::int64_t feedRevision_ = -1;
  std::map<long long, std::shared_ptr<const Feed>> feeds_;
};

nlohmann::json statsJson(const map::MapCounts& counts, JobRegistry& jobs) {
  nlohmann::json stats{{"total_photos", counts.totalPhotos},
                       {"geotagged", counts.geotagged},
                       {"pending", counts.pending},
                       {"ai_pending", counts.aiPending}};
  put(stats, "gps_index", progressOf(jobs, map::kGpsJob));
  put(stats, "map_ai", progressOf(jobs, map::kAiJob));
  return stats;
}

// Starts a map job unless one runs or nothing waits for it: {"status", "progress"}.
nlohmann::json startJob(ServiceContext& context, const char* kind, std::int64_t waiting,
                        void (*work)(ServiceContext&, Job&)) {
  std::string status = "running";
  auto job = context.jobs.running(kind);
  if (!job && waiting > 0) {
    job = context.jobs.start(kind, [&context, work](Job& j) { work(context, j); });
    status = job ? "started" : "running";
    if (!job) job = context.jobs.running(kind);  // another request started it meanwhile
  }
  if (!job) {
    nlohmann::json reply{{"status", "idle"}};
    put(reply, "progress", progressOf(context.jobs, kind));
    return reply;
  }
  return {{"status", status}, {"progress", map::progressJson(*job)}};
}

// ---- Locations of the system photo library ----

struct LibraryPoint {
  std::string fileName;
  std::int64_t width;
  std::int64_t height;
  std::string date;
  double latitude;
  double longitude;
};

std::string matchKey(const std::string& lowerName, std::int64_t width, std::int64_t height) {
  return lowerName + "|" + std::to_string(width) + "|" + std::to_string(height);
}

// The points of the body; a point of the wrong shape refuses the whole body.
std::vector<LibraryPoint> libraryPoints(const http::Body& body) {
  std::vector<LibraryPoint> list;
  for (const http::Body& p : body.objects("points", {.required = true})) {
    (void)p.text("key");  // required, though matching goes by name, size and day
    list.push_back({lowerAscii(p.text("file_name")), p.integer("width"), p.integer("height"), p.text("date"),
                    p.number("latitude"), p.number("longitude")});
  }
  return list;
}

bool usablePosition(double latitude, double longitude) {
  return std::isfinite(latitude) && std::isfinite(longitude) && std::fabs(latitude) <= 90 &&
         std::fabs(longitude) <= 180 && (std::fabs(latitude) >= 1e-6 || std::fabs(longitude) >= 1e-6);
}

// Local photos are matched by lower-case file name and pixel size (either way up), and by
// the capture day when the point has one; those without a position take the point's.
nlohmann::json importLibraryLocations(Database& database, const std::vector<LibraryPoint>& points) {
  struct Photo {
    std::string path;
    std::string day;
    bool located;
  };
  std::vector<Photo> photos;
  std::unordered_multimap<std::string, size_t> byKey;
  {
    Connection& db = database.reader();
    ReadTransaction snapshot(db);
    auto st = db.prepare(std::string("SELECT f.path, f.name, f.width, f.height, "
                                     "replace(substr(f.capture_time, 1, 10), ':', '-'), ") +
                         map::kLocated + " FROM files f WHERE " + map::kMapPhotos +
                         " AND f.width IS NOT NULL AND f.height IS NOT NULL");
    while (st.step()) {
      const std::string name = lowerAscii(st.text(1));
      byKey.emplace(matchKey(name, st.int64(2), st.int64(3)), photos.size());
      if (st.int64(2) != st.int64(3)) byKey.emplace(matchKey(name, st.int64(3), st.int64(2)), photos.size());
      photos.push_back({st.text(0), st.optText(4).value_or(""), st.int64(5) != 0});
    }
  }
  std::int64_t matched = 0;
  std::map<std::string, const LibraryPoint*> updates;  // photo path -> the first point that fits it
  for (const LibraryPoint& point : points) {
    if (!usablePosition(point.latitude, point.longitude)) continue;
    bool any = false;
    const auto [first, last] = byKey.equal_range(matchKey(point.fileName, point.width, point.height));
    for (auto it = first; it != last; ++it) {
      const Photo& photo = photos[it->second];
      if (!point.date.empty() && photo.day != point.date) continue;
      any = true;
      if (!photo.located) updates.emplace(photo.path, &point);
    }
    matched += any ? 1 : 0;
  }
  std::int64_t updated = 0;
  if (!updates.empty()) {
    database.write([&](Connection& db) {
      updated = 0;
      // Like every write, on record in the history (and undoable there) in the same step.
      Operation record{Operations::newId("gps"), "gps_edit", "done", Operations::now(), Operations::now(), {}};
      auto old = db.prepare(std::string("SELECT f.latitude, f.longitude FROM files AS f WHERE f.path = ? AND NOT ") +
                            map::kLocated);
      auto locate = db.prepare("UPDATE files SET latitude = ?, longitude = ? WHERE path = ?");
      for (const auto& [path, point] : updates) {
        old.reset();
        old.bind(1, path);
        if (!old.step()) continue;
        record.entries.push_back(LocationEdits::entry(path, old.optReal(0), old.optReal(1), point->latitude, point->longitude));
        locate.reset();
        locate.bind(1, point->latitude).bind(2, point->longitude).bind(3, path).run();
        updated += db.changes();
      }
      if (updated > 0) {
        Operations::record(db, record);
        Revision::bump(db, {"gps", "gallery"});
      }
    });
  }
  const map::MapCounts counts = map::countMap(database.reader());
  return {{"scanned", static_cast<std::int64_t>(points.size())},
          {"matched_points", matched},
          {"updated_photos", updated},
          {"remaining_unlocated", counts.totalPhotos - counts.geotagged}};
}

}  // namespace

void installMapRoutes(httplib::Server& server, ServiceContext& context) {
  auto caches = std::make_shared<MapCaches>();
  LocationEdits::settle(context);
  GpsWriter::recover(context);

  // The map's counters and the progress of its two jobs.
  server.Get("/api/map/stats", [&context, caches](const httplib::Request&, httplib::Response& res) {
    Connection& db = context.db.reader();
    map::MapCounts counts;
    {
      const std::uint64_t readings = map::readingsVersion();
      ReadTransaction snapshot(db);
      counts = caches->counts(db, Revision::read(db).dbRevision, readings);
    }
    http::sendJson(res, statsJson(counts, context.jobs));
  });

  // Located display photos, newest first ("limit", 30,000 by default), with the counters and
  // the library's trip archive.
  server.Get("/api/map/photos", [&context, caches](const httplib::Request& req, httplib::Response& res) {
    const long long limit = std::clamp(http::queryInt(req, "limit", kDefaultLimit), 0LL, kMaxLimit);
    Connection& db = context.db.reader();
    std::shared_ptr<const MapCaches::Feed> feed;
    map::MapCounts counts;
    {
      const std::uint64_t readings = map::readingsVersion();
      ReadTransaction snapshot(db);
      const std::int64_t revision = Revision::read(db).dbRevision;
      feed = caches->feed(db, revision, limit);
      counts = caches->counts(db, revision, readings);
    }
    const nlohmann::json stats = statsJson(counts, context.jobs);
    std::string tail = ",\"count\":" + std::to_string(feed->count) + ",\"stats\":" + http::dumpJson(stats);
    for (const char* key : {"gps_index", "map_ai"}) {
      if (stats.contains(key)) tail += ",\"" + std::string(key) + "\":" + http::dumpJson(stats[key]);
    }
    tail += "}";
    // The cached parts are megabytes: they are sent from the cache, not copied into the reply.
    auto pieces = std::make_shared<std::vector<std::string_view>>(std::vector<std::string_view>{
        "{\"photos\":", feed->photos, ",\"archive\":", feed->archive});
    auto owned = std::make_shared<std::string>(std::move(tail));
    pieces->push_back(*owned);
    size_t length = 0;
    for (const std::string_view piece : *pieces) length += piece.size();
    res.status = 200;
    res.set_content_provider(length, "application/json",
                             [feed, owned, pieces](size_t offset, size_t wanted, httplib::DataSink& sink) {
                               for (const std::string_view piece : *pieces) {
                                 if (offset >= piece.size()) {
                                   offset -= piece.size();
                                   continue;
                                 }
                                 return sink.write(piece.data() + offset, std::min(wanted, piece.size() - offset));
                               }
                               return false;
                             });
  });

  // A few photos for every shooting day of the archive's trips, located or not: what the trip
  // archive shows for days the map has no photos of. Indexed, online files only.
  server.Get("/api/map/archive-covers", [&context, caches](const httplib::Request&, httplib::Response& res) {
    Connection& db = context.db.reader();
    nlohmann::json covers;
    {
      ReadTransaction snapshot(db);
      const auto feed = caches->feed(db, Revision::read(db).dbRevision, kDefaultLimit);
      std::vector<CoverCandidate> candidates;
      auto st = db.prepare(std::string("SELECT f.path, f.capture_time, (SELECT a.sharpness FROM map_ai_reads a "
                                       "WHERE a.path = f.path AND a.size = f.size AND a.mtime = f.mtime), "
                                       "COALESCE(f.width, 0) * COALESCE(f.height, 0) FROM files f WHERE ") +
                           map::kMapPhotos + " AND f.online = 1 AND f.capture_time IS NOT NULL");
      while (st.step()) {
        CoverCandidate c{st.text(0), st.optText(1), std::nullopt, st.int64(3)};
        if (!st.isNull(2)) c.sharpness = st.real(2);
        candidates.push_back(std::move(c));
      }
      covers = buildArchiveCovers(nlohmann::json::parse(feed->archive), std::move(candidates));
    }
    http::sendJson(res, covers);
  });

  // Starts reading the positions of photos whose GPS has not been read; one run at a time.
  server.Post("/api/map/backfill", [&context](const httplib::Request&, httplib::Response& res) {
    const std::int64_t pending = map::countMap(context.db.reader()).pending;
    http::sendJson(res, startJob(context, map::kGpsJob, pending, readMapPositions));
  });

  // Starts the map's AI reading of located photos that wait for it; one run at a time.
  server.Post("/api/map/ai-enrich", [&context](const httplib::Request&, httplib::Response& res) {
    const std::int64_t waiting = map::countMap(context.db.reader()).aiPending;
    http::sendJson(res, startJob(context, map::kAiJob, waiting, readMapScenes));
  });

  // Positions of the system photo library for local photos without one.
  server.Post("/api/map/apple-locations", [&context](const httplib::Request& req, httplib::Response& res) {
    const auto points = libraryPoints(http::Body(req));
    http::sendJson(res, importLibraryLocations(context.db, points));
  });

  // Photos without a position in day clusters between the located photos around them, with a
  // proposed position each. "limit" counts clusters. Answers are kept per index revision;
  // "refresh=1" computes afresh (and so looks at the disk again for deleted files).
  struct MissingCache {
    std::mutex mutex;
    std::int64_t revision = -1;
    std::map<long long, std::string> bodies;
  };
  auto missingCache = std::make_shared<MissingCache>();
  server.Get("/api/map/missing-gps", [&context, missingCache](const httplib::Request& req, httplib::Response& res) {
    map::MissingGpsOptions options;
    options.limit = std::clamp(http::queryInt(req, "limit", 150), 0LL, 5000LL);
    const bool refresh = http::queryInt(req, "refresh", 0) != 0;
    options.exists = [](const std::string& path) {
      std::error_code error;
      return std::filesystem::exists(path, error);
    };
    const std::int64_t now = map::wallClockNow();
    Connection& db = context.db.reader();
    std::string body;
    {
      ReadTransaction snapshot(db);
      const std::int64_t revision = Revision::read(db).dbRevision;
      {
        std::lock_guard lock(missingCache->mutex);
        if (missingCache->revision != revision) {
          missingCache->bodies.clear();
          missingCache->revision = revision;
        }
        const auto found = missingCache->bodies.find(options.limit);
        if (!refresh && found != missingCache->bodies.end()) body = found->second;
      }
      if (body.empty()) {
        nlohmann::json reply = map::readMissingGps(db, options, now);
        reply["db_revision"] = revision;
        body = http::dumpJson(reply);
        std::lock_guard lock(missingCache->mutex);
        if (missingCache->revision == revision) missingCache->bodies[options.limit] = body;
      }
    }
    res.status = 200;
    res.set_content(body, "application/json");
  });

  // The same clusters for the system photo library, whose photos the application reads:
  // {"located": [{"id", "time", "latitude", "longitude"}], "missing": [{"id", "time"}],
  // "limit"}; times "yyyy-MM-dd HH:mm:ss" of the local clock. Cluster ids begin "library-"
  // and a photo's "file_path" is the library's identifier of it.
  server.Post("/api/map/missing-gps/library", [](const httplib::Request& req, httplib::Response& res) {
    const http::Body body(req);
    const auto read = [](const std::vector<http::Body>& items, bool located) {
      std::vector<map::TimedPhoto> photos;
      for (const http::Body& item : items) {
        map::TimedPhoto p;
        p.path = item.text("id");
        p.name = p.path;
        if (!map::parseCaptureTime(item.text("time"), p)) continue;
        if (located) {
          const double lat = item.number("latitude"), lon = item.number("longitude");
          if (std::abs(lat) > 90 || std::abs(lon) > 180 || (std::abs(lat) < 1e-6 && std::abs(lon) < 1e-6)) continue;
          p.latitude = lat;
          p.longitude = lon;
        }
        photos.push_back(std::move(p));
      }
      return photos;
    };
    map::MissingGpsOptions options;
    options.limit = std::clamp<long long>(body.has("limit") ? body.integer("limit") : 140, 0, 5000);
    options.idPrefix = "library";
    options.noAnchorReason = "系统相册当天暂无定位锚点，可在地图点击或搜索地点";
    std::vector<map::TimedPhoto> missing = read(body.objects("missing", {.atMost = 20000}), false);
    const std::int64_t undated = static_cast<std::int64_t>(body.objects("missing", {.atMost = 20000}).size() - missing.size());
    http::sendJson(res, map::missingGpsClusters(read(body.objects("located", {.atMost = 20000}), true), std::move(missing),
                                                undated, options));
  });

  // The position the user chose for photos: into the index, and with "write_exif" into the
  // files; undoable from the history. 200 means the index took it; the counters tell the files.
  server.Post("/api/map/assign-gps", [&context](const httplib::Request& req, httplib::Response& res) {
    const GpsWriteRequest request = GpsWriteRequest::fromRequest(req);
    const nlohmann::json reply = GpsWriter::write(context, request);
    // A write that placed no photo is no success: the client keeps them and says why.
    http::sendJson(res, reply, reply.contains("detail") ? 409 : 200);
  });
}

}  // namespace orvane
