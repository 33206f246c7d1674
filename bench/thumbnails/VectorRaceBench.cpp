// libvips' vector code under many renderer threads: each mode runs in a child process of its
// own, so a crash there is reported rather than ending the benchmark.
//
//   vips-vector-race [seconds=60] [threads=8] [width=1600] [modes=off,on]
//
// Every thread turns one of a few generated JPEGs of width × (width · 2/3) pixels into
// thumbnails of changing sizes, as the renderer pool does, and saves them as JPEG. "on" runs
// with libvips' liborc programs, "off" with its plain C loops (as orvane-core runs). A child
// prints its renders per second; the parent prints how each child ended.

#include <spawn.h>
#include <sys/wait.h>
#include <vips/vips8>
#include <vips/vector.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using vips::VImage;

struct BlobUnref {
  void operator()(VipsBlob* blob) const { vips_area_unref(VIPS_AREA(blob)); }
};

int child(bool vector, int seconds, int threads, int width) {
  if (VIPS_INIT("vips-vector-race") != 0) return 2;
  vips_concurrency_set(1);
  vips_cache_set_max(0);
  vips_vector_set_enabled(vector ? TRUE : FALSE);

  std::vector<std::unique_ptr<VipsBlob, BlobUnref>> photos;
  for (int seed = 0; seed < 4; ++seed) {
    VImage noise = VImage::gaussnoise(width, width * 2 / 3, VImage::option()->set("sigma", 40.0)->set("seed", seed));
    VImage colour = VImage::bandjoin({noise, noise.linear(0.8, 20), noise.linear(0.6, 40)}).cast(VIPS_FORMAT_UCHAR);
    photos.emplace_back(colour.jpegsave_buffer(VImage::option()->set("Q", 85)));
  }

  std::atomic<long> renders{0};
  std::atomic<bool> stop{false};
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      for (long i = t; !stop; ++i) {
        VipsBlob* photo = photos[i % photos.size()].get();
        const int size = 96 + static_cast<int>((i * 37) % 420);
        VImage thumbnail = VImage::thumbnail_buffer(photo, size, VImage::option()->set("height", size));
        std::unique_ptr<VipsBlob, BlobUnref> jpeg(thumbnail.jpegsave_buffer(VImage::option()->set("Q", 82)));
        ++renders;
      }
      vips_thread_shutdown();
    });
  }
  const auto start = Clock::now();
  for (int s = 1; s <= seconds; ++s) {
    std::this_thread::sleep_until(start + std::chrono::seconds(s));
    std::printf("  %s %3d s: %ld renders\n", vector ? "on " : "off", s, renders.load());
    std::fflush(stdout);
  }
  stop = true;
  for (auto& worker : workers) worker.join();
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("vector %s: %ld renders in %.1f s, %.0f renders/s, %.2f ms per render and thread\n", vector ? "on" : "off",
              renders.load(), wall, renders / wall, 1000.0 * wall * threads / renders);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 6 && std::strcmp(argv[1], "--child") == 0) {
    return child(std::strcmp(argv[2], "on") == 0, std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]));
  }
  const std::string seconds = argc > 1 ? argv[1] : "60";
  const std::string threads = argc > 2 ? argv[2] : "8";
  const std::string width = argc > 3 ? argv[3] : "1600";
  const std::string modes = argc > 4 ? argv[4] : "off,on";
  for (const char* mode : {"off", "on"}) {
    if (modes.find(mode) == std::string::npos) continue;
    std::vector<char*> args = {argv[0],
                               const_cast<char*>("--child"),
                               const_cast<char*>(mode),
                               const_cast<char*>(seconds.c_str()),
                               const_cast<char*>(threads.c_str()),
                               const_cast<char*>(width.c_str()),
                               nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, args.data(), environ) != 0) return 1;
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFSIGNALED(status)) {
      std::printf("vector %s: the process died of signal %d (%s)\n", mode, WTERMSIG(status), strsignal(WTERMSIG(status)));
    } else {
      std::printf("vector %s: exited with %d\n", mode, WEXITSTATUS(status));
    }
    std::fflush(stdout);
  }
  return 0;
}
