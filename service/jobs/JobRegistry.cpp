#include "jobs/JobRegistry.h"

#include "base/ErrorText.h"
#include "base/JsonText.h"
#include "base/ThreadPriority.h"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <random>

namespace orvane {

double unixNow() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

Job::Job(std::string id, std::string kind, nlohmann::json params)
    : id_(std::move(id)), kind_(std::move(kind)), params_(std::move(params)), startedAt_(unixNow()) {}

void Job::requestStop() {
  // Under the hook's lock, so a job that clears its hook knows no call is still under way.
  const std::lock_guard lock(stopHookMutex_);
  if (stop_.exchange(true)) return;
  if (stopHook_) stopHook_();
}

void Job::setStopHook(std::function<void()> hook) {
  const std::lock_guard lock(stopHookMutex_);
  stopHook_ = std::move(hook);
  if (stopHook_ && stop_.load()) stopHook_();
}

void Job::setTotal(std::int64_t total) {
  std::lock_guard lock(mutex_);
  total_ = total;
}

void Job::addProcessed(std::int64_t n) {
  std::lock_guard lock(mutex_);
  processed_ += n;
}

void Job::setMessage(std::string message) {
  std::lock_guard lock(mutex_);
  message_ = std::move(message);
}

void Job::setExtra(const std::string& key, nlohmann::json value) {
  std::lock_guard lock(mutex_);
  extra_[key] = std::move(value);
}

void Job::finish(std::string status, std::string error) {
  std::lock_guard lock(mutex_);
  if (status_ != "running") return;
  status_ = std::move(status);
  error_ = std::move(error);
  finishedAt_ = unixNow();
}

double Job::finishedAt() const {
  std::lock_guard lock(mutex_);
  return finishedAt_;
}

bool Job::isRunning() const {
  std::lock_guard lock(mutex_);
  return status_ == "running";
}

std::string Job::status() const {
  std::lock_guard lock(mutex_);
  return status_;
}

nlohmann::json Job::toJson() const {
  std::lock_guard lock(mutex_);
  nlohmann::json j = extra_;
  j["job_id"] = id_;
  j["kind"] = kind_;
  j["status"] = status_;
  j["total"] = total_;
  j["processed"] = processed_;
  int percent = 0;
  if (status_ == "done") {
    percent = 100;
  } else if (total_ > 0) {
    percent = static_cast<int>(std::min<std::int64_t>(100, processed_ * 100 / total_));
  }
  j["percent"] = percent;
  j["message"] = message_;
  j["error"] = error_;
  j["started_at"] = startedAt_;
  j["finished_at"] = finishedAt_ > 0 ? nlohmann::json(finishedAt_) : nlohmann::json(nullptr);
  return j;
}

JobRegistry::~JobRegistry() { stopAll(); }

std::shared_ptr<Job> JobRegistry::start(const std::string& kind, Work work, nlohmann::json params,
                                        const std::function<void()>& prepare) {
  {
    std::lock_guard lock(mutex_);
    for (const auto& job : jobs_) {
      if (job->kind() == kind && job->isRunning()) return nullptr;
    }
    if (!starting_.insert(kind).second) return nullptr;
  }
  try {
    if (prepare) prepare();
  } catch (...) {
    std::lock_guard lock(mutex_);
    starting_.erase(kind);
    throw;
  }
  std::lock_guard lock(mutex_);
  starting_.erase(kind);
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  const std::string id = kind + "-" + std::to_string(++counter_) + "-" + std::to_string(rng() % 1000000);
  auto job = std::make_shared<Job>(id, kind, std::move(params));
  // Of the ended jobs only the last of each kind stays readable.
  auto last = lastEndedByKind();
  std::erase_if(jobs_, [&](const auto& j) { return !j->isRunning() && last[j->kind()] != j; });
  jobs_.push_back(job);
  // Threads of ended jobs are joined as new ones start, so the map stays small.
  for (auto it = threads_.begin(); it != threads_.end();) {
    const bool running = std::any_of(jobs_.begin(), jobs_.end(), [&](const auto& j) { return j->id() == it->first && j->isRunning(); });
    if (!running && it->second.joinable()) {
      it->second.join();
      it = threads_.erase(it);
    } else {
      ++it;
    }
  }
  threads_.emplace(id, std::thread([job, work = std::move(work)] {
    ThreadPriority::markBackground();
    try {
      work(*job);
      job->finish(job->stopRequested() ? "stopped" : "done");
    } catch (const std::exception& e) {
      job->finish("error", exceptionText(e, "任务因内部错误中止，请查看服务日志。"));
    } catch (...) {
      job->finish("error", "任务因内部错误中止，请查看服务日志。");
    }
    // The service log keeps every job's end, with its summary.
    (job->status() == "error" ? std::cerr : std::cout) << "orvane-core: job " << job->id() << " ended: "
                                                       << jsonText(job->toJson()) << std::endl;
  }));
  return job;
}

std::shared_ptr<Job> JobRegistry::find(const std::string& id) const {
  std::lock_guard lock(mutex_);
  for (const auto& job : jobs_) {
    if (job->id() == id) return job;
  }
  return nullptr;
}

std::shared_ptr<Job> JobRegistry::running(const std::string& kind) const {
  std::lock_guard lock(mutex_);
  for (const auto& job : jobs_) {
    if (job->kind() == kind && job->isRunning()) return job;
  }
  return nullptr;
}

std::shared_ptr<Job> JobRegistry::latest(const std::string& kind) const {
  std::lock_guard lock(mutex_);
  for (auto it = jobs_.rbegin(); it != jobs_.rend(); ++it) {
    if ((*it)->kind() == kind) return *it;
  }
  return nullptr;
}

std::vector<std::shared_ptr<Job>> JobRegistry::all() const {
  std::lock_guard lock(mutex_);
  return jobs_;
}

std::map<std::string, std::shared_ptr<Job>> JobRegistry::lastEndedByKind() const {
  std::map<std::string, std::shared_ptr<Job>> last;
  for (const auto& job : jobs_) {
    if (job->isRunning()) continue;
    auto& slot = last[job->kind()];
    if (!slot || job->finishedAt() >= slot->finishedAt()) slot = job;
  }
  return last;
}

std::vector<std::shared_ptr<Job>> JobRegistry::lastEnded() const {
  std::lock_guard lock(mutex_);
  std::vector<std::shared_ptr<Job>> jobs;
  for (auto& [kind, job] : lastEndedByKind()) jobs.push_back(std::move(job));
  return jobs;
}

bool JobRegistry::stop(const std::string& id) {
  auto job = find(id);
  if (!job || !job->isRunning()) return false;
  job->requestStop();
  return true;
}

void JobRegistry::requestStopAll() {
  std::lock_guard lock(mutex_);
  for (const auto& job : jobs_) job->requestStop();
}

void JobRegistry::stopAll() {
  std::map<std::string, std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    for (const auto& job : jobs_) job->requestStop();
    threads.swap(threads_);
  }
  for (auto& [id, thread] : threads) {
    if (thread.joinable()) thread.join();
  }
}

}  // namespace orvane
