// The service under a crowd: a real orvane-core over a home folder of its own; 200 keep-alive
// clients ask for thumbnails, gallery pages and the progress probe while a scan of 20,000
// photos runs and then the scene run, and for a while after both (the anchor: the same crowd on
// an idle service, in the same run). Reports the answers' times by kind and phase, crashes,
// dropped connections, 5xx answers and the service's peak resident memory.
//
//   load-bench [clients=200] [photos=20000] [seconds=300] [idle seconds=30]

#include "CoreService.h"
#include "Figures.h"
#include "../support/BenchHome.h"

#include <nlohmann/json.hpp>
#include <vips/vips8>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using vips::VImage;

namespace {

// The last name is the number of phases and sizes the arrays. The names below must keep the same
// order, as they are looked up by these values.
enum Phase { kScan, kScene, kIdle, kPhases };
const char* kPhaseNames[] = {"scan", "scene run", "idle (anchor)"};
enum Kind { kThumbnail, kGallery, kProgress, kKinds };
const char* kKindNames[] = {"thumbnails", "gallery pages", "progress"};

// Distinct pictures (colour, grey, 16-bit PNG) under many names: the scan reads every name,
// the scene run decodes every one.
std::vector<std::string> makeCorpus(const fs::path& folder, int photos) {
  const fs::path seeds = folder / ".seeds";
  fs::create_directories(seeds);
  std::vector<std::string> kinds;
  // Of the 24 seeds, six are one-band JPEGs, six 16-bit PNGs and twelve three-band JPEGs. The mean
  // climbs from 40 to 224 and the noise seed is i, so no two are alike and the next run makes the
  // same ones.
  for (int i = 0; i < 24; ++i) {
    const double mean = 40 + i * 8;
    const auto noise = [&](int w, int h) {
      return VImage::gaussnoise(w, h, VImage::option()->set("mean", mean)->set("sigma", 30.0)->set("seed", i));
    };
    std::string path = (seeds / ("seed" + std::to_string(i))).string();
    if (i % 4 == 1) {
      path += ".jpg";
      noise(1600, 1200).cast(VIPS_FORMAT_UCHAR).jpegsave(path.c_str(), VImage::option()->set("Q", 80));
    } else if (i % 4 == 2) {
      path += ".png";
      // The factor 257 spreads 8-bit values over the full 16 bits: 255 becomes 65535. Noise beyond
      // the range is clipped by the cast.
      const VImage grey = noise(800, 600);
      (VImage::bandjoin({grey, grey, grey}) * 257)
          .cast(VIPS_FORMAT_USHORT)
          .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_RGB16))
          .pngsave(path.c_str());
    } else {
      path += ".jpg";
      const VImage grey = noise(2400, 1600).cast(VIPS_FORMAT_UCHAR);
      // Three equal bands make a picture that looks grey but is stored and decoded as colour. The
      // copy changes only how the bands are labelled.
      VImage::bandjoin({grey, grey, grey})
          .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB))
          .jpegsave(path.c_str(), VImage::option()->set("Q", 80));
    }
    kinds.push_back(path);
  }
  std::vector<std::string> names;
  for (int i = 0; i < photos; ++i) {
    // The seeds are dealt out in turn. Photo 12345 takes seed 9, a one-band JPEG, and becomes
    // 012/IMG_12345.jpg, as each subfolder holds 1000 photos.
    const std::string& seed = kinds[static_cast<size_t>(i) % kinds.size()];
    char sub[8];
    std::snprintf(sub, sizeof sub, "%03d", i / 1000);
    char name[32];
    std::snprintf(name, sizeof name, "IMG_%05d", i);
    const fs::path path = folder / sub / (name + fs::path(seed).extension().string());
    fs::create_directories(path.parent_path());
    // A hard link adds a name without copying data, so 20,000 photos take the room of 24. Links
    // need one file system, which is why the seeds lie inside the same folder. Linking onto an
    // existing name would throw, hence the test.
    if (!fs::exists(path)) fs::create_hard_link(seed, path);
    names.push_back(path.string());
  }
  return names;
}

// Every client thread writes here under the mutex. The first index is the phase in which a request
// was sent, not the one in which its answer came. The main thread reads it without the lock, after
// joining the crowd.
struct Tally {
  std::mutex mutex;
  std::array<std::array<bench::Figures, kKinds>, kPhases> ms;
  // Requests include the dropped ones, which have no status and no time. Answers with an error
  // status do have their time in ms.
  std::array<long, kPhases> requests{}, status5xx{}, dropped{}, status4xx{};
  std::array<std::map<int, long>, kPhases> byStatus;  // every answer but 200, by its status
  std::array<long, kPhases> rendered{};                  // thumbnails answered 200
};

}  // namespace

