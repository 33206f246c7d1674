// A GPS position written into 1,000 JPEGs of a camera's size (1600 × 1200, about 1 MB; EXIF in
// place) and 200 RAW files (into the XMP sidecars they already have, beside a rating), and that
// write undone, through a running orvane-core, against exiftool writing the same:
//
//   - the service's POST api/map/assign-gps with "write_exif" over HTTP with its token (every
//     file rewritten to a synced twin and renamed, each JPEG's original kept as a backup, the
//     operation on record, the index updated);
//   - the undo of that write from the history (POST api/history/operations/<id>/undo): every
//     file put back as it was, the index with it;
//   - `exiftool -overwrite_original -GPSLatitude=… -GPSLongitude=…` (and the two refs) on an
//     identical copy: the JPEGs and the sidecars, in place.
//
// Rounds interleave the three (the machine is shared): the write, its undo and exiftool, then
// exiftool first. The first round's results are read back with `exiftool -j -n` and compared
// file by file; after every undo each file must hold its original bytes again.
//
//   bin/bench_gps_write [jpegs, default 1000] [raws, default 200] [rounds, default 5]
//                       [width, default 1600] [height, default 1200]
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

constexpr const char* kSidecar =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
    "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\" "
    "xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmp:Rating=\"3\"/></rdf:RDF></x:xmpmeta>\n";

double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// JPEGs with a capture time of their own, and RAW stand-ins with sidecars.
void generate(const fs::path& folder, const fs::path& copy, int jpegs, int raws, int width, int height) {
  bench::writeDatedJpegs({folder, copy}, jpegs, width, height, false);
  for (int i = 0; i < raws; ++i) {
    const std::string stem = "RAW_" + std::to_string(20000 + i);
    for (const fs::path& dir : {folder, copy}) {
      std::ofstream(dir / (stem + ".nef"), std::ios::binary) << std::string("II*\0", 4) << std::string(4096, 'r');
      std::ofstream(dir / (stem + ".xmp"), std::ios::binary) << kSidecar;
    }
  }
}

nlohmann::json readBack(const fs::path& folder, const fs::path& out) {
  return support::exiftoolRowsByName(folder, {"-n", "-ext", "jpg", "-ext", "xmp", "-GPSLatitude", "-GPSLongitude", "-Rating"}, out);
}

}  // namespace

