// Generates a corpus of photos with varied EXIF (sizes, cameras, lenses, GPS, RAW twins),
// then times, in interleaved rounds, the `exiv2` command in 8 processes reading the fields the
// index keeps and, through a running orvane-core as the application starts them
// ("api/scan/start", followed to its end on "api/gallery/progress"), a first scan into an empty
// index, a re-scan of the unchanged folder and a first scan of a tenth of the photos (hard links
// beside the corpus), whose ratio to the whole says whether the scan grows linearly; last
// `exiftool` in 8 processes over the same files. Both tools' readings are compared with the
// index's, file by file. ORVANE_BENCH_INPROCESS=1 also times the indexer in this process
// (another allocator's settings, no HTTP, no job), as a diagnostic.
#include "../BenchSupport.h"
#include "../support/BenchHome.h"
#include "../support/CoreService.h"

#include "index/Database.h"
#include "index/Indexer.h"

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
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

constexpr unsigned kProcesses = 8;
const char* kCameras[] = {"ILCE-7M4", "EOS R5", "NIKON Z 8", "X-T5", "iPhone 15 Pro", "DC-S5M2"};
const char* kLenses[] = {"FE 24-70mm F2.8 GM II", "RF24-70mm F2.8 L IS USM", "NIKKOR Z 24-120mm f/4 S",
                         "XF33mmF1.4 R LM WR", "iPhone 15 Pro back camera 6.765mm f/1.78", ""};
const int kSizes[][2] = {{640, 480}, {800, 600}, {1200, 800}, {600, 900}, {1600, 1200}, {2400, 800}};
// What the anchor reads: the same fields as the index (pixel size comes from the JPEG's frame
// header, which exiv2 reads with the metadata whatever keys it prints).
const char* kExiv2Keys[] = {"Exif.Photo.DateTimeOriginal", "Exif.Image.Model",  "Exif.Photo.LensModel",
                            "Exif.Image.Orientation",      "Exif.GPSInfo.GPSLatitude", "Exif.GPSInfo.GPSLatitudeRef",
                            "Exif.GPSInfo.GPSLongitude",   "Exif.GPSInfo.GPSLongitudeRef"};

