// A GPS position written into 1,000 JPEGs (EXIF in place) and 200 RAW files (into the XMP
// sidecars they already have, beside a rating) against exiftool doing the same in one run:
//
//   - the service's POST api/map/assign-gps with "write_exif" over HTTP (every file rewritten
//     to a synced twin and renamed, each JPEG's original kept as a backup, the operation on
//     record, the index updated);
//   - `exiftool -overwrite_original -GPSLatitude=… -GPSLongitude=…` (and the two refs) on an
//     identical copy: the JPEGs and the sidecars, in place.
//
// Both results are then read back with `exiftool -j -n` and compared file by file.
//
//   bin/bench_gps_write [jpegs, default 1000] [raws, default 200]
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

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* kSidecar =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
    "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\" "
    "xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmp:Rating=\"3\"/></rdf:RDF></x:xmpmeta>\n";

double secondsSince(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// Small JPEGs (the corpus stays a few megabytes), each with a capture time of its own, and RAW
// stand-ins with sidecars.
void generate(const fs::path& folder, const fs::path& copy, int jpegs, int raws) {
  bench::writeDatedJpegs({folder, copy}, jpegs, 96, 64, false);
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
  const fs::path work = fs::temp_directory_path() / ("orvane-bench-gps-" + std::to_string(::getpid()));
  bench::homeAt(work);
  const fs::path library = work / "library" / "Shots";
  const fs::path copy = work / "copy";
  std::printf("generating %d JPEGs and %d RAW files with sidecars in %s …\n", jpegs, raws, library.c_str());
  generate(library, copy, jpegs, raws);

  orvane::Database db((work / "index.sqlite").string());
  orvane::Indexer indexer(db, (work / "service").string());
  indexer.registerRoot((work / "library").string(), "custom", "library");
  indexer.scanRoot((work / "library").string(), nullptr);
  bench::LocalService service(db, (work / "service").string());

  nlohmann::json paths = nlohmann::json::array();
  for (const auto& entry : fs::directory_iterator(library)) {
    if (entry.path().extension() != ".xmp") paths.push_back(entry.path().string());
  }
  const nlohmann::json body{{"file_paths", paths}, {"latitude", 31.2304}, {"longitude", 121.4737}, {"write_exif", true}};
  const auto t0 = Clock::now();
  const auto reply = service.client().Post("/api/map/assign-gps", body.dump(), "application/json");
  const double ours = secondsSince(t0);
  if (!reply || reply->status != 200) {
    std::fprintf(stderr, "assign-gps failed: %s\n", reply ? reply->body.c_str() : "no reply");
    return 1;
  }
  const nlohmann::json counts = nlohmann::json::parse(reply->body, nullptr, false);

  const auto t1 = Clock::now();
  bench::runProgram({"exiftool", "-q", "-overwrite_original", "-ext", "jpg", "-ext", "xmp", "-GPSLatitude=31.2304",
                     "-GPSLatitudeRef=N", "-GPSLongitude=121.4737", "-GPSLongitudeRef=E", copy.string()},
                    (work / "exiftool.txt").string());
  const double theirs = secondsSince(t1);

  const nlohmann::json a = readBack(library, work / "ours.json");
  const nlohmann::json b = readBack(copy, work / "theirs.json");
  int differing = 0;
  for (const auto& [name, tags] : b.items()) {
    const bool same = a.contains(name) && a[name].value("Rating", -1) == tags.value("Rating", -1) &&
                      std::abs(a[name].value("GPSLatitude", 0.0) - tags.value("GPSLatitude", 0.0)) < 1e-6 &&
                      std::abs(a[name].value("GPSLongitude", 0.0) - tags.value("GPSLongitude", 0.0)) < 1e-6;
    differing += !same;
  }
  std::printf("%d JPEGs + %d RAW sidecars: orvane-core %.2f s (exif %lld, xmp %lld, failed %lld) · exiftool %.2f s · "
              "ratio %.2f× · files read back: %zu · differing: %d\n",
              jpegs, raws, ours, static_cast<long long>(counts.value("exif_updated", 0)),
              static_cast<long long>(counts.value("xmp_written", 0)), static_cast<long long>(counts.value("failed", 0)),
              theirs, ours / theirs, b.size(), differing);
  std::error_code ec;
  fs::remove_all(work, ec);
  return differing == 0 && counts.value("failed", 1) == 0 ? 0 : 1;
}
