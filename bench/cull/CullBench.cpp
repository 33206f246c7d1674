// Cull session figures over generated shooting folders, on the service's routes in this
// process (loopback HTTP):
//  - creating a session over 600 RAW+JPEG pairs (1,200 files) before the folder is indexed,
//    against the index's own first scan of that folder, and again once it is indexed;
//  - GET of a 1,200-photo session (p50, p99);
//  - three decisions sent as the client sends them, one PATCH after the other;
//  - a hand-off of 1,200 decided photos writing their XMP sidecars, against exiftool writing
//    the same sidecars in one process;
//  - analysis of a burst of ten 24-MP frames.
// Run by hand: bin/bench_cull [analysis]. Not a test: it reports figures only.
#include "cull/CullSessions.h"
#include "http/AccessToken.h"
#include "http/HttpServer.h"
#include "index/Database.h"
#include "index/Indexer.h"
#include "index/ServiceContext.h"
#include "jobs/JobRegistry.h"
#include "routes/Routes.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop
#include <vips/vips8>

#include "BenchFiles.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace orvane;

namespace {

using bench::encode;
using bench::writeFile;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }
double millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Stamps the same camera and lens on the bytes, so files made here differ in metadata only by
// capture time.
std::vector<unsigned char> withExif(const std::vector<unsigned char>& bytes, const std::string& time) {
  return bench::withExif(bytes, [&](Exiv2::ExifData& data) {
    data["Exif.Photo.DateTimeOriginal"] = time;
    data["Exif.Image.Make"] = "SONY";
    data["Exif.Image.Model"] = "ILCE-7M4";
    data["Exif.Photo.LensModel"] = "FE 24-70mm F2.8 GM II";
  });
}

// `pairs` shots as JPEG + TIFF-structured DNG twins: bursts of eight frames a second
// apart, a pause of a minute between bursts, on one day.
void writeShoot(const fs::path& folder, int pairs) {
  fs::create_directories(folder);
  const vips::VImage noise = vips::VImage::gaussnoise(800, 600).cast(VIPS_FORMAT_UCHAR);
  // A half turn and a mirror keep the 800 by 600 size, so one noise image yields three differing
  // bands that can be joined.
  const vips::VImage rgb = noise.bandjoin({noise.rot(VIPS_ANGLE_D180), noise.flip(VIPS_DIRECTION_HORIZONTAL)});
  // Both pictures are encoded once, and the writer threads share the bytes read-only. Only the
  // EXIF block is made per file, which keeps generation short.
  const auto jpeg = encode(rgb, ".jpg[Q=85]");
  const auto tiff = encode(rgb.resize(0.25), ".tif");
  std::atomic<int> next{0};
  std::vector<std::thread> writers;
  // hardware_concurrency() may return 0 when the count is unknown, so at least two writers start.
  for (unsigned t = 0; t < std::max(2u, std::thread::hardware_concurrency()); ++t) {
    writers.emplace_back([&] {
      // fetch_add hands each index to exactly one thread. A thread stops when it draws an index of
      // `pairs` or more.
      for (int i; (i = next.fetch_add(1)) < pairs;) {
        // Frames 0 to 7 fall on seconds 0 to 7 and frame 8 on second 68. Frame 1199 gets second
        // 10139, written as 10:48:59, so even the larger shoot stays within the day.
        const int second = (i / 8) * 68 + i % 8;
        char time[32];
        std::snprintf(time, sizeof time, "2024:09:14 %02d:%02d:%02d", 8 + second / 3600, second / 60 % 60, second % 60);
        char name[32];
        std::snprintf(name, sizeof name, "DSC%05d", i);
        writeFile(folder / (std::string(name) + ".JPG"), withExif(jpeg, time));
        writeFile(folder / (std::string(name) + ".DNG"), withExif(tiff, time));
      }
    });
  }
  // The threads hold references to this function's locals, so they must finish before it returns.
  for (auto& w : writers) w.join();
}

// Reads every file once, so each timed run starts from the same warm page cache.
void warm(const fs::path& folder) {
  // One buffer serves all files. The last, partial read fills what is left of a file and then ends
  // the loop by setting the stream's fail state.
  std::vector<char> buffer(1 << 20);
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    std::ifstream in(entry.path(), std::ios::binary);
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()))) {
    }
  }
}