int main(int argc, char** argv) {
  if (VIPS_INIT(argv[0])) return 1;
  const int jpegs = argc > 1 ? std::atoi(argv[1]) : 1000;
  const int raws = argc > 2 ? std::atoi(argv[2]) : 200;
  const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
  const int width = argc > 4 ? std::atoi(argv[4]) : 1600;
  const int height = argc > 5 ? std::atoi(argv[5]) : 1200;
  const fs::path work = fs::temp_directory_path() / ("orvane-bench-gps-" + std::to_string(::getpid()));
  bench::homeAt(work);
  const fs::path library = work / "library" / "Shots";
  const fs::path copy = work / "copy";
  std::printf("generating %d JPEGs (%d × %d) and %d RAW files with sidecars in %s …\n", jpegs, width, height, raws,
              library.c_str());
  generate(library, copy, jpegs, raws, width, height);
  std::uintmax_t bytes = 0;
  for (const auto& entry : fs::directory_iterator(library)) {
    if (entry.path().extension() == ".jpg") bytes += entry.file_size();
  }
  const auto originals = bench::contentHashes(library);

  bench::CoreService service(work / "service");
  if (!service.scan(work / "library")) return 1;
  auto client = service.client();

  nlohmann::json paths = nlohmann::json::array();
  for (const auto& entry : fs::directory_iterator(library)) {
    if (entry.path().extension() != ".xmp") paths.push_back(entry.path().string());
  }
  const std::string body =
      nlohmann::json{{"file_paths", paths}, {"latitude", 31.2304}, {"longitude", 121.4737}, {"write_exif", true}}.dump();
  // Each timed step starts with nothing of the others' left to write back: with the disk's
  // ordered journal an fsync would otherwise wait for what the step before wrote.
  const auto exiftool = [&] {
    ::sync();
    const auto t = Clock::now();
    bench::runProgram({"exiftool", "-q", "-overwrite_original", "-ext", "jpg", "-ext", "xmp", "-GPSLatitude=31.2304",
                       "-GPSLatitudeRef=N", "-GPSLongitude=121.4737", "-GPSLongitudeRef=E", copy.string()},
                      (work / "exiftool.txt").string());
    return msSince(t);
  };

  bench::Figures writes, undos, freed, anchors;
  std::vector<double> loads;
  int differing = -1;
  int notBack = 0;
  long long failed = 0;
  for (int round = 0; round < rounds; ++round) {
    loads.push_back(bench::loadAverage());
    if (round % 2 == 1) anchors.add(exiftool());
    ::sync();
    auto t = Clock::now();
    const auto reply = client->Post("/api/map/assign-gps", body, "application/json");
    writes.add(msSince(t));
    if (!reply || reply->status != 200) {
      std::fprintf(stderr, "assign-gps failed: %s\n", reply ? reply->body.c_str() : "no reply");
      return 1;
    }
    const nlohmann::json counts = nlohmann::json::parse(reply->body, nullptr, false);
    failed += counts.value("failed", 1);
    if (round % 2 == 0) anchors.add(exiftool());
    if (round == 0) {
      const nlohmann::json a = readBack(library, work / "ours.json");
      const nlohmann::json b = readBack(copy, work / "theirs.json");
      differing = 0;
      for (const auto& [name, tags] : b.items()) {
        differing += !(a.contains(name) && a[name].value("Rating", -1) == tags.value("Rating", -1) &&
                       std::abs(a[name].value("GPSLatitude", 0.0) - tags.value("GPSLatitude", 0.0)) < 1e-6 &&
                       std::abs(a[name].value("GPSLongitude", 0.0) - tags.value("GPSLongitude", 0.0)) < 1e-6);
      }
    }
    ::sync();
    t = Clock::now();
    const auto undone = client->Post("/api/history/operations/" + counts.value("op_id", "") + "/undo");
    undos.add(msSince(t));
    // The files the write made are freed after the undo has answered (on this disk, which
    // discards freed blocks, that takes a while): timed apart, and waited for.
    const fs::path kept = work / "service" / "backups" / "gps" / std::string(counts.value("op_id", ""));
    while (fs::exists(kept)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    freed.add(msSince(t));
    const nlohmann::json answer = nlohmann::json::parse(undone ? undone->body : "{}", nullptr, false);
    if (!undone || undone->status != 200 || answer.value("status", "") != "undone") {
      std::fprintf(stderr, "undo failed: %s\n", undone ? undone->body.c_str() : "no reply");
      return 1;
    }
    const auto now = bench::contentHashes(library);
    for (const auto& [name, hash] : originals) notBack += !now.contains(name) || now.at(name) != hash;
    std::printf("round %d (load %.1f): write %.2f s · undo %.2f s (%.2f× the write; the files it replaced all freed at %.2f s"
                ") · exiftool %.2f s\n",
                round + 1, loads.back(), writes.ms.back() / 1000, undos.ms.back() / 1000, undos.ms.back() / writes.ms.back(),
                freed.ms.back() / 1000, anchors.ms.back() / 1000);
  }
  // Each round's undo against its own write, before the medians sort the timings.
  bench::Figures ratios;
  for (int i = 0; i < rounds; ++i) ratios.add(undos.ms[i] / writes.ms[i]);
  std::printf("%d JPEGs (%.0f KB each) + %d RAW sidecars, %d rounds, load %.1f–%.1f: orvane-core write %.2f s, "
              "undo %.2f s (median of the rounds' ratios %.2f× the write; its replaced files freed at %.2f s) · exiftool %.2f s · write ratio %.2f× · "
              "files failed: %lld · differing: %d · not back after an undo: %d\n",
              jpegs, jpegs > 0 ? double(bytes) / jpegs / 1e3 : 0.0, raws, rounds,
              *std::min_element(loads.begin(), loads.end()), *std::max_element(loads.begin(), loads.end()),
              writes.at(0.5) / 1000, undos.at(0.5) / 1000, ratios.at(0.5), freed.at(0.5) / 1000, anchors.at(0.5) / 1000,
              writes.at(0.5) / anchors.at(0.5), failed,
              differing, notBack);
  // The service ends before its folder goes, or it would write into it meanwhile.
  client.reset();
  service.terminate();
  std::error_code ec;
  fs::remove_all(work, ec);
  return differing == 0 && failed == 0 && notBack == 0 ? 0 : 1;
}
