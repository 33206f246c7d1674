// The service as the application runs it: starts orvane-core over a corpus
// written by bench_scan, scans it through "api/scan/start", pages through the
// whole gallery and asks for every stack's thumbnail, sampling the service's
// resident memory all along; then times how long SIGTERM takes to end it, idle
// and in the middle of a scan.
#include "http/AccessToken.h"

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

// Resident memory of a process in MB, from /proc.
double residentMb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmRSS:", 0) == 0)
      return std::atof(line.c_str() + 6) / 1024.0;
  }
  return 0;
}

class Service {
public:
  Service(const fs::path &binary, const fs::path &dataDir, int port)
      : port_(port), dataDir_(dataDir) {
    fs::create_directories(dataDir);
    const std::string portEnv = "ORVANE_PORT=" + std::to_string(port);
    const std::string dataEnv = "ORVANE_CORE_DATA_DIR=" + dataDir.string();
    std::vector<std::string> env{portEnv, dataEnv};
    for (char **e = environ; *e; ++e) {
      const std::string entry(*e);
      if (entry.rfind("ORVANE_PORT=", 0) != 0 &&
          entry.rfind("ORVANE_CORE_DATA_DIR=", 0) != 0)
        env.push_back(entry);
    }
    std::vector<char *> envp;
    for (auto &e : env)
      envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string log = (dataDir / "service.log").string();
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0644);
    const std::string path = binary.string();
    char *argv[] = {const_cast<char *>(path.c_str()), nullptr};
    if (posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv,
                    envp.data()) != 0)
      pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    for (int i = 0; i < 2000 && pid_ > 0; ++i) {
      std::ifstream token(dataDir / orvane::AccessToken::kFileName);
      if (token && std::getline(token, token_) && !token_.empty()) {
        if (client().Get("/api/tasks/overview"))
          return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::cerr << "the service did not start; see " << log << std::endl;
    std::exit(1);
  }
  ~Service() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  httplib::Client client() const {
    httplib::Client c("127.0.0.1", port_);
    c.set_default_headers({{orvane::AccessToken::kHeader, token_}});
    c.set_read_timeout(120, 0);
    return c;
  }
  pid_t pid() const { return pid_; }
  // Sends SIGTERM and waits for the process to end: seconds taken, and whether
  // it ended by its own stop rather than the grace timer.
  std::pair<double, bool> terminate() {
    const auto t0 = Clock::now();
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    const double took = seconds(Clock::now() - t0);
    pid_ = -1;
    std::ifstream log(dataDir_ / "service.log");
    const std::string text((std::istreambuf_iterator<char>(log)), {});
    return {took, text.find("stopping took too long") == std::string::npos};
  }

private:
  pid_t pid_ = -1;
  int port_;
  fs::path dataDir_;
  std::string token_;
};

// Samples a process's resident memory every 50 ms until stopped; keeps the
// peak.
class MemorySampler {
public:
  explicit MemorySampler(pid_t pid)
      : thread_([this, pid] {
          while (!stop_) {
            const double mb = residentMb(pid);
            peak_ = std::max(peak_.load(), mb);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
          }
        }) {}
  ~MemorySampler() { finish(); }
  double finish() {
    stop_ = true;
    if (thread_.joinable())
      thread_.join();
    return peak_;
  }
  void reset() { peak_ = 0; }

private:
  std::atomic<bool> stop_{false};
  std::atomic<double> peak_{0};
  std::thread thread_;
};

bool scanRunning(const Service &service) {
  auto res = service.client().Get("/api/tasks/overview");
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

bool startScan(const Service &service, const std::string &folder) {
  auto res = service.client().Post(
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
                 "bench_scan> [port] [thumbnail size] "
                 "[thumbnails, default all]"
              << std::endl;
    return 2;
  }
  const fs::path corpus = fs::absolute(argv[1]);
  const int port = argc > 2 ? std::atoi(argv[2]) : 18877;
  const int thumbSize = argc > 3 ? std::atoi(argv[3]) : 240;
  const size_t thumbLimit =
      argc > 4 ? static_cast<size_t>(std::atol(argv[4])) : SIZE_MAX;
  const fs::path binary =
      fs::canonical("/proc/self/exe").parent_path().parent_path() /
      "share/orvane/orvane-core";
  const fs::path work = fs::temp_directory_path() /
                        ("orvane-service-scan-" + std::to_string(::getpid()));

  {
    Service service(binary, work / "data", port);
    std::printf("started: %.0f MB resident\n", residentMb(service.pid()));
    MemorySampler scanMemory(service.pid());
    const auto t0 = Clock::now();
    if (!startScan(service, corpus.string()))
      return 1;
    while (scanRunning(service))
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const double scanSec = seconds(Clock::now() - t0);
    if (auto res = service.client().Get("/api/gallery?limit=1"); res) {
      std::printf("indexed: %lld stacks\n",
                  nlohmann::json::parse(res->body).value("total_stacks", 0LL));
    }
    std::printf("scan through the service: %.2f s, peak %.0f MB resident, "
                "after it %.0f MB\n",
                scanSec, scanMemory.finish(), residentMb(service.pid()));
    std::fflush(stdout);

    // ORVANE_BENCH_STOP_ONLY=1 leaves out the scroll and times the stops alone.
    const char *stopOnly = std::getenv("ORVANE_BENCH_STOP_ONLY");
    if (stopOnly && std::string(stopOnly) == "1") {
      const auto [idleStop, clean] = service.terminate();
      std::printf("SIGTERM, idle after the scan: %.0f ms%s\n", idleStop * 1000,
                  clean ? "" : " (grace timer)");
    } else {
      // The whole gallery, page by page, with every stack's thumbnail, on 8
      // clients.
      MemorySampler scrollMemory(service.pid());
      std::vector<std::string> paths;
      const auto t1 = Clock::now();
      for (int offset = 0;; offset += 120) {
        auto res = service.client().Get("/api/gallery?limit=120&offset=" +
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
                  paths.size(), pagesSec, residentMb(service.pid()));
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
                client.Get("/api/thumbnail",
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
                  scrollMemory.finish(), residentMb(service.pid()));
      std::this_thread::sleep_for(std::chrono::seconds(2));
      std::printf("2 s later: %.0f MB resident\n", residentMb(service.pid()));
      const auto [idleStop, clean] = service.terminate();
      std::printf("SIGTERM, idle after the scroll: %.0f ms%s\n",
                  idleStop * 1000, clean ? "" : " (grace timer)");
      std::fflush(stdout);
    }
  }
  for (int round = 0; round < 3; ++round) {
    fs::remove_all(work / "data");
    Service service(binary, work / "data", port);
    if (!startScan(service, corpus.string()))
      return 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(1500 + 700 * round));
    const bool running = scanRunning(service);
    const auto [stop, clean] = service.terminate();
    std::printf("SIGTERM during a scan (%s): %.0f ms%s\n",
                running ? "running" : "already ended", stop * 1000,
                clean ? "" : " (grace timer)");
  }
  fs::remove_all(work);
  return 0;
}
