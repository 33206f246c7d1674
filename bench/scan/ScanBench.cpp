// Generates a corpus of photos with varied EXIF (sizes, cameras, lenses, GPS, RAW twins),
// then times a first scan into an empty index, a re-scan of the unchanged folder, and
// `exiftool -json -r` reading the same fields from the same folder, and checks that both
// read the same values.
#include "../BenchSupport.h"

#include "Database.h"
#include "Indexer.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop
#include <vips/vips8>

#include "BenchFiles.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

using bench::encode;
using bench::writeFile;

const char* kCameras[] = {"ILCE-7M4", "EOS R5", "NIKON Z 8", "X-T5", "iPhone 15 Pro", "DC-S5M2"};
const char* kLenses[] = {"FE 24-70mm F2.8 GM II", "RF24-70mm F2.8 L IS USM", "NIKKOR Z 24-120mm f/4 S",
                         "XF33mmF1.4 R LM WR", "iPhone 15 Pro back camera 6.765mm f/1.78", ""};
const int kSizes[][2] = {{640, 480}, {800, 600}, {1200, 800}, {600, 900}, {1600, 1200}, {2400, 800}};

struct Expected {
  std::string time;
  std::string camera;
  std::string lens;
  int width = 0;
  int height = 0;
  bool gps = false;
  double lat = 0;
  double lon = 0;
};

void setRational3(Exiv2::ExifData& data, const char* key, double value) {
  const double a = std::fabs(value);
  const auto d = static_cast<uint32_t>(a);
  const auto m = static_cast<uint32_t>((a - d) * 60);
  const double s = ((a - d) * 60 - m) * 60;
  Exiv2::URationalValue v;
  v.value_ = {{d, 1}, {m, 1}, {static_cast<uint32_t>(std::lround(s * 1000)), 1000}};
  data[key].setValue(&v);
}

