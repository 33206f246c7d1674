// Cold thumbnails of 24-megapixel JPEGs through a running orvane-core, as the application asks
// for them (GET "api/thumbnail" over HTTP with the token, 8 clients at once), side by side with
// Debian's vipsthumbnail in 8 processes on the same files; then warm answers from the service's
// cache beside "api/gallery/progress" on the same clients.
//
//   thumbnail-bench [count=300] [folder=/tmp/orvane-thumbnail-bench] [preview|plain|both] [rounds=2]
//
// rounds 0 leaves out the cold rounds' figures: one service round fills the cache for the warm ones.
//
// "plain" photos carry no embedded preview, so both sides decode the main picture; "preview"
// photos carry a camera's 1620-pixel preview. The photos are generated once into the folder
// and reused by later runs. Each round goes vipsthumbnail, service, service, vipsthumbnail, so
// a machine whose load drifts favours neither side; each service round starts a fresh service
// (an empty cache). CPU seconds are the service's own, all its threads.

#include "CameraPhotos.h"
#include "CoreService.h"
#include "Figures.h"
#include "VipsThumbnailRun.h"
#include "../support/BenchHome.h"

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
constexpr unsigned kClients = 8;
// The quality the service encodes at, for the anchor's files to compare alike.
constexpr int kQuality = 82;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

template <class F>
void parallelFor(int count, unsigned threads, F work) {
  std::atomic<int> next{0};
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) {
    pool.emplace_back([&, t] {
      for (int i = next++; i < count; i = next++) work(t, i);
    });
  }
  for (auto& thread : pool) thread.join();
}

std::vector<std::string> generatePhotos(const fs::path& folder, int count, bool plain) {
  fs::create_directories(folder);
  std::vector<std::string> paths;
  for (int i = 0; i < count; ++i) paths.push_back((folder / ("camera-" + std::to_string(i) + ".jpg")).string());
  const bool present = std::all_of(paths.begin(), paths.end(), [](const std::string& p) { return fs::exists(p); });
  if (present) return paths;
  std::printf("generating %d photos of %dx%d in %s …\n", count, bench::kCameraWidth, bench::kCameraHeight, folder.c_str());
  std::fflush(stdout);
  const VImage base = bench::cameraNoise();
  parallelFor(count, std::max(2u, std::thread::hardware_concurrency()), [&](unsigned, int i) {
    std::ofstream(paths[i], std::ios::binary) << (plain ? bench::plainCameraJpeg(base, i) : bench::cameraJpeg(base, i));
  });
  return paths;
}

struct Round {
  double wall = 0, cpu = 0, load = 0;
};

void show(const char* what, const Round& r, int count) {
  std::printf("  %-44s %7.2f s wall (%5.1f ms a photo)  %6.1f s CPU (%5.1f ms a photo)  load %4.1f\n", what, r.wall,
              1000 * r.wall / count, r.cpu, 1000 * r.cpu / count, r.load);
  std::fflush(stdout);
}

int askAll(bench::CoreService& service, const std::vector<std::string>& paths, std::vector<double>* latencies = nullptr) {
  std::atomic<int> failures{0};
  std::vector<std::unique_ptr<httplib::Client>> clients;
  for (unsigned c = 0; c < kClients; ++c) clients.push_back(service.client());
  std::vector<std::vector<double>> perClient(kClients);
  parallelFor(static_cast<int>(paths.size()), kClients, [&](unsigned c, int i) {
    const auto t = Clock::now();
    const auto res = clients[c]->Get("/api/thumbnail", httplib::Params{{"path", paths[i]}, {"size", std::to_string(kSize)}},
                                     httplib::Headers{});
    if (latencies) perClient[c].push_back(1000 * secondsSince(t));
    if (!res || res->status != 200 || res->body.size() < 100) ++failures;
  });
  if (latencies) {
    for (const auto& l : perClient) latencies->insert(latencies->end(), l.begin(), l.end());
  }
  return failures;
}

// One cold round of the service: a fresh process (an empty cache), every photo asked for once.
Round serviceRound(const fs::path& data, const std::vector<std::string>& paths, int& failures,
                   std::unique_ptr<bench::CoreService>& kept) {
  kept.reset();
  fs::remove_all(data);
  kept = std::make_unique<bench::CoreService>(data);
  // The grid shows thumbnails of indexed photos.
  if (!kept->scan(fs::path(paths.front()).parent_path())) std::exit(1);
  const double cpu0 = kept->cpuSeconds();
  const double load = bench::loadAverage();
  const auto start = Clock::now();
  failures += askAll(*kept, paths);
  return {secondsSince(start), kept->cpuSeconds() - cpu0, (load + bench::loadAverage()) / 2};
}

