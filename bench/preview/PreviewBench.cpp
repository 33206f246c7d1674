// What opening the photo preview costs the service: GET "api/thumbnail" at 2400 pixels for a
// 24-megapixel JPEG (beside Debian's `vipsthumbnail -s 2400`) and, with "rawfix=2", for a
// 24-megapixel RAW (beside libraw's own `dcraw_emu -h`), each from a cold cache, one request
// at a time as the preview asks; then the warm latency of the JPEG.
//
//   preview-bench [rounds=5] [folder=/tmp/orvane-preview-bench]

#include "DngWriter.h"
#include "LoopbackService.h"
#include "http/AccessToken.h"
#include "http/HttpServer.h"
#include "index/Database.h"
#include "index/ServiceContext.h"
#include "jobs/JobRegistry.h"
#include "media/ThumbnailRenderer.h"
#include "routes/Routes.h"
#include "../support/BenchHome.h"

#include <httplib.h>
#include <spawn.h>
#include <sys/wait.h>
#include <vips/vips8>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

// POSIX leaves this declaration to the program. It is handed to posix_spawnp so that the commands
// inherit the environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using vips::VImage;

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
constexpr int kSize = 2400;

double msSince(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

VImage photo() {
  // The seeds are fixed, so each generation draws the same picture.
  const auto noise = [](int seed) {
    return VImage::gaussnoise(kWidth, kHeight, VImage::option()->set("sigma", 40.0)->set("mean", 128.0)->set("seed", seed));
  };
  // copy_memory computes the pixels once into one block. Without it the pipeline would stay lazy,
  // and main couldn't take the address of the pixels.
  return VImage::bandjoin(std::vector<VImage>{noise(1), noise(2), noise(3)}).gaussblur(1.2).cast(VIPS_FORMAT_UCHAR).copy_memory();
}

// Runs the command and waits; its wall time in ms.
double run(std::vector<std::string> args) {
  // The pointers lead into the strings of args, which is a copy that lives until the return. The
  // closing nullptr marks the end of the list.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The time covers starting the process, its work and its exit.
  const auto start = Clock::now();
  pid_t pid = 0;
  // Looks the command up in PATH. A result other than zero means it didn't start, and the
  // benchmark stops because there would be nothing to compare with.
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
    std::fprintf(stderr, "cannot run %s (packages libvips-tools, libraw-bin)\n", argv[0]);
    std::exit(1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A command that fails or is killed gets a message, but its time is still returned and counted.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::fprintf(stderr, "%s failed\n", argv[0]);
  return msSince(start);
}


// Needs at least one value, which main ensures by running one round or more. Five values give
// index 2, and an even number gives the upper of the middle two.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  // For 300 values and p = 0.5 this is index 150. The minimum keeps p = 1 from reaching past the
  // end.
  return v[std::min(v.size() - 1, static_cast<size_t>(p * v.size()))];
}

}  // namespace

