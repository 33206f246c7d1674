// Exact-duplicate search against rmlint and jdupes.
//
// Part 1, a photo folder: generates photos (a small JPEG with a tail of random bytes, so every
// file is unique and sizes vary), copies some of them, indexes the folder, reads it once so
// the page cache is warm, then times in alternating rounds the service's first search (an
// empty digest table), `rmlint -T df` and `jdupes -r` over the same folder, checks that all
// three find the same sets, and times a search with nothing changed.
//
// Part 2, paging: a synthetic index of many small files with many groups, served on a
// loopback port; times the first search, pages across the list, the cleanup plan and a search
// with nothing changed.
//
//   bin/bench_duplicates [photos, default 1000] [copies, default 300] [synthetic files, default 100000]
#include "../BenchSupport.h"

#include "content/DuplicateFinder.h"
#include "index/Database.h"
#include "index/Indexer.h"
#include "index/Revision.h"
#include "../support/BenchHome.h"

#include <unistd.h>

#include <httplib.h>
#include <nlohmann/json.hpp>
#include <vips/vips8>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace orvane;

namespace {

double secondsSince(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// Takes the vector by value, so sorting leaves the caller's order alone; photoFolder later prints
// the rounds in the order they ran. An even count yields the upper of the two middle values: of
// four, the third. An empty vector gives 0.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// The rank is p times the count, cut down to an integer: of 10 sorted values, 0.5 picks index 5
// and 0.99 picks index 9. The min keeps p = 1 on the last element. size() - 1 would wrap on an
// empty vector, so that case returns 0 first.
double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

void writeFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

using Sets = std::set<std::set<std::string>>;

// jdupes prints each set as lines of paths, sets apart by an empty line.
Sets jdupesSets(const std::string& file) {
  Sets sets;
  std::ifstream in(file);
  std::set<std::string> current;
  for (std::string line; std::getline(in, line);) {
    if (line.empty()) {
      // A group counts as a set from two paths up, so stray blank lines add nothing.
      if (current.size() >= 2) sets.insert(current);
      current.clear();
    } else {
      current.insert(line);
    }
  }
  // Keeps the last set when the output ends without a closing empty line.
  if (current.size() >= 2) sets.insert(current);
  return sets;
}

// rmlint's JSON: one entry per duplicate file, with the digest of its set.
Sets rmlintSets(const std::string& file) {
  std::ifstream in(file);
  // With exceptions off, a missing or malformed report parses to a discarded value, which is not
  // an array. The result is then no sets, which shows up in the comparison instead of ending the
  // run.
  const auto doc = nlohmann::json::parse(in, nullptr, false);
  std::map<std::string, std::set<std::string>> byDigest;
  if (doc.is_array()) {
    for (const auto& entry : doc) {
      // Entries of another type, or with none, are passed over; the rest gather under their
      // checksum whatever order they come in.
      if (entry.value("type", "") == "duplicate_file") byDigest[entry.value("checksum", "")].insert(entry.value("path", ""));
    }
  }
  Sets sets;
  for (auto& [digest, paths] : byDigest) sets.insert(paths);
  return sets;
}

// Joins the kept file, the ones to delete and the protected backups, because the other tools know
// nothing of these roles. What is compared is only which files are identical, and nested std::sets
// make the order irrelevant.
Sets orvaneSets(const DuplicateListing& listing) {
  Sets sets;
  for (const auto& group : listing.groups) {
    std::set<std::string> set{group.keep->path};
    for (const auto* f : group.toDelete) set.insert(f->path);
    for (const auto* f : group.protectedBackups) set.insert(f->path);
    sets.insert(set);
  }
  return sets;
}

// Puts the database back to the state before any search. The revision is bumped along with the
// delete because photoFolder uses one finder for all its rounds.
void forgetDigests(Database& db) {
  db.write([](Connection& c) {
    c.exec("DELETE FROM content_hashes");
    Revision::bump(c, {"duplicates"});
  });
}

// Raises the revision without touching a file or a digest, so the next search meets a new revision
// but has no content to read again.
void bumpRevision(Database& db) {
  db.write([](Connection& c) { Revision::bump(c, {"gallery"}); });
}

void warm(const fs::path& folder) {
  std::vector<char> buffer(1 << 20);
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    // The final short read ends the loop, yet its bytes have been read by then, so the tail of
    // each file is covered too.
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()))) {
    }
  }
}

