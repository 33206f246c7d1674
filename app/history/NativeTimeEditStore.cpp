/*
 * Previews, applies and undoes time edits of photos through JSON requests to a service, and keeps
 * the answers as state that observers read again after each changed signal. Applying posts the
 * edit and then polls the job it started; the latest reading stays in job_, which is also what an
 * undo acts on. The operations are coroutines, so each checks a QPointer after a wait and leaves
 * the members alone if the store is gone. Their busy flags turn away a second call of the same
 * operation.
 */
#include "NativeTimeEditStore.h"

#include "core/Clock.h"
#include "core/Json.h"
#include "core/NotificationHub.h"
#include "core/PollUntil.h"
#include "core/ServiceHttp.h"

#include <QPointer>
#include <QStringDecoder>

#include <chrono>

namespace {

using namespace std::chrono_literals;
constexpr auto kPostTimeout = 120s;
constexpr auto kJobTimeout = 15s;
constexpr qsizetype kUnreadableExcerpt = 160;

// The body as UTF-8 text; none when it is not valid UTF-8.
std::optional<QString> utf8(const QByteArray& body) {
  // Stateless makes a sequence cut off at the end of the body an error instead of input kept for a
  // next call. The result goes into a QString first because the decoding happens in that
  // conversion, and hasError() means something only after it.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = decoder.decode(body);
  if (decoder.hasError()) return std::nullopt;
  return text;
}

// Any 2xx passes; another status fails with the reply body as its text, unparsed.
std::optional<NativeTimeEditStore::Failure> validate(const HttpReply& reply) {
  // Status 0 marks a failure without any HTTP answer.
  if (!reply.isHttp()) return NativeTimeEditStore::Failure{0, reply.errorText};
  if (reply.isSuccess()) return std::nullopt;
  // The fallback, such as "HTTP 502", serves only a body that is not valid UTF-8; an empty body
  // gives an empty text.
  return NativeTimeEditStore::Failure{
      reply.status, utf8(reply.body).value_or(QStringLiteral("HTTP %1").arg(reply.status))};
}

QString described(const NativeTimeEditStore::Failure& failure) { return failure.description; }

}  // namespace

NativeTimeEditStore::NativeTimeEditStore(QUrl baseUrl, Clock* clock, QObject* parent)
    : QObject(parent), baseUrl_(std::move(baseUrl)), clock_(clock ? *clock : Clock::system()) {}

// Busy flags and the poll generation stay as they are, so a running poll goes on and fills job_
// again with its next reading.
void NativeTimeEditStore::resetJob() {
  job_.reset();
  preview_.reset();
  notice_.reset();
  errorMessage_.reset();
  emit changed();
}

// The parent is dropped first, so that its destruction no longer takes the store along while an
// operation runs.
void NativeTimeEditStore::releaseWhenIdle() {
  setParent(nullptr);
  if (isIdle()) {
    deleteLater();
    return;
  }
  releaseWhenIdle_ = true;
  // Deletion hangs on this signal, so an operation must emit changed after it clears its busy
  // flag, or the store would stay. deleteLater is needed because the signal comes from a coroutine
  // of this very object.
  connect(this, &NativeTimeEditStore::changed, this, [this] {
    if (releaseWhenIdle_ && isIdle()) {
      releaseWhenIdle_ = false;
      deleteLater();
    }
  });
}

