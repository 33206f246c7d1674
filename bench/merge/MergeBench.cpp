// Folder merge against `cp -r` followed by `sha256sum -c` of the copies.
//
// Generates photos (a small JPEG with a tail of random bytes, about 1.25 MB each) in a source
// folder of a library, indexes it, reads it once so the page cache is warm, then times in
// alternating rounds on the same disk:
//   - the service's merge of the source into an empty target folder (each file written to a
//     temporary name, synced, read back and compared by digest, then renamed into place);
//   - `cp -r` of the source, then `sha256sum -c` over the copies with the sources' sums
//     (taken beforehand, not timed).
// Between rounds the copies are removed.
//
//   bin/bench_merge [photos, default 800]
#include "../BenchSupport.h"

#include "index/Database.h"
#include "index/Indexer.h"
#include "../support/BenchHome.h"

#include <httplib.h>
#include <nlohmann/json.hpp>
#include <vips/vips8>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double secondsSince(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

std::uintmax_t generate(const fs::path& folder, int photos) {
  fs::create_directories(folder);
  std::mt19937_64 rng(7);
  // A real small JPEG, so the index reads each copy as a photo; a random tail gives the size.
  const vips::VImage image = vips::VImage::gaussnoise(320, 240).cast(VIPS_FORMAT_UCHAR);
  void* buffer = nullptr;
  size_t length = 0;
  image.write_to_buffer(".jpg[Q=85]", &buffer, &length);
  const std::string head(static_cast<const char*>(buffer), length);
  g_free(buffer);
  std::uintmax_t bytes = 0;
  for (int i = 0; i < photos; ++i) {
    std::string data = head;
    data.resize(1'000'000 + rng() % 500'000);
    for (size_t b = head.size(); b + 8 <= data.size(); b += 8) {
      const std::uint64_t r = rng();
      std::memcpy(&data[b], &r, 8);
    }
    std::ofstream(folder / ("IMG_" + std::to_string(20000 + i) + ".jpg"), std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
    bytes += data.size();
  }
  return bytes;
}

void warm(const fs::path& folder) {
  std::vector<char> buffer(1 << 20);
  for (const auto& entry : fs::directory_iterator(folder)) {
    std::ifstream in(entry.path(), std::ios::binary);
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()))) {
    }
  }
}

// Starts the merge and polls it to its end; the seconds it took, or -1.
double merge(httplib::Client& client, const fs::path& target, const fs::path& source) {
  const nlohmann::json body = {{"target_folder", target.string()}, {"source_folder", source.string()},
                               {"trash_source_after", false}, {"scope", "local"}, {"protect_external_backups", true}};
  const auto t0 = Clock::now();
  const auto started = client.Post("/api/folders/merge/start", body.dump(), "application/json");
  if (!started || started->status != 200) return -1;
  const std::string job = nlohmann::json::parse(started->body).value("job_id", "");
  for (;;) {
    const auto status = client.Get(("/api/folders/merge/status?job_id=" + job).c_str());
    if (!status || status->status != 200) return -1;
    const auto state = nlohmann::json::parse(status->body).value("state", "");
    if (state == "done") return secondsSince(t0);
    if (state == "error") return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int photos = argc > 1 ? std::atoi(argv[1]) : 800;
  const fs::path work = fs::temp_directory_path() / ("orvane-bench-merge-" + std::to_string(::getpid()));
  bench::homeAt(work);
  const fs::path library = work / "library";
  const fs::path source = library / "Source";
  std::printf("generating %d photos in %s …\n", photos, source.c_str());
  const std::uintmax_t bytes = generate(source, photos);
  std::printf("%.2f GB\n", static_cast<double>(bytes) / 1e9);

  orvane::Database db((work / "index.sqlite").string());
  orvane::Indexer indexer(db, (work / "service").string());
  indexer.registerRoot(library.string(), "custom", "library");
  indexer.scanRoot(library.string(), nullptr);
  bench::LocalService service(db, (work / "service").string());

  const std::string sums = (work / "sums.txt").string();
  {
    std::vector<std::string> args{"sha256sum"};
    for (const auto& entry : fs::directory_iterator(source)) args.push_back(entry.path().filename().string());
    const fs::path here = fs::current_path();
    fs::current_path(source);
    bench::runProgram(args, sums);
    fs::current_path(here);
  }
  warm(source);

  std::vector<double> ours, theirs;
  for (int round = 0; round < 3; ++round) {
    const fs::path target = library / ("Target" + std::to_string(round));
    fs::create_directories(target);
    const double merged = merge(service.client(), target, source);
    if (merged < 0) {
      std::fprintf(stderr, "the merge failed\n");
      return 1;
    }
    ours.push_back(merged);

    const fs::path copy = work / ("cp" + std::to_string(round));
    const auto t0 = Clock::now();
    const int copied = bench::runProgram({"cp", "-r", source.string(), copy.string()}, "/dev/null");
    const fs::path here = fs::current_path();
    fs::current_path(copy);
    const int checked = bench::runProgram({"sha256sum", "--quiet", "-c", sums}, "/dev/null");
    fs::current_path(here);
    theirs.push_back(secondsSince(t0));
    if (copied != 0 || checked != 0) std::fprintf(stderr, "cp or sha256sum failed (%d, %d)\n", copied, checked);
    std::printf("round %d: merge %.2f s, cp -r + sha256sum -c %.2f s\n", round + 1, merged, theirs.back());
    fs::remove_all(copy);
    fs::remove_all(target);
  }
  const double gb = static_cast<double>(bytes) / 1e9;
  std::printf("median: merge %.2f s (%.0f MB/s), cp -r + sha256sum -c %.2f s (%.0f MB/s): %.0f %%\n", median(ours),
              gb * 1000 / median(ours), median(theirs), gb * 1000 / median(theirs), 100 * median(theirs) / median(ours));
  fs::remove_all(work);
  return 0;
}
