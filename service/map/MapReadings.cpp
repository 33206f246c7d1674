/*
 * Runs the map's two reading jobs: one looks for positions in photos that have none, the other
 * scores sharpness and classifies scenes of located photos. Each lists its candidates once, works
 * through them in batches on several threads, and writes a batch in one go before it reports
 * progress. The rows written to map_gps_reads and map_ai_reads mark a file's version as read, so a
 * later run skips it and a stopped job resumes where its last written batch ended. Stop requests
 * are looked at between batches.
 */
#include "map/MapReadings.h"

#include "index/Revision.h"
#include "jobs/JobRegistry.h"
#include "map/MapIndex.h"
#include "media/MediaProbe.h"
#include "scene/SceneClassifier.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <future>
#include <span>
#include <thread>

namespace orvane {

namespace {

// Photos read per write transaction: progress moves and found positions show within a second.
constexpr size_t kPositionBatch = 256;
constexpr size_t kSceneBatch = 32;
// Both the size asked of loadPixels and the cap in sharpnessScore. The score depends on the scale
// of the picture, so stored scores compare only while this stays the same.
constexpr int kSceneEdge = 640;
// The Laplacian variance that scores exactly 50.
constexpr double kHalfSharpVariance = 300;

// A file as the index listed it when the job began. A reading counts as current while size and
// mtime still match.
struct Version {
  std::string path;
  std::int64_t size;
  double mtime;
};

// Runs work(i) for every i of [start, end) on `threads` threads.
template <class Work>
void inParallel(size_t start, size_t end, unsigned threads, Work work) {
  // Each index is handed out once, so work may change its own list element without a lock.
  std::atomic<size_t> next{start};
  auto run = [&](unsigned worker) {
    for (size_t i; (i = next.fetch_add(1)) < end;) work(i, worker);
  };
  std::vector<std::thread> pool;
  // The calling thread is worker 0 and takes its share, so numbers run from 0 to below threads,
  // and no more threads start than there are items.
  for (unsigned t = 1; t < std::min<size_t>(threads, end - start); ++t) pool.emplace_back(run, t);
  run(0);
  for (auto& t : pool) t.join();
}

struct PositionCandidate {
  Version file;
  std::string rawPath;
  std::optional<MediaPosition> found;
};

void writePositions(Database& database, std::span<const PositionCandidate> batch, std::int64_t& found) {
  database.write([&](Connection& db) {
    auto read = db.prepare("INSERT OR REPLACE INTO map_gps_reads (path, size, mtime, read_at, source) VALUES (?, ?, ?, ?, ?)");
    // Only a file still as it was read, and still without a position, takes the position.
    auto locate = db.prepare(std::string("UPDATE files AS f SET latitude = ?, longitude = ? WHERE f.path = ? AND f.size = ? "
                                         "AND f.mtime = ? AND NOT ") + map::kLocated);
    const double now = unixNow();
    bool changed = false;
    for (const PositionCandidate& c : batch) {
      read.reset();
      read.bind(1, c.file.path).bind(2, c.file.size).bind(3, c.file.mtime).bind(4, now);
      // A photo without a position is recorded too, with a null source; otherwise every run would
      // read it again.
      read.bind(5, c.found ? std::optional<std::string>(c.found->source) : std::nullopt).run();
      if (!c.found) continue;
      locate.reset();
      locate.bind(1, c.found->latitude).bind(2, c.found->longitude).bind(3, c.file.path).bind(4, c.file.size);
      locate.bind(5, c.file.mtime).run();
      // No row changes when the file was altered or placed while it was being read. Such a photo
      // is not counted as found.
      if (db.changes() > 0) {
        changed = true;
        ++found;
      }
    }
    if (changed) Revision::bump(db, {"gps", "gallery"});
  });
  // Has to follow the write: bumped earlier, a cache could count the old rows and keep them under
  // the new number.
  map::noteReadings();
}

// What a worker fills in for one photo. If the picture does not load, decoded stays false and both
// category and sharpness stay empty.
struct SceneCandidate {
  Version file;
  std::string stackId;
  SceneMetadata meta;
  bool unclassified = false;
  bool decoded = false;
  std::optional<std::string> category;
  std::optional<double> sharpness;
};

void writeScenes(Database& database, std::span<const SceneCandidate> batch) {
  database.write([&](Connection& db) {
    auto read = db.prepare("INSERT OR REPLACE INTO map_ai_reads (path, size, mtime, read_at, sharpness) VALUES (?, ?, ?, ?, ?)");
    // The gallery's own classification may have come first; it stays.
    auto classify = db.prepare(
        "UPDATE files SET semantic_category = ?, ai_analyzed_at = ? WHERE stack_id = ? AND semantic_category = ?");
    const double now = unixNow();
    bool sharpened = false;
    bool classified = false;
    for (const SceneCandidate& c : batch) {
      read.reset();
      // Photos that could not be decoded get a row as well, with null sharpness, and are not tried
      // again until the file changes.
      read.bind(1, c.file.path).bind(2, c.file.size).bind(3, c.file.mtime).bind(4, now).bind(5, c.sharpness).run();
      sharpened = sharpened || c.sharpness.has_value();
      if (!c.category) continue;
      classify.reset();
      // Goes by stack, so the other files of the photo's stack that are still unclassified take
      // the category too.
      classify.bind(1, *c.category).bind(2, now).bind(3, c.stackId).bind(4, SceneClassifier::kUnclassified).run();
      classified = classified || db.changes() > 0;
    }
    // A new category shows in the gallery as well, a sharpness value on the map side alone.
    if (classified) {
      Revision::bump(db, {"gps", "gallery"});
    } else if (sharpened) {
      Revision::bump(db, {"gps"});
    }
  });
  map::noteReadings();
}

}  // namespace

// The readings' candidate queries write "+f.online": the unary plus keeps SQLite off the
// (online, size) index, which would look up nearly every row one by one; the positions' list
// reads the table in order, the scenes' list the index of located photos.
void readMapPositions(ServiceContext& context, Job& job) {
  // Keeps its size once filled: the threads below hold on to its elements while others are being
  // written.
  std::vector<PositionCandidate> list;
  {
    Connection& db = context.db.reader();
    auto st = db.prepare(std::string("SELECT f.path, f.size, f.mtime, COALESCE(s.raw_path, '') FROM files f "
                                     "JOIN stacks s ON s.stack_id = f.stack_id WHERE ") +
                         map::kMapPhotos + " AND +f.online = 1 AND NOT " + map::kLocated + " AND NOT " + map::kGpsRead +
                         " ORDER BY f.display_sort DESC, f.path");
    while (st.step()) list.push_back({{st.text(0), st.int64(1), st.real(2)}, st.text(3), std::nullopt});
  }
  job.setTotal(static_cast<std::int64_t>(list.size()));
  job.setExtra("found", 0);
  job.setMessage("正在读取 GPS…");
  // hardware_concurrency may return 0 when the count is unknown; the clamp then gives 2.
  const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 2u, 8u);
  const auto readBatch = [&](size_t start, size_t end) {
    inParallel(start, end, threads, [&](size_t i, unsigned) {
      PositionCandidate& c = list[i];
      c.found = MediaProbe::readPosition(c.file.path, map::sidecarsFor(c.file.path, c.rawPath));
    });
  };
  const auto batchEnd = [&](size_t start) { return std::min(list.size(), start + kPositionBatch); };
  std::int64_t found = 0;
  // Only the first batch is read with nothing else going on. With 600 photos, 0–255 are read here,
  // then 256–511 while those are written, then 512–599.
  if (!list.empty()) readBatch(0, batchEnd(0));
  // While one batch is written, the next one is read, as the scan does.
  for (size_t start = 0; start < list.size() && !job.stopRequested(); start += kPositionBatch) {
    const size_t end = batchEnd(start);
    std::future<void> ahead;
    // Reading ahead and writing touch separate ranges of list. Should the write throw, the
    // destructor of a future from std::async waits for its thread, so list outlives the reading.
    if (end < list.size()) ahead = std::async(std::launch::async, readBatch, end, batchEnd(end));
    writePositions(context.db, std::span<const PositionCandidate>(list).subspan(start, end - start), found);
    job.addProcessed(static_cast<std::int64_t>(end - start));
    job.setExtra("found", found);
    // The next round writes this batch, so it must be complete by then; get() also passes on an
    // exception from the reading. After a stop request the batch read ahead is dropped unrecorded,
    // and the next run reads it again.
    if (ahead.valid()) ahead.get();
  }
  job.setMessage(job.stopRequested() ? "GPS 读取已停止" : "GPS 读取完成");
}