struct Expected {
  std::string time;
  std::string camera;
  std::string lens;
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
    data["Exif.Image.Orientation"] = uint16_t(1);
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

// Processor time of this process and of its waited-for children, in seconds.
double cpuSeconds(int who) {
  rusage usage{};
  ::getrusage(who, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Writes the corpus unless the folder already holds one of this size (a corpus of 100,000
// photos takes minutes to write, and the figures want a warm page cache anyway).
void writeCorpus(const fs::path& corpus, int count) {
  const fs::path marker = corpus / ".bench-count";
  if (std::ifstream in(marker); in) {
    int written = 0;
    in >> written;
    if (written == count) {
      std::cout << "reusing the corpus in " << corpus << std::endl;
      return;
    }
  }
  fs::remove_all(corpus);
  fs::create_directories(corpus);
  // Base images: one JPEG and one TIFF per size, smooth with mild grain so that 100,000 of
  // them fit on a small disk; EXIF differs per file.
  std::vector<std::vector<unsigned char>> jpegs;
  std::vector<std::vector<unsigned char>> tiffs;
  for (const auto& size : kSizes) {
    const vips::VImage grain = vips::VImage::gaussnoise(size[0], size[1], vips::VImage::option()->set("sigma", 6.0));
    const vips::VImage ramp = vips::VImage::xyz(size[0], size[1])[0] * (200.0 / size[0]);
    const vips::VImage image = (grain * 0.5 + ramp).cast(VIPS_FORMAT_UCHAR).bandjoin({grain.cast(VIPS_FORMAT_UCHAR),
                                                                                    ramp.cast(VIPS_FORMAT_UCHAR)});
    jpegs.push_back(encode(image, ".jpg[Q=85]"));
    tiffs.push_back(encode(image.resize(0.25), ".tif"));
  }

  std::cout << "generating " << count << " photos in " << corpus << " …" << std::endl;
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
    std::snprintf(name, sizeof name, "IMG_%06d", i);
    // Every tenth shot is RAW+JPEG: the twin is a TIFF-structured DNG of the same shot.
    plan.emplace_back(dir / (std::string(name) + ".JPG"), e);
    if (i % 10 == 0) plan.emplace_back(dir / (std::string(name) + ".DNG"), e);
  }
  for (const auto& [path, e] : plan) fs::create_directories(path.parent_path());
  std::atomic<size_t> next{0};
  std::vector<std::thread> writers;
  for (unsigned t = 0; t < std::max(2u, std::thread::hardware_concurrency()); ++t) {
    writers.emplace_back([&] {
      for (size_t i; (i = next.fetch_add(1)) < plan.size();) {
        const auto& [path, e] = plan[i];
        const bool raw = path.extension() == ".DNG";
        const size_t base = i % jpegs.size();
        writeFile(path, withExif(raw ? tiffs[base] : jpegs[base], e));
      }
    });
  }
  for (auto& w : writers) w.join();
  std::ofstream(marker) << count;
  std::cout << plan.size() << " files written" << std::endl;
}

// Runs jobs(i) for i in [0, count) on kProcesses threads, each running one program at a time.
template <class Job>
void onEightProcesses(size_t count, Job job) {
  std::atomic<size_t> next{0};
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < kProcesses; ++t) {
    threads.emplace_back([&] {
      for (size_t i; (i = next.fetch_add(1)) < count;) job(i);
    });
  }
  for (auto& t : threads) t.join();
}

// The files split into kProcesses equal shares.
std::vector<std::vector<std::string>> shares(const std::vector<std::string>& files) {
  std::vector<std::vector<std::string>> out(kProcesses);
  for (size_t i = 0; i < files.size(); ++i) out[i * kProcesses / files.size()].push_back(files[i]);
  return out;
}

// exiv2 in 8 processes, each over its share of the files in runs of at most 2,000 paths on the
// command line; the output of run i goes to outDir/exiv2-i.txt.
void runExiv2(const std::vector<std::string>& files, const fs::path& outDir) {
  onEightProcesses(kProcesses, [&](size_t share) {
    const auto mine = shares(files)[share];
    for (size_t start = 0, run = 0; start < mine.size(); start += 2000, ++run) {
      std::vector<std::string> args{"exiv2", "-q", "-Pkv"};
      for (const char* key : kExiv2Keys) args.insert(args.end(), {"-K", key});
      args.insert(args.end(), mine.begin() + static_cast<long>(start),
                  mine.begin() + static_cast<long>(std::min(mine.size(), start + 2000)));
      bench::runProgram(args, (outDir / ("exiv2-" + std::to_string(share) + "-" + std::to_string(run) + ".txt")).string());
    }
  });
}

// exiftool in 8 processes, each reading its share from an argument file.
void runExiftool(const std::vector<std::string>& files, const fs::path& outDir) {
  const auto parts = shares(files);
  onEightProcesses(kProcesses, [&](size_t share) {
    const fs::path list = outDir / ("exiftool-" + std::to_string(share) + ".args");
    {
      std::ofstream out(list);
      for (const auto& f : parts[share]) out << f << '\n';
    }
    bench::runProgram({"exiftool", "-json", "-q", "-n", "-DateTimeOriginal", "-Model", "-LensModel", "-ImageWidth",
                       "-ImageHeight", "-Orientation", "-GPSLatitude", "-GPSLongitude", "-@", list.string()},
                      (outDir / ("exiftool-" + std::to_string(share) + ".json")).string());
  });
}

double rationalDegrees(const std::string& text) {
  std::istringstream in(text);
  double total = 0;
  double scale = 1;
  std::string part;
  while (in >> part) {
    const auto slash = part.find('/');
    const double value = std::atof(part.substr(0, slash).c_str()) /
                         (slash == std::string::npos ? 1 : std::atof(part.substr(slash + 1).c_str()));
    total += value / scale;
    scale *= 60;
  }
  return total;
}

// exiv2's lines "path  key  value" as path → key → value.
std::map<std::string, std::map<std::string, std::string>> readExiv2(const fs::path& outDir) {
  std::map<std::string, std::map<std::string, std::string>> byPath;
  for (const auto& entry : fs::directory_iterator(outDir)) {
    if (entry.path().filename().string().rfind("exiv2-", 0) != 0) continue;
    std::ifstream in(entry.path());
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string path;
      std::string key;
      fields >> path >> key;
      std::string value;
      std::getline(fields >> std::ws, value);
      byPath[path][key] = value;
    }
  }
  return byPath;
}

std::map<std::string, nlohmann::json> readExiftool(const fs::path& outDir) {
  std::map<std::string, nlohmann::json> byPath;
  for (unsigned share = 0; share < kProcesses; ++share) {
    std::ifstream in(outDir / ("exiftool-" + std::to_string(share) + ".json"));
    const auto tool = nlohmann::json::parse(in, nullptr, false);
    if (!tool.is_array()) continue;
    for (const auto& item : tool) byPath[item.value("SourceFile", "")] = item;
  }
  return byPath;
}

struct Row {
  std::string path;
  std::string time;
  std::string camera;
  std::string lens;
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::optional<double> lat;
  std::optional<double> lon;
};

std::vector<Row> indexRows(orvane::Database& db) {
  std::vector<Row> rows;
  auto st = db.reader().prepare(
      "SELECT path, capture_time, camera_model, lens_model, width, height, latitude, longitude FROM files");
  while (st.step()) {
    rows.push_back(Row{st.text(0), st.optText(1).value_or(""), st.optText(2).value_or(""), st.optText(3).value_or(""),
                       st.optInt64(4).value_or(0), st.optInt64(5).value_or(0), st.optReal(6), st.optReal(7)});
  }
  return rows;
}

bool near(double a, double b) { return std::fabs(a - b) < 1e-6; }

int differingFromExiftool(const std::vector<Row>& rows, const std::map<std::string, nlohmann::json>& tool) {
  int mismatches = 0;
  for (const Row& r : rows) {
    const auto it = tool.find(r.path);
    const bool same = it != tool.end() && it->second.value("DateTimeOriginal", "") == r.time &&
                      it->second.value("Model", "") == r.camera && it->second.value("LensModel", "") == r.lens &&
                      it->second.value("ImageWidth", 0) == r.width && it->second.value("ImageHeight", 0) == r.height &&
                      near(it->second.value("GPSLatitude", 0.0), r.lat.value_or(0)) &&
                      near(it->second.value("GPSLongitude", 0.0), r.lon.value_or(0));
    if (!same && mismatches++ < 5) {
      std::cout << "exiftool differs: " << r.path << " " << (it == tool.end() ? "missing" : it->second.dump())
                << std::endl;
    }
  }
  return mismatches;
}

int differingFromExiv2(const std::vector<Row>& rows,
                       const std::map<std::string, std::map<std::string, std::string>>& tool) {
  int mismatches = 0;
  for (const Row& r : rows) {
    const auto it = tool.find(r.path);
    bool same = it != tool.end();
    if (same) {
      const auto value = [&](const char* key) {
        const auto v = it->second.find(key);
        return v == it->second.end() ? std::string() : v->second;
      };
      const double sLat = value("Exif.GPSInfo.GPSLatitudeRef") == "S" ? -1 : 1;
      const double sLon = value("Exif.GPSInfo.GPSLongitudeRef") == "W" ? -1 : 1;
      same = value("Exif.Photo.DateTimeOriginal") == r.time && value("Exif.Image.Model") == r.camera &&
             value("Exif.Photo.LensModel") == r.lens &&
             near(sLat * rationalDegrees(value("Exif.GPSInfo.GPSLatitude")), r.lat.value_or(0)) &&
             near(sLon * rationalDegrees(value("Exif.GPSInfo.GPSLongitude")), r.lon.value_or(0));
    }
    if (!same && mismatches++ < 5) std::cout << "exiv2 differs: " << r.path << std::endl;
  }
  return mismatches;
}

// What the last scan did: its summary in the task overview.
nlohmann::json lastScanSummary(const bench::CoreService& service) {
  const auto res = service.client()->Get("/api/gallery/progress");
  if (!res || res->status != 200) return nlohmann::json::object();
  const auto progress = nlohmann::json::parse(res->body, nullptr, false);
  return progress.value("last_jobs", nlohmann::json::object()).value("scan", nlohmann::json::object()).value(
      "summary", nlohmann::json::object());
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  if (VIPS_INIT(argv[0])) return 1;
  const fs::path work = fs::temp_directory_path() / ("orvane-bench-scan-" + std::to_string(::getpid()));
  // ORVANE_BENCH_CORPUS keeps the corpus for the next run (remove it by hand).
  const char* kept = std::getenv("ORVANE_BENCH_CORPUS");
  const fs::path corpus = kept && kept[0] == '/' ? fs::path(kept) : work / "corpus";
  fs::create_directories(work);
  writeCorpus(corpus, count);
  // The service scans folders in its home folder: the corpus's folder stands for it.
  bench::homeAt(corpus.parent_path());

  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(corpus)) {
    if (entry.is_regular_file() && entry.path().filename().string()[0] != '.') files.push_back(entry.path().string());
  }
  std::sort(files.begin(), files.end());

