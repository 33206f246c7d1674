#include "jobs/JobRegistry.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace {

using orvane::Job;
using orvane::JobRegistry;

void waitForEnd(const std::shared_ptr<Job>& job) {
  for (int i = 0; i < 500 && job->isRunning(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_FALSE(job->isRunning());
}

std::map<std::string, nlohmann::json> lastEnded(const JobRegistry& jobs) {
  std::map<std::string, nlohmann::json> byKind;
  for (const auto& job : jobs.lastEnded()) byKind[job->kind()] = job->toJson();
  return byKind;
}

// A job that failed stays readable, with its error and summary, until the next of its kind ends;
// older ended jobs are let go.
TEST(JobRegistry, TheLastEndedJobOfEachKindStaysReadable) {
  JobRegistry jobs;
  auto failed = jobs.start("scan", [](Job& job) {
    job.setExtra("unreadable", 3);
    throw std::runtime_error("database or disk is full");
  });
  waitForEnd(failed);
  auto classified = jobs.start("ai_scene", [](Job& job) { job.setExtra("updated", 7); });
  waitForEnd(classified);

  auto ended = lastEnded(jobs);
  ASSERT_EQ(ended.size(), 2u);
  EXPECT_EQ(ended["scan"]["status"], "error");
  EXPECT_EQ(ended["scan"]["error"], "任务因内部错误中止，请查看服务日志。") << "a library's words stay in the log";
  EXPECT_EQ(ended["scan"]["unreadable"], 3);
  EXPECT_EQ(ended["ai_scene"]["status"], "done");
  EXPECT_EQ(ended["ai_scene"]["updated"], 7);

  auto next = jobs.start("scan", [](Job&) {});
  waitForEnd(next);
  jobs.start("scan", [](Job& job) {
    while (!job.stopRequested()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  });
  ended = lastEnded(jobs);
  EXPECT_EQ(ended["scan"]["job_id"], next->id());
  EXPECT_EQ(ended["scan"]["status"], "done");
  EXPECT_EQ(jobs.find(failed->id()), nullptr);
  EXPECT_EQ(jobs.all().size(), 3u) << "the running scan and the last ended of each kind";
}

}  // namespace

namespace {

// The stop hook runs once, on the asking thread, also when it is set after the stop; a cleared
// hook is not called.
TEST(Job, TheStopHookRunsOnceForTheFirstStop) {
  Job job("j", "scan", nlohmann::json::object());
  int calls = 0;
  job.setStopHook([&calls] { ++calls; });
  job.requestStop();
  job.requestStop();
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(job.stopRequested());

  job.setStopHook([&calls] { calls += 10; });
  EXPECT_EQ(calls, 11);

  Job other("k", "scan", nlohmann::json::object());
  other.setStopHook([&calls] { ++calls; });
  other.setStopHook({});
  other.requestStop();
  EXPECT_EQ(calls, 11);
}

}  // namespace
