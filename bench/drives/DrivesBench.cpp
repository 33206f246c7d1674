// The drives workspace's two heavy answers, each beside what it is measured against.
//
// Verification: files of about 8 MB (a small JPEG with a random tail) are indexed; then in
// alternating rounds, each starting with the files dropped from the page cache (fadvise, so
// only these files leave it), `xxhsum -H2` (XXH128, the digest the service keeps) reads them
// all, and the service's verification job reads and checks them all. Target: the job reads at
// 80 % or more of xxhsum's throughput.
//
// Overview: an index of N photos, nine in ten with a content digest, spread over this
// computer and ten mounted volumes (folders named in a mount table of the bench's own); the
// median and worst of ten GET api/drives/overview. Target: under 300 ms for 100,000 photos.
//
//   bin/bench_drives [MB of files, default 480] [indexed photos, default 100000]
#include "../BenchSupport.h"

#include "base/Volumes.h"
#include "index/Database.h"
#include "index/Indexer.h"
#include "../support/BenchHome.h"

#include <fcntl.h>
#include <unistd.h>

#include <httplib.h>
#include <nlohmann/json.hpp>
#include <vips/vips8>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double secondsSince(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

std::vector<fs::path> generate(const fs::path& folder, int megabytes) {
  fs::create_directories(folder);
  std::mt19937_64 rng(11);
  const vips::VImage image = vips::VImage::gaussnoise(320, 240).cast(VIPS_FORMAT_UCHAR);
  void* buffer = nullptr;
  size_t length = 0;
  image.write_to_buffer(".jpg[Q=85]", &buffer, &length);
  const std::string head(static_cast<const char*>(buffer), length);
  g_free(buffer);
  std::vector<fs::path> files;
  for (int i = 0; i < megabytes / 8; ++i) {
    std::string data = head;
    data.resize(8'000'000 + rng() % 100'000);
    for (size_t b = head.size(); b + 8 <= data.size(); b += 8) {
      const std::uint64_t r = rng();
      std::memcpy(&data[b], &r, 8);
    }
    files.push_back(folder / ("IMG_" + std::to_string(10000 + i) + ".jpg"));
    std::ofstream(files.back(), std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
  }
  return files;
}

// Writes the files out and drops them, and only them, from the page cache.
void dropFromCache(const std::vector<fs::path>& files) {
  for (const auto& f : files) {
    const int fd = ::open(f.c_str(), O_RDONLY);
    if (fd < 0) continue;
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
  }
}

double verify(httplib::Client& client) {
  const auto t0 = Clock::now();
  if (auto started = client.Post("/api/drives/verify"); !started || started->status != 200) return -1;
  for (;;) {
    const auto status = client.Get("/api/drives/verify/status");
    if (!status || status->status != 200) return -1;
    if (!nlohmann::json::parse(status->body).value("running", true)) return secondsSince(t0);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void verificationRounds(const fs::path& work, int megabytes) {
  const fs::path library = work / "library";
  std::printf("generating %d MB in %s …\n", megabytes, library.c_str());
  const std::vector<fs::path> files = generate(library / "DCIM", megabytes);
  std::uintmax_t bytes = 0;
  for (const auto& f : files) bytes += fs::file_size(f);
  orvane::Database db((work / "index.sqlite").string());
  orvane::Indexer indexer(db, (work / "service").string());
  indexer.registerRoot(library.string(), "custom", "library");
  indexer.scanRoot(library.string(), nullptr);
  bench::LocalService service(db, (work / "service").string());

  std::vector<std::string> args{"xxhsum", "-H2"};
  for (const auto& f : files) args.push_back(f.string());
  std::vector<double> ours, theirs;
  for (int round = 0; round < 3; ++round) {
    dropFromCache(files);
    const auto t0 = Clock::now();
    if (bench::runProgram(args, "/dev/null") != 0) {
      std::fprintf(stderr, "xxhsum failed (Debian package xxhash)\n");
      return;
    }
    theirs.push_back(secondsSince(t0));
    dropFromCache(files);
    const double verified = verify(service.client());
    if (verified < 0) {
      std::fprintf(stderr, "the verification failed\n");
      return;
    }
    ours.push_back(verified);
    std::printf("round %d: verification %.2f s, xxhsum -H2 %.2f s\n", round + 1, ours.back(), theirs.back());
  }
  const double mb = static_cast<double>(bytes) / 1e6;
  std::printf("verification of %zu files, %.0f MB, cache dropped (median of 3): %.0f MB/s; xxhsum -H2 %.0f MB/s; "
              "ours at %.0f %% of xxhsum\n",
              files.size(), mb, mb / median(ours), mb / median(theirs), 100 * median(theirs) / median(ours));
}

void overviewRounds(const fs::path& work, int photos) {
  constexpr int kVolumes = 10;
  const fs::path media = work / "media";
  std::string table = "28 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n";
  for (int v = 0; v < kVolumes; ++v) {
    const fs::path mount = media / ("Drive" + std::to_string(v));
    fs::create_directories(mount);
    table += std::to_string(100 + v) + " 28 0:" + std::to_string(200 + v) + " / " + mount.string() +
             " rw - exfat /dev/fake" + std::to_string(v) + " rw\n";
  }
  std::ofstream(work / "mountinfo") << table;
  orvane::Volumes::setSources({.mountInfo = (work / "mountinfo").string(),
                               .sysDevBlock = (work / "no-sys").string(),
                               .byUuid = (work / "no-uuid").string(),
                               .userFolders = {media.string() + "/"}});

  orvane::Database db((work / "overview.sqlite").string());
  std::mt19937_64 rng(5);
  db.write([&](orvane::Connection& c) {
    auto file = c.prepare(
        "INSERT INTO files (path, name, ext, dir, group_key, size, mtime, stack_id, indexed_at, volume) "
        "VALUES (?, ?, 'jpg', ?, ?, ?, 0, ?, 1797000000, ?)");
    auto hash = c.prepare(
        "INSERT INTO content_hashes (path, size, mtime_ns, ctime_ns, head_hash, full_hash) VALUES (?, ?, 0, 0, ?, ?)");
    for (int i = 0; i < photos; ++i) {
      // Half on this computer, half over the volumes; a third of the contents exist twice.
      const int where = i % 2 == 0 ? -1 : static_cast<int>(rng() % kVolumes);
      const std::string dir = where < 0 ? "/home/me/Pictures/F" + std::to_string(i % 400)
                                        : (media / ("Drive" + std::to_string(where)) / ("D" + std::to_string(i % 50))).string();
      const std::string name = "IMG_" + std::to_string(i) + ".jpg";
      const std::string path = dir + "/" + name;
      const std::int64_t size = 2'000'000 + static_cast<std::int64_t>(rng() % 1'000'000);
      file.reset();
      file.bind(1, path).bind(2, name).bind(3, dir).bind(4, path).bind(5, size).bind(6, path);
      file.bind(7, where < 0 ? std::string("本机") : "Drive" + std::to_string(where));
      file.run();
      if (i % 10 == 9) continue;
      char digest[33];
      std::snprintf(digest, sizeof digest, "%032llx", static_cast<unsigned long long>(i % 3 == 0 ? i / 3 : i));
      hash.reset();
      hash.bind(1, path).bind(2, size).bind(3, std::string(digest)).bind(4, std::string(digest));
      hash.run();
    }
  });
  bench::LocalService service(db, (work / "service2").string());
  bench::Figures figures;
  for (int round = 0; round < 11; ++round) {
    const auto t0 = Clock::now();
    const auto reply = service.client().Get("/api/drives/overview");
    const double ms = secondsSince(t0) * 1000;
    if (!reply || reply->status != 200) {
      std::fprintf(stderr, "the overview failed\n");
      return;
    }
    if (round > 0) figures.add(ms);  // the first warms the reader's cache
  }
  std::printf("overview of %d volumes over %d photos: median %.0f ms, worst %.0f ms\n", kVolumes, photos,
              figures.at(0.5), figures.at(1.0));
}

}  // namespace

int main(int argc, char** argv) {
  const int megabytes = argc > 1 ? std::atoi(argv[1]) : 480;
  const int photos = argc > 2 ? std::atoi(argv[2]) : 100000;
  if (VIPS_INIT(argv[0])) return 1;
  const fs::path work = fs::temp_directory_path() / ("orvane-bench-drives-" + std::to_string(::getpid()));
  bench::homeAt(work);
  verificationRounds(work, megabytes);
  overviewRounds(work, photos);
  fs::remove_all(work);
  return 0;
}
