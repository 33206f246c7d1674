// Reverse geocoding beside a look at every town (the anchor of the grid), its route beside the
// service's lightest route on the same connection (the anchor of the HTTP path), and the
// curation engine for a 500-photo day beside the day builder's own work on those photos.

#include "../BenchSupport.h"
#include "index/Database.h"
#include "places/Gazetteer.h"

#include "map/MapAICurationEngine.h"
#include "map/MapAIDayAnalysis.h"
#include "map/MapDayBuilder.h"
#include "map/MapPathFacts.h"
#include "../support/BenchHome.h"

#include <httplib.h>

#include <QDateTime>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

struct Query {
  double lat, lon;
};

// Half the queries near a real town, half anywhere on land-ish latitudes.
std::vector<Query> queries(const orvane::Gazetteer& g, int n) {
  // The fixed seed makes runs comparable, and a shorter list is the beginning of a longer one over
  // the same table.
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> lat(-55, 70), lon(-180, 180), jitter(-0.2, 0.2);
  std::vector<Query> list;
  for (int i = 0; i < n; ++i) {
    if (i % 2) {
      const auto& p = g.places()[rng() % g.size()];
      // Shifts the town by up to 0.2 degrees each way. Clamping keeps the result a valid
      // coordinate: longitude 179.9 plus 0.2 becomes 180, not 180.1.
      list.push_back({std::clamp(p.latitude + jitter(rng), -90.0, 90.0), std::clamp(p.longitude + jitter(rng), -180.0, 180.0)});
    } else {
      list.push_back({lat(rng), lon(rng)});
    }
  }
  return list;
}

// Scores the whole table with the gazetteer's own distance, radius and reach functions, so it
// serves as both speed anchor and check of the answers. The lowest score wins, the first town wins
// a tie, and null means no town lies within the radius.
const orvane::GazetteerPlace* everyTown(const orvane::Gazetteer& g, double lat, double lon) {
  const orvane::GazetteerPlace* best = nullptr;
  double bestScore = 0;
  for (const auto& p : g.places()) {
    const double km = orvane::Gazetteer::distanceKm(lat, lon, p.latitude, p.longitude);
    if (km > orvane::Gazetteer::kRadiusKm) continue;
    const double score = orvane::Gazetteer::reach(km, p.population);
    if (!best || score < bestScore) best = &p, bestScore = score;
  }
  return best;
}

void lookups(int n) {
  const auto t0 = Clock::now();
  // main() calls this function first, so the time printed includes the first use of the shared
  // table.
  const orvane::Gazetteer& g = orvane::Gazetteer::shared();
  std::printf("gazetteer: %zu towns loaded in %.0f ms\n", g.size(), msSince(t0));
  const auto list = queries(g, n);
  size_t named = 0;
  const auto ours = Clock::now();
  // Counting the named places also keeps the results in use, so the lookups can't be dropped as
  // dead code.
  for (const Query& q : list) named += g.place(q.lat, q.lon).has_value();
  const double oursMs = msSince(ours);
  // Looking at every town is slow, so it gets a twentieth of the queries: 10,000 of 200,000, and
  // never fewer than one.
  const int anchorN = std::max(1, n / 20);
  size_t agree = 0;
  const auto anchor = Clock::now();
  for (int i = 0; i < anchorN; ++i) {
    const auto* p = everyTown(g, list[static_cast<size_t>(i)].lat, list[static_cast<size_t>(i)].lon);
    const auto m = g.place(list[static_cast<size_t>(i)].lat, list[static_cast<size_t>(i)].lon);
    // Compares addresses, which works because both sides point into the same shared table. Two
    // answers of "no town" count as agreement.
    agree += (p == (m ? m->place : nullptr));
  }
  const double anchorMs = msSince(anchor);
  // Rates make the unequal query counts comparable. The printed ratio is anchor over ours, so 0.01
  // means the grid is a hundred times faster.
  const double oursRate = n / (oursMs / 1000), anchorRate = anchorN / (anchorMs / 1000);
  std::printf("lookups, one thread: %d in %.1f ms = %.0f a second (%zu named); every town: %.0f a second "
              "(%zu of %d agree); ratio %.4f (target at least 20,000 a second)\n",
              n, oursMs, oursRate, named, anchorRate, agree, anchorN, anchorRate / oursRate);
}

void overHttp(int n) {
  const fs::path dir = fs::temp_directory_path() / ("bench-curation-" + std::to_string(::getpid()));
  bench::homeAt(dir);
  fs::create_directories(dir);
  {
    orvane::Database db((dir / "index.sqlite").string());
    // Declared after the database it serves, so it is destroyed first.
    bench::LocalService served(db, dir.string());
    httplib::Client& client = served.client();
    const auto list = queries(orvane::Gazetteer::shared(), n);
    client.Get("/api/places/reverse?lat=31.23&lon=121.47");  // loads the table
    bench::Figures ours, anchor;
    char path[128];
    for (int i = 0; i < n; ++i) {
      std::snprintf(path, sizeof path, "/api/places/reverse?lat=%.6f&lon=%.6f", list[static_cast<size_t>(i)].lat,
                    list[static_cast<size_t>(i)].lon);
      // The two routes alternate, so a slow spell of the machine falls on both and the ratio stays
      // meaningful.
      auto t0 = Clock::now();
      const auto res = client.Get(path);
      ours.add(msSince(t0));
      // A failed request is reported but its time is kept, and the loop goes on.
      if (!res || res->status != 200) std::printf("failed: %s\n", path);
      t0 = Clock::now();
      client.Get("/api/gallery/progress");
      anchor.add(msSince(t0));
    }
    std::printf("over HTTP, %d requests on one connection: p50 %.3f ms, p99 %.3f ms; \"api/gallery/progress\" "
                "p50 %.3f ms, p99 %.3f ms; ratio of p99 %.2f (target p99 under 5 ms)\n",
                n, ours.at(0.5), ours.at(0.99), anchor.at(0.5), anchor.at(0.99), ours.at(0.99) / anchor.at(0.99));
  }
  // The block above has closed the service and the database by now.
  fs::remove_all(dir);
}