int main(int argc, char** argv) {
  // At least one round, even for 0 or for text, so the medians have a value to take.
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const fs::path folder = argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path() / "orvane-preview-bench";
  bench::homeAt(folder);
  // Comes before the first use of libvips, which is the drawing in photo().
  orvane::ThumbnailRenderer::initialise();
  const fs::path photos = folder / "photos";
  fs::create_directories(photos);
  const std::string jpeg = (photos / "photo.jpg").string();
  const std::string raw = (photos / "photo.dng").string();
  // Files from an earlier run are used again. If either is missing both are written, so the JPEG
  // and the RAW come from the same picture.
  if (!fs::exists(jpeg) || !fs::exists(raw)) {
    std::printf("generating a %dx%d JPEG and RAW in %s …\n", kWidth, kHeight, photos.c_str());
    const VImage picture = photo();
    picture.jpegsave(jpeg.c_str(), VImage::option()->set("Q", 90));
    const VipsImage* image = picture.get_image();
    // Points into memory owned by picture, which must stay alive until the DNG is written.
    const auto* pixels = static_cast<const uint8_t*>(VIPS_IMAGE_ADDR(image, 0, 0));
    if (!fixtures::writeBayerDng(raw, pixels, kWidth, kHeight, 1)) return 1;
  }

  const fs::path data = folder / "service";
  // The index and the other service data start empty on each run; the photos lie in a sibling
  // folder and survive.
  fs::remove_all(data);
  fs::create_directories(data);
  orvane::Database db((data / "index.sqlite").string());
  // Enters the photos folder in the roots table before the first request names a file below it.
  db.write([&](orvane::Connection& c) {
    c.prepare("INSERT INTO roots (root_path, added_at, updated_at) VALUES (?1, 0, 0)").bind(1, photos.string()).run();
  });
  orvane::JobRegistry jobs;
  orvane::ServiceContext context{db, jobs, data.string()};
  const std::string token = orvane::AccessToken::loadOrCreate(data.string());
  int failures = 0;
  // Returns the time of one request and counts a failure for no answer, a status other than 200 or
  // a body under 1000 bytes. A failed request still gives a time, so the count printed at the end
  // tells whether the figures hold.
  const auto ask = [&](int port, const std::string& path, bool rawfix) {
    httplib::Client client("127.0.0.1", port);
    client.set_default_headers({{orvane::AccessToken::kHeader, token}});
    client.set_read_timeout(120, 0);
    httplib::Params params{{"path", path}, {"size", std::to_string(kSize)}};
    if (rawfix) params.emplace("rawfix", "2");
    // The client is set up before the clock starts, but it connects on its first request, so the
    // connection is part of the time.
    const auto start = Clock::now();
    const auto res = client.Get("/api/thumbnail", params, httplib::Headers{});
    const double ms = msSince(start);
    if (!res || res->status != 200 || res->body.size() < 1000) ++failures;
    return ms;
  };
  // Each cold request on a service of its own, so its cache is empty.
  const auto cold = [&](const std::string& path, bool rawfix) {
    // Starting the service falls outside the time that ask measures, and it is gone again when
    // this returns.
    bench::LoopbackService service(context, token);
    return ask(service.port(), path, rawfix);
  };

  const fs::path out = folder / "out";
  fs::create_directories(out);
  std::vector<double> vipsMs, jpegMs, dcrawMs, rawMs;
  for (int r = 0; r < rounds; ++r) {
    // vipsthumbnail replaces %s with the input's name. The four measurements take turns within a
    // round, so a change in machine load touches each of them.
    vipsMs.push_back(run({"vipsthumbnail", "-s", std::to_string(kSize), "-o", (out / "%s.jpg").string() + "[Q=82,strip]", jpeg}));
    jpegMs.push_back(cold(jpeg, false));
    // dcraw_emu writes photo.dng.ppm beside the file.
    dcrawMs.push_back(run({"dcraw_emu", "-h", raw}));
    rawMs.push_back(cold(raw, true));
  }
  // Each round writes the same output name, so one removal is enough.
  fs::remove(raw + ".ppm");
  std::printf("\n%d rounds, %dx%d, long edge %d (medians)\n", rounds, kWidth, kHeight, kSize);
  // Time of the service over time of the command: 300 ms against 200 ms prints 1.50x.
  std::printf("JPEG: vipsthumbnail %.0f ms, api/thumbnail cold %.0f ms: %.2fx\n", median(vipsMs), median(jpegMs),
              median(jpegMs) / median(vipsMs));
  std::printf("RAW:  dcraw_emu -h %.0f ms, api/thumbnail rawfix=2 cold %.0f ms: %.2fx\n", median(dcrawMs), median(rawMs),
              median(rawMs) / median(dcrawMs));

  bench::LoopbackService warm(context, token);
  // This untimed request fills the cache of the service that stays up for the 300 that follow. It
  // must ask for the same path and size as the loop.
  ask(warm.port(), jpeg, false);
  // One client serves the whole loop, so its setup isn't repeated for each request.
  httplib::Client client("127.0.0.1", warm.port());
  client.set_default_headers({{orvane::AccessToken::kHeader, token}});
  std::vector<double> warmMs;
  for (int i = 0; i < 300; ++i) {
    const auto start = Clock::now();
    const auto res = client.Get("/api/thumbnail", httplib::Params{{"path", jpeg}, {"size", std::to_string(kSize)}}, httplib::Headers{});
    // Recorded before the status is checked, so a failed request is part of the percentiles as
    // well as of the count.
    warmMs.push_back(msSince(start));
    if (!res || res->status != 200) ++failures;
  }
  std::printf("JPEG warm, 300 requests: p50 %.2f ms  p99 %.2f ms\n", percentile(warmMs, 0.5), percentile(warmMs, 0.99));
  if (failures > 0) std::printf("FAILED requests: %d\n", failures);
  // The exit code reflects failed requests; the time ratios don't influence it.
  return failures > 0 ? 1 : 0;
}
