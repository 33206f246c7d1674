/*
 * Times an external command over a list of files. runVipsthumbnail deals the paths out to child
 * processes, starts them all before it waits for the first, and adds up the CPU time reported for
 * each child. The elapsed time runs from before the first start until the last child has been
 * waited for.
 */
#pragma once

// Debian's vipsthumbnail as the anchor of the benchmarks that make small pictures of photos.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace support {

struct Timing {
  double wall = 0;
  double cpu = 0;
  // Wall times are added too, which suits runs made one after another, not overlapping ones.
  Timing& operator+=(const Timing& other) {
    wall += other.wall;
    cpu += other.cpu;
    return *this;
  }
};

inline double cpuSecondsOf(const rusage& usage) {
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// vipsthumbnail -s `size` on the files, split over `processes` processes run at once, each with
// one libvips thread; JPEGs of `quality` without metadata go to `out`.
inline Timing runVipsthumbnail(const std::vector<std::string>& paths, const std::filesystem::path& out,
                               unsigned processes, int size, int quality) {
  std::filesystem::create_directories(out);
  const std::string output = (out / "%s.jpg").string() + "[Q=" + std::to_string(quality) + ",strip]";
  std::vector<std::string> environment;
  for (char** e = environ; *e; ++e) environment.emplace_back(*e);
  environment.emplace_back("VIPS_CONCURRENCY=1");
  std::vector<char*> envp;
  // Pointers are taken once the list is complete, since a later emplace_back could move the
  // strings and leave them dangling.
  for (auto& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);

  const auto start = std::chrono::steady_clock::now();
  std::vector<pid_t> children;
  for (unsigned p = 0; p < processes; ++p) {
    std::vector<std::string> args = {"vipsthumbnail", "-s", std::to_string(size), "-o", output};
    // Deals the files out in turn: with 8 processes, child 1 gets indexes 1, 9, 17 and so on.
    for (size_t i = p; i < paths.size(); i += processes) args.push_back(paths[i]);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "vipsthumbnail", nullptr, nullptr, argv.data(), envp.data()) != 0) {
      std::fprintf(stderr, "cannot run vipsthumbnail (package libvips-tools)\n");
      std::exit(1);
    }
    children.push_back(pid);
  }
  Timing timing;
  for (pid_t pid : children) {
    int status = 0;
    rusage usage{};
    // wait4 reports the usage of this one child, so the sum covers just this run. A failed child
    // is reported, but its time still counts.
    wait4(pid, &status, 0, &usage);
    timing.cpu += cpuSecondsOf(usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::fprintf(stderr, "vipsthumbnail failed\n");
  }
  timing.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return timing;
}

}  // namespace support
