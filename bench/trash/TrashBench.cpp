// 2,000 photos of a library moved to the Trash and put back, through a running orvane-core,
// against a small hand-written freedesktop Trash doing the same to an identical copy:
//
//   - the service's POST api/macos/trash over HTTP with its token (the batch on record before
//     the first file moves, each file's slot claimed by its info file, synced, before it moves;
//     the files out of the index), then POST api/trash/restore of that batch (each file checked
//     to be the one that left, put back, indexed again);
//   - the anchor, one file at a time as a small program following the specification does it:
//     the info file created under the first free name (O_EXCL), written and synced, the file
//     renamed into files/; back: its info file read, the origin checked free, the file renamed
//     back and the info file removed.
//
// Rounds interleave the two (the machine is shared): ours, then the anchor; the next round the
// anchor first. Each step starts after a `sync`, so no step waits for what the one before wrote.
// After every step each side's files must all be where that step put them.
//
//   bin/bench_trash [photos, default 2000] [rounds, default 10] [width, default 640] [height, default 480]
#include "../BenchSupport.h"
#include "../support/BenchHome.h"
#include "../support/CoreService.h"
#include "../support/DatedJpegs.h"

#include "trash/FreedesktopTrash.h"

#include <httplib.h>
#include <nlohmann/json.hpp>
#include <vips/vips8>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// The anchor: the home Trash of the specification, kept by hand.
class HandTrash {
 public:
  explicit HandTrash(const fs::path& dir) : files_(dir / "files"), info_(dir / "info") {
    fs::create_directories(files_);
    fs::create_directories(info_);
    ::chmod(dir.c_str(), 0700);
  }

  // The name it took in the Trash, or empty when the file stayed.
  std::string trash(const std::string& path) const {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    const std::string base = path.substr(path.rfind('/') + 1);
    const auto dot = base.rfind('.');
    const std::string stem = dot == std::string::npos ? base : base.substr(0, dot);
    const std::string ext = dot == std::string::npos ? "" : base.substr(dot);
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &tm);
    const std::string text = "[Trash Info]\nPath=" + orvane::FreedesktopTrash::encodePath(path) + "\nDeletionDate=" + date + "\n";
    for (int n = 1; n < 10000; ++n) {
      const std::string name = n == 1 ? base : stem + "." + std::to_string(n) + ext;
      const std::string info = info_ + "/" + name + ".trashinfo";
      const int fd = ::open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (fd < 0 && errno == EEXIST) continue;
      if (fd < 0) return {};
      const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
      ::close(fd);
      if (!written || ::rename(path.c_str(), (files_ + "/" + name).c_str()) != 0) {
        ::unlink(info.c_str());
        return {};
      }
      return name;
    }
    return {};
  }

  bool restore(const std::string& name) const {
    const std::string info = info_ + "/" + name + ".trashinfo";
    const int fd = ::open(info.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char text[8192];
    const ssize_t n = ::read(fd, text, sizeof text);
    ::close(fd);
    if (n <= 0) return false;
    const std::string_view all(text, static_cast<size_t>(n));
    const auto at = all.find("\nPath=");
    if (at == std::string_view::npos) return false;
    const auto end = all.find('\n', at + 6);
    const auto origin = orvane::FreedesktopTrash::decodePath(std::string(all.substr(at + 6, end - at - 6)));
    if (!origin) return false;
    struct stat st {};
    if (::lstat(origin->c_str(), &st) == 0) return false;
    if (::rename((files_ + "/" + name).c_str(), origin->c_str()) != 0) return false;
    return ::unlink(info.c_str()) == 0;
  }

 private:
  std::string files_;
  std::string info_;
};

