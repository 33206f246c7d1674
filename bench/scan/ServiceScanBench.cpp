// The service as the application runs it: starts orvane-core over a corpus
// written by bench_scan, scans it through "api/scan/start", pages through the
// whole gallery and asks for every stack's thumbnail, sampling the service's
// resident memory all along; then times how long SIGTERM takes to end it, idle
// and in the middle of a scan.
#include "BenchHome.h"
#include "CoreService.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <httplib.h>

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

extern char **environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

using Service = bench::CoreService;
using bench::MemorySampler;

bool scanRunning(const Service &service) {
  auto res = service.client()->Get("/api/tasks/overview");
  if (!res || res->status != 200) {
    std::cerr << "overview: "
              << (res ? res->body : httplib::to_string(res.error()))
              << std::endl;
    return false;
  }
  const auto overview = nlohmann::json::parse(res->body);
  for (const auto &task : overview["tasks"]) {
    if (task.value("kind", "") == "scan" &&
        task.value("status", "") == "running")
      return true;
  }
  return false;
}

// SIGTERM: seconds until the service ended, and whether it ended by its own
// stop rather than the grace timer.
std::pair<double, bool> terminate(Service &service, const fs::path &dataDir) {
  const double took = service.terminate() / 1000;
  std::ifstream log(dataDir / "service.log");
  const std::string text((std::istreambuf_iterator<char>(log)), {});
  return {took, text.find("stopping took too long") == std::string::npos};
}

bool startScan(const Service &service, const std::string &folder) {
  auto res = service.client()->Post(
      "/api/scan/start",
      nlohmann::json{{"scan_mode", "custom"}, {"folder_path", folder}}.dump(),
      "application/json");
  if (!res || res->status != 200) {
    std::cerr << "scan refused: "
              << (res ? res->body : httplib::to_string(res.error()))
              << std::endl;
    return false;
  }
  return true;
}

} // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    std::cerr << "usage: service-scan-bench <corpus folder written by "
                 "bench_scan> [thumbnail size] "
                 "[thumbnails, default all]"
              << std::endl;
    return 2;
  }
  const fs::path corpus = fs::absolute(argv[1]);
  // The service scans folders in its home folder: the corpus's folder stands for it.
  bench::homeAt(corpus.parent_path());
  const int thumbSize = argc > 2 ? std::atoi(argv[2]) : 240;
  const size_t thumbLimit =
      argc > 3 ? static_cast<size_t>(std::atol(argv[3])) : SIZE_MAX;
  const fs::path work = fs::temp_directory_path() /
                        ("orvane-service-scan-" + std::to_string(::getpid()));

  {
    Service service(work / "data");
    std::printf("started: %.0f MB resident\n", service.residentMb());
    MemorySampler scanMemory(service);
    const auto t0 = Clock::now();
    if (!startScan(service, corpus.string()))
      return 1;
    while (scanRunning(service))
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const double scanSec = seconds(Clock::now() - t0);
    if (auto res = service.client()->Get("/api/gallery?limit=1"); res) {
      std::printf("indexed: %lld stacks\n",
                  nlohmann::json::parse(res->body).value("total_stacks", 0LL));
    }
    std::printf("scan through the service: %.2f s, peak %.0f MB resident, "
                "after it %.0f MB\n",
                scanSec, scanMemory.finish(), service.residentMb());
    std::fflush(stdout);

    // ORVANE_BENCH_STOP_ONLY=1 leaves out the scroll and times the stops alone.
    const char *stopOnly = std::getenv("ORVANE_BENCH_STOP_ONLY");
    if (stopOnly && std::string(stopOnly) == "1") {
      const auto [idleStop, clean] = terminate(service, work / "data");
      std::printf("SIGTERM, idle after the scan: %.0f ms%s\n", idleStop * 1000,
                  clean ? "" : " (grace timer)");
    } else {
      // The whole gallery, page by page, with every stack's thumbnail, on 8
      // clients.
      MemorySampler scrollMemory(service);
      std::vector<std::string> paths;
      const auto t1 = Clock::now();
      for (int offset = 0;; offset += 120) {
        auto res = service.client()->Get("/api/gallery?limit=120&offset=" +
                                        std::to_string(offset));
        if (!res || res->status != 200)
          return 1;
        const auto page = nlohmann::json::parse(res->body);
        for (const auto &stack : page["stacks"])
          paths.push_back(stack["display_photo"].value("file_path", ""));
        if (page["stacks"].size() < 120)
          break;
      }
      const double pagesSec = seconds(Clock::now() - t1);
      std::printf("all pages: %zu stacks in %.1f s, %.0f MB resident\n",
                  paths.size(), pagesSec, service.residentMb());
      std::fflush(stdout);
      paths.resize(std::min(paths.size(), thumbLimit));
      std::atomic<size_t> next{0};
      std::atomic<int> failed{0};
      std::vector<std::thread> clients;
      for (int c = 0; c < 8; ++c) {
        clients.emplace_back([&] {
          auto client = service.client();
          for (size_t i; (i = next.fetch_add(1)) < paths.size();) {
            auto res =
                client->Get("/api/thumbnail",
                           httplib::Params{{"path", paths[i]},
                                           {"size", std::to_string(thumbSize)}},
                           httplib::Headers{});
            if (!res || res->status != 200)
              ++failed;
          }
        });
      }
      for (auto &c : clients)
        c.join();
      const double scrollSec = seconds(Clock::now() - t1);
      std::printf("full scroll: %zu stacks, pages %.1f s, with %d-px "
                  "thumbnails %.1f s (%d failed), peak %.0f MB, after "
                  "it %.0f MB\n",
                  paths.size(), pagesSec, thumbSize, scrollSec, failed.load(),
                  scrollMemory.finish(), service.residentMb());
      std::this_thread::sleep_for(std::chrono::seconds(2));
      std::printf("2 s later: %.0f MB resident\n", service.residentMb());
      const auto [idleStop, clean] = terminate(service, work / "data");
      std::printf("SIGTERM, idle after the scroll: %.0f ms%s\n",
                  idleStop * 1000, clean ? "" : " (grace timer)");
      std::fflush(stdout);
    }
  }
  for (int round = 0; round < 3; ++round) {
    fs::remove_all(work / "data");
    Service service(work / "data");
    if (!startScan(service, corpus.string()))
      return 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(1500 + 700 * round));
    const bool running = scanRunning(service);
    const auto [stop, clean] = terminate(service, work / "data");
    std::printf("SIGTERM during a scan (%s): %.0f ms%s\n",
                running ? "running" : "already ended", stop * 1000,
                clean ? "" : " (grace timer)");
  }
  fs::remove_all(work);
  return 0;
}