void photoFolder(const fs::path& work, int photos, int copies) {
  const fs::path corpus = work / "photos";
  std::mt19937_64 rng(11);
  const vips::VImage image = vips::VImage::gaussnoise(320, 240).cast(VIPS_FORMAT_UCHAR);
  void* buffer = nullptr;
  size_t length = 0;
  image.write_to_buffer(".jpg[Q=85]", &buffer, &length);
  // The bytes are copied into a string that the writer threads can share, so the buffer libvips
  // allocated can be freed right away.
  const std::string jpeg(static_cast<const char*>(buffer), length);
  g_free(buffer);

  std::printf("generating %d photos and %d copies in %s …\n", photos, copies, corpus.c_str());
  std::vector<fs::path> originals;
  for (int i = 0; i < photos; ++i) {
    // A hundred photos go into each folder: photo 250 becomes 2024-3/IMG_10250.jpg.
    const fs::path dir = corpus / ("2024-" + std::to_string(1 + i / 100));
    fs::create_directories(dir);
    originals.push_back(dir / ("IMG_" + std::to_string(10000 + i) + ".jpg"));
  }
  std::atomic<size_t> next{0};
  std::vector<std::thread> writers;
  for (unsigned t = 0; t < 4; ++t) {
    // The seed is drawn here on the main thread as each writer is created, so rng is not shared
    // and every writer has its own random stream.
    writers.emplace_back([&, seed = rng()] {
      std::mt19937_64 local(seed);
      // fetch_add hands each index to exactly one writer. Which writer gets it depends on
      // scheduling, so the bytes and size of a given photo can differ between runs despite the
      // fixed seed.
      for (size_t i; (i = next.fetch_add(1)) < originals.size();) {
        std::string bytes = jpeg;
        // Adds 700,000 to 1,299,999 bytes.
        const size_t tail = 700'000 + local() % 600'000;
        bytes.resize(jpeg.size() + tail);
        // Fills whole 8-byte words only; up to 7 bytes at the end keep the zeros from resize.
        for (size_t b = jpeg.size(); b + 8 <= bytes.size(); b += 8) {
          const std::uint64_t r = local();
          std::memcpy(&bytes[b], &r, 8);
        }
        writeFile(originals[i], bytes);
      }
    });
  }
  // The copies below read these files, so all of them must be complete first.
  for (auto& w : writers) w.join();
  fs::create_directories(corpus / "Backup");
  for (int c = 0; c < copies; ++c) {
    // Spreads the sources evenly over the photos: with 1000 photos and 300 copies, copy 1 takes
    // photo 3 and copy 299 takes photo 996. With more copies than photos a source repeats, and the
    // number in front of the name keeps the targets apart.
    const fs::path& from = originals[static_cast<size_t>(c) * originals.size() / static_cast<size_t>(copies)];
    fs::copy_file(from, corpus / "Backup" / (std::to_string(c) + "_" + from.filename().string()));
  }
  std::uintmax_t bytes = 0;
  for (const auto& e : fs::recursive_directory_iterator(corpus)) bytes += e.is_regular_file() ? e.file_size() : 0;
  std::printf("%d files, %.2f GB\n", photos + copies, static_cast<double>(bytes) / 1e9);

  Database db((work / "photos.sqlite").string());
  Indexer indexer(db, (work / "service").string());
  indexer.registerRoot(corpus.string(), "custom", "photos");
  const auto scanned = indexer.scanRoot(corpus.string(), nullptr);
  std::printf("indexed %lld files\n", static_cast<long long>(scanned.seen));
  warm(corpus);

  DuplicateFinder finder(db);
  const DuplicatePolicy policy{true, false, false};
  std::vector<double> ours, rmlint, jdupes;
  Sets found, rmlintFound, jdupesFound;
  const std::string out = (work / "out.txt").string();
  for (int round = 0; round < 3; ++round) {
    // Done before the clock starts, so clearing the table is not part of the measured time.
    forgetDigests(db);
    auto t0 = Clock::now();
    const auto listing = finder.listing(policy);
    ours.push_back(secondsSince(t0));
    found = orvaneSets(*listing);

    t0 = Clock::now();
    bench::runProgram({"rmlint", "-T", "df", "-o", "json:" + out, corpus.string()}, "/dev/null");
    rmlint.push_back(secondsSince(t0));
    // Both tools leave their result in the same file, so it has to be parsed before jdupes
    // overwrites it. Parsing comes after the clock has been read.
    rmlintFound = rmlintSets(out);

    t0 = Clock::now();
    bench::runProgram({"jdupes", "-r", "-q", corpus.string()}, out);
    jdupes.push_back(secondsSince(t0));
    jdupesFound = jdupesSets(out);
  }
  std::printf("first search (digests from scratch), 3 rounds, median: orvane %.3f s, rmlint %.3f s, jdupes -r %.3f s\n",
              median(ours), median(rmlint), median(jdupes));
  std::printf("  all rounds: orvane");
  for (double s : ours) std::printf(" %.3f", s);
  std::printf(" | rmlint");
  for (double s : rmlint) std::printf(" %.3f", s);
  std::printf(" | jdupes");
  for (double s : jdupes) std::printf(" %.3f", s);
  std::printf("\n");
  // The sets are overwritten in each round, so this compares those of the last one.
  std::printf("sets: orvane %zu, rmlint %zu, jdupes %zu; the same sets: %s\n", found.size(), rmlintFound.size(),
              jdupesFound.size(), found == jdupesFound && found == rmlintFound ? "yes" : "NO");

  std::vector<double> rerun, restarted;
  for (int i = 0; i < 5; ++i) {
    // One bump serves both timings: finder has been through the earlier searches, while fresh is
    // handed nothing but the database and its stored digests.
    bumpRevision(db);
    auto t0 = Clock::now();
    finder.listing(policy);
    rerun.push_back(secondsSince(t0) * 1000);
    DuplicateFinder fresh(db);  // as after a restart of the service
    t0 = Clock::now();
    fresh.listing(policy);
    restarted.push_back(secondsSince(t0) * 1000);
  }
  std::printf("search with nothing changed: %.1f ms median (a new revision), %.1f ms after a restart\n", median(rerun),
              median(restarted));
}

