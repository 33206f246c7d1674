#include "base/ThreadPriority.h"
#include "http/HttpServer.h"
#include "index/PathGuard.h"
#include "index/Revision.h"
#include "media/ThumbnailWorkerPool.h"
#include "scene/AiRoutes.h"
#include "scene/SceneClassifier.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <thread>

#include <sys/stat.h>

namespace orvane {

namespace {

constexpr const char* kJobKind = "ai_scene";
// Photos classified between two writes: the gallery sees categories arrive while the job runs.
constexpr size_t kBatchSize = 32;
// A photo whose pixels take longer than this is skipped as unreadable; the job goes on.
constexpr std::chrono::seconds kPhotoLimit{15};

struct Candidate {
  std::string stackId;
  std::string path;
  SceneMetadata meta;
  std::optional<std::string> category;
};

// Every stack still "未分类" whose display file can be read now; those on volumes that are
// not mounted are only counted.
std::vector<Candidate> candidates(Connection& db, std::int64_t limit, std::int64_t& offline) {
  auto st = db.prepare(
      "SELECT f.stack_id, f.path, f.name, f.camera_model, f.source, f.width, f.height, f.online FROM files f "
      "WHERE f.display_sort IS NOT NULL AND f.semantic_category = ? ORDER BY f.display_sort DESC, f.path");
  st.bind(1, SceneClassifier::kUnclassified);
  std::vector<Candidate> list;
  offline = 0;
  while (st.step()) {
    if (st.int64(7) == 0) {
      ++offline;
      continue;
    }
    if (limit > 0 && static_cast<std::int64_t>(list.size()) >= limit) continue;
    list.push_back({st.text(0), st.text(1), {st.text(2), st.optText(3), st.text(4), st.optInt64(5), st.optInt64(6)}, {}});
  }
  return list;
}

// Writes the categories of one batch; a stack that changed meanwhile keeps what it has.
std::int64_t writeCategories(Database& database, const std::vector<Candidate>& batch) {
  std::int64_t updated = 0;
  database.write([&](Connection& db) {
    auto set = db.prepare(
        "UPDATE files SET semantic_category = ?, ai_analyzed_at = ? WHERE stack_id = ? AND semantic_category = ?");
    const double now = unixNow();
    bool changed = false;
    for (const auto& c : batch) {
      if (!c.category) continue;
      set.reset();
      set.bind(1, *c.category).bind(2, now).bind(3, c.stackId).bind(4, SceneClassifier::kUnclassified).run();
      if (db.changes() > 0) {
        changed = true;
        ++updated;
      }
    }
    if (changed) Revision::bump(db, {"gallery"});
  });
  return updated;
}

void classifyLibrary(ServiceContext& context, Job& job, std::int64_t limit) {
  std::int64_t offline = 0;
  std::vector<Candidate> list = candidates(context.db.reader(), limit, offline);
  const auto available = static_cast<std::int64_t>(list.size());
  std::int64_t updated = 0;
  std::int64_t unreadable = 0;
  auto report = [&](std::int64_t processed) {
    job.setExtra("available", available);
    job.setExtra("offline", offline);
    job.setExtra("updated", updated);
    job.setExtra("unreadable", unreadable);
    job.setExtra("remaining", available - processed);
  };
  job.setTotal(available);
  job.setExtra("candidates", available + offline);
  report(0);
  job.setMessage("正在识别场景…");

  // Background work: at most half the cores, at a low priority. The job's own thread only hands
  // out photos and writes, so the index's writer is never held at that priority.
  const unsigned workers = std::clamp(std::thread::hardware_concurrency() / 2, 1u, 4u);
  std::vector<std::unique_ptr<SceneClassifier>> classifiers;
  for (unsigned i = 0; i < workers; ++i) classifiers.push_back(std::make_unique<SceneClassifier>());
  // Pixels are read on renderers that are given up on when a file holds them too long.
  ThumbnailWorkerPool renderers(workers, workers * 2, kPhotoLimit, ThreadPriority::kBackground);
  const auto load = [&renderers](const std::string& path, int edge) {
    auto pixels = renderers.submit([path, edge] { return SceneClassifier::loadPixels(path, edge); });
    return pixels ? pixels->waitFor(kPhotoLimit).value_or(cv::Mat()) : cv::Mat();
  };

  // The workers go through the list in order for the whole run, and this thread writes each
  // batch as soon as every photo of it is classified: no worker waits for a write or for the
  // slowest photo of a batch, and no thread is started a batch.
  std::mutex mutex;
  std::condition_variable progressed;
  std::vector<char> done(list.size(), 0);
  size_t classified = 0;  // photos from the start of the list that are all classified
  unsigned working = workers;
  std::atomic<size_t> next{0};
  std::atomic<bool> leaving{false};  // the job ends early (a failed write): the workers stop too
  auto work = [&](SceneClassifier& classifier) {
    ThreadPriority::setNiceness(ThreadPriority::kBackground);
    for (size_t i; !job.stopRequested() && !leaving && (i = next.fetch_add(1)) < list.size();) {
      list[i].category = classifier.classifyFile(list[i].path, list[i].meta, load);
      const std::lock_guard lock(mutex);
      done[i] = 1;
      const size_t before = classified;
      while (classified < done.size() && done[classified]) ++classified;
      if (classified != before) progressed.notify_one();
    }
    const std::lock_guard lock(mutex);
    --working;
    progressed.notify_one();
  };
  std::vector<std::thread> threads;
  struct Joined {
    std::vector<std::thread>& threads;
    std::atomic<bool>& leaving;
    ~Joined() {
      leaving = true;
      for (auto& t : threads) t.join();
    }
  } joined{threads, leaving};
  for (unsigned t = 0; t < workers; ++t) threads.emplace_back(work, std::ref(*classifiers[t]));

  std::int64_t processed = 0;
  for (size_t start = 0; start < list.size();) {
    size_t end = std::min(list.size(), start + kBatchSize);
    {
      std::unique_lock lock(mutex);
      progressed.wait(lock, [&] { return classified >= end || working == 0; });
      end = std::min(end, classified);
    }
    if (end == start) break;  // stopped
    const std::vector<Candidate> batch(list.begin() + static_cast<std::ptrdiff_t>(start),
                                       list.begin() + static_cast<std::ptrdiff_t>(end));
    unreadable += std::count_if(batch.begin(), batch.end(), [](const Candidate& c) { return !c.category; });
    updated += writeCategories(context.db, batch);
    processed += static_cast<std::int64_t>(batch.size());
    job.addProcessed(static_cast<std::int64_t>(batch.size()));
    report(processed);
    start = end;
  }
  job.setMessage(job.stopRequested() ? "识别已停止" : "识别完成");
}

// The job record as the gallery reads it. "error" is present only with a reason.
nlohmann::json sceneReply(const Job& job) {
  const nlohmann::json j = job.toJson();
  nlohmann::json reply{{"job_id", j["job_id"]},
                       {"status", j["status"]},
                       {"message", j["message"]},
                       {"total", j.value("candidates", 0)},
                       {"processed", j["processed"]},
                       {"percent", j["percent"]},
                       {"updated", j.value("updated", 0)},
                       {"available", j.value("available", 0)},
                       {"offline", j.value("offline", 0)},
                       {"remaining", j.value("remaining", 0)},
                       {"unreadable", j.value("unreadable", 0)}};
  std::string error = j.value("error", "");
  if (error.empty() && j["status"] == "stopped") error = "识别已停止";
  if (!error.empty()) reply["error"] = error;
  return reply;
}

// A run's mark in the data folder: there while it runs, so one that the service's end cut
// short goes on when the service is back.
std::string runMark(const ServiceContext& context) { return context.dataDir + "/scene-run"; }

// The photo's metadata when the index holds it; only its name otherwise. None when the file
// is neither inside a registered root nor in the index.
std::optional<SceneMetadata> libraryPhoto(Connection& db, const std::string& dataDir, const std::string& resolved) {
  auto st = db.prepare("SELECT name, camera_model, source, width, height FROM files WHERE path = ?1 LIMIT 1");
  st.bind(1, resolved);
  if (st.step()) return SceneMetadata{st.text(0), st.optText(1), st.text(2), st.optInt64(3), st.optInt64(4)};
  if (!PathGuard::ofLibrary(db, dataDir).confines(resolved)) return std::nullopt;
  return SceneMetadata{std::filesystem::path(resolved).filename().string(), std::nullopt, "", std::nullopt, std::nullopt};
}

std::shared_ptr<Job> startRun(ServiceContext& context, std::int64_t limit) {
  return context.jobs.start(
      kJobKind,
      [&context, limit](Job& j) {
        struct Unmark {
          ServiceContext& context;
          Job& job;
          ~Unmark() {
            std::error_code ignored;
            if (!job.stopRequested()) std::filesystem::remove(runMark(context), ignored);
          }
        } unmark{context, j};
        classifyLibrary(context, j, limit);
      },
      {{"limit", limit}}, [&context, limit] { std::ofstream(runMark(context)) << limit << '\n'; });
}

}  // namespace

void installAiRoutes(httplib::Server& server, ServiceContext& context) {
  if (std::ifstream mark(runMark(context)); mark) {
    std::int64_t limit = 0;
    mark >> limit;
    std::cout << "orvane-core: the scene run that the service's end interrupted goes on" << std::endl;
    startRun(context, std::max<std::int64_t>(0, limit));
  }

  // Starts classifying the library's "未分类" photos ("limit" photos at most, 0 = all), or
  // reports the run that is already going.
  server.Post("/api/ai/apple_refresh", [&context](const httplib::Request& req, httplib::Response& res) {
    if (const auto running = context.jobs.running(kJobKind)) return http::sendJson(res, sceneReply(*running));
    const std::int64_t limit = std::max(0LL, http::queryInt(req, "limit", 0));
    auto job = startRun(context, limit);
    if (!job) job = context.jobs.running(kJobKind);  // another request started one meanwhile
    if (!job) return http::sendError(res, 409, "场景识别没有启动，请稍后重试。");
    http::sendJson(res, sceneReply(*job));
  });

  // GET "api/scene/observations" "path": what the classifier sees in one photo of the library,
  // {"observations": [{"identifier": "sky", "confidence": 0.8}, …]}, strongest first.
  server.Get("/api/scene/observations", [&context](const httplib::Request& req, httplib::Response& res) {
    const std::string asked = PathGuard::requestPath(http::query(req, "path"), "path");
    const std::string resolved = PathGuard::resolve(asked);
    const auto meta = resolved.empty() ? std::nullopt : libraryPhoto(context.db.reader(), context.dataDir, resolved);
    if (!meta) return http::sendError(res, 403, "这张照片不在图库里。");
    struct stat info {};
    if (::stat(resolved.c_str(), &info) != 0) return http::sendError(res, 404, "文件不存在。");
    if (!S_ISREG(info.st_mode)) return http::sendError(res, 415, "这不是照片或视频文件。");
    // A picture of at most 512 pixels a side; the classifier keeps state, so one per thread.
    const cv::Mat pixels = SceneClassifier::loadPixels(resolved, 512);
    if (pixels.empty()) return http::sendError(res, 415, "无法读取这张图片。");
    thread_local SceneClassifier classifier;
    nlohmann::json list = nlohmann::json::array();
    for (const SceneObservation& o : classifier.observe(*meta, pixels)) {
      list.push_back({{"identifier", o.identifier}, {"confidence", std::round(o.confidence * 1000) / 1000}});
    }
    http::sendJson(res, {{"observations", list}});
  });

  // The running or last run; "idle" before the first.
  server.Get("/api/ai/apple_refresh/status", [&context](const httplib::Request&, httplib::Response& res) {
    const auto job = context.jobs.latest(kJobKind);
    if (!job) {
      return http::sendJson(res, {{"status", "idle"}, {"total", 0}, {"processed", 0}, {"percent", 0}, {"updated", 0},
                                  {"available", 0}, {"offline", 0}, {"remaining", 0}});
    }
    http::sendJson(res, sceneReply(*job));
  });
}

}  // namespace orvane
