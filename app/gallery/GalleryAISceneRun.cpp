/*
 * Starts a classification job on the service and polls it until it is no longer active, turning
 * each answer into progress, counts and a message. start() clears the last run's values and
 * launches run(), a coroutine that hands over to finish() or fail(), both of which clear
 * isRunning_ first. publishPoll() stores the counts from which the texts are made. doneOffline_ is
 * set only by a run that ended "done", and forgetClassified() needs it to rewrite that run's text.
 */
#include "GalleryAISceneRun.h"

#include "GalleryError.h"

#include "core/PollUntil.h"
#include "core/ServiceHttp.h"

#include <QLocale>
#include <QPointer>

#include <algorithm>

using namespace std::chrono_literals;

namespace {

constexpr ServiceHttp::Timeout kStartTimeout = 30s;
constexpr ServiceHttp::Timeout kStatusTimeout = 60s;
constexpr Clock::Duration kPollInterval = 650ms;
// Status polls that are not answered with 200 in a row before the run counts as failed; a
// passing error reply must not end the following of a job that still runs.
constexpr int kFailedPollLimit = 3;

}  // namespace

// The job as the service reports it, when started and on every poll.
struct GalleryAISceneRun::Job {
  std::optional<QString> status;
  std::optional<qint64> total;
  std::optional<qint64> processed;
  std::optional<qint64> updated;
  std::optional<qint64> percent;
  std::optional<QString> error;
  std::optional<qint64> available;
  std::optional<qint64> offline;
  std::optional<qint64> remaining;

  template <class F>
  void fields(F& f) {
    f.optional("status", status);
    f.optional("total", total);
    f.optional("processed", processed);
    f.optional("updated", updated);
    f.optional("percent", percent);
    f.optional("error", error);
    f.optional("available", available);
    f.optional("offline", offline);
    f.optional("remaining", remaining);
  }

  // A missing status equals neither text, so such a reply ends the polling and finish() reports it
  // as an interrupted run.
  bool isActive() const { return status == QStringLiteral("running") || status == QStringLiteral("starting"); }
};

GalleryAISceneRun::GalleryAISceneRun(QUrl baseUrl, Clock& clock, QObject* parent)
    : QObject(parent), baseUrl_(std::move(baseUrl)), clock_(clock) {}

void GalleryAISceneRun::start() {
  // isRunning_ is set before run() begins and cleared only at its end, so two coroutines never
  // write the same values.
  if (isRunning_) return;
  doneOffline_.reset();
  publish(isRunning_, true, &GalleryAISceneRun::isRunningChanged);
  publish(progress_, 0.0, &GalleryAISceneRun::progressChanged);
  publish(updated_, 0, &GalleryAISceneRun::updatedChanged);
  publish(offline_, 0, &GalleryAISceneRun::offlineChanged);
  publish(error_, std::nullopt, &GalleryAISceneRun::errorChanged);
  publish(message_, std::optional<QString>(QStringLiteral("正在读取本机可访问的未分类照片…")),
          &GalleryAISceneRun::messageChanged);
  run();
}

QCoro::Task<> GalleryAISceneRun::run() {
  // This object can be destroyed during each wait, so the pointer is tested before members are
  // used again.
  QPointer<GalleryAISceneRun> self(this);
  const QUrl startUrl = ServiceHttp::endpoint(baseUrl_, QStringLiteral("api/ai/apple_refresh"), {{"limit", "0"}});
  const QUrl statusUrl = ServiceHttp::endpoint(baseUrl_, QStringLiteral("api/ai/apple_refresh/status"));

  const JsonReply<Job> started = co_await ServiceHttp::postEmptyJson<Job>(startUrl, kStartTimeout);
  if (!self) co_return;
  // Checked from the outside in: no HTTP answer, then a bad status, then a body that could not be
  // read. Each has its own text.
  if (!started.http.isHttp()) co_return fail(started.http.errorText);
  if (!started.http.isOk()) co_return fail(QStringLiteral("服务器响应无效。"));
  if (!started.value) co_return fail(GalleryError::unreadable().description);

  // Holds the latest known state. A job that is already at an end in the start reply skips the
  // polling and goes straight to finish().
  Job job = *started.value;
  std::optional<QString> failure;
  int failedPolls = 0;
  if (job.isActive()) {
    const PollEnd end = co_await pollUntil(
        clock_, {.interval = kPollInterval, .firstDelay = kPollInterval}, [&] { return !self.isNull(); },
        [&]() -> QCoro::Task<bool> {
          const JsonReply<Job> polled = co_await ServiceHttp::getJson<Job>(statusUrl, kStatusTimeout);
          if (!self) co_return true;
          // A poll without any HTTP answer ends the run at once; only error replies are given
          // further tries.
          if (!polled.http.isHttp()) {
            failure = polled.http.errorText;
          } else if (!polled.http.isOk()) {
            // The job keeps its last known state; only a run of failed polls ends the following.
            if (++failedPolls < kFailedPollLimit) co_return false;
            // Reached at the third error reply in a row. The replies 500, 500, 200, 500 do not get
            // here, as a readable 200 sets the count back to zero.
            failure = QStringLiteral("服务器响应无效（HTTP %1）。").arg(polled.http.status);
          } else if (!polled.value) {
            failure = GalleryError::unreadable().description;
          } else {
            failedPolls = 0;
            job = *polled.value;
            // Published for the last answer too, so updated_ is current when finish() writes the
            // closing text.
            publishPoll(job);
            co_return !job.isActive();
          }
          co_return true;
        });
    if (end == PollEnd::gone) co_return;
  }
  if (failure) co_return fail(*failure);
  finish(job);
}

