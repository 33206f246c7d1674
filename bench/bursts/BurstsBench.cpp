// Fills an index with a synthetic library of singles and bursts (their measures already
// taken, as after a first pass), serves it on a loopback port and times "api/bursts": warm
// (the same revision), the first answer after a revision change (grouping again, with only
// the new photo to measure), and the first answer over a library measured not at all (which
// must not wait for the measuring: that runs in the background).
#include "bursts/BurstMeasures.h"
#include "http/AccessToken.h"
#include "http/HttpServer.h"
#include "index/Database.h"
#include "index/Revision.h"
#include "jobs/JobRegistry.h"
#include "routes/Routes.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace orvane;

namespace {

// Groups are written until `photos` rows exist: the first `bursts` groups are bursts, all later
// ones singles. The row limit is tested in both loops, so a small `photos` can cut the last burst
// short or leave no singles at all.
void fill(Database& db, int photos, int bursts) {
  // A fixed seed makes equal arguments give an equal library; adding or moving a draw changes
  // everything generated after it.
  std::mt19937 rng(11);
  db.write([&](Connection& c) {
    // ?1 fills path, group_key and stack_id, and ?4 both capture_time and display_sort. Size and
    // mtime are repeated as literals in the burst_measures insert, so change them in both.
    auto file = c.prepare(R"sql(
      INSERT INTO files (path, name, ext, dir, group_key, size, mtime, width, height, capture_time, camera_model,
        media_type, stack_id, online, indexed_at, display_sort)
      VALUES (?1, ?2, 'jpg', ?3, ?1, 5000000, 1.0, 6000, 4000, ?4, ?5, 'photo', ?1, 1, 0, ?4))sql");
    auto measure = c.prepare(
        "INSERT INTO burst_measures (path, size, mtime, subsec_ms, sharpness, brightness, highlights, shadows, "
        "signature) VALUES (?, 5000000, 1.0, ?, ?, 0.5, 0, 0, ?)");
    const std::string signature(128, '7');
    int written = 0;
    long long second = 0;
    for (int b = 0; written < photos; ++b) {
      const bool burst = b < bursts;
      // A burst has 3 to 7 frames.
      const int frames = burst ? 3 + int(rng() % 5) : 1;
      const std::string dir = "/Photos/Card" + std::to_string(b % 400);
      // A burst lasts at most 1.2 s (frame 6 at 200 ms steps), so even the 30 s step keeps
      // neighbouring groups well apart.
      second += burst ? 30 : 120;
      for (int k = 0; k < frames && written < photos; ++k, ++written) {
        // Whole seconds go here and the remainder into subsec_ms: frame 4 is at 800 ms of the same
        // second, frame 5 at 0 ms of the next.
        const long long s = second + (k * 200) / 1000;
        char time[32];
        // Months are 28 days long (2419200 s), so each date is valid; second 2419200 becomes
        // 2024:02:01 00:00:00.
        std::snprintf(time, sizeof time, "2024:%02lld:%02lld %02lld:%02lld:%02lld", 1 + (s / 2419200) % 12,
                      1 + (s / 86400) % 28, (s / 3600) % 24, (s / 60) % 60, s % 60);
        const std::string name = "IMG_" + std::to_string(written) + ".JPG";
        const std::string path = dir + "/" + name;
        file.reset();
        file.bind(1, path).bind(2, name).bind(3, dir).bind(4, std::string(time)).bind(5, "EOS R5");
        file.run();
        // Every burst frame gets a measure, but only about one single in four. The draw is skipped
        // for burst frames.
        if (burst || rng() % 4 == 0) {
          measure.reset();
          measure.bind(1, path).bind(2, static_cast<std::int64_t>((k * 200) % 1000)).bind(3, double(rng() % 500)).bind(4, signature);
          measure.run();
        }
      }
    }
    c.prepare("INSERT INTO meta (key, value) VALUES ('burst_measures_version', ?)")
        .bind(1, std::string(BurstMeasures::kVersion))
        .run();
    Revision::bump(c, {"bursts"});
  });
}

// Takes the sorted value at index p × n, capped at the last: of 200 values p99 is index 198, of 10
// it is the largest. Needs at least one value; the copy leaves the caller's order alone.
double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, std::size_t(p * double(v.size())))];
}

}  // namespace

int main(int argc, char** argv) {
  const int photos = argc > 1 ? std::atoi(argv[1]) : 100000;
  const int bursts = argc > 2 ? std::atoi(argv[2]) : 8000;
  const fs::path dir = fs::temp_directory_path() / ("orvane-bursts-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  Database db((dir / "index.sqlite").string());
  const auto filled = Clock::now();
  fill(db, photos, bursts);
  std::printf("filled %d photos in %.1f s\n", photos, std::chrono::duration<double>(Clock::now() - filled).count());

  JobRegistry jobs;
  ServiceContext context{db, jobs, dir.string()};
  const std::string token = AccessToken::loadOrCreate(dir.string());
  HttpServer server("127.0.0.1", 0, token);
  installRoutes(server.routes(), context);
  // Bound before the thread starts, because the client needs the port number.
  const int port = server.bindToAnyPort();
  std::thread thread([&] { server.listenAfterBind(); });
  httplib::Client client("127.0.0.1", port);
  client.set_read_timeout(60, 0);
  const httplib::Headers headers{{"X-Orvane-Token", token}};
  // A failed request is reported but its time is still returned, so figures printed beside that
  // message don't describe good answers.
  auto timed = [&] {
    const auto start = Clock::now();
    const auto res = client.Get("/api/bursts", headers);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (!res || res->status != 200) std::printf("request failed\n");
    return ms;
  };
  // Must stay the first request, ahead of the warm loop.
  std::printf("first answer (grouping the whole index): %.0f ms\n", timed());
  std::vector<double> warm;
  for (int i = 0; i < 200; ++i) warm.push_back(timed());
  std::printf("warm: p50 %.1f ms, p99 %.1f ms\n", percentile(warm, 0.5), percentile(warm, 0.99));
  std::vector<double> changed;
  for (int i = 0; i < 10; ++i) {
    db.write([](Connection& c) { Revision::bump(c, {"bursts"}); });
    changed.push_back(timed());
  }
  std::printf("after a revision change: p50 %.0f ms, p99 %.0f ms\n", percentile(changed, 0.5), percentile(changed, 0.99));
  // Runs last because it empties the table the earlier timings rely on. The bump shares the write,
  // so the next request meets the deletion and a new revision together.
  db.write([](Connection& c) {
    c.prepare("DELETE FROM burst_measures").run();
    Revision::bump(c, {"bursts"});
  });
  std::printf("first answer with nothing measured yet: %.0f ms\n", timed());
  jobs.stopAll();
  // Stopping the server lets listenAfterBind return; join would otherwise wait forever.
  server.stop();
  thread.join();
  fs::remove_all(dir);
  return 0;
}