// The text carries no zone: 12:00 UTC becomes "20:00:00" on a machine at UTC+8.
QString NativeTimeEditStore::targetText(const QDateTime& date) {
  return date.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

TimeEditRequestBody NativeTimeEditStore::requestBody(const QStringList& paths, TimeEditMode mode, qint64 days,
                                                     qint64 hours, qint64 minutes, qint64 seconds,
                                                     const QDateTime& targetDate, bool updateFileTime) {
  TimeEditRequestBody body;
  body.paths = paths;
  body.mode = TimeEditModes::rawValue(mode);
  body.days = days;
  body.hours = hours;
  body.minutes = minutes;
  body.seconds = seconds;
  // Only the set mode sends a moment; the offset amounts go along in either mode, signs included.
  if (mode == TimeEditMode::set) body.targetDatetime = targetText(targetDate);
  body.allowNoExif = true;
  body.updateFileTime = updateFileTime;
  return body;
}

QUrl NativeTimeEditStore::url(const QString& path, const QString& id) const {
  QUrl url = ServiceHttp::endpoint(baseUrl_, path);
  // The job id travels as one path segment, whatever it holds.
  if (!id.isEmpty()) {
    // An id "a/b" is appended as "a%2Fb". Reading the path encoded and parsing it tolerantly keeps
    // such escapes; decoded mode would turn their "%" into "%25".
    url.setPath(url.path(QUrl::FullyEncoded) + QString::fromLatin1(QUrl::toPercentEncoding(id)), QUrl::TolerantMode);
  }
  return url;
}

// The parameters are taken by value since the coroutine outlives the call expression. The outcome
// holds either a value or a failure, so callers test value first.
template <class T>
QCoro::Task<NativeTimeEditStore::Outcome<T>> NativeTimeEditStore::post(QUrl target, QJsonObject body) {
  const HttpReply reply = co_await ServiceHttp::postJson(std::move(target), std::move(body), kPostTimeout);
  Outcome<T> outcome;
  if (auto failure = validate(reply)) {
    outcome.failure = *failure;
  } else if (auto value = json::decode<T>(reply.body, json::Keys::Wire)) {
    outcome.value = std::move(value);
  } else {
    outcome.failure = {2, QStringLiteral("响应无法解析：") + utf8(reply.body).value_or(QString()).left(kUnreadableExcerpt)};
  }
  co_return outcome;
}

QCoro::Task<NativeTimeEditStore::Outcome<TimeEditJobStatus>> NativeTimeEditStore::fetchJob(QString jobId) {
  const HttpReply reply = co_await ServiceHttp::get(url(QStringLiteral("api/photos/time/job/"), jobId), kJobTimeout);
  Outcome<TimeEditJobStatus> outcome;
  QString why;
  if (auto failure = validate(reply)) {
    outcome.failure = *failure;
  } else if (auto value = json::decode<TimeEditJobStatus>(reply.body, json::Keys::Wire, &why)) {
    outcome.value = std::move(value);
  } else {
    outcome.failure = {0, why};
  }
  co_return outcome;
}

QCoro::Task<> NativeTimeEditStore::previewEdit(QStringList paths, TimeEditMode mode, qint64 days, qint64 hours,
                                               qint64 minutes, qint64 seconds, QDateTime targetDate,
                                               bool updateFileTime) {
  // The flag is set before the first wait, which leaves no gap for a second preview. An earlier
  // preview_ stays until a new one arrives, even when this request fails.
  if (isPreviewing_) co_return;
  QPointer self(this);
  isPreviewing_ = true;
  errorMessage_.reset();
  emit changed();
  const auto body = requestBody(paths, mode, days, hours, minutes, seconds, targetDate, updateFileTime).encoded();
  auto result = co_await post<TimeEditPreviewResponse>(url(QStringLiteral("api/photos/time/preview")), body);
  if (!self) co_return;
  if (result.value) {
    preview_ = std::move(result.value);
  } else {
    errorMessage_ = QStringLiteral("预览失败：") + described(result.failure);
  }
  isPreviewing_ = false;
  emit changed();
}

QCoro::Task<> NativeTimeEditStore::apply(QStringList paths, TimeEditMode mode, qint64 days, qint64 hours,
                                         qint64 minutes, qint64 seconds, QDateTime targetDate, bool updateFileTime) {
  if (isApplying_) co_return;
  QPointer self(this);
  isApplying_ = true;
  // Without a job, undo() returns at once until the first reading of the new one is in.
  job_.reset();
  errorMessage_.reset();
  notice_.reset();
  emit changed();
  const auto body = requestBody(paths, mode, days, hours, minutes, seconds, targetDate, updateFileTime).encoded();
  auto result = co_await post<TimeEditStartResponse>(url(QStringLiteral("api/photos/time/apply")), body);
  if (!self) co_return;
  const std::optional<TimeEditStartResponse> started = result.value;
  if (!started) {
    errorMessage_ = QStringLiteral("启动修改失败：") + described(result.failure);
    isApplying_ = false;
    emit changed();
    co_return;
  }
  if (started->skipped >= 1) notice_ = QStringLiteral("跳过 %1 个不可修改的文件").arg(started->skipped);
  emit changed();
  NotificationHub::shared().post(Notifications::TaskActivityHint);
  // isApplying_ stays set for the whole job, not just for the request that starts it.
  co_await poll(started->jobId);
  if (!self) co_return;
  NotificationHub::shared().post(Notifications::TaskActivityHint);
  isApplying_ = false;
  emit changed();
}

QCoro::Task<> NativeTimeEditStore::poll(QString jobId) {
  // A newer poll ends this one; at most one runs.
  const quint64 generation = ++pollGeneration_;
  QPointer self(this);
  // Named, not temporaries of the co_await expression: GCC destroys such temporaries twice.
  const auto alive = [self, generation] { return self && self->pollGeneration_ == generation; };
  const auto step = [this, jobId] { return pollStep(jobId); };
  co_await pollUntil(clock_, {.interval = std::chrono::milliseconds(kPollIntervalMs)}, alive, step);
}

// Answers true when polling is to end: the store is gone, a read failed, or the job is finished.
// One failed read is enough, and job_ then keeps the last good reading.
QCoro::Task<bool> NativeTimeEditStore::pollStep(QString jobId) {
  QPointer self(this);
  auto reading = co_await fetchJob(jobId);
  if (!self) co_return true;
  if (!reading.value) {
    errorMessage_ = QStringLiteral("读取修改进度失败：") + described(reading.failure);
    emit changed();
    co_return true;
  }
  job_ = std::move(reading.value);
  emit changed();
  co_return job_->isFinished();
}

QCoro::Task<> NativeTimeEditStore::undo() {
  if (!job_ || !job_->canUndo || isUndoing_) co_return;
  QPointer self(this);
  // Copied because job_ can be replaced or cleared during the wait, while the id is needed again
  // for the final read.
  const QString jobId = job_->jobId;
  isUndoing_ = true;
  errorMessage_.reset();
  emit changed();
  auto result = co_await post<TimeEditUndoResponse>(url(QStringLiteral("api/photos/time/undo/"), jobId), QJsonObject{});
  if (!self) co_return;
  if (!result.value) {
    errorMessage_ = QStringLiteral("撤销失败：") + described(result.failure);
    isUndoing_ = false;
    emit changed();
    co_return;
  }
  const TimeEditUndoResponse& answer = *result.value;
  // An explicit count wins over the length of the list; with neither, it is 0.
  const qint64 conflicts = answer.conflictCount.value_or(answer.conflicts ? qint64(answer.conflicts->size()) : 0);
  if (answer.alreadyUndone.value_or(false)) {
    notice_ = answer.message.value_or(QStringLiteral("该批次已完成撤销，不能重复撤销"));
  } else if (conflicts > 0 || answer.failed > 0) {
    // Parts with a zero count are left out: 5 restored, 0 conflicts and 1 failed gives "已还原 5 张 ·
    // 1 张失败".
    QStringList parts;
    if (answer.restored >= 1) parts << QStringLiteral("已还原 %1 张").arg(answer.restored);
    if (conflicts > 0) parts << QStringLiteral("跳过 %1 张（外部修改/同路径替换冲突保护）").arg(conflicts);
    if (answer.failed > 0) parts << QStringLiteral("%1 张失败").arg(answer.failed);
    errorMessage_ = parts.join(QStringLiteral(" · "));
  } else {
    notice_ = answer.message.value_or(QStringLiteral("已撤销本次修改，恢复 %1 张照片").arg(answer.restored));
    NotificationHub::shared().post(Notifications::RefreshGallery);
    NotificationHub::shared().post(
        Notifications::IndexChanged,
        {{Notifications::ChangedDomainsKey, QStringList{QStringLiteral("gallery"), QStringLiteral("gps"),
                                                        QStringLiteral("bursts"), QStringLiteral("duplicates")}}});
  }
  emit changed();
  // Read again while isUndoing_ is still set, so no second undo can start on the old canUndo. If
  // this read fails, job_ ends up empty and undo is no longer available.
  auto reading = co_await fetchJob(jobId);
  if (!self) co_return;
  job_ = std::move(reading.value);
  isUndoing_ = false;
  emit changed();
}