std::size_t filesIn(const fs::path& folder) {
  std::error_code ec;
  std::size_t n = 0;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) n += it->is_regular_file();
  return n;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  if (values.empty()) return 0;
  const size_t mid = values.size() / 2;
  return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (VIPS_INIT(argv[0])) return 1;
  const int photos = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;
  const int width = argc > 3 ? std::atoi(argv[3]) : 640;
  const int height = argc > 4 ? std::atoi(argv[4]) : 480;
  const fs::path work = fs::temp_directory_path() / ("orvane-bench-trash-" + std::to_string(::getpid()));
  bench::homeAt(work);
  // The service's home Trash, on the same disk as the library, as the anchor's is.
  ::setenv("XDG_DATA_HOME", (work / "xdg").c_str(), 1);
  const fs::path library = work / "library" / "Shots";
  const fs::path copy = work / "copy";
  std::printf("generating %d JPEGs (%d × %d) in %s and a copy …\n", photos, width, height, library.c_str());
  bench::writeDatedJpegs({library, copy}, photos, width, height, false);

  bench::CoreService service(work / "service");
  if (!service.scan(work / "library")) return 1;
  auto client = service.client(600);
  const fs::path ourTrash = work / "xdg" / "Trash";
  const HandTrash anchor(work / "anchor" / "Trash");

  std::vector<std::string> ours, theirs;
  for (const auto& entry : fs::directory_iterator(library)) ours.push_back(entry.path().string());
  for (const auto& entry : fs::directory_iterator(copy)) theirs.push_back(entry.path().string());
  std::sort(ours.begin(), ours.end());
  std::sort(theirs.begin(), theirs.end());
  const std::string trashBody = nlohmann::json{{"file_paths", ours}}.dump();

  std::vector<double> moves, restores, anchorMoves, anchorRestores, moveRatios, restoreRatios, loads;
  int faults = 0;
  const auto check = [&](bool ok, const char* what, int round) {
    if (ok) return;
    ++faults;
    std::fprintf(stderr, "round %d: %s\n", round + 1, what);
  };
  for (int round = 0; round < rounds; ++round) {
    loads.push_back(bench::loadAverage());
    std::string batch;
    std::vector<std::string> names;
    const auto ourMove = [&] {
      ::sync();
      const auto t = Clock::now();
      const auto reply = client->Post("/api/macos/trash", trashBody, "application/json");
      moves.push_back(msSince(t));
      const auto answer = nlohmann::json::parse(reply ? reply->body : "{}", nullptr, false);
      check(reply && reply->status == 200 && answer.value("trashed_count", 0) == photos, "the move failed", round);
      batch = answer.value("batch_id", "");
      check(filesIn(library) == 0 && filesIn(ourTrash / "files") == static_cast<size_t>(photos), "not all moved", round);
    };
    const auto anchorMove = [&] {
      ::sync();
      const auto t = Clock::now();
      for (const auto& path : theirs) names.push_back(anchor.trash(path));
      anchorMoves.push_back(msSince(t));
      check(filesIn(copy) == 0, "the anchor did not move every file", round);
    };
    const auto ourRestore = [&] {
      ::sync();
      const auto t = Clock::now();
      const auto reply = client->Post("/api/trash/restore", nlohmann::json{{"batch_id", batch}}.dump(), "application/json");
      restores.push_back(msSince(t));
      const auto answer = nlohmann::json::parse(reply ? reply->body : "{}", nullptr, false);
      check(reply && reply->status == 200 && answer.value("restored_count", 0) == photos, "the restore failed", round);
      check(filesIn(library) == static_cast<size_t>(photos) && filesIn(ourTrash / "files") == 0, "not all back", round);
    };
    const auto anchorRestore = [&] {
      ::sync();
      const auto t = Clock::now();
      int back = 0;
      for (const auto& name : names) back += anchor.restore(name);
      anchorRestores.push_back(msSince(t));
      check(back == photos && filesIn(copy) == static_cast<size_t>(photos), "the anchor did not put every file back", round);
    };
    if (round % 2 == 0) {
      ourMove();
      anchorMove();
      ourRestore();
      anchorRestore();
    } else {
      anchorMove();
      ourMove();
      anchorRestore();
      ourRestore();
    }
    moveRatios.push_back(moves.back() / anchorMoves.back());
    restoreRatios.push_back(restores.back() / anchorRestores.back());
    std::printf("round %d (load %.1f): move %.0f ms · anchor %.0f ms (%.2f×) · restore %.0f ms · anchor %.0f ms (%.2f×)\n",
                round + 1, loads.back(), moves.back(), anchorMoves.back(), moveRatios.back(), restores.back(),
                anchorRestores.back(), restoreRatios.back());
    if (faults > 0) break;
  }
  const auto [lowLoad, highLoad] = std::minmax_element(loads.begin(), loads.end());
  std::printf("%d photos, %zu rounds, load %.1f–%.1f: move %.0f ms (%.0f–%.0f) · anchor %.0f ms (%.0f–%.0f) · ratio %.2f× "
              "(%.2f–%.2f) | restore %.0f ms (%.0f–%.0f) · anchor %.0f ms (%.0f–%.0f) · ratio %.2f× (%.2f–%.2f) · faults: %d\n",
              photos, moves.size(), *lowLoad, *highLoad, median(moves), *std::min_element(moves.begin(), moves.end()),
              *std::max_element(moves.begin(), moves.end()), median(anchorMoves),
              *std::min_element(anchorMoves.begin(), anchorMoves.end()), *std::max_element(anchorMoves.begin(), anchorMoves.end()),
              median(moveRatios), *std::min_element(moveRatios.begin(), moveRatios.end()),
              *std::max_element(moveRatios.begin(), moveRatios.end()), median(restores),
              *std::min_element(restores.begin(), restores.end()), *std::max_element(restores.begin(), restores.end()),
              median(anchorRestores), *std::min_element(anchorRestores.begin(), anchorRestores.end()),
              *std::max_element(anchorRestores.begin(), anchorRestores.end()), median(restoreRatios),
              *std::min_element(restoreRatios.begin(), restoreRatios.end()),
              *std::max_element(restoreRatios.begin(), restoreRatios.end()), faults);
  // The service ends before its folder goes, or it would write into it meanwhile.
  client.reset();
  service.terminate();
  std::error_code ec;
  fs::remove_all(work, ec);
  return faults == 0 ? 0 : 1;
}