void GalleryAISceneRun::publishPoll(const Job& job) {
  const QLocale locale;
  // 37 becomes 0.37, a missing percent 0, and values outside 0 to 100 are held at the ends.
  publish(progress_, std::clamp(static_cast<double>(job.percent.value_or(0)) / 100.0, 0.0, 1.0),
          &GalleryAISceneRun::progressChanged);
  publish(updated_, job.updated.value_or(0), &GalleryAISceneRun::updatedChanged);
  publish(offline_, job.offline.value_or(0), &GalleryAISceneRun::offlineChanged);
  const QString message = offline_ >= 1
                              ? QStringLiteral("识别中 · 外接盘未挂载，%1 张原图会先跳过").arg(locale.toString(offline_))
                              : QStringLiteral("识别中 · 已更新 %1 张").arg(locale.toString(updated_));
  publish(message_, std::optional<QString>(message), &GalleryAISceneRun::messageChanged);
}

void GalleryAISceneRun::finish(const Job& job) {
  publish(isRunning_, false, &GalleryAISceneRun::isRunningChanged);
  if (job.status != QStringLiteral("done")) {
    const QString text = job.error.value_or(QStringLiteral("识别中断"));
    publish(error_, std::optional<QString>(text), &GalleryAISceneRun::errorChanged);
    publish(message_, std::optional<QString>(text), &GalleryAISceneRun::messageChanged);
    return;
  }
  publish(progress_, 1.0, &GalleryAISceneRun::progressChanged);
  doneOffline_ = job.offline.value_or(offline_);
  publish(message_, std::optional<QString>(doneMessage(updated_, *doneOffline_)), &GalleryAISceneRun::messageChanged);
  // Emitted last, so a slot finds the final progress, counts and message in place, and start() is
  // accepted again.
  emit finished();
}

// From 5 updated photos the tally wins, whatever is offline. With 2 updated, the text says all is
// checked when none is offline, and names the offline count otherwise.
QString GalleryAISceneRun::doneMessage(qint64 updated, qint64 offline) {
  const QLocale locale;
  if (updated >= 5) return QStringLiteral("已识别 %1 张").arg(locale.toString(updated));
  if (offline < 1) return QStringLiteral("本机可读取的未分类照片已检查完");
  return QStringLiteral("本机可读取的照片已检查完；外接盘未挂载，%1 张原图仍待识别").arg(locale.toString(offline));
}

// Lowers the tally, not below zero, and words the message anew. With none offline, 12 less 4 reads
// as 8 classified; 4 fewer again falls under 5 and changes to the "检查完" text.
void GalleryAISceneRun::forgetClassified(qint64 count) {
  if (count <= 0 || isRunning_ || !doneOffline_) return;
  publish(updated_, std::max<qint64>(0, updated_ - count), &GalleryAISceneRun::updatedChanged);
  publish(message_, std::optional<QString>(doneMessage(updated_, *doneOffline_)), &GalleryAISceneRun::messageChanged);
}

// error_ gets the bare description and message_ the same with a prefix; progress and counts keep
// their last published values.
void GalleryAISceneRun::fail(const QString& description) {
  publish(isRunning_, false, &GalleryAISceneRun::isRunningChanged);
  publish(error_, std::optional<QString>(description), &GalleryAISceneRun::errorChanged);
  publish(message_, std::optional<QString>(QStringLiteral("识别失败：") + description), &GalleryAISceneRun::messageChanged);
}
