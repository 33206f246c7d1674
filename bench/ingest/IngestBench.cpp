// A card ingest to a primary and a backup folder, each file verified, against `cp -r` of the
// card to both folders followed by `xxhsum -c` of both copies (the sums of the card taken
// beforehand, not timed). Photos are a small JPEG with a random tail of about 8 MB, filed by
// the ingest under one capture date. Rounds alternate, each on fresh folders of the same
// disk. Target: the ingest at 80 % or more of the anchor's throughput, memory flat.
//
//   bin/bench_ingest [MB of photos, default 600]
#include "../BenchSupport.h"
#include "../support/BenchHome.h"

#include <httplib.h>
#include <nlohmann/json.hpp>
#include <vips/vips8>

#include <sys/resource.h>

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

// Sorts its own copy, so the caller's rounds keep their order. With an even count it takes the
// upper of the two middle values, and an empty list gives 0.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// Returns the total of bytes written, which is the size behind both throughput figures.
std::uintmax_t generate(const fs::path& folder, int megabytes) {
  fs::create_directories(folder);
  std::mt19937_64 rng(3);
  const vips::VImage image = vips::VImage::gaussnoise(320, 240).cast(VIPS_FORMAT_UCHAR);
  void* buffer = nullptr;
  size_t length = 0;
  // libvips allocates the buffer and leaves it to the caller, so it is copied into head and then
  // released with g_free.
  image.write_to_buffer(".jpg[Q=85]", &buffer, &length);
  const std::string head(static_cast<const char*>(buffer), length);
  g_free(buffer);
  std::uintmax_t bytes = 0;
  // One file for each full 8 MB: 600 gives 75 files of 8.0 to 8.1 million bytes. Less than 8 gives
  // none.
  for (int i = 0; i < megabytes / 8; ++i) {
    std::string data = head;
    data.resize(8'000'000 + rng() % 100'000);
    // Overwrites the zeros that resize appended, eight bytes at a time. Up to seven bytes at the
    // end stay zero. The JPEG at the front is left as it is and is the same in every file, so the
    // tails are what sets the files apart.
    for (size_t b = head.size(); b + 8 <= data.size(); b += 8) {
      const std::uint64_t r = rng();
      std::memcpy(&data[b], &r, 8);
    }
    std::ofstream(folder / ("IMG_" + std::to_string(1000 + i) + ".JPG"), std::ios::binary)
        .write(data.data(), static_cast<std::streamsize>(data.size()));
    bytes += data.size();
  }
  return bytes;
}

// Returns the seconds from the start request until the status first reads completed, or -1 if a
// request fails or the run ends any other way.
double ingest(httplib::Client& client, const fs::path& card, const fs::path& primary, const fs::path& backup) {
  const nlohmann::json body{{"source_path", card.string()},      {"primary_target", primary.string()},
                            {"backup_target", backup.string()},  {"template", "flat_ymd"},
                            {"allow_offline_backup_degrade", false}};
  const auto t0 = Clock::now();
  const auto started = client.Post("/api/ingest/start", body.dump(), "application/json");
  if (!started || started->status != 200) return -1;
  // The start request does not wait for the copies, so the end has to be polled for. A missing
  // status reads as an empty word and counts as a failure.
  for (;;) {
    const auto status = client.Get("/api/ingest/status");
    if (!status || status->status != 200) return -1;
    const std::string word = nlohmann::json::parse(status->body).value("status", "");
    if (word == "completed") return secondsSince(t0);
    if (word != "running") return -1;
    // Short against a run of seconds: the end is noticed about 5 ms late at worst, plus the status
    // request.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// The process's highest resident size so far, in kilobytes on Linux. It never falls, so a
// difference shows only growth above the earlier peak. Child processes such as cp are not in it.
long maxResidentKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  const int megabytes = argc > 1 ? std::atoi(argv[1]) : 600;
  if (VIPS_INIT(argv[0])) return 1;
  const fs::path work = fs::temp_directory_path() / ("orvane-bench-ingest-" + std::to_string(::getpid()));
  bench::homeAt(work);
  const fs::path card = work / "EOS_DIGITAL" / "DCIM" / "100CANON";
  std::printf("generating %d MB in %s …\n", megabytes, card.c_str());
  const std::uintmax_t bytes = generate(card, megabytes);
  const std::string sums = (work / "sums.txt").string();
  {
    std::vector<std::string> args{"xxhsum", "-H2"};
    // Bare file names, not paths, so that the same list of sums can be checked inside any copy of
    // the folder. This is why xxhsum runs with the card as current directory.
    for (const auto& entry : fs::directory_iterator(card)) args.push_back(entry.path().filename().string());
    const fs::path here = fs::current_path();
    fs::current_path(card);
    if (bench::runProgram(args, sums) != 0) {
      std::fprintf(stderr, "xxhsum failed (Debian package xxhash)\n");
      return 1;
    }
    fs::current_path(here);
  }

  orvane::Database db((work / "index.sqlite").string());
  bench::LocalService service(db, (work / "service").string());
  // Taken once the photos are written and the service is up, so what those needed is not charged
  // to the ingest.
  const long residentBefore = maxResidentKb();
  std::vector<double> ours, theirs;
  for (int round = 0; round < 3; ++round) {
    const fs::path a = work / ("primary" + std::to_string(round));
    const fs::path b = work / ("backup" + std::to_string(round));
    const double took = ingest(service.client(), work / "EOS_DIGITAL", a, b);
    if (took < 0) {
      std::fprintf(stderr, "the ingest failed\n");
      return 1;
    }
    ours.push_back(took);
    // Both results go before the anchor starts, so the disk holds two copies besides the card at a
    // time, not four.
    fs::remove_all(a);
    fs::remove_all(b);

    const fs::path ca = work / ("cp-a" + std::to_string(round));
    const fs::path cb = work / ("cp-b" + std::to_string(round));
    const auto t0 = Clock::now();
    // The target must not exist yet: cp then makes it the copy itself. In an existing folder it
    // would create 100CANON inside, and the bare names in the sums would not be found.
    bench::runProgram({"cp", "-r", card.string(), ca.string()}, "/dev/null");
    bench::runProgram({"cp", "-r", card.string(), cb.string()}, "/dev/null");
    const fs::path here = fs::current_path();
    for (const fs::path& copy : {ca, cb}) {
      // The names in the sums resolve against the current directory. That directory belongs to the
      // whole process, so it is put back after both checks.
      fs::current_path(copy);
      bench::runProgram({"xxhsum", "-c", sums}, "/dev/null");
    }
    fs::current_path(here);
    // Recorded before the copies are deleted, so the clean-up is not timed.
    theirs.push_back(secondsSince(t0));
    fs::remove_all(ca);
    fs::remove_all(cb);
    std::printf("round %d: ingest %.2f s, cp ×2 + xxhsum -c ×2 %.2f s\n", round + 1, ours.back(), theirs.back());
  }
  const double mb = static_cast<double>(bytes) / 1e6;
  // The card's bytes count once, though each side writes them twice. The share is the anchor's
  // time over ours: 4 s against 5 s is 80 %.
  std::printf("ingest of %.0f MB to two folders (median of 3): %.0f MB/s; anchor %.0f MB/s; ours at %.0f %% of the anchor; "
              "peak resident +%ld MB\n",
              mb, mb / median(ours), mb / median(theirs), 100 * median(theirs) / median(ours),
              (maxResidentKb() - residentBefore) / 1024);
  fs::remove_all(work);
  return 0;
}