// 500 photos over a day in Shanghai: twelve stays, walks between them.
std::vector<MapPhotoPoint> dayOfPhotos() {
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> jitter(-0.0004, 0.0004), sharp(5, 95);
  const char* categories[] = {"风光与自然", "城市与建筑", "人像与纪实", "静物与美食", "夜景与微光", "植物与花园"};
  std::vector<MapPhotoPoint> photos;
  const QDateTime start(QDate(2024, 5, 1), QTime(7, 0), Qt::LocalTime);
  for (int i = 0; i < 500; ++i) {
    // 500 photos in groups of 42 give stays 0 to 11, the last with 38 photos.
    const int stay = i / 42;
    // Stays begin an hour apart with photos every 50 seconds. A full stay lasts 2,050 seconds,
    // which leaves almost 26 minutes for the walk to the next.
    const QDateTime at = start.addSecs(stay * 3600 + (i % 42) * 50);
    // Each stay lies about 1.6 km from the one before, while the jitter keeps its photos within
    // some 45 m of its centre on each axis. The camera is a phone for every seventh photo.
    photos.push_back(MapPhotoPoint::make(QString("/bench/day/IMG_%1.JPG").arg(i), QString("IMG_%1.JPG").arg(i),
                                         at.toString("yyyy:MM:dd HH:mm:ss"), i % 7 ? "ILCE-7M4" : "iPhone 15 Pro",
                                         std::nullopt, 31.20 + stay * 0.012 + jitter(rng), 121.45 + stay * 0.009 + jitter(rng),
                                         QString::fromUtf8(categories[i % 6]), sharp(rng), 6000, 4000, at.toUTC()));
  }
  return photos;
}

void engine(int rounds) {
  const auto photos = dayOfPhotos();
  bench::Figures builder, ours;
  MapDay day;
  for (int r = 0; r < rounds; ++r) {
    auto t0 = Clock::now();
    // The day builder is timed alone as the anchor, and its first day then feeds the engine's part
    // of the round.
    const auto days = MapDayBuilder::days(photos);
    builder.add(msSince(t0));
    day = days.front();
    // Places and tags are parallel to day.stops, one entry per stop, and are filled outside both
    // clocks.
    std::vector<std::optional<QString>> places;
    std::vector<QStringList> tags;
    for (size_t i = 0; i < day.stops.size(); ++i) {
      places.push_back(QString::fromUtf8(i % 3 ? "上海 · 黄浦区" : "外滩"));
      tags.push_back({QString::fromUtf8("街巷漫步"), QString::fromUtf8("建筑几何")});
    }
    t0 = Clock::now();
    const MapPathFacts facts = MapPathFacts::make(day, std::nullopt, places, tags);
    const MapAIDayAnalysis analysis = MapAIDayAnalysis::analyze(day, facts, places, tags);
    size_t chars = 0;
    for (const auto style : MapNarrativeStyle::kAll) {
      // The round number is passed along, so the rounds don't all make the same call. Adding up
      // the lengths keeps the texts in use and shows if nothing was written.
      chars += MapAICurationEngine::synthesizeNarrative(day, facts, analysis, style, r).body.size();
      chars += MapAICurationEngine::enrichedPromptFacts(day, facts, analysis, style).size();
    }
    ours.add(msSince(t0));
    if (chars == 0) std::printf("nothing written\n");
  }
  // at(1.0) is the slowest round, while the ratio compares the two medians.
  std::printf("engine, %zu-photo day of %zu stops (%d rounds): facts, analysis, highlights, 3 templates and prompts "
              "p50 %.2f ms, max %.2f ms; the day builder on the same photos p50 %.2f ms; ratio %.2f "
              "(target under 20 ms)\n",
              day.photos.size(), day.stops.size(), rounds, ours.at(0.5), ours.at(1.0), builder.at(0.5),
              ours.at(0.5) / builder.at(0.5));
}

}  // namespace

int main(int argc, char** argv) {
  // Set before any Qt time is made: dayOfPhotos() builds local times, and their UTC instants would
  // otherwise depend on the machine's zone.
  setenv("TZ", "Asia/Shanghai", 1);
  const int n = argc > 1 ? std::atoi(argv[1]) : 200000;
  const int requests = argc > 2 ? std::atoi(argv[2]) : 5000;
  // Runs first so that its load time is a real first use; overHttp() then finds the table already
  // in memory.
  lookups(n);
  overHttp(requests);
  engine(50);
  return 0;
}
