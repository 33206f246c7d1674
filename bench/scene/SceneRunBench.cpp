// The scene run as the gallery starts it ("api/ai/apple_refresh", followed on its status) on a
// running orvane-core over 24-megapixel camera JPEGs that carry a 1620-pixel Multi-Picture
// preview: photos a second, the cores it keeps busy, and what that makes of 100,000 photos.
// The anchor, in the same run: vipsthumbnail making the run's 320-pixel pictures of the same
// photos on as many processes as the run has workers, which is the reading the run cannot do
// without. Rounds go anchor, service, service, anchor; each service round indexes the photos
// into a fresh service first (not timed).
//
//   scene-run-bench [photos=400] [folder] [rounds=1]

#include "CameraPhotos.h"
#include "CoreService.h"
#include "VipsThumbnailRun.h"
#include "../support/BenchHome.h"

#include <nlohmann/json.hpp>
#include <vips/vips8>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using vips::VImage;

namespace {

// Writes the photos that are not there yet: blurred colour noise, tinted per file.
void writePhotos(const fs::path& folder, int count) {
  fs::create_directories(folder);
  bool present = true;
  for (int i = 0; i < count && present; ++i) present = fs::exists(folder / ("scene-" + std::to_string(i) + ".jpg"));
  if (present) return;
  const VImage noise = bench::cameraNoise();
  std::atomic<int> next{0};
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < std::max(2u, std::thread::hardware_concurrency()); ++t) {
    threads.emplace_back([&] {
      for (int i; (i = next.fetch_add(1)) < count;) {
        const fs::path path = folder / ("scene-" + std::to_string(i) + ".jpg");
        if (fs::exists(path)) continue;
        std::ofstream(path, std::ios::binary) << bench::cameraJpeg(noise, i);
      }
    });
  }
  for (auto& t : threads) t.join();
}

struct Run {
  double wall = 0, cpu = 0, load = 0;
  int processed = 0;
  long long updated = 0;
};

Run sceneRun(const fs::path& data, const fs::path& folder) {
  fs::remove_all(data);
  bench::CoreService service(data);
  if (!service.scan(folder)) std::exit(1);
  Run run;
  const double load = bench::loadAverage();
  const double cpu0 = service.cpuSeconds();
  const auto t0 = Clock::now();
  auto client = service.client();
  const auto started = client->Post("/api/ai/apple_refresh", "", "application/json");
  if (!started || started->status != 200) std::exit(1);
  nlohmann::json status;
  do {
    // The gallery polls the run every 0.65 s; a finer poll only sharpens the end.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const auto res = client->Get("/api/ai/apple_refresh/status");
    if (!res) std::exit(1);
    status = nlohmann::json::parse(res->body);
  } while (status.value("status", "") == "running");
  run.wall = std::chrono::duration<double>(Clock::now() - t0).count();
  run.cpu = service.cpuSeconds() - cpu0;
  run.load = (load + bench::loadAverage()) / 2;
  run.processed = status.value("processed", 0);
  run.updated = status.value("updated", 0LL);
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 400;
  if (VIPS_INIT(argv[0])) return 1;
  const fs::path work = fs::temp_directory_path() / ("orvane-scene-bench-" + std::to_string(::getpid()));
  const fs::path folder = fs::absolute(argc > 2 ? fs::path(argv[2]) : work / "photos");
  const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 1;
  // The service indexes folders in its home folder: the photos' folder stands for it.
  bench::homeAt(folder.parent_path());
  fs::create_directories(work);
  std::printf("writing %d photos of %dx%d in %s …\n", count, bench::kCameraWidth, bench::kCameraHeight, folder.c_str());
  std::fflush(stdout);
  writePhotos(folder, count);
  std::vector<std::string> paths;
  for (int i = 0; i < count; ++i) paths.push_back((folder / ("scene-" + std::to_string(i) + ".jpg")).string());

  // The run's own share: half the cores, at most four.
  const unsigned workers = std::clamp(std::thread::hardware_concurrency() / 2, 1u, 4u);
  const auto anchor = [&] {
    const double load = bench::loadAverage();
    const support::Timing t = support::runVipsthumbnail(paths, work / "vipsthumbnail", workers, 320, 90);
    std::printf("  anchor: vipsthumbnail -s 320 x%u: %.2f s wall, %.1f s CPU, load %.1f\n", workers, t.wall, t.cpu,
                (load + bench::loadAverage()) / 2);
    std::fflush(stdout);
    return t;
  };
  const auto ours = [&] {
    const Run r = sceneRun(work / "service", folder);
    const double cpuPerPhoto = r.cpu / std::max(1, r.processed);
    std::printf("  scene run through orvane-core: %d photos in %.2f s (%.1f photos/s, %.2f cores busy), %.1f ms of CPU "
                "a photo, %lld updated, load %.1f; 100,000 photos: %.1f min at this pace, %.1f min of CPU on %u cores\n",
                r.processed, r.wall, r.processed / r.wall, r.cpu / r.wall, 1000 * cpuPerPhoto, r.updated, r.load,
                100000 * r.wall / std::max(1, r.processed) / 60, 100000 * cpuPerPhoto / workers / 60, workers);
    std::fflush(stdout);
    return r;
  };
  for (int round = 1; round <= rounds; ++round) {
    support::Timing a;
    Run o;
    a += anchor();
    Run r = ours();
    o.wall += r.wall, o.cpu += r.cpu;
    r = ours();
    o.wall += r.wall, o.cpu += r.cpu;
    a += anchor();
    std::printf("round %d: scene run / anchor: %.2fx wall, %.2fx CPU\n", round, o.wall / a.wall, o.cpu / a.cpu);
  }
  fs::remove_all(work);
  return 0;
}