// A whole service with its own data folder, database and port, plus a client that talks to it.
// Members are built in the order they are declared, so db and jobs must stay above context, and
// token above server.
struct Service {
  // The comma expression creates the folder before the database path is used. It sits in the first
  // member's initializer, so the folder also exists before the token is loaded.
  explicit Service(const fs::path& dir)
      : db((fs::create_directories(dir), dir / "index.sqlite").string()),
        context{db, jobs, (dir / "core").string()},
        token(AccessToken::loadOrCreate(dir.string())),
        server("127.0.0.1", 0, token) {
    installRoutes(server.routes(), context);
    // Binding happens before the thread starts, so the port the system chose is known here.
    // Listening blocks, hence the thread, and the wait after it keeps the first request from
    // arriving too early.
    port = server.bindToAnyPort();
    serving = std::thread([this] { server.listenAfterBind(); });
    while (!server.routes().is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    client = std::make_unique<httplib::Client>("127.0.0.1", port);
    client->set_default_headers({{AccessToken::kHeader, token}});
    // Two minutes leave room for the slow requests, such as the hand-off and the burst analysis,
    // which answer only when done.
    client->set_read_timeout(120, 0);
  }
  // Stopping the server lets listenAfterBind() return, so the join can end. Destroying a thread
  // that is still joinable would terminate the process.
  ~Service() {
    server.stop();
    serving.join();
    jobs.stopAll();
  }
  // Returns the HTTP status, or -1 when no reply came, so callers need only compare with 200.
  int patch(const std::string& path, const nlohmann::json& body) {
    const auto res = client->Patch(path, body.dump(), "application/json");
    return res ? res->status : -1;
  }
  // Any outcome but status 200 prints the reply and ends the process, so callers use the returned
  // JSON without checking it.
  nlohmann::json post(const std::string& path, const nlohmann::json& body) {
    const auto res = client->Post(path, body.dump(), "application/json");
    if (!res || res->status != 200) {
      std::printf("failed: POST %s %d %s\n", path.c_str(), res ? res->status : -1, res ? res->body.c_str() : "");
      std::exit(1);
    }
    return nlohmann::json::parse(res->body);
  }

  Database db;
  JobRegistry jobs;
  ServiceContext context;
  std::string token;
  HttpServer server;
  int port = 0;
  std::thread serving;
  std::unique_ptr<httplib::Client> client;
};

// Sorts its own copy, so the caller's order stays. The index is q times the count, rounded down
// and capped at the last value: of 300 values, 0.99 picks index 297. The list must not be empty.
double percentile(std::vector<double> values, double q) {
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<size_t>(q * static_cast<double>(values.size())))];
}

}  // namespace

