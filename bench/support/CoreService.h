#pragma once

// orvane-core as the application runs it: a process of its own, on a free loopback port over a
// scratch data folder, reached over HTTP with its token, with its own allocator and threads.
// The benchmarks of what a user does time it through this, beside their anchors; the machine's
// load average goes beside each figure.

#include "http/AccessToken.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <unistd.h>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace bench {

// The 1-minute load average.
inline double loadAverage() {
  double load = 0;
  if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf", &load) != 1) load = 0;
    std::fclose(f);
  }
  return load;
}

// The orvane-core the build made beside the benchmark, or ORVANE_CORE_BIN.
inline std::filesystem::path coreBinary() {
  if (const char* overridden = std::getenv("ORVANE_CORE_BIN"); overridden && *overridden) return overridden;
  return std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "share/orvane/orvane-core";
}

class CoreService {
 public:
  using Clock = std::chrono::steady_clock;

  // Starts the service over dataDir (created when missing) and waits until it answers.
  // extraEnvironment: KEY=VALUE entries set for the service only.
  explicit CoreService(const std::filesystem::path& dataDir, std::vector<std::string> extraEnvironment = {})
      : dataDir_(dataDir) {
    std::filesystem::create_directories(dataDir);
    for (int attempt = 0; attempt < 3; ++attempt) {
      if (launch(extraEnvironment)) return;
      if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
      }
    }
    std::cerr << "orvane-core did not start; see " << (dataDir / "service.log") << std::endl;
    std::exit(1);
  }
  ~CoreService() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  CoreService(const CoreService&) = delete;
  CoreService& operator=(const CoreService&) = delete;

  // A keep-alive client that sends the token, as the application's requests do.
  std::unique_ptr<httplib::Client> client(int readTimeoutSeconds = 120) const {
    auto c = std::make_unique<httplib::Client>("127.0.0.1", port_);
    c->set_default_headers({{orvane::AccessToken::kHeader, token_}});
    c->set_read_timeout(readTimeoutSeconds, 0);
    c->set_keep_alive(true);
    return c;
  }
  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  const std::string& token() const { return token_; }
  // From the launch to the first answer of "api/gallery/progress".
  double startMs() const { return startMs_; }

  // Resident memory now, and the peak since the start (VmHWM), in MB.
  double residentMb() const { return statusField("VmRSS:"); }
  double peakMb() const { return statusField("VmHWM:"); }
  // CPU seconds the service has used, all its threads together.
  double cpuSeconds() const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double utime = 0, stime = 0;
    for (int i = 3; fields >> field; ++i) {
      if (i == 14) utime = std::atof(field.c_str());
      if (i == 15) {
        stime = std::atof(field.c_str());
        break;
      }
    }
    return (utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
  }

  // SIGTERM, as the application stops it; milliseconds until it ended.
  double terminate() {
    const auto t0 = Clock::now();
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  }

  // Waits until no job of `kind` runs ("scan", "ai_scene" …), as the application polls.
  bool waitForJobs(const std::string& kind, std::chrono::milliseconds poll = std::chrono::milliseconds(20)) const {
    auto c = client();
    for (;;) {
      const auto res = c->Get("/api/gallery/progress");
      if (!res || res->status != 200) return false;
      const auto progress = nlohmann::json::parse(res->body, nullptr, false);
      bool running = false;
      for (const auto& job : progress.value("jobs", nlohmann::json::array())) running = running || job.value("kind", "") == kind;
      if (!running) return true;
      std::this_thread::sleep_for(poll);
    }
  }

  // A custom scan of a folder, as the scan bar starts it, followed to its end; false when the
  // service refused it.
  bool scan(const std::filesystem::path& folder, std::chrono::milliseconds poll = std::chrono::milliseconds(20)) const {
    const nlohmann::json body{{"scan_mode", "custom"}, {"folder_path", folder.string()}, {"include_caches", false},
                              {"include_disk_images", false}};
    const auto started = client()->Post("/api/scan/start", body.dump(), "application/json");
    if (!started || started->status != 200) {
      std::cerr << "scan refused: " << (started ? started->body : httplib::to_string(started.error())) << std::endl;
      return false;
    }
    return waitForJobs("scan", poll);
  }

 private:
  static int freePort() {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      port = ntohs(address.sin_port);
    }
    ::close(s);
    return port;
  }

  bool launch(const std::vector<std::string>& extraEnvironment) {
    port_ = freePort();
    std::vector<std::string> environment{"ORVANE_HOST=127.0.0.1", "ORVANE_PORT=" + std::to_string(port_),
                                         "ORVANE_CORE_DATA_DIR=" + dataDir_.string()};
    environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());
    const auto overridden = [&](const std::string& entry) {
      const std::string name = entry.substr(0, entry.find('=') + 1);
      for (const auto& e : environment) {
        if (e.rfind(name, 0) == 0) return true;
      }
      return false;
    };
    for (char** e = environ; *e; ++e) {
      if (!overridden(*e)) environment.emplace_back(*e);
    }
    std::vector<char*> envp;
    for (auto& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string log = (dataDir_ / "service.log").string();
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    const std::string path = coreBinary().string();
    std::string serverOnly = "--server-only";
    char* argv[] = {const_cast<char*>(path.c_str()), serverOnly.data(), nullptr};
    const auto launched = Clock::now();
    const int spawned = posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
      pid_ = -1;
      return false;
    }
    // Probed every millisecond until it answers, or until it has ended (a port taken meanwhile).
    const auto deadline = launched + std::chrono::seconds(60);
    while (Clock::now() < deadline) {
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
      }
      if (token_.empty()) {
        std::ifstream file(dataDir_ / orvane::AccessToken::kFileName);
        std::getline(file, token_);
      }
      if (!token_.empty()) {
        httplib::Client probe("127.0.0.1", port_);
        probe.set_connection_timeout(0, 200'000);
        if (const auto res = probe.Get("/api/gallery/progress", {{orvane::AccessToken::kHeader, token_}});
            res && res->status == 200) {
          startMs_ = std::chrono::duration<double, std::milli>(Clock::now() - launched).count();
          return true;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  double statusField(const char* name) const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
    for (std::string line; std::getline(in, line);) {
      if (line.rfind(name, 0) == 0) return std::atof(line.c_str() + std::strlen(name)) / 1024.0;
    }
    return 0;
  }

  std::filesystem::path dataDir_;
  pid_t pid_ = -1;
  int port_ = 0;
  std::string token_;
  double startMs_ = 0;
};

// Samples a process's resident memory every 20 ms until finished; keeps the peak.
class MemorySampler {
 public:
  explicit MemorySampler(const CoreService& service)
      : thread_([this, &service] {
          while (!stop_) {
            peak_ = std::max(peak_.load(), service.residentMb());
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
          }
        }) {}
  ~MemorySampler() { finish(); }
  double finish() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    return peak_;
  }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<double> peak_{0};
  std::thread thread_;
};

}  // namespace bench