Round vipsRound(const std::vector<std::string>& paths, const fs::path& out) {
  const double load = bench::loadAverage();
  const support::Timing t = support::runVipsthumbnail(paths, out, kClients, kSize, kQuality);
  return {t.wall, t.cpu, (load + bench::loadAverage()) / 2};
}

double meanDifference(bench::CoreService& service, const std::vector<std::string>& paths, const fs::path& theirs) {
  auto c = service.client();
  double sum = 0;
  int compared = 0;
  for (size_t i = 0; i < std::min<size_t>(paths.size(), 30); ++i) {
    const auto res = c->Get("/api/thumbnail", httplib::Params{{"path", paths[i]}, {"size", std::to_string(kSize)}},
                            httplib::Headers{});
    const fs::path file = theirs / (fs::path(paths[i]).stem().string() + ".jpg");
    if (!res || res->status != 200 || !fs::exists(file)) continue;
    const VImage a = VImage::new_from_buffer(res->body.data(), res->body.size(), "");
    const VImage b = VImage::new_from_file(file.c_str());
    if (a.width() != b.width() || a.height() != b.height()) {
      std::printf("  size differs for %s: %dx%d against %dx%d\n", paths[i].c_str(), a.width(), a.height(), b.width(),
                  b.height());
      continue;
    }
    sum += (a.cast(VIPS_FORMAT_FLOAT) - b.cast(VIPS_FORMAT_FLOAT)).abs().avg();
    ++compared;
  }
  return compared ? sum / compared : -1;
}

// One timed request of the warm phase, for the diagnostic dump.
struct Sample {
  const char* what;
  int round;
  unsigned client;
  int nth;  // the request's place on its connection
  double startMs, ms;
};

// Warm: every answer from the service's cache, beside the start-up probe's answer. Each of the
// 8 clients keeps its connection, as the application's client does, and asks for a thumbnail
// and the probe in turn (which goes first alternates), so both meet the same load at the same
// moments. A new connection's first request costs 1-3 ms on a loaded machine, whatever it
// asks: with new connections every round, those requests alone made both p99s, by chance
// either way. They are timed apart, as a diagnostic. ORVANE_BENCH_SAMPLES=file writes every
// request's timing.
void warm(bench::CoreService& service, const std::vector<std::string>& paths) {
  bench::Figures thumbnails, progress, firstThumbnails, firstProgress;
  std::vector<Sample> samples;
  const auto origin = Clock::now();
  std::atomic<int> failures{0};
  std::vector<std::unique_ptr<httplib::Client>> clients(kClients);
  std::vector<std::vector<Sample>> perClient(kClients);
  // Times one request of client c; a new client when it has none.
  const auto ask = [&](unsigned c, bool probe, int round, const std::string& path) {
    if (!clients[c]) clients[c] = service.client();
    const auto start = Clock::now();
    const auto res = probe ? clients[c]->Get("/api/gallery/progress")
                           : clients[c]->Get("/api/thumbnail", httplib::Params{{"path", path}, {"size", std::to_string(kSize)}},
                                             httplib::Headers{});
    const auto end = Clock::now();
    if (!res || res->status != 200 || (!probe && res->body.size() < 100)) ++failures;
    perClient[c].push_back({probe ? "progress" : "thumbnail", round, c, static_cast<int>(perClient[c].size()),
                            std::chrono::duration<double, std::milli>(start - origin).count(),
                            std::chrono::duration<double, std::milli>(end - start).count()});
  };
  // New connections' first requests, half of them each kind; then the clients stay.
  for (int round = 0; round < 4; ++round) {
    for (auto& client : clients) client.reset();
    // One thread a client: each client's requests are its own thread's.
    std::vector<std::thread> opening;
    for (unsigned c = 0; c < kClients; ++c) {
      opening.emplace_back([&, c] { ask(c, (c + round) % 2 == 0, -1, paths[c % paths.size()]); });
    }
    for (auto& thread : opening) thread.join();
  }
  // Sixteen rounds: the whole phase takes a second or so, and in a quarter of a second a
  // single stall of the machine made the p99 of either kind.
  for (int round = 0; round < 16; ++round) {
    parallelFor(static_cast<int>(paths.size()), kClients, [&](unsigned c, int i) {
      const bool probeFirst = (i + round) % 2 == 0;
      for (const bool probe : {probeFirst, !probeFirst}) ask(c, probe, round, paths[i]);
    });
  }
  for (const auto& l : perClient) {
    for (const Sample& s : l) {
      const bool probe = s.what[0] == 'p';
      if (s.round < 0) {
        (probe ? firstProgress : firstThumbnails).add(s.ms);
      } else {
        (probe ? progress : thumbnails).add(s.ms);
      }
    }
  }
  std::printf("  warm, %u clients, %zu requests of each: thumbnails p50 %.3f ms p99 %.3f ms; api/gallery/progress p50 "
              "%.3f ms p99 %.3f ms; p99 ratio %.2fx  load %.1f%s\n",
              kClients, thumbnails.ms.size(), thumbnails.at(0.5), thumbnails.at(0.99), progress.at(0.5), progress.at(0.99),
              thumbnails.at(0.99) / progress.at(0.99), bench::loadAverage(), failures ? "  FAILED requests" : "");
  std::printf("  (diagnostic) a new connection's first request: thumbnail p50 %.2f ms, slowest %.2f ms; "
              "api/gallery/progress p50 %.2f ms, slowest %.2f ms (%zu of each)\n",
              firstThumbnails.at(0.5), firstThumbnails.at(1), firstProgress.at(0.5), firstProgress.at(1),
              firstProgress.ms.size());
  if (const char* file = std::getenv("ORVANE_BENCH_SAMPLES"); file && *file) {
    std::ofstream out(file, std::ios::app);
    for (const auto& l : perClient) {
      for (const Sample& s : l) {
        out << s.what << ' ' << s.round << ' ' << s.client << ' ' << s.nth << ' ' << s.startMs << ' ' << s.ms << '\n';
      }
    }
  }
}

