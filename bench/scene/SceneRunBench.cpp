// The scene run as the gallery starts it ("api/ai/apple_refresh") over 24-megapixel camera
// JPEGs that carry a 1620-pixel Multi-Picture preview, on a service in this process: photos a
// second, the cores it keeps busy, and what that makes of 100,000 photos. The anchor, in the
// same run: vipsthumbnail making the run's 320-pixel pictures of the same photos on as many
// processes as the run has workers, which is the reading the run cannot do without.
#include "../BenchSupport.h"

#include "CameraPhotos.h"
#include "VipsThumbnailRun.h"
#include "index/Indexer.h"
#include "../support/BenchHome.h"

#include <sys/resource.h>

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

double cpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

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

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 200;
  if (VIPS_INIT(argv[0])) return 1;
  const fs::path work = fs::temp_directory_path() / ("orvane-scene-bench-" + std::to_string(::getpid()));
  const fs::path folder = argc > 2 ? fs::path(argv[2]) : work / "photos";
  bench::homeAt(folder);
  fs::create_directories(work);
  std::printf("writing %d photos of %dx%d in %s …\n", count, bench::kCameraWidth, bench::kCameraHeight, folder.c_str());
  std::fflush(stdout);
  writePhotos(folder, count);

  orvane::Database db((work / "index.sqlite").string());
  {
    orvane::Indexer indexer(db, (work / "data").string());
    indexer.registerRoot(folder.string(), "custom", "photos");
    indexer.scanRoot(folder.string(), nullptr);
  }
  bench::LocalService service(db, (work / "data").string());
  const double cpu0 = cpuSeconds();
  const auto t0 = Clock::now();
  auto started = service.client().Post("/api/ai/apple_refresh", "", "application/json");
  if (!started || started->status != 200) return 1;
  nlohmann::json status;
  do {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    auto res = service.client().Get("/api/ai/apple_refresh/status");
    if (!res) return 1;
    status = nlohmann::json::parse(res->body);
  } while (status.value("status", "") == "running");
  const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
  const double cpu = cpuSeconds() - cpu0;
  std::vector<std::string> paths;
  for (int i = 0; i < count; ++i) paths.push_back((folder / ("scene-" + std::to_string(i) + ".jpg")).string());
  const unsigned workers = std::clamp(std::thread::hardware_concurrency() / 2, 1u, 4u);
  const support::Timing anchor = support::runVipsthumbnail(paths, work / "vipsthumbnail", workers, 320, 90);
  const double rate = status.value("processed", 0) / wall;
  std::printf("scene run: %d photos in %.2f s, %.1f photos/s, %.2f cores busy (%.1f s CPU), %lld updated\n",
              status.value("processed", 0), wall, rate, cpu / wall, cpu, status.value("updated", 0LL));
  std::printf("100,000 photos at this rate: %.1f min\n", 100000 / rate / 60);
  // What the figure would be with the run's workers never waiting for a core: the CPU a photo
  // takes, on half the cores (the run's share), which a loaded machine does not show.
  const double cpuPerPhoto = cpu / std::max(1, status.value("processed", 0));
  const unsigned half = std::max(1u, std::thread::hardware_concurrency() / 2);
  std::printf("CPU a photo %.1f ms; 100,000 photos on %u cores: %.1f min\n", 1000 * cpuPerPhoto, half,
              100000 * cpuPerPhoto / half / 60);
  std::printf("anchor: vipsthumbnail -s 320 x%u: %.2f s wall, %.1f s CPU; scene run / anchor: %.2fx wall, %.2fx CPU\n",
              workers, anchor.wall, anchor.cpu, wall / anchor.wall, cpu / anchor.cpu);
  fs::remove_all(work);
  return 0;
}
