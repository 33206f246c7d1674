// Cold thumbnails of many 24-megapixel JPEGs through GET "api/thumbnail", side by side with
// Debian's vipsthumbnail on the same files, then warm-cache latency of the endpoint.
//
//   thumbnail-bench [count=1000] [folder=/tmp/orvane-thumbnail-bench] [preview|plain]
//
// "plain" photos carry no embedded preview, so both sides decode the main picture.
// The photos are generated once into the folder and reused by later runs. The cold runs go
// vipsthumbnail, service, service, vipsthumbnail, so that a machine whose load drifts during
// the run favours neither side; CPU seconds are shown beside the wall time.

#include "CameraPhotos.h"
#include "LoopbackService.h"
#include "VipsThumbnailRun.h"
#include "http/AccessToken.h"
#include "http/HttpServer.h"
#include "index/Database.h"
#include "index/ServiceContext.h"
#include "jobs/JobRegistry.h"
#include "media/ThumbnailRenderer.h"
#include "routes/Routes.h"
#include "../support/BenchHome.h"

#include <httplib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vips/vips8>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>


namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using vips::VImage;

constexpr int kSize = 480;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double processCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return support::cpuSecondsOf(usage);
}

using support::Timing;

unsigned cores() { return std::max(2u, std::thread::hardware_concurrency()); }

// Runs work(i) for i in [0, count) on `threads` threads.
template <class F>
void parallelFor(int count, unsigned threads, F work) {
  std::atomic<int> next{0};
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) {
    pool.emplace_back([&] {
      for (int i = next++; i < count; i = next++) work(i);
    });
  }
  for (auto& thread : pool) thread.join();
}

// Photo-like files: blurred colour noise (so the JPEGs carry real entropy), tinted per file,
// each with a camera's 1620-pixel preview after it unless `plain`.
std::vector<std::string> generatePhotos(const fs::path& folder, int count, bool plain) {
  fs::create_directories(folder);
  std::vector<std::string> paths;
  for (int i = 0; i < count; ++i) paths.push_back((folder / ("camera-" + std::to_string(i) + ".jpg")).string());
  const bool present = std::all_of(paths.begin(), paths.end(), [](const std::string& p) { return fs::exists(p); });
  if (present) return paths;

  std::printf("generating %d photos of %dx%d in %s …\n", count, bench::kCameraWidth, bench::kCameraHeight, folder.c_str());
  const auto start = Clock::now();
  const VImage base = bench::cameraNoise();
  parallelFor(count, cores(), [&](int i) {
    std::ofstream(paths[i], std::ios::binary) << (plain ? bench::plainCameraJpeg(base, i) : bench::cameraJpeg(base, i));
  });
  std::printf("generated in %.1f s\n", secondsSince(start));
  return paths;
}

double percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<size_t>(p * values.size()))];
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
  const fs::path folder = argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path() / "orvane-thumbnail-bench";
  bench::homeAt(folder);
  const bool plain = argc > 3 && std::string(argv[3]) == "plain";
  orvane::ThumbnailRenderer::initialise();
  const std::vector<std::string> paths = generatePhotos(folder / (plain ? "plain" : "photos"), count, plain);

  // The service's index knows the photo folder as its one root.
  const fs::path data = folder / "service";
  fs::remove_all(data);
  fs::create_directories(data);
  orvane::Database db((data / "index.sqlite").string());
  db.write([&](orvane::Connection& c) {
    c.prepare("INSERT INTO roots (root_path, added_at, updated_at) VALUES (?1, 0, 0)").bind(1, (folder / (plain ? "plain" : "photos")).string()).run();
  });
  orvane::JobRegistry jobs;
  orvane::ServiceContext context{db, jobs, data.string()};
  const std::string token = orvane::AccessToken::loadOrCreate(data.string());

  std::atomic<int> failures{0};
  const auto ask = [&](httplib::Client& client, const std::string& path) {
    const auto res = client.Get("/api/thumbnail", httplib::Params{{"path", path}, {"size", std::to_string(kSize)}}, httplib::Headers{});
    if (!res || res->status != 200 || res->body.size() < 100) ++failures;
  };
  const auto client = [&](int port) {
    auto c = std::make_unique<httplib::Client>("127.0.0.1", port);
    c->set_default_headers({{orvane::AccessToken::kHeader, token}});
    c->set_read_timeout(120, 0);
    return c;
  };
  // Twice the pool's threads ask at once, so the pool never waits for a request to arrive.
  // Each cold round has a service of its own; the last one stays for the warm round.
  std::unique_ptr<bench::LoopbackService> service;
  const auto coldService = [&] {
    service.reset();
    service = std::make_unique<bench::LoopbackService>(context, token);
    const double cpuBefore = processCpuSeconds();
    const auto start = Clock::now();
    parallelFor(count, 2 * cores(), [&](int i) {
      // parallelFor starts fresh threads, so each round connects anew.
      thread_local auto c = client(service->port());
      ask(*c, paths[i]);
    });
    return Timing{secondsSince(start), processCpuSeconds() - cpuBefore};
  };
  const auto vipsthumbnail = [&] {
    return support::runVipsthumbnail(paths, folder / "vipsthumbnail", cores(), kSize,
                                     orvane::ThumbnailRenderer::kJpegQuality);
  };
  const auto show = [&](const char* what, const Timing& t) {
    std::printf("%-52s %7.2f s wall (%5.1f ms/photo)  %7.1f s CPU\n", what, t.wall, 1000 * t.wall / count, t.cpu);
  };

  std::printf("\n%d photos %dx%d %s, thumbnails at %d, %u cores\n", count, bench::kCameraWidth, bench::kCameraHeight,
              plain ? "without a preview" : "with a 1620-px preview", kSize, cores());
  const std::string vipsName = "vipsthumbnail, " + std::to_string(cores()) + " processes of one thread";
  const std::string serviceName = "api/thumbnail cold, " + std::to_string(2 * cores()) + " clients, " + std::to_string(cores()) + " renderers";
  Timing vips, ours;
  const auto runVips = [&] { const Timing t = vipsthumbnail(); show(vipsName.c_str(), t); vips += t; };
  const auto runOurs = [&] { const Timing t = coldService(); show(serviceName.c_str(), t); ours += t; };
  runVips();
  runOurs();
  runOurs();
  runVips();
  std::printf("api/thumbnail / vipsthumbnail: %.2fx wall, %.2fx CPU\n", ours.wall / vips.wall, ours.cpu / vips.cpu);

  // Same picture: the service's thumbnails against vipsthumbnail's of the same files.
  {
    auto c = client(service->port());
    double sum = 0;
    int compared = 0;
    for (int i = 0; i < std::min(count, 50); ++i) {
      const auto res = c->Get("/api/thumbnail", httplib::Params{{"path", paths[i]}, {"size", std::to_string(kSize)}},
                              httplib::Headers{});
      const fs::path theirs = folder / "vipsthumbnail" / (fs::path(paths[i]).stem().string() + ".jpg");
      if (!res || res->status != 200 || !fs::exists(theirs)) continue;
      const VImage a = VImage::new_from_buffer(res->body.data(), res->body.size(), "");
      const VImage b = VImage::new_from_file(theirs.c_str());
      if (a.width() != b.width() || a.height() != b.height()) {
        std::printf("size differs for %s: %dx%d against %dx%d\n", paths[i].c_str(), a.width(), a.height(), b.width(),
                    b.height());
        continue;
      }
      sum += (a.cast(VIPS_FORMAT_FLOAT) - b.cast(VIPS_FORMAT_FLOAT)).abs().avg();
      ++compared;
    }
    if (compared > 0) std::printf("mean pixel difference against vipsthumbnail over %d photos: %.2f of 255\n", compared, sum / compared);
  }

  // Warm: 8 clients at once, every answer from the service's cache.
  {
    constexpr int kWarmClients = 8;
    std::vector<std::vector<double>> perClient(kWarmClients);
    std::vector<std::thread> clients;
    for (int k = 0; k < kWarmClients; ++k) {
      clients.emplace_back([&, k] {
        auto c = client(service->port());
        for (int round = 0; round < 3; ++round) {
          for (size_t i = k; i < paths.size() + k; ++i) {
            const auto t = Clock::now();
            ask(*c, paths[i % paths.size()]);
            perClient[k].push_back(1000 * secondsSince(t));
          }
        }
      });
    }
    for (auto& t : clients) t.join();
    std::vector<double> latencies;
    for (const auto& l : perClient) latencies.insert(latencies.end(), l.begin(), l.end());
    std::printf("api/thumbnail warm, %d clients, %zu requests: p50 %.3f ms  p99 %.3f ms  max %.3f ms\n", kWarmClients,
                latencies.size(), percentile(latencies, 0.50), percentile(latencies, 0.99),
                *std::max_element(latencies.begin(), latencies.end()));
  }
  if (failures > 0) std::printf("FAILED requests: %d\n", failures.load());
  return failures > 0 ? 1 : 0;
}