  // The first tenth of the shots, with their twins, as a root of its own: hard links, so the
  // same inodes and the same page cache as the whole.
  const fs::path tenth = corpus.string() + "-tenth";
  fs::remove_all(tenth);
  size_t tenthFiles = 0;
  for (const auto& file : files) {
    const fs::path path(file);
    if (std::atoi(path.stem().string().c_str() + 4) >= count / 10) continue;  // IMG_000123
    const fs::path link = tenth / fs::relative(path, corpus);
    fs::create_directories(link.parent_path());
    fs::create_hard_link(path, link);
    ++tenthFiles;
  }

  std::vector<double> exiv2Wall;
  std::vector<double> exiv2Cpu;
  std::vector<double> firstWall;
  std::vector<double> firstCpu;
  std::vector<double> againWall;
  std::vector<double> againCpu;
  std::vector<double> settledWall;
  std::vector<double> settledCpu;
  std::vector<double> tenthWall;
  std::vector<double> loads;
  std::vector<Row> rows;
  std::int64_t added = 0;
  const fs::path toolOut = work / "tools";
  // ORVANE_BENCH_COLD=1 empties the page cache before exiv2 and before the first scan (as root),
  // as a first scan of photos never read since the machine started finds it.
  const char* coldEnv = std::getenv("ORVANE_BENCH_COLD");
  const bool cold = coldEnv && std::string(coldEnv) == "1";
  const char* inProcessEnv = std::getenv("ORVANE_BENCH_INPROCESS");
  const bool inProcess = inProcessEnv && std::string(inProcessEnv) == "1";
  const auto dropCaches = [cold] {
    if (!cold) return;
    ::sync();
    if (!(std::ofstream("/proc/sys/vm/drop_caches") << "1" << std::flush)) {
      std::cerr << "cannot empty the page cache (needs root)" << std::endl;
      std::exit(2);
    }
  };
  // A warm run reads every file once first: a machine that pages out file cache left idle for a
  // minute would otherwise give the first round's exiv2 a cold start.
  if (!cold) {
    onEightProcesses(files.size(), [&](size_t i) {
      std::ifstream(files[i], std::ios::binary).ignore(std::numeric_limits<std::streamsize>::max());
    });
  }
  for (int round = 0; round < rounds; ++round) {
    fs::remove_all(toolOut);
    fs::create_directories(toolOut);
    const double loadBefore = bench::loadAverage();
    dropCaches();
    double cpu0 = cpuSeconds(RUSAGE_CHILDREN);
    auto t0 = Clock::now();
    runExiv2(files, toolOut);
    exiv2Wall.push_back(seconds(Clock::now() - t0));
    exiv2Cpu.push_back(cpuSeconds(RUSAGE_CHILDREN) - cpu0);

    const fs::path roundDir = work / ("round" + std::to_string(round));
    fs::remove_all(roundDir);
    {
      bench::CoreService service(roundDir / "service");
      dropCaches();
      const double serviceCpu0 = service.cpuSeconds();
      t0 = Clock::now();
      if (!service.scan(corpus, std::chrono::milliseconds(5))) return 1;
      firstWall.push_back(seconds(Clock::now() - t0));
      firstCpu.push_back(service.cpuSeconds() - serviceCpu0);
      const double againCpu0 = service.cpuSeconds();
      t0 = Clock::now();
      if (!service.scan(corpus, std::chrono::milliseconds(5))) return 1;
      againWall.push_back(seconds(Clock::now() - t0));
      againCpu.push_back(service.cpuSeconds() - againCpu0);
      // The first scan's log copy and returned memory fall into the re-scan right after it;
      // the next one shows what a re-scan costs by itself.
      const double settledCpu0 = service.cpuSeconds();
      t0 = Clock::now();
      if (!service.scan(corpus, std::chrono::milliseconds(5))) return 1;
      settledWall.push_back(seconds(Clock::now() - t0));
      settledCpu.push_back(service.cpuSeconds() - settledCpu0);
      const auto summary = lastScanSummary(service);
      added = std::max(added, summary.value("unchanged", std::int64_t{0}));
      if (summary.value("added", 0) + summary.value("updated", 0) + summary.value("removed", 0) != 0) {
        std::cout << "re-scan found changes: " << summary.dump() << std::endl;
      }
      service.terminate();
      if (round == rounds - 1) {
        orvane::Database db((roundDir / "service" / "index.sqlite").string());
        rows = indexRows(db);
      }
    }
    fs::remove_all(roundDir);
    {
      bench::CoreService service(roundDir / "service");
      dropCaches();
      t0 = Clock::now();
      if (!service.scan(tenth, std::chrono::milliseconds(5))) return 1;
      tenthWall.push_back(seconds(Clock::now() - t0));
      const auto summary = lastScanSummary(service);
      if (summary.value("added", std::int64_t{0}) != static_cast<std::int64_t>(tenthFiles)) {
        std::cout << "tenth: " << summary.dump() << " of " << tenthFiles << " files" << std::endl;
      }
    }
    fs::remove_all(roundDir);
    loads.push_back((loadBefore + bench::loadAverage()) / 2);
    std::printf("round %d: exiv2 x8 %.2f s (%.1f s CPU), first scan %.2f s (%.1f s CPU, %.2fx), "
                "re-scan %.3f s (%.2f s CPU), again %.3f s (%.2f s CPU), tenth %.3f s (%.1fx), load %.1f\n",
                round + 1, exiv2Wall.back(), exiv2Cpu.back(), firstWall.back(), firstCpu.back(),
                firstWall.back() / exiv2Wall.back(), againWall.back(), againCpu.back(), settledWall.back(),
                settledCpu.back(), tenthWall.back(), firstWall.back() / tenthWall.back(), loads.back());
    std::fflush(stdout);

    if (inProcess) {
      // Diagnostic: the indexer in this process, no service around it.
      fs::create_directories(roundDir);
      orvane::Database db((roundDir / "index.sqlite").string());
      orvane::Indexer indexer(db, (roundDir / "service").string());
      dropCaches();
      t0 = Clock::now();
      indexer.scanRoot(corpus.string(), nullptr);
      const double inFirst = seconds(Clock::now() - t0);
      t0 = Clock::now();
      indexer.scanRoot(corpus.string(), nullptr);
      std::printf("  diagnostic, in this process: first scan %.2f s, re-scan %.3f s\n", inFirst,
                  seconds(Clock::now() - t0));
      fs::remove_all(roundDir);
    }
  }
  const auto exiv2Readings = readExiv2(toolOut);

