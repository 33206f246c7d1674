// Times what the photo map asks of the service and of its store:
//  1. GET "api/map/photos?limit=30000" over an index of `photos` photos, 40 % located, warm and
//     after a revision change, and GET "api/map/stats";
//  2. the store's work off the main thread on that reply: decoding 30,000 points and building
//     their days and trips;
//  3. the GPS reading of `files` generated photos whose positions lie in XMP sidecars, against
//     the index's own reading of the same photos (a first scan), and both readers alone.
#include "../BenchSupport.h"
#include "index/Database.h"
#include "index/Indexer.h"
#include "index/Revision.h"
#include "jobs/JobRegistry.h"
#include "map/MapIndex.h"
#include "map/MapReadings.h"
#include "media/MediaProbe.h"

#include <httplib.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop
// Before any Qt header: glib names a member "signals".
#include <vips/vips8>

#include "map/MapPhotoSnapshot.h"
#include "map/MapPhotosPayload.h"
#include "../support/BenchHome.h"

#include <QJsonDocument>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace orvane;

namespace {

// `fill` picks from this list with `rng() % 6`, so the divisor has to change with the number of
// entries.
const char* kCategories[] = {"未分类", "风光与自然", "人像与纪实", "城市与建筑", "夜景与微光", "静物与日常"};
// Latitude and longitude in degrees, south and west negative. Both generators index this table
// modulo 8, so that number is tied to its length.
const double kCities[][2] = {{31.23, 121.47}, {39.90, 116.41}, {35.01, 135.77}, {22.32, 114.17},
                             {48.86, 2.35},   {40.71, -74.01}, {-33.87, 151.21}, {30.57, 104.07}};

double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// Processor time of the calling thread: a figure that a busy machine does not inflate.
double threadSeconds() {
  // Counts only the thread that calls it, so both readings of a span must come from the same
  // thread, and work handed to other threads would not show. One reading means nothing by itself;
  // only differences are used.
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Shooting days of 60 photos, newest last; two days in five carry GPS, walking through a
// city that changes every few days.
void fill(Database& db, int photos) {
  // The fixed seed gives the same rows on every run, so figures from two runs describe the same
  // index.
  std::mt19937 rng(5);
  db.write([&](Connection& c) {
    auto file = c.prepare(R"sql(
      INSERT INTO files (path, name, ext, dir, group_key, size, mtime, width, height, capture_time, capture_month,
        capture_year, camera_model, latitude, longitude, media_type, semantic_category, source, volume, source_root,
        stack_id, online, indexed_at)
      VALUES (?1, ?2, 'jpg', ?3, ?4, 4000000, ?5, 6000, 4000, ?6, ?7, ?8, 'ILCE-7M4', ?9, ?10, 'photo', ?11, '相机',
        '本机', '/home/u/Pictures', ?12, 1, 0))sql");
    auto stack = c.prepare(
        "INSERT INTO stacks (stack_id, group_key, display_path, sort_time, online) VALUES (?, ?, ?, ?, 1)");
    double lat = 0, lon = 0;
    for (int i = 0; i < photos; ++i) {
      const int day = i / 60;
      // Every month has 28 days here, so no date is invalid, and 336 days (12 × 28) make a year.
      // `tm` counts years from 1900 and months from 0: day 400 gives day 1 + 8 = 9, month 14 % 12
      // = 2 (March) and year 110 + 1, hence 2011-03-09.
      const std::tm start{0, 0, 8, 1 + day % 28, (day / 28) % 12, 110 + day / 336};
      std::tm when = start;
      when.tm_min += (i % 60) * 9;
      // The minutes run up to 59 × 9 = 531, far past a valid `tm_min`. `mktime` carries them into
      // the hours (8 h 51 min here) so that `strftime` prints a proper time.
      std::mktime(&when);
      char time[32];
      std::strftime(time, sizeof time, "%Y:%m:%d %H:%M:%S", &when);
      const bool located = day % 5 < 2;
      // The walk restarts at a city on the first photo of each day. `(day / 3) % 8` holds a city
      // for three days, so day 24 is back at the first. The position moves on days without GPS
      // too, so the random sequence does not depend on which photos are located.
      if (i % 60 == 0) {
        const double* city = kCities[(day / 3) % 8];
        lat = city[0];
        lon = city[1];
      }
      // A step lies between -500 and 499 times 2e-6, at most 0.001 degree. The cast comes before
      // the subtraction because `rng()` is unsigned, and a value below 500 would otherwise wrap to
      // a huge number.
      lat += (static_cast<double>(rng() % 1000) - 500) * 2e-6;
      lon += (static_cast<double>(rng() % 1000) - 500) * 2e-6;
      const std::string dir = "/home/u/Pictures/" + std::string(time).substr(0, 7);
      const std::string name = "DSC" + std::to_string(100000 + i) + ".JPG";
      const std::string path = dir + "/" + name;
      const std::string stackId = "st_" + std::to_string(i);
      // SQLite takes new bindings on a statement that has run only after a reset; the two
      // statements are prepared once and reused for all rows.
      file.reset();
      file.bind(1, path).bind(2, name).bind(3, dir).bind(4, dir + "/dsc" + std::to_string(100000 + i));
      file.bind(5, 1.6e9 + i).bind(6, time).bind(7, std::string(time).substr(0, 4) + "-" + std::string(time).substr(5, 2));
      file.bind(8, std::string(time).substr(0, 4));
      // Both coordinates are bound as absent together, so no row has half a position.
      file.bind(9, located ? std::optional<double>(lat) : std::nullopt).bind(10, located ? std::optional<double>(lon) : std::nullopt);
      file.bind(11, kCategories[rng() % 6]).bind(12, stackId).run();
      stack.reset();
      // Each photo gets a stack of its own, joined to its file row by the same `stackId` and group
      // key, with the photo's path as the one displayed.
      stack.bind(1, stackId).bind(2, dir + "/dsc" + std::to_string(100000 + i)).bind(3, path).bind(4, time).run();
    }
    Revision::bump(c, {"gallery", "gps"});
  });
}

void feedAndStore(const fs::path& dir, int photos) {
  Database db((dir / "index.sqlite").string());
  const auto built = Clock::now();
  fill(db, photos);
  std::printf("index of %d photos, 40 %% located, built in %.1f s\n", photos, seconds(built));
  // Created after the index is filled, and held by pointer so that it can be destroyed before the
  // store's part is measured.
  auto served = std::make_unique<bench::LocalService>(db, dir.string());
  httplib::Client& client = served->client();
  std::string body;
  // Reserved once, so that growing the buffer does not count in the timings while a reply stays
  // under 64 MiB.
  body.reserve(64 << 20);
  // The reply lands in one buffer, as a client that knows its length reads it.
  auto timed = [&](const char* path) {
    // The buffer holds only the latest reply. Whoever needs an earlier one, or its size, must take
    // it before the next call.
    body.clear();
    const auto t0 = Clock::now();
    const auto res = client.Get(path, [&](const char* data, size_t length) {
      body.append(data, length);
      return true;
    });
    const double ms = seconds(t0) * 1000;
    if (!res || res->status != 200) std::printf("failed: %s\n", path);
    return ms;
  };

  bench::Figures cold;
  for (int i = 0; i < 5; ++i) {
    // The bump stays outside the timed span. The last round also leaves the photos reply requested
    // once at the final revision, which is the state the warm loop starts from.
    db.write([](Connection& c) { Revision::bump(c, {"gps"}); });
    cold.add(timed("/api/map/photos?limit=30000"));
  }
  bench::Figures warm;
  for (int i = 0; i < 200; ++i) warm.add(timed("/api/map/photos?limit=30000"));
  // Taken now because the stats requests below overwrite `body`.
  const size_t replyBytes = body.size();
  bench::Figures stats;
  for (int i = 0; i < 200; ++i) stats.add(timed("/api/map/stats"));
  std::printf("api/map/photos?limit=30000 warm: %zu requests, p50 %.1f ms, p90 %.1f ms, p99 %.1f ms, max %.1f ms (%.1f MB)\n",
              warm.ms.size(), warm.at(0.5), warm.at(0.9), warm.at(0.99), warm.at(1.0), static_cast<double>(replyBytes) / 1e6);
  std::printf("api/map/photos?limit=30000 after a revision change: p50 %.1f ms, max %.1f ms\n", cold.at(0.5), cold.at(1.0));
  std::printf("api/map/stats: p50 %.2f ms, p99 %.2f ms\n", stats.at(0.5), stats.at(0.99));
  // The GPS studio's list: 60 % of the photos have no position (their files are not on disk
  // here, so every listed one is also checked and left out, the slowest path).
  bench::Figures missingCold;
  for (int i = 0; i < 5; ++i) missingCold.add(timed("/api/map/missing-gps?limit=150&refresh=1"));
  bench::Figures missing;
  for (int i = 0; i < 200; ++i) missing.add(timed("/api/map/missing-gps?limit=150"));
  // `body` still holds the last missing-gps reply here, which is where the KB figure comes from.
  std::printf("api/map/missing-gps?limit=150 warm: %zu requests, p50 %.2f ms, p99 %.2f ms (%.1f KB); refresh=1: p50 %.1f ms, "
              "max %.1f ms\n",
              missing.ms.size(), missing.at(0.5), missing.at(0.99), static_cast<double>(body.size()) / 1e3,
              missingCold.at(0.5), missingCold.at(1.0));
  timed("/api/map/photos?limit=30000");  // the reply the store works on below
  // `client` refers into the service, so `timed` must not be called after this. The reply
  // survives, since `body` is a string of its own.
  served.reset();

  // What the store does with the reply off the main thread.
  const QByteArray reply = QByteArray::fromStdString(body);
  bench::Figures parse;
  // A reference beside the decoding figure, neither added to it nor subtracted from it. The time
  // is taken before `parsed` is destroyed, so freeing the document is not counted.
  for (int round = 0; round < 7; ++round) {
    const double t0 = threadSeconds();
    const QJsonDocument parsed = QJsonDocument::fromJson(reply);
    parse.add((threadSeconds() - t0) * 1000);
  }
  bench::Figures decode, build, total, wall;
  for (int round = 0; round < 7; ++round) {
    const auto started = Clock::now();
    const double t0 = threadSeconds();
    const auto payload = json::decode<MapPhotosPayload>(reply);
    const double t1 = threadSeconds();
    if (!payload || !payload->archive) {
      std::printf("the reply does not decode\n");
      return;
    }
    // Starting from the empty snapshot makes each round build all days and trips anew instead of
    // updating the previous round's result.
    const MapPhotoSnapshot snapshot = MapPhotoSnapshot::empty().updating(payload->photos, *payload->archive);
    const double t2 = threadSeconds();
    decode.add((t1 - t0) * 1000);
    build.add((t2 - t1) * 1000);
    total.add((t2 - t0) * 1000);
    wall.add(seconds(started) * 1000);
    // Every round works on the same reply, so the counts are printed once.
    if (round == 0) {
      std::printf("store: %zu points, %zu days, %zu trips, archive of %lld trips\n", snapshot.points.size(),
                  snapshot.days.size(), snapshot.trips.size(), static_cast<long long>(snapshot.archive.tripCount));
    }
  }
  std::printf("store: the JSON text alone parses in %.1f ms\n", parse.at(0.5));
  std::printf("store, processor time: decoding %.1f ms + days and trips %.1f ms = %.1f ms (median of 7; max %.1f ms); "
              "wall %.1f ms\n",
              decode.at(0.5), build.at(0.5), total.at(0.5), total.at(1.0), wall.at(0.5));
}

// ---- GPS reading against the index's own reading ----

std::vector<unsigned char> jpegBytes() {
  const vips::VImage noise = vips::VImage::gaussnoise(480, 320, vips::VImage::option()->set("sigma", 20));
  // The one noise band is used three times to make a colour image of three bands, as a camera's
  // JPEG has.
  const vips::VImage image = noise.cast(VIPS_FORMAT_UCHAR).bandjoin({noise.cast(VIPS_FORMAT_UCHAR), noise.cast(VIPS_FORMAT_UCHAR)});
  void* buf = nullptr;
  size_t size = 0;
  image.write_to_buffer(".jpg[Q=85]", &buf, &size);
  std::vector<unsigned char> bytes(static_cast<unsigned char*>(buf), static_cast<unsigned char*>(buf) + size);
  // libvips allocated the buffer and the caller owns it; it is released only after the bytes have
  // been copied into the vector.
  g_free(buf);
  return bytes;
}

// Writes the XMP form of a coordinate: whole degrees, decimal minutes, then a letter in place of
// the sign. For -33.87 with 'N' and 'S', `a` is 33.87, the degrees 33 and the minutes 0.87 × 60 =
// 52.2, giving "33,52.200000S". Zero takes the positive letter.
std::string xmpCoordinate(double value, char positive, char negative) {
  const double a = std::fabs(value);
  const int degrees = static_cast<int>(a);
  char text[48];
  std::snprintf(text, sizeof text, "%d,%.6f%c", degrees, (a - degrees) * 60, value < 0 ? negative : positive);
  return text;
}

// Returns the photos' paths only. Each sidecar sits beside its photo under the same stem, and
// `readings` relies on that to derive its name. The position goes into the sidecar alone, never
// into the Exif data.
std::vector<std::string> writeCorpus(const fs::path& root, int count) {
  const std::vector<unsigned char> base = jpegBytes();
  std::vector<std::string> paths;
  for (int i = 0; i < count; ++i) {
    const fs::path dir = root / ("day" + std::to_string(i / 200));
    fs::create_directories(dir);
    const std::string path = (dir / ("IMG_" + std::to_string(10000 + i) + ".JPG")).string();
    auto image = Exiv2::ImageFactory::open(base.data(), static_cast<long>(base.size()));
    Exiv2::ExifData exif;
    char time[32];
    // A folder of 200 photos is one day, 20 photos an hour and 3 minutes apart from 08:00 to
    // 17:57. Photo 4321 is number 121 of folder 21: month 1 + 21 % 12 = 10, day 22, hour 8 + 6 =
    // 14, minute 1 × 3, so "2024:10:22 14:03:00".
    std::snprintf(time, sizeof time, "2024:%02d:%02d %02d:%02d:00", 1 + (i / 200) % 12, 1 + (i / 200) % 28, 8 + (i % 200) / 20,
                  (i % 20) * 3);
    exif["Exif.Photo.DateTimeOriginal"] = std::string(time);
    exif["Exif.Image.Model"] = std::string("ILCE-7M4");
    image->setExifData(exif);
    image->writeMetadata();
    auto& io = image->io();
    // Writing the metadata leaves the in-memory file's position elsewhere; without the seek the
    // read could miss the start of the JPEG.
    io.seek(0, Exiv2::BasicIo::beg);
    const auto data = io.read(static_cast<long>(io.size()));
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.pData_), data.size_);
    // A city lasts 600 photos, which is three folders. The offset of `i * 1e-5` degrees gives
    // neighbouring photos distinct positions.
    const double* city = kCities[(i / 600) % 8];
    std::ofstream(dir / ("IMG_" + std::to_string(10000 + i) + ".xmp"))
        << "<?xpacket begin=\"\xef\xbb\xbf\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
           " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
           "  <rdf:Description rdf:about=\"\" xmlns:exif=\"http://ns.adobe.com/exif/1.0/\"\n    exif:GPSLatitude=\""
        << xmpCoordinate(city[0] + i * 1e-5, 'N', 'S') << "\"\n    exif:GPSLongitude=\""
        << xmpCoordinate(city[1] + i * 1e-5, 'E', 'W') << "\"/>\n </rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"w\"?>\n";
    paths.push_back(path);
  }
  return paths;
}