int main(int argc, char** argv) {
  // "analysis": the burst analysis alone.
  const bool onlyAnalysis = argc > 1 && std::string(argv[1]) == "analysis";
  if (VIPS_INIT(argv[0])) return 1;
  // The process id in the name keeps runs at the same time in separate folders.
  const fs::path work = fs::temp_directory_path() / ("orvane-bench-cull-" + std::to_string(::getpid()));
  // Sessions may only read the user's folders: the bench's home is its work folder.
  setenv("HOME", work.c_str(), 1);
  // A value inherited from the user's environment would point outside the bench's home.
  setenv("XDG_DATA_HOME", (work / ".local/share").c_str(), 1);
  const fs::path shoot = work / "Pictures" / "shoot-600";
  const fs::path big = work / "Pictures" / "shoot-1200";
  std::cout << "generating the shoots in " << work << " …" << std::endl;
  if (!onlyAnalysis) {
    writeShoot(shoot, 600);
    writeShoot(big, 1200);
    warm(work / "Pictures");
  }

  // Both creation runs send this same body, so their times differ by the state of the index and
  // not by the request.
  const nlohmann::json create{
      {"folder_path", shoot.string()}, {"date", "2024-09-14"}, {"name", "bench"}, {"limit", 1200}};
  double unindexed = 0;
  double scan = 0;
  double indexed = 0;
  if (!onlyAnalysis) {
    // This service starts on an empty database and no scan is run on it. Each service lives in its
    // own block, so it has shut down before the next one starts.
    Service service(work / "service-a");
    const auto t0 = Clock::now();
    const auto session = service.post("/api/cull/sessions", create);
    unindexed = seconds(Clock::now() - t0);
    std::printf("session of %zu photos, %zu groups\n", session["photos"].size(), session["groups"].size());
  }
  if (!onlyAnalysis) {
    Service service(work / "service-b");
    Indexer indexer(service.db, service.context.dataDir);
    // Registering the root stays outside the clock, so the figure covers the scan alone.
    indexer.registerRoot(shoot.string(), "custom", "");
    const auto t0 = Clock::now();
    const auto summary = indexer.scanRoot(shoot.string(), nullptr);
    scan = seconds(Clock::now() - t0);
    std::printf("index first scan: %lld files\n", static_cast<long long>(summary.added));
    const auto t1 = Clock::now();
    // The same request as for service-a, now answered with the folder already in this service's
    // index.
    service.post("/api/cull/sessions", create);
    indexed = seconds(Clock::now() - t1);
  }

  std::vector<double> loads;
  std::vector<double> decisions;
  std::vector<double> analyses;
  std::vector<double> analysisCpu;  // processor time of all threads
  double handoff = 0;
  double exiftool = 0;
  if (!onlyAnalysis) {
    Service service(work / "service-c");
    const auto session =
        service.post("/api/cull/sessions", {{"folder_path", big.string()}, {"date", "2024-09-14"}, {"limit", 1200}});
    const std::string path = "/api/cull/session/" + session["id"].get<std::string>();
    std::printf("large session: %zu photos, %zu bytes of JSON\n", session["photos"].size(), session.dump().size());
    // With CULL_PROFILE set, five passes call the session code directly, without HTTP, and time
    // building and text conversion apart. Unset, getenv returns null and the loop never starts.
    for (int i = 0; i < 5 && std::getenv("CULL_PROFILE"); ++i) {
      Connection& db = service.db.reader();
      const auto t0 = Clock::now();
      auto js = CullSessions::session(db, session["id"].get<std::string>());
      const auto t1 = Clock::now();
      const std::string text = *js;
      const auto t2 = Clock::now();
      std::printf("build %.1f ms dump %.1f ms\n", millis(t1 - t0), millis(t2 - t1));
    }
    for (int i = 0; i < 300; ++i) {
      const auto t0 = Clock::now();
      const auto res = service.client->Get(path);
      // The time is taken before the status check, so it covers the request and its whole body but
      // no JSON parsing.
      loads.push_back(millis(Clock::now() - t0));
      if (!res || res->status != 200) return 1;
    }

    // Three quick decisions, each sent when the one before was answered.
    const auto& photos = session["photos"];
    for (int round = 0; round < 100; ++round) {
      const auto t0 = Clock::now();
      for (int k = 0; k < 3; ++k) {
        // Each round takes the next three photos: round 2 decides photos 6, 7 and 8. A hundred
        // rounds need at least 300 photos in the session.
        const nlohmann::json body{{"path", photos[static_cast<size_t>(round * 3 + k)]["path"]},
                                  {"flag", k == 1 ? "reject" : "pick"},
                                  {"rating", k + 1},
                                  {"color", k == 2 ? "red" : ""}};
        if (service.patch(path + "/decision", body) != 200) return 1;
      }
      // One sample is the sum of three round trips, not the time of a single decision.
      decisions.push_back(millis(Clock::now() - t0));
    }
    // Every photo decided, then handed off with sidecars.
    const char* colors[] = {"", "red", "yellow", "green", "blue", "purple"};
    // Collects exiftool's argument file, one argument per line, alongside the decisions it must
    // match.
    std::string args;
    fs::create_directories(work / "exiftool-out");
    for (size_t i = 0; i < photos.size(); ++i) {
      const std::string file = photos[i]["path"];
      // Rating and colour share the index i % 6, while every seventh photo is a reject. Photo 7 is
      // thus rejected with rating 1 and red; photo 0 is rejected with rating 0 and no colour.
      const int rating = static_cast<int>(i % 6);
      const std::string color = colors[i % 6];
      // Decisions go straight to the database, since this is preparation and not part of a figure.
      service.db.write([&](Connection& db) {
        CullSessions::decide(db, session["id"], file, {i % 7 == 0 ? "reject" : "pick", rating, color});
      });
      const std::string name = fs::path(file).stem().string();
      // XMP marks a rejected photo with rating -1, so the reject flag replaces the star rating
      // here.
      args += "-XMP-xmp:Rating=" + std::to_string(i % 7 == 0 ? -1 : rating) + "\n";
      // Labels are written with a capital, "red" becoming "Red". A photo without colour gets no
      // label line.
      if (!color.empty()) args += "-XMP-xmp:Label=" + std::string(1, static_cast<char>(std::toupper(color[0]))) +
                                  color.substr(1) + "\n";
      // -execute closes one sidecar's arguments, so a single exiftool process writes them all and
      // pays its start-up once.
      args += (work / "exiftool-out" / (name + ".xmp")).string() + "\n-execute\n";
    }
    const auto h0 = Clock::now();
    const auto report = service.post(path + "/handoff", {{"write_xmp", true}, {"include_rating_1", true}});
    handoff = seconds(Clock::now() - h0);
    std::printf("hand-off: %lld sidecars, %zu errors\n", report["xmp_files"].get<long long>(), report["errors"].size());
    // The temporary stream closes at the end of this statement, so the file is complete before
    // exiftool reads it.
    std::ofstream(work / "exiftool.args") << args;
    const auto e0 = Clock::now();
    const std::string command = "exiftool -q -@ '" + (work / "exiftool.args").string() + "' > /dev/null 2>&1";
    // If exiftool is missing or fails, the figure stays 0 and the report prints a ratio of 0.
    if (std::system(command.c_str()) == 0) exiftool = seconds(Clock::now() - e0);
  }

  // Ten frames of 24 MP a quarter second apart: one burst.
  {
    const fs::path burst = work / "Pictures" / "burst-24mp";
    fs::create_directories(burst);
    const vips::VImage noise = vips::VImage::gaussnoise(6000, 4000, vips::VImage::option()->set("sigma", 40.0))
                                   .cast(VIPS_FORMAT_UCHAR);
    for (int i = 0; i < 10; ++i) {
      // Frame 4 alone stays unblurred. The others get a sigma from 0.6 for frame 0 to 3.3 for
      // frame 9, so B04.JPG is the sharpest of the burst.
      vips::VImage frame = i == 4 ? noise : noise.gaussblur(0.6 + 0.3 * i);
      const auto jpeg = encode(frame.bandjoin({frame, frame}), ".jpg[Q=90]");
      char name[32];
      std::snprintf(name, sizeof name, "B%02d.JPG", i);
      // DateTimeOriginal holds whole seconds, so i / 4 puts frames 0 to 3 on second 0, 4 to 7 on
      // second 1, and 8 and 9 on second 2.
      writeFile(burst / name, withExif(jpeg, "2024:09:14 07:00:0" + std::to_string(i / 4)));
    }
    warm(burst);
    Service service(work / "service-d");
    const auto session = service.post("/api/cull/sessions", {{"folder_path", burst.string()}, {"date", ""}});
    const std::string path = "/api/cull/session/" + session["id"].get<std::string>() + "/analyze";
    for (int run = 0; run < 3; ++run) {
      const auto a0 = Clock::now();
      // std::clock() counts the whole process, and the service runs in it, so its worker threads
      // are included. With several cores busy this can exceed the elapsed time.
      const std::clock_t c0 = std::clock();
      const auto reply = service.post(path, {{"group_id", session["groups"][0]["id"]}});
      analyses.push_back(seconds(Clock::now() - a0));
      analysisCpu.push_back(static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC);
      if (run == 0) std::printf("analysis: best %s\n", reply["group"]["best_path"].get<std::string>().c_str());
    }
  }

  std::printf("analysis, 10 frames of 24 MP:     best %.2f s  worst %.2f s  (processor time %.2f s)\n",
              *std::min_element(analyses.begin(), analyses.end()), *std::max_element(analyses.begin(), analyses.end()),
              *std::min_element(analysisCpu.begin(), analysisCpu.end()));
  // Must come before the lines below: in this mode loads and decisions are empty, and percentile()
  // needs at least one value.
  if (onlyAnalysis) {
    fs::remove_all(work);
    return 0;
  }
  std::printf("\ncreate, 600 pairs, not indexed:  %.3f s\n", unindexed);
  // A ratio below 1 means the session was ready sooner than a full scan of the same folder.
  std::printf("index first scan of the folder:  %.3f s  (session / scan = %.2f)\n", scan, unindexed / scan);
  std::printf("create, 600 pairs, indexed:      %.3f s\n", indexed);
  std::printf("GET session, 1,200 photos:       p50 %.1f ms  p99 %.1f ms  (%zu requests)\n", percentile(loads, 0.5),
              percentile(loads, 0.99), loads.size());
  std::printf("three decisions, one after another: p50 %.1f ms  p99 %.1f ms  (%zu rounds)\n",
              percentile(decisions, 0.5), percentile(decisions, 0.99), decisions.size());
  std::printf("hand-off, 1,200 sidecars:         %.2f s   exiftool, same sidecars: %.2f s  (ratio %.2f)\n", handoff,
              exiftool, exiftool > 0 ? handoff / exiftool : 0.0);
  // The services ended with their blocks, so none still has files open in this folder.
  fs::remove_all(work);
  return 0;
}