  // exiftool takes minutes over 100,000 files; ORVANE_BENCH_EXIFTOOL=0 leaves it out.
  const char* withExiftool = std::getenv("ORVANE_BENCH_EXIFTOOL");
  const bool exiftool = !withExiftool || std::string(withExiftool) != "0";
  double cpu0 = cpuSeconds(RUSAGE_CHILDREN);
  auto t0 = Clock::now();
  if (exiftool) runExiftool(files, toolOut);
  const double exiftoolWall = seconds(Clock::now() - t0);
  const double exiftoolCpu = cpuSeconds(RUSAGE_CHILDREN) - cpu0;
  const auto exiftoolReadings = readExiftool(toolOut);

  const auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  const double files_ = static_cast<double>(added);
  std::printf("files:                 %lld (%lld twins), %d rounds, load %.1f-%.1f\n", static_cast<long long>(added),
              static_cast<long long>(files.size()) - count, rounds,
              *std::min_element(loads.begin(), loads.end()), *std::max_element(loads.begin(), loads.end()));
  std::printf("exiv2 x8:              median %.2f s  %.0f files/s\n", median(exiv2Wall), files_ / median(exiv2Wall));
  std::printf("first scan:            median %.2f s  %.0f files/s, %.1f cores busy\n", median(firstWall),
              files_ / median(firstWall), median(firstCpu) / median(firstWall));
  std::printf("re-scan, unchanged:    median %.3f s (%.2f s CPU); the next one %.3f s (%.2f s CPU)\n",
              median(againWall), median(againCpu), median(settledWall), median(settledCpu));
  if (exiftool) {
    std::printf("exiftool x8:           %.2f s (%.1f s CPU)  %.0f files/s\n", exiftoolWall, exiftoolCpu,
                files_ / exiftoolWall);
  }
  std::printf("first scan / exiv2 x8: %.2f (per round:", median(firstWall) / median(exiv2Wall));
  for (int r = 0; r < rounds; ++r) std::printf(" %.2f", firstWall[size_t(r)] / exiv2Wall[size_t(r)]);
  std::printf(")\n");
  std::printf("first scan of a tenth:  median %.3f s  (%zu files)\n", median(tenthWall), tenthFiles);
  std::printf("first scan / its tenth: %.1fx (per round:", median(firstWall) / median(tenthWall));
  for (int r = 0; r < rounds; ++r) std::printf(" %.1f", firstWall[size_t(r)] / tenthWall[size_t(r)]);
  std::printf(")\n");
  if (exiftool) std::printf("exiftool x8 / first scan: %.1fx\n", exiftoolWall / median(firstWall));
  const int fromExiv2 = differingFromExiv2(rows, exiv2Readings);
  const int fromExiftool = exiftool ? differingFromExiftool(rows, exiftoolReadings) : 0;
  std::printf("fields differing: from exiv2 %d, from exiftool %d of %zu files\n", fromExiv2, fromExiftool, rows.size());
  fs::remove_all(work);
  fs::remove_all(tenth);
  return fromExiv2 == 0 && fromExiftool == 0 ? 0 : 1;
}