// Runs `work(i)` once for each index below `count` and returns the wall time, including starting
// and joining the threads. Workers draw indices from a shared counter, so a slow item does not
// hold up the others. `work` must bear concurrent calls and must not throw, since an exception
// leaving a thread ends the program.
template <class Work>
double onAllThreads(size_t count, Work work) {
  // `hardware_concurrency` may return 0 when the number is unknown; the clamp then still gives two
  // threads.
  const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 2u, 8u);
  std::atomic<size_t> next{0};
  const auto t0 = Clock::now();
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) {
    pool.emplace_back([&] {
      for (size_t i; (i = next.fetch_add(1)) < count;) work(i);
    });
  }
  for (auto& t : pool) t.join();
  return seconds(t0);
}

// The corpus is written once and read in three rounds. Each round has a new database in a folder
// outside the corpus, so every scan is a first scan and never meets the benchmark's own data.
void readings(const fs::path& dir, int files) {
  const fs::path root = dir / "corpus";
  const auto written = Clock::now();
  const std::vector<std::string> paths = writeCorpus(root, files);
  std::printf("\n%d photos with positions in XMP sidecars written in %.1f s\n", files, seconds(written));
  for (int round = 1; round <= 3; ++round) {
    const fs::path data = dir / ("round" + std::to_string(round));
    fs::create_directories(data);
    Database db((data / "index.sqlite").string());
    Indexer indexer(db, data.string());
    auto t0 = Clock::now();
    const IndexSummary scanned = indexer.scanRoot(root.string(), nullptr);
    const double scan = seconds(t0);
    JobRegistry jobs;
    ServiceContext context{db, jobs, data.string()};
    t0 = Clock::now();
    // The job holds `context` by reference, and `context` refers to `db` and `jobs`, all local to
    // this round. The wait below therefore also keeps them alive while the job runs. Its polling
    // adds a millisecond or so to the time.
    auto job = jobs.start(map::kGpsJob, [&context](Job& j) { readMapPositions(context, j); });
    while (job->isRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const double backfill = seconds(t0);
    const auto found = job->toJson().value("found", 0);
    // The reader without the index around it: results are dropped, and only the time counts.
    const double probe = onAllThreads(paths.size(), [&](size_t i) { MediaProbe::probe(paths[i], MediaKind::Photo); });
    const double position = onAllThreads(paths.size(), [&](size_t i) {
      // Cuts the four characters of ".JPG", which every corpus path ends in. Of the two
      // candidates, "IMG_10000.JPG.xmp" does not exist and "IMG_10000.xmp" does.
      const std::string stem = paths[i].substr(0, paths[i].size() - 4);
      MediaProbe::readPosition(paths[i], {paths[i] + ".xmp", stem + ".xmp"});
    });
    // The ratio is GPS reading over scan: 2 s against 4 s prints 0.50, so below 1 the GPS reading
    // is the faster.
    std::printf("round %d: scan of %lld photos %.2f s, GPS reading %.2f s (%lld found), ratio %.2f; "
                "readers alone: metadata %.2f s, positions %.2f s\n",
                round, static_cast<long long>(scanned.added), scan, backfill, static_cast<long long>(found),
                backfill / scan, probe, position);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // `atoi` turns text that is no number into 0. For `files`, 0 skips the GPS part.
  const int photos = argc > 1 ? std::atoi(argv[1]) : 100000;
  const int files = argc > 2 ? std::atoi(argv[2]) : 10000;
  // libvips must be initialised before any image is made; the macro returns non-zero on failure.
  if (VIPS_INIT(argv[0])) return 1;
  // The process id keeps two runs at the same time in separate folders.
  const fs::path dir = fs::temp_directory_path() / ("orvane-bench-map-" + std::to_string(::getpid()));
  bench::homeAt(dir);
  fs::create_directories(dir);
  feedAndStore(dir, photos);
  if (files > 0) readings(dir, files);
  // Only the variable's presence counts: set to any value, even an empty one, it keeps the folder
  // for inspection.
  if (!std::getenv("ORVANE_BENCH_KEEP")) fs::remove_all(dir);
  return 0;
}
