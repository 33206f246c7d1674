#pragma once

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace orvane {

// One long job (scan, verification, ingest, classification …) running on its own thread.
class Job {
 public:
  Job(std::string id, std::string kind, nlohmann::json params);

  const std::string& id() const { return id_; }
  const std::string& kind() const { return kind_; }
  const nlohmann::json& params() const { return params_; }

  bool stopRequested() const { return stop_.load(); }
  void requestStop();
  // Called once on the thread that asks the job to stop (at once when it already has), for
  // work the job cannot look in on while it waits; the job clears it before what it calls ends.
  void setStopHook(std::function<void()> hook);

  // Progress, written by the job, read by status endpoints.
  void setTotal(std::int64_t total);
  void addProcessed(std::int64_t n = 1);
  void setMessage(std::string message);
  void setExtra(const std::string& key, nlohmann::json value);
  void finish(std::string status, std::string error = {});  // "done", "error", "stopped"
  double finishedAt() const;

  bool isRunning() const;
  std::string status() const;
  // {"job_id","kind","status","total","processed","percent","message","error",
  //  "started_at","finished_at"} plus the job's extra keys.
  nlohmann::json toJson() const;

 private:
  friend class JobRegistry;
  const std::string id_;
  const std::string kind_;
  const nlohmann::json params_;
  std::atomic<bool> stop_{false};
  std::mutex stopHookMutex_;
  std::function<void()> stopHook_;  // guarded by stopHookMutex_
  mutable std::mutex mutex_;
  std::string status_ = "running";
  std::int64_t total_ = 0;
  std::int64_t processed_ = 0;
  std::string message_;
  std::string error_;
  nlohmann::json extra_ = nlohmann::json::object();
  double startedAt_ = 0;
  double finishedAt_ = 0;
};

class JobRegistry {
 public:
  JobRegistry() = default;
  ~JobRegistry();
  JobRegistry(const JobRegistry&) = delete;
  JobRegistry& operator=(const JobRegistry&) = delete;

  using Work = std::function<void(Job&)>;
  // Starts the work on its own thread, unless a job of the same kind still runs or is being
  // started: then nothing starts and the result is empty (the endpoint answers 409). prepare
  // runs first, only when the job will start, outside the registry's lock; when it throws,
  // nothing starts. A job that returns without finishing counts as done; one that throws, as
  // an error with the exception's text.
  std::shared_ptr<Job> start(const std::string& kind, Work work, nlohmann::json params = nlohmann::json::object(),
                             const std::function<void()>& prepare = {});

  std::shared_ptr<Job> find(const std::string& id) const;
  std::shared_ptr<Job> running(const std::string& kind) const;
  // The newest job of a kind, running or ended.
  std::shared_ptr<Job> latest(const std::string& kind) const;
  // The running jobs and, of each kind, the job that ended last; older ended jobs are let go.
  std::vector<std::shared_ptr<Job>> all() const;
  // Of each kind, the job that ended last, with its status, error and summary.
  std::vector<std::shared_ptr<Job>> lastEnded() const;
  bool stop(const std::string& id);
  // Asks every job to stop and waits for their threads (service shutdown).
  void stopAll();
  // Asks every job to stop without waiting for any, so that they wind down together while
  // the rest of the service stops.
  void requestStopAll();

 private:
  // Called with the mutex held.
  std::map<std::string, std::shared_ptr<Job>> lastEndedByKind() const;

  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<Job>> jobs_;
  std::set<std::string> starting_;  // kinds whose prepare step runs
  std::map<std::string, std::thread> threads_;
  std::uint64_t counter_ = 0;
};

double unixNow();

}  // namespace orvane