int main(int argc, char** argv) {
  // The lower bounds also catch text that is not a number: atoi makes it 0, which gives the
  // minimum here and not the default.
  const int clients = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
  const int photos = argc > 2 ? std::max(100, std::atoi(argv[2])) : 20000;
  const int seconds = argc > 3 ? std::max(10, std::atoi(argv[3])) : 300;
  const int idleSeconds = argc > 4 ? std::max(5, std::atoi(argv[4])) : 30;
  if (VIPS_INIT(argv[0])) return 1;
  const fs::path work = fs::temp_directory_path() / ("orvane-load-" + std::to_string(::getpid()));
  const fs::path home = work / "home";
  const fs::path library = home / "Pictures" / "Load";
  bench::homeAt(home);
  std::printf("writing %d photos in %s\n", photos, library.c_str());
  // The corpus takes a while to write, and a piped stdout would hold this line back until its
  // buffer filled.
  std::fflush(stdout);
  const std::vector<std::string> names = makeCorpus(library, photos);

  bench::CoreService service(home / ".local/share/orvane-core");
  std::printf("service up in %.0f ms (%.0f MB); %d clients, load %.1f\n", service.startMs(), service.residentMb(),
              clients, bench::loadAverage());
  std::fflush(stdout);
  bench::MemorySampler memory(service);

  Tally tally;
  std::atomic<int> phase{kScan};
  std::atomic<bool> stop{false};
  std::vector<std::thread> crowd;
  for (int c = 0; c < clients; ++c) {
    // The number c is copied because the loop goes on changing it. The rest is shared by reference
    // and must outlive the threads.
    crowd.emplace_back([&, c] {
      // Seeded by its number, each client draws a sequence of its own that is the same in every
      // run.
      std::mt19937 rng(static_cast<unsigned>(c));
      std::uniform_real_distribution<double> roll(0, 1);
      auto client = service.client(60);
      const int sizes[] = {120, 240, 240, 480};
      // There is no pause between requests: a client asks again as soon as it has its answer, so
      // at most one request per client is open. The flag is read only between requests, so a join
      // waits for the one under way.
      while (!stop) {
        const double r = roll(rng);
        Kind kind;
        httplib::Result res{nullptr, httplib::Error::Unknown};
        // Read before the request goes out, so an answer that crosses a phase change counts for
        // the phase it was asked in.
        const int at = phase.load();
        const auto t0 = Clock::now();
        // Three quarters of the requests are thumbnails, 15 % gallery pages and 10 % progress
        // probes.
        if (r < 0.75) {
          kind = kThumbnail;
          // Four picks in five take a listed size, and 240 is listed twice, so it gets 40 % of the
          // thumbnails. The fifth pick is any size from 64 to 463, which spreads requests over
          // many sizes.
          const int pick = std::uniform_int_distribution<int>(0, 4)(rng);
          const int size = pick < 4 ? sizes[pick] : 64 + std::uniform_int_distribution<int>(0, 399)(rng);
          const std::string& path = names[std::uniform_int_distribution<size_t>(0, names.size() - 1)(rng)];
          res = client->Get("/api/thumbnail", httplib::Params{{"size", std::to_string(size)}, {"path", path}},
                            httplib::Headers{});
        } else if (r < 0.9) {
          kind = kGallery;
          res = client->Get("/api/gallery?limit=60&offset=" +
                            std::to_string(std::uniform_int_distribution<int>(0, 1999)(rng)));
        } else {
          kind = kProgress;
          res = client->Get("/api/gallery/progress");
        }
        // Stopped before the lock is taken, so waiting for other clients to record their results
        // is not counted as the service's time.
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        const std::lock_guard lock(tally.mutex);
        ++tally.requests[at];
        if (!res) {
          ++tally.dropped[at];
          continue;
        }
        if (res->status != 200) ++tally.byStatus[at][res->status];
        else if (kind == kThumbnail) ++tally.rendered[at];
        if (res->status >= 500) ++tally.status5xx[at];
        else if (res->status >= 400) ++tally.status4xx[at];
        tally.ms[at][kind].add(ms);
      }
    });
  }

  const auto began = Clock::now();
  const auto elapsed = [&] { return std::chrono::duration<double>(Clock::now() - began).count(); };
  // The service's CPU seconds and the wall time at the start of each phase and at the end.
  std::array<double, kPhases + 1> cpuAt{}, wallAt{};
  // Tells which boundaries were really reached. The extra slot is the end of the idle phase.
  std::array<bool, kPhases + 1> entered{};
  // Marks the start of phase p, which is also the end of the one before it; the report subtracts
  // neighbouring slots.
  const auto enter = [&](int p) {
    entered[p] = true;
    cpuAt[p] = service.cpuSeconds();
    wallAt[p] = elapsed();
  };
  enter(kScan);
  auto control = service.client();
  const auto scan = control->Post("/api/scan/start",
                                  nlohmann::json{{"scan_mode", "custom"}, {"folder_path", library.string()}}.dump(),
                                  "application/json");
  if (!scan || scan->status != 200) {
    std::fprintf(stderr, "the scan was refused\n");
    return 1;
  }
  // Stays -1 for a stage that did not finish in time.
  double scanSeconds = -1, sceneSeconds = -1;
  std::vector<double> loads{bench::loadAverage()};
  // The limit covers the scan and the scene run together. With WNOHANG waitpid gives 0 while the
  // service lives. Once it has ended, this call returns its pid and a later one -1, so the test
  // after the loop still sees the end.
  while (elapsed() < seconds && ::waitpid(service.pid(), nullptr, WNOHANG) == 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (phase == kScan) {
      const auto res = control->Get("/api/gallery/progress");
      // A failed request or a missing field counts as still scanning, and the probe is repeated
      // 100 ms later.
      if (res && res->status == 200 && !nlohmann::json::parse(res->body).value("scanning", true)) {
        scanSeconds = elapsed();
        loads.push_back(bench::loadAverage());
        enter(kScene);
        // Switched before the scene run is asked for, so none of its work falls under the scan.
        // The crowd keeps running through the change.
        phase = kScene;
        const auto run = control->Post("/api/ai/apple_refresh?limit=0", "", "application/json");
        if (!run || run->status != 200) std::fprintf(stderr, "the scene run was refused\n");
      }
    } else if (phase == kScene) {
      const auto res = control->Get("/api/ai/apple_refresh/status");
      // Any status other than running ends the stage, a missing one too. A refused run therefore
      // ends at an early poll and the idle phase follows.
      if (res && res->status == 200 && nlohmann::json::parse(res->body).value("status", "") != "running") {
        sceneSeconds = elapsed() - scanSeconds;
        loads.push_back(bench::loadAverage());
        break;
      }
    }
  }
  const bool crashed = ::waitpid(service.pid(), nullptr, WNOHANG) != 0;
  if (!crashed) {
    // Also closes the scene run. If time ran out during the scan, the scene slot was never
    // entered, and the report leaves out the CPU line of both stages.
    enter(kIdle);
    phase = kIdle;
    std::this_thread::sleep_for(std::chrono::seconds(idleSeconds));
    loads.push_back(bench::loadAverage());
    // Taken while the crowd is still asking, so the idle figures do not include its winding down.
    enter(kPhases);
  }
  stop = true;
  for (auto& t : crowd) t.join();
  // The sampler has watched the process from the start; the service's own peak can be asked for
  // only while it is alive. The larger of the two counts.
  const double peak = std::max(memory.finish(), crashed ? 0.0 : service.peakMb());

  std::printf("scan %.1f s, scene run %.1f s%s, crashed %s, peak %.0f MB, load %.1f-%.1f\n", scanSeconds, sceneSeconds,
              sceneSeconds < 0 ? " (not over in time: the idle phase is not idle)" : "", crashed ? "yes" : "no", peak,
              *std::min_element(loads.begin(), loads.end()), *std::max_element(loads.begin(), loads.end()));
  for (int p = 0; p < kPhases; ++p) {
    std::printf("%-14s %7ld requests, 5xx %ld, 4xx %ld, dropped %ld", kPhaseNames[p], tally.requests[p],
                tally.status5xx[p], tally.status4xx[p], tally.dropped[p]);
    for (const auto& [status, n] : tally.byStatus[p]) std::printf(" (%d: %ld)", status, n);
    std::printf("\n");
    // Cores the service kept busy, and its CPU for each thumbnail it answered (all its work
    // in the phase, the scan's and the scene run's too, counted against the thumbnails).
    const double wall = wallAt[p + 1] - wallAt[p], cpu = cpuAt[p + 1] - cpuAt[p];
    if (entered[p] && entered[p + 1] && wall > 0) {
      std::printf("  %.1f s, service CPU %.1f s (%.2f cores), %ld thumbnails rendered: %.1f ms of CPU each\n", wall,
                  cpu, cpu / wall, tally.rendered[p], tally.rendered[p] > 0 ? 1000 * cpu / tally.rendered[p] : 0.0);
    }
    for (int k = 0; k < kKinds; ++k) {
      bench::Figures& f = tally.ms[p][k];
      // A kind without an answer in this phase has no percentiles, so its line is left out.
      if (f.ms.empty()) continue;
      std::printf("  %-14s %7zu  p50 %8.1f ms  p99 %8.1f ms  max %8.1f ms\n", kKindNames[k], f.ms.size(), f.at(0.5),
                  f.at(0.99), f.at(1.0));
    }
  }
  if (!crashed) service.terminate();
  fs::remove_all(work);
  // Only a crash makes the exit code 1 here. Error answers and dropped connections are reported
  // but do not change it.
  return crashed ? 1 : 0;
}