int run(const fs::path& folder, int count, bool plain, int rounds) {
  const std::vector<std::string> paths = generatePhotos(folder / (plain ? "plain" : "photos"), count, plain);
  std::printf("\n%d photos %dx%d %s, thumbnails at %d px, %u clients against vipsthumbnail x%u\n", count,
              bench::kCameraWidth, bench::kCameraHeight, plain ? "without a preview" : "with a 1620-px preview", kSize,
              kClients, kClients);
  const fs::path data = folder / "service";
  const fs::path theirs = folder / "vipsthumbnail";
  std::unique_ptr<bench::CoreService> service;
  int failures = 0;
  std::vector<double> wallRatios, cpuRatios;
  for (int r = 0; r < rounds; ++r) {
    Round vips, ours;
    const auto add = [](Round& sum, const Round& one) {
      sum.wall += one.wall, sum.cpu += one.cpu, sum.load += one.load / 4;
    };
    Round one = vipsRound(paths, theirs);
    show("vipsthumbnail", one, count);
    add(vips, one);
    one = serviceRound(data, paths, failures, service);
    show("orvane-core, api/thumbnail", one, count);
    add(ours, one);
    one = serviceRound(data, paths, failures, service);
    show("orvane-core, api/thumbnail", one, count);
    add(ours, one);
    one = vipsRound(paths, theirs);
    show("vipsthumbnail", one, count);
    add(vips, one);
    std::printf("round %d: ours %.2f s, vipsthumbnail %.2f s: %.2fx wall, %.2fx CPU (%.1f against %.1f ms of CPU a "
                "photo), load %.1f\n",
                r + 1, ours.wall / 2, vips.wall / 2, ours.wall / vips.wall, ours.cpu / vips.cpu, 500 * ours.cpu / count,
                500 * vips.cpu / count, ours.load + vips.load);
    wallRatios.push_back(ours.wall / vips.wall);
    cpuRatios.push_back(ours.cpu / vips.cpu);
  }
  if (rounds == 0) {
    // Only the warm figures: one cold service round fills the cache, with no anchor beside it.
    show("orvane-core, api/thumbnail (no anchor)", serviceRound(data, paths, failures, service), count);
  } else {
    std::sort(wallRatios.begin(), wallRatios.end());
    std::sort(cpuRatios.begin(), cpuRatios.end());
    std::printf("rounds: %.2f-%.2fx wall, %.2f-%.2fx CPU\n", wallRatios.front(), wallRatios.back(), cpuRatios.front(),
                cpuRatios.back());
    std::printf("  mean pixel difference against vipsthumbnail: %.2f of 255\n", meanDifference(*service, paths, theirs));
  }
  warm(*service, paths);
  std::printf("  service resident %.0f MB, peak %.0f MB\n", service->residentMb(), service->peakMb());
  if (failures > 0) std::printf("FAILED requests: %d\n", failures);
  return failures > 0 ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 300;
  const fs::path folder = fs::absolute(argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path() / "orvane-thumbnail-bench");
  const std::string kind = argc > 3 ? argv[3] : "both";
  const int rounds = argc > 4 ? std::max(0, std::atoi(argv[4])) : 2;
  if (VIPS_INIT(argv[0]) != 0) return 1;
  // The service serves files in its home folder: the scratch folder stands for it.
  bench::homeAt(folder);
  int failed = 0;
  if (kind != "plain") failed |= run(folder, count, false, rounds);
  if (kind != "preview") failed |= run(folder, count, true, rounds);
  return failed;
}