std::vector<unsigned char> withExif(const std::vector<unsigned char>& bytes, const Expected& e) {
  return bench::withExif(bytes, [&](Exiv2::ExifData& data) {
    data["Exif.Photo.DateTimeOriginal"] = e.time;
    data["Exif.Image.Model"] = e.camera;
    data["Exif.Image.Make"] = "Bench";
    if (!e.lens.empty()) data["Exif.Photo.LensModel"] = e.lens;
    if (e.gps) {
      setRational3(data, "Exif.GPSInfo.GPSLatitude", e.lat);
      data["Exif.GPSInfo.GPSLatitudeRef"] = e.lat < 0 ? "S" : "N";
      setRational3(data, "Exif.GPSInfo.GPSLongitude", e.lon);
      data["Exif.GPSInfo.GPSLongitudeRef"] = e.lon < 0 ? "W" : "E";
    }
  });
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
  if (VIPS_INIT(argv[0])) return 1;
  const fs::path work = fs::temp_directory_path() / ("orvane-bench-scan-" + std::to_string(::getpid()));
  const fs::path corpus = work / "corpus";
  fs::create_directories(corpus);

  // Base images: one JPEG and one TIFF per size; EXIF differs per file.
  std::vector<std::vector<unsigned char>> jpegs;
  std::vector<std::vector<unsigned char>> tiffs;
  for (const auto& size : kSizes) {
    const vips::VImage image = vips::VImage::gaussnoise(size[0], size[1]).cast(VIPS_FORMAT_UCHAR).bandjoin({
        vips::VImage::gaussnoise(size[0], size[1]).cast(VIPS_FORMAT_UCHAR),
        vips::VImage::gaussnoise(size[0], size[1]).cast(VIPS_FORMAT_UCHAR)});
    jpegs.push_back(encode(image, ".jpg[Q=85]"));
    tiffs.push_back(encode(image.resize(0.25), ".tif"));
  }

  std::cout << "generating " << count << " photos in " << corpus << " …" << std::endl;
  std::map<std::string, Expected> expected;
  std::vector<std::pair<fs::path, Expected>> plan;
  for (int i = 0; i < count; ++i) {
    Expected e;
    char time[32];
    std::snprintf(time, sizeof time, "%04d:%02d:%02d %02d:%02d:%02d", 2015 + i % 10, 1 + i % 12, 1 + i % 28, i % 24,
                  (i * 7) % 60, (i * 13) % 60);
    e.time = time;
    e.camera = kCameras[i % 6];
    e.lens = kLenses[(i / 6) % 6];
    e.gps = i % 5 < 3;
    e.lat = -60 + (i % 1200) * 0.1;
    e.lon = -170 + (i % 3400) * 0.1;
    const fs::path dir = corpus / ("folder" + std::to_string(i / 250)) / ("sub" + std::to_string(i % 5));
    char name[32];
    std::snprintf(name, sizeof name, "IMG_%05d", i);
    // Every tenth shot is RAW+JPEG: the twin is a TIFF-structured DNG of the same shot.
    plan.emplace_back(dir / (std::string(name) + ".JPG"), e);
    if (i % 10 == 0) plan.emplace_back(dir / (std::string(name) + ".DNG"), e);
  }
  for (const auto& [path, e] : plan) fs::create_directories(path.parent_path());
  std::atomic<size_t> next{0};
  std::vector<std::thread> writers;
  std::mutex expectedMutex;
  for (unsigned t = 0; t < std::max(2u, std::thread::hardware_concurrency()); ++t) {
    writers.emplace_back([&] {
      for (size_t i; (i = next.fetch_add(1)) < plan.size();) {
        auto [path, e] = plan[i];
        const bool raw = path.extension() == ".DNG";
        const size_t base = i % jpegs.size();
        const auto bytes = withExif(raw ? tiffs[base] : jpegs[base], e);
        writeFile(path, bytes);
        e.width = raw ? kSizes[base][0] / 4 : kSizes[base][0];
        e.height = raw ? kSizes[base][1] / 4 : kSizes[base][1];
        std::lock_guard lock(expectedMutex);
        expected[path.string()] = e;
      }
    });
  }
  for (auto& w : writers) w.join();
  std::cout << plan.size() << " files written" << std::endl;

  orvane::Database db((work / "index.sqlite").string());
  orvane::Indexer indexer(db, (work / "service").string());

  const auto t0 = Clock::now();
  const auto first = indexer.scanRoot(corpus.string(), nullptr);
  const double firstSec = seconds(Clock::now() - t0);
  const auto t1 = Clock::now();
  const auto again = indexer.scanRoot(corpus.string(), nullptr);
  const double againSec = seconds(Clock::now() - t1);

  const std::string exifOut = (work / "exiftool.json").string();
  const auto t2 = Clock::now();
  const int exitCode = bench::runProgram({"/usr/bin/exiftool", "-json", "-r", "-q", "-n", "-DateTimeOriginal", "-Model", "-LensModel",
                            "-ImageWidth", "-ImageHeight", "-GPSLatitude", "-GPSLongitude", corpus.string()},
                           exifOut);
  const double exifSec = seconds(Clock::now() - t2);

  // Both must read the same values.
  std::ifstream in(exifOut);
  const auto tool = nlohmann::json::parse(in, nullptr, false);
  std::map<std::string, nlohmann::json> byPath;
  if (tool.is_array()) {
    for (const auto& item : tool) byPath[item.value("SourceFile", "")] = item;
  }
  int mismatches = 0;
  auto st = db.reader().prepare(
      "SELECT path, capture_time, camera_model, lens_model, width, height, latitude, longitude FROM files");
  while (st.step()) {
    const auto it = byPath.find(st.text(0));
    if (it == byPath.end()) {
      ++mismatches;
      continue;
    }
    const auto& t = it->second;
    const bool same = t.value("DateTimeOriginal", "") == st.optText(1).value_or("") &&
                      t.value("Model", "") == st.optText(2).value_or("") &&
                      t.value("LensModel", "") == st.optText(3).value_or("") &&
                      t.value("ImageWidth", 0) == st.optInt64(4).value_or(0) &&
                      t.value("ImageHeight", 0) == st.optInt64(5).value_or(0) &&
                      std::fabs(t.value("GPSLatitude", 0.0) - st.optReal(6).value_or(0)) < 1e-6 &&
                      std::fabs(t.value("GPSLongitude", 0.0) - st.optReal(7).value_or(0)) < 1e-6;
    if (!same) {
      if (mismatches < 5) std::cout << "differs: " << st.text(0) << " " << t.dump() << std::endl;
      ++mismatches;
    }
  }

  const double files = static_cast<double>(first.added);
  std::printf("files:                 %lld (%lld twins)\n", static_cast<long long>(first.added),
              static_cast<long long>(plan.size()) - count);
  std::printf("first scan:            %.2f s  %.0f files/s  (%lld batches)\n", firstSec, files / firstSec,
              static_cast<long long>(first.batches));
  std::printf("re-scan, unchanged:    %.3f s  %.0f files/s  (%lld unchanged)\n", againSec,
              static_cast<double>(again.unchanged) / againSec, static_cast<long long>(again.unchanged));
  std::printf("exiftool -json -r:     %.2f s  %.0f files/s  (exit %d)\n", exifSec, files / exifSec, exitCode);
  std::printf("first scan speed-up:   %.1fx\n", exifSec / firstSec);
  std::printf("fields differing from exiftool: %d of %zu files\n", mismatches, byPath.size());
  fs::remove_all(work);
  return mismatches == 0 ? 0 : 1;
}
