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
#include "../support/ExiftoolRows.h"

#include "index/Database.h"
#include "index/Indexer.h"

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

void generate(const fs::path& folder, const fs::path& copy, int photos) {
  fs::create_directories(folder);
  fs::create_directories(copy);
  const vips::VImage image = vips::VImage::gaussnoise(320, 240).cast(VIPS_FORMAT_UCHAR);
  void* buffer = nullptr;
  size_t length = 0;
  image.write_to_buffer(".jpg[Q=85]", &buffer, &length);
  const std::string plain(static_cast<const char*>(buffer), length);
  g_free(buffer);
  for (int i = 0; i < photos; ++i) {
    auto jpeg = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(plain.data()), static_cast<long>(plain.size()));
    Exiv2::ExifData exif;
    char when[32];
    std::snprintf(when, sizeof when, "2023:%02d:%02d %02d:%02d:%02d", 1 + i % 12, 1 + i % 28, i % 24, i % 60, (i * 7) % 60);
    exif["Exif.Photo.DateTimeOriginal"] = when;
    exif["Exif.Photo.DateTimeDigitized"] = when;
    exif["Exif.Image.DateTime"] = when;
    exif["Exif.Image.Model"] = "Bench Camera";
    jpeg->setExifData(exif);
    jpeg->writeMetadata();
    Exiv2::BasicIo& io = jpeg->io();
    io.seek(0, Exiv2::BasicIo::beg);
    const Exiv2::DataBuf data = io.read(static_cast<long>(io.size()));
    const std::string name = "IMG_" + std::to_string(10000 + i) + ".jpg";
    for (const fs::path& dir : {folder, copy}) {
      std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(data.pData_), data.size_);
    }
  }
}

nlohmann::json readBack(const fs::path& folder, const fs::path& out) {
  return support::exiftoolRowsByName(folder, {"-DateTimeOriginal", "-CreateDate", "-ModifyDate"}, out);
}

}  // namespace

int main(int argc, char** argv) {
  if (VIPS_INIT(argv[0])) return 1;
  const int photos = argc > 1 ? std::atoi(argv[1]) : 1000;
  const fs::path work = fs::temp_directory_path() / ("orvane-bench-time-" + std::to_string(::getpid()));
  const fs::path library = work / "library" / "Shots";
  const fs::path copy = work / "copy";
  std::printf("generating %d JPEGs in %s …\n", photos, library.c_str());
  generate(library, copy, photos);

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
