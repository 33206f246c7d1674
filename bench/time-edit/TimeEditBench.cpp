// Capture-time shift of +1 h on 1,000 JPEGs of a camera's size (1600 × 1200, about 1 MB; EXIF
// DateTimeOriginal, CreateDate and ModifyDate), and that edit undone, through a running
// orvane-core, against `exiftool -overwrite_original "-AllDates+=1"`:
//
//   - the service's apply of a +1 h offset over HTTP with its token, polled until the job is
//     done (every file rewritten to a twin, flushed, renamed; its original kept; its operation
//     and index updated);
//   - the undo of that edit (POST api/photos/time/undo/<job>): every file put back as it was,
//     the index with it;
//   - exiftool shifting AllDates by one hour in an identical copy, in place.
//
// Rounds interleave the three (the machine is shared): the edit, its undo and exiftool, then
// exiftool first. The first round's results are read back with `exiftool -j -AllDates` and
// compared file by file (exiftool's copy then shifted one hour per round, ours one hour from the
// original); after every undo each file must hold its original bytes again.
//
//   bin/bench_time_edit [photos, default 1000] [rounds, default 5] [width, default 1600]
//                       [height, default 1200]
#include "../BenchSupport.h"
#include "../support/BenchHome.h"
#include "../support/CoreService.h"
#include "../support/DatedJpegs.h"
#include "../support/ExiftoolRows.h"

#include <exiv2/exiv2.hpp>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <vips/vips8>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

nlohmann::json readBack(const fs::path& folder, const fs::path& out) {
  return support::exiftoolRowsByName(folder, {"-DateTimeOriginal", "-CreateDate", "-ModifyDate"}, out);
}

}  // namespace

int main(int argc, char** argv) {
  if (VIPS_INIT(argv[0])) return 1;
  const int photos = argc > 1 ? std::atoi(argv[1]) : 1000;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  const int width = argc > 3 ? std::atoi(argv[3]) : 1600;
  const int height = argc > 4 ? std::atoi(argv[4]) : 1200;
  const fs::path work = fs::temp_directory_path() / ("orvane-bench-time-" + std::to_string(::getpid()));
  bench::homeAt(work);
  const fs::path library = work / "library" / "Shots";
  const fs::path copy = work / "copy";
  std::printf("generating %d JPEGs (%d × %d) in %s …\n", photos, width, height, library.c_str());
  bench::writeDatedJpegs({library, copy}, photos, width, height, true);
  std::uintmax_t bytes = 0;
  for (const auto& entry : fs::directory_iterator(library)) bytes += entry.file_size();
  const auto originals = bench::contentHashes(library);

  bench::CoreService service(work / "service");
  if (!service.scan(work / "library")) return 1;
  auto client = service.client();

  nlohmann::json paths = nlohmann::json::array();
  for (const auto& entry : fs::directory_iterator(library)) paths.push_back(entry.path().string());
  const std::string body = nlohmann::json{{"paths", paths},   {"mode", "offset"},       {"days", 0},
                                          {"hours", 1},       {"minutes", 0},           {"seconds", 0},
                                          {"allow_no_exif", true}, {"update_file_time", false}}
                               .dump();
  // Each timed step starts with nothing of the others' left to write back: with the disk's
  // ordered journal an fsync would otherwise wait for what the step before wrote.
  const auto exiftool = [&] {
    ::sync();
    const auto t = Clock::now();
    bench::runProgram({"exiftool", "-q", "-overwrite_original", "-AllDates+=1", copy.string()},
                      (work / "exiftool.txt").string());
    return msSince(t);
  };

  bench::Figures edits, undos, freed, anchors;
  std::vector<double> loads;
  int differing = -1;
  int notBack = 0;
  long long changed = 0;
  for (int round = 0; round < rounds; ++round) {
    loads.push_back(bench::loadAverage());
    if (round % 2 == 1) anchors.add(exiftool());
    ::sync();
    auto t = Clock::now();
    const auto started = client->Post("/api/photos/time/apply", body, "application/json");
    if (!started || started->status != 200) {
      std::fprintf(stderr, "apply failed\n");
      return 1;
    }
    const std::string job = nlohmann::json::parse(started->body).value("job_id", "");
    std::string status;
    nlohmann::json reading;
    do {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      const auto r = client->Get("/api/photos/time/job/" + job);
      reading = nlohmann::json::parse(r ? r->body : "{}", nullptr, false);
      status = reading.value("status", "");
    } while (status == "queued" || status == "reading" || status == "applying");
    edits.add(msSince(t));
    if (status != "done") {
      std::fprintf(stderr, "the edit ended %s\n", status.c_str());
      return 1;
    }
    changed += reading.value("succeeded", 0);
    if (round % 2 == 0) anchors.add(exiftool());
    if (round == 0) {
      const nlohmann::json a = readBack(library, work / "ours.json");
      const nlohmann::json b = readBack(copy, work / "theirs.json");
      differing = 0;
      for (const auto& [name, tags] : b.items()) differing += !a.contains(name) || a[name] != tags;
    }
    ::sync();
    t = Clock::now();
    const auto undone = client->Post("/api/photos/time/undo/" + job);
    undos.add(msSince(t));
    // The files the edit made are freed after the undo has answered (on this disk, which
    // discards freed blocks, that takes a while): timed apart, and waited for.
    const fs::path kept = work / "service" / "backups" / "time" / std::string(job);
    while (fs::exists(kept)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    freed.add(msSince(t));
    const nlohmann::json answer = nlohmann::json::parse(undone ? undone->body : "{}", nullptr, false);
    if (!undone || undone->status != 200 || answer.value("restored", 0) != photos) {
      std::fprintf(stderr, "undo failed: %s\n", undone ? undone->body.c_str() : "no reply");
      return 1;
    }
    const auto now = bench::contentHashes(library);
    for (const auto& [name, hash] : originals) notBack += !now.contains(name) || now.at(name) != hash;
    std::printf("round %d (load %.1f): edit %.2f s · undo %.2f s (%.2f× the edit; the files it replaced all freed at %.2f s"
                ") · exiftool %.2f s\n",
                round + 1, loads.back(), edits.ms.back() / 1000, undos.ms.back() / 1000, undos.ms.back() / edits.ms.back(),
                freed.ms.back() / 1000, anchors.ms.back() / 1000);
  }
  // Each round's undo against its own write, before the medians sort the timings.
  bench::Figures ratios;
  for (int i = 0; i < rounds; ++i) ratios.add(undos.ms[i] / edits.ms[i]);
  std::printf("%d JPEGs (%.0f KB each), +1 h, %d rounds, load %.1f–%.1f: orvane-core edit %.2f s, undo %.2f s "
              "(median of the rounds' ratios %.2f× the edit; its replaced files freed at %.2f s) · exiftool %.2f s · edit ratio %.2f× · files changed: "
              "%lld · differing: %d · not back after an undo: %d\n",
              photos, photos > 0 ? double(bytes) / photos / 1e3 : 0.0, rounds,
              *std::min_element(loads.begin(), loads.end()), *std::max_element(loads.begin(), loads.end()),
              edits.at(0.5) / 1000, undos.at(0.5) / 1000, ratios.at(0.5), freed.at(0.5) / 1000, anchors.at(0.5) / 1000,
              edits.at(0.5) / anchors.at(0.5), changed,
              differing, notBack);
  // The service ends before its folder goes, or it would write into it meanwhile.
  client.reset();
  service.terminate();
  std::error_code ec;
  fs::remove_all(work, ec);
  return differing == 0 && notBack == 0 && changed == static_cast<long long>(photos) * rounds ? 0 : 1;
}
