// Capture-time shift of +1 h against `exiftool -overwrite_original "-AllDates+=1"`.
//
// Generates JPEGs (320 × 240, EXIF DateTimeOriginal, CreateDate and ModifyDate) in a library
// folder and an identical copy beside it, indexes the library, then times:
//   - the service's apply of a +1 h offset over HTTP, polled until the job is done (every file
//     rewritten to a twin, flushed, renamed; its operation and index updated);
//   - exiftool shifting AllDates by one hour in the copy, in place.
// Both results are then read back with `exiftool -j -AllDates` and compared file by file.
//
//   bin/bench_time_edit [photos, default 1000]
#include "../BenchSupport.h"
#include "../support/DatedJpegs.h"
#include "../support/ExiftoolRows.h"

#include "index/Database.h"
#include "index/Indexer.h"
#include "../support/BenchHome.h"

#include <exiv2/exiv2.hpp>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <vips/vips8>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double secondsSince(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

nlohmann::json readBack(const fs::path& folder, const fs::path& out) {
  return support::exiftoolRowsByName(folder, {"-DateTimeOriginal", "-CreateDate", "-ModifyDate"}, out);
}

}  // namespace

int main(int argc, char** argv) {
  if (VIPS_INIT(argv[0])) return 1;
  const int photos = argc > 1 ? std::atoi(argv[1]) : 1000;
  const fs::path work = fs::temp_directory_path() / ("orvane-bench-time-" + std::to_string(::getpid()));
  bench::homeAt(work);
  const fs::path library = work / "library" / "Shots";
  const fs::path copy = work / "copy";
  std::printf("generating %d JPEGs in %s …\n", photos, library.c_str());
  bench::writeDatedJpegs({library, copy}, photos, 320, 240, true);

  orvane::Database db((work / "index.sqlite").string());
  orvane::Indexer indexer(db, (work / "service").string());
  indexer.registerRoot((work / "library").string(), "custom", "library");
  indexer.scanRoot((work / "library").string(), nullptr);
  bench::LocalService service(db, (work / "service").string());

  nlohmann::json paths = nlohmann::json::array();
  for (const auto& entry : fs::directory_iterator(library)) paths.push_back(entry.path().string());
  const nlohmann::json body{{"paths", paths},   {"mode", "offset"},       {"days", 0},
                            {"hours", 1},       {"minutes", 0},           {"seconds", 0},
                            {"allow_no_exif", true}, {"update_file_time", false}};
  const auto t0 = Clock::now();
  const auto started = service.client().Post("/api/photos/time/apply", body.dump(), "application/json");
  if (!started || started->status != 200) {
    std::fprintf(stderr, "apply failed\n");
    return 1;
  }
  const std::string job = nlohmann::json::parse(started->body).value("job_id", "");
  std::string status;
  nlohmann::json reading;
  do {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const auto r = service.client().Get("/api/photos/time/job/" + job);
    reading = nlohmann::json::parse(r ? r->body : "{}", nullptr, false);
    status = reading.value("status", "");
  } while (status == "queued" || status == "reading" || status == "applying");
  const double ours = secondsSince(t0);

  const auto t1 = Clock::now();
  bench::runProgram({"exiftool", "-q", "-overwrite_original", "-AllDates+=1", copy.string()}, (work / "exiftool.txt").string());
  const double theirs = secondsSince(t1);

  const nlohmann::json a = readBack(library, work / "ours.json");
  const nlohmann::json b = readBack(copy, work / "theirs.json");
  int differing = 0;
  for (const auto& [name, tags] : b.items()) differing += !a.contains(name) || a[name] != tags;
  std::printf("%d JPEGs, +1 h: orvane-core %.2f s (%s, %lld changed) · exiftool %.2f s · %.1f× · files differing: %d\n",
              photos, ours, status.c_str(), static_cast<long long>(reading.value("succeeded", 0)), theirs, theirs / ours,
              differing);
  std::error_code ec;
  fs::remove_all(work, ec);
  return differing == 0 && status == "done" ? 0 : 1;
}