void readMapScenes(ServiceContext& context, Job& job) {
  std::vector<SceneCandidate> list;
  {
    Connection& db = context.db.reader();
    auto st = db.prepare(std::string("SELECT f.path, f.size, f.mtime, f.stack_id, f.name, f.camera_model, f.source, "
                                     "f.width, f.height, f.semantic_category FROM files f WHERE ") +
                         map::kMapPhotos + " AND +f.online = 1 AND " + map::kLocated + " AND NOT " + map::kAiRead +
                         " ORDER BY f.display_sort DESC, f.path");
    while (st.step()) {
      SceneCandidate c{{st.text(0), st.int64(1), st.real(2)},
                       st.text(3),
                       {st.text(4), st.optText(5), st.text(6), st.optInt64(7), st.optInt64(8)}};
      c.unclassified = st.text(9) == SceneClassifier::kUnclassified;
      list.push_back(std::move(c));
    }
  }
  job.setTotal(static_cast<std::int64_t>(list.size()));
  job.setExtra("found", 0);
  job.setMessage("正在读图…");
  // Half the hardware threads, between 1 and 4: 2 gives 1, 6 gives 3, 16 gives 4.
  const unsigned workers = std::clamp(std::thread::hardware_concurrency() / 2, 1u, 4u);
  // One classifier for each worker, picked by worker number, so no two threads use the same one at
  // once. There must be as many as the workers passed to inParallel.
  std::vector<std::unique_ptr<SceneClassifier>> classifiers;
  for (unsigned i = 0; i < workers; ++i) classifiers.push_back(std::make_unique<SceneClassifier>());
  std::int64_t found = 0;
  for (size_t start = 0; start < list.size() && !job.stopRequested(); start += kSceneBatch) {
    const size_t end = std::min(list.size(), start + kSceneBatch);
    inParallel(start, end, workers, [&](size_t i, unsigned worker) {
      SceneCandidate& c = list[i];
      const cv::Mat pixels = SceneClassifier::loadPixels(c.file.path, kSceneEdge);
      if (pixels.empty()) return;
      c.decoded = true;
      c.sharpness = sharpnessScore(pixels);
      // Photos that already have a category are here for their sharpness alone.
      if (c.unclassified) c.category = classifiers[worker]->classify(c.meta, pixels);
    });
    const auto batch = std::span<const SceneCandidate>(list).subspan(start, end - start);
    writeScenes(context.db, batch);
    // Counts pictures that could be decoded, not categories found.
    found += std::count_if(batch.begin(), batch.end(), [](const SceneCandidate& c) { return c.decoded; });
    job.addProcessed(static_cast<std::int64_t>(end - start));
    job.setExtra("found", found);
  }
  job.setMessage(job.stopRequested() ? "读图已停止" : "读图完成");
}

// Scores how much fine detail a picture has, from 0 for a flat one towards 100, by the variance of
// its Laplacian. Needs a non-empty BGR picture.
double sharpnessScore(const cv::Mat& bgr) {
  cv::Mat picture = bgr;
  const int longSide = std::max(bgr.rows, bgr.cols);
  if (longSide > kSceneEdge) {
    const double scale = static_cast<double>(kSceneEdge) / longSide;
    // picture shares its pixels with bgr up to here. The smaller size makes resize allocate a new
    // buffer, so the caller's picture is not written to.
    cv::resize(bgr, picture, cv::Size(), scale, scale, cv::INTER_AREA);
  }
  cv::Mat gray, laplacian;
  cv::cvtColor(picture, gray, cv::COLOR_BGR2GRAY);
  cv::Laplacian(gray, laplacian, CV_64F);
  cv::Scalar mean, deviation;
  cv::meanStdDev(laplacian, mean, deviation);
  const double variance = deviation[0] * deviation[0];
  // Rounded to one decimal: a variance of 100 gives 25, 300 gives 50 and 900 gives 75. The curve
  // flattens, so very high variances stay below or at 100.
  return std::round(1000 * variance / (variance + kHalfSharpVariance)) / 10;
}

}  // namespace orvane
