// Cull session figures over generated shooting folders, on the service's routes in this
// process (loopback HTTP):
//  - creating a session over 600 RAW+JPEG pairs (1,200 files) before the folder is indexed,
//    against the index's own first scan of that folder, and again once it is indexed;
//  - GET of a 1,200-photo session (p50, p99).
// Run by hand: bin/bench_cull. Not a test: it reports figures only.
#include "AccessToken.h"
#include "CullSessions.h"
#include "Database.h"
#include "HttpServer.h"
#include "Indexer.h"
#include "JobRegistry.h"
#include "Routes.h"
#include "ServiceContext.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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
  const vips::VImage rgb = noise.bandjoin({noise.rot(VIPS_ANGLE_D180), noise.flip(VIPS_DIRECTION_HORIZONTAL)});
  const auto jpeg = encode(rgb, ".jpg[Q=85]");
  const auto tiff = encode(rgb.resize(0.25), ".tif");
  std::atomic<int> next{0};
  std::vector<std::thread> writers;
  for (unsigned t = 0; t < std::max(2u, std::thread::hardware_concurrency()); ++t) {
    writers.emplace_back([&] {
      for (int i; (i = next.fetch_add(1)) < pairs;) {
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
  for (auto& w : writers) w.join();
}

// Reads every file once, so each timed run starts from the same warm page cache.
void warm(const fs::path& folder) {
  std::vector<char> buffer(1 << 20);
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    std::ifstream in(entry.path(), std::ios::binary);
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()))) {
    }
  }
}

struct Service {
  explicit Service(const fs::path& dir)
      : db((fs::create_directories(dir), dir / "index.sqlite").string()),
        context{db, jobs, (dir / "core").string()},
        token(AccessToken::loadOrCreate(dir.string())),
        server("127.0.0.1", 0, token) {
    installRoutes(server.routes(), context);
    port = server.bindToAnyPort();
    serving = std::thread([this] { server.listenAfterBind(); });
    while (!server.routes().is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    client = std::make_unique<httplib::Client>("127.0.0.1", port);
    client->set_default_headers({{AccessToken::kHeader, token}});
    client->set_read_timeout(120, 0);
  }
  ~Service() {
    server.stop();
    serving.join();
    jobs.stopAll();
  }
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

double percentile(std::vector<double> values, double q) {
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<size_t>(q * static_cast<double>(values.size())))];
}

}  // namespace

int main(int, char** argv) {
  if (VIPS_INIT(argv[0])) return 1;
  const fs::path work = fs::temp_directory_path() / ("orvane-bench-cull-" + std::to_string(::getpid()));
  // Sessions may only read the user's folders: the bench's home is its work folder.
  setenv("HOME", work.c_str(), 1);
  setenv("XDG_DATA_HOME", (work / ".local/share").c_str(), 1);
  const fs::path shoot = work / "Pictures" / "shoot-600";
  const fs::path big = work / "Pictures" / "shoot-1200";
  std::cout << "generating the shoots in " << work << " …" << std::endl;
  writeShoot(shoot, 600);
  writeShoot(big, 1200);
  warm(work / "Pictures");

  const nlohmann::json create{
      {"folder_path", shoot.string()}, {"date", "2024-09-14"}, {"name", "bench"}, {"limit", 1200}};
  double unindexed = 0;
  double scan = 0;
  double indexed = 0;
  {
    Service service(work / "service-a");
    const auto t0 = Clock::now();
    const auto session = service.post("/api/cull/sessions", create);
    unindexed = seconds(Clock::now() - t0);
    std::printf("session of %zu photos, %zu groups\n", session["photos"].size(), session["groups"].size());
  }
  {
    Service service(work / "service-b");
    Indexer indexer(service.db, service.context.dataDir);
    indexer.registerRoot(shoot.string(), "custom", "");
    const auto t0 = Clock::now();
    const auto summary = indexer.scanRoot(shoot.string(), nullptr);
    scan = seconds(Clock::now() - t0);
    std::printf("index first scan: %lld files\n", static_cast<long long>(summary.added));
    const auto t1 = Clock::now();
    service.post("/api/cull/sessions", create);
    indexed = seconds(Clock::now() - t1);
  }

  std::vector<double> loads;
  {
    Service service(work / "service-c");
    const auto session =
        service.post("/api/cull/sessions", {{"folder_path", big.string()}, {"date", "2024-09-14"}, {"limit", 1200}});
    const std::string path = "/api/cull/session/" + session["id"].get<std::string>();
    std::printf("large session: %zu photos, %zu bytes of JSON\n", session["photos"].size(), session.dump().size());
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
      loads.push_back(millis(Clock::now() - t0));
      if (!res || res->status != 200) return 1;
    }
  }

  std::printf("\ncreate, 600 pairs, not indexed:  %.3f s\n", unindexed);
  std::printf("index first scan of the folder:  %.3f s  (session / scan = %.2f)\n", scan, unindexed / scan);
  std::printf("create, 600 pairs, indexed:      %.3f s\n", indexed);
  std::printf("GET session, 1,200 photos:       p50 %.1f ms  p99 %.1f ms  (%zu requests)\n", percentile(loads, 0.5),
              percentile(loads, 0.99), loads.size());
  fs::remove_all(work);
  return 0;
}