void paging(const fs::path& work, int files) {
  const fs::path root = work / "synthetic";
  std::mt19937_64 rng(5);
  std::printf("writing %d small files for the synthetic index …\n", files);
  struct Planned {
    std::string path;
    std::string content;
  };
  std::vector<Planned> planned;
  planned.reserve(static_cast<size_t>(files));
  // Three in ten files belong to a set of two to four identical ones.
  int id = 0;
  while (static_cast<int>(planned.size()) < files) {
    // The chance applies to each draw, not to each file. A set has three members on average, so
    // ten draws give about 9 files in sets and 7 single ones, a little over half of all files.
    const bool duplicated = rng() % 10 < 3;
    const int members = duplicated ? 2 + static_cast<int>(rng() % 3) : 1;
    std::string content(200 + rng() % 3000, '\0');
    for (auto& ch : content) ch = static_cast<char>(rng());
    // The second condition stops at the requested count, which can cut the last set short, even to
    // a single file.
    for (int m = 0; m < members && static_cast<int>(planned.size()) < files; ++m) {
      // Directories hold 500 files by position, so file 1234 lands in d2 and a set may straddle
      // two directories. Members share the id and differ in m, which keeps paths unique.
      const std::string dir = (root / ("d" + std::to_string(planned.size() / 500))).string();
      planned.push_back({dir + "/IMG_" + std::to_string(id) + "_" + std::to_string(m) + ".jpg", content});
    }
    ++id;
  }
  // Made up front on one thread, so the writers find every directory in place.
  for (const auto& p : planned) fs::create_directories(fs::path(p.path).parent_path());
  std::atomic<size_t> next{0};
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([&] {
      for (size_t i; (i = next.fetch_add(1)) < planned.size();) writeFile(planned[i].path, planned[i].content);
    });
  }
  for (auto& w : writers) w.join();

  Database db((work / "synthetic.sqlite").string());
  db.write([&](Connection& c) {
    auto insert = c.prepare(
        "INSERT INTO files (path, name, ext, dir, group_key, size, mtime, width, height, media_type, semantic_category, "
        "source, volume, stack_id, online, indexed_at) VALUES (?1, ?2, 'jpg', ?3, ?4, ?5, ?6, 6000, 4000, 'photo', "
        "'未分类', '相机', '本机', ?7, 1, 0)");
    for (size_t i = 0; i < planned.size(); ++i) {
      const fs::path path(planned[i].path);
      insert.reset();
      // The rows are written directly, without the indexer. Size must match the file on disk;
      // group key and stack id differ for every row, so no two files are tied together by them.
      insert.bind(1, planned[i].path)
          .bind(2, path.filename().string())
          .bind(3, path.parent_path().string())
          .bind(4, planned[i].path)
          .bind(5, static_cast<std::int64_t>(planned[i].content.size()))
          .bind(6, 1.6e9 + static_cast<double>(i))
          .bind(7, "st_" + std::to_string(i))
          .run();
    }
    Revision::bump(c, {"duplicates"});
  });

  bench::LocalService service(db, (work / "service").string());
  httplib::Client& client = service.client();
  // Returns the time of the request alone, as the reply is parsed after the clock is read. A
  // failed request is reported, but its time is still returned and enters the figures.
  auto timed = [&](const std::string& path, nlohmann::json* reply = nullptr) {
    const auto t0 = Clock::now();
    const auto res = client.Get(path);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    if (!res || res->status != 200) std::printf("failed: %s\n", path.c_str());
    if (reply && res) *reply = nlohmann::json::parse(res->body, nullptr, false);
    return ms;
  };
  const std::string filters = "scope=local&protect_external_backups=true&photography_only=false";
  nlohmann::json first;
  const double firstMs = timed("/api/duplicates/strict?" + filters + "&limit=60&offset=0", &first);
  const long long groups = first.value("total_exact_groups", 0LL);
  std::printf("synthetic index: %zu files, %lld groups; first search and page %.0f ms\n", planned.size(), groups, firstMs);

  std::vector<double> pages;
  // Steps by at least one page and otherwise keeps to about 400 requests: 6,000 groups give steps
  // of 60 and 100 requests, 48,000 give steps of 120 and 400 requests.
  for (long long offset = 0; offset < groups; offset += std::max(60LL, groups / 400)) {
    pages.push_back(timed("/api/duplicates/strict?" + filters + "&limit=60&offset=" + std::to_string(offset)));
  }
  std::printf("pages of 60 across the list: %zu requests, p50 %.2f ms, p99 %.2f ms\n", pages.size(), percentile(pages, 0.5),
              percentile(pages, 0.99));
  std::printf("cleanup plan of every group: %.0f ms\n", timed("/api/duplicates/cleanup-plan?" + filters));
  bumpRevision(db);
  std::printf("first page after a change, nothing to read again: %.0f ms\n",
              timed("/api/duplicates/strict?" + filters + "&limit=60&offset=0"));
}

}  // namespace

int main(int argc, char** argv) {
  const int photos = argc > 1 ? std::atoi(argv[1]) : 1000;
  const int copies = argc > 2 ? std::atoi(argv[2]) : 300;
  // atoi turns text that is not a number into 0, and 0 here skips the paging part.
  const int synthetic = argc > 3 ? std::atoi(argv[3]) : 100000;
  if (VIPS_INIT(argv[0])) return 1;
  // Line buffering lets progress appear as it happens even when the output goes to a pipe or a
  // file.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  // The process id keeps runs at the same time in separate folders.
  const fs::path work = fs::temp_directory_path() / ("orvane-bench-duplicates-" + std::to_string(::getpid()));
  bench::homeAt(work);
  fs::create_directories(work);
  photoFolder(work, photos, copies);
  if (synthetic > 0) paging(work, synthetic);
  std::error_code ignored;
  // The error_code overload does not throw on a file system error, so a failed cleanup leaves the
  // exit status at 0.
  fs::remove_all(work, ignored);
  return 0;
}
