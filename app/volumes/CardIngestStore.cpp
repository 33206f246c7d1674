#include "volumes/CardIngestStore.h"

#include "core/Clock.h"
#include "core/NotificationHub.h"
#include "core/PollUntil.h"
#include "core/ServiceHttp.h"

#include <QDir>
#include <QJsonDocument>
#include <QPointer>
#include <QStandardPaths>

namespace {
// Every ingest call takes any 2xx reply as its answer.
constexpr ServiceHttp::JsonOptions kAnySuccess{.anySuccess = true};
}  // namespace

CardIngestStore::CardIngestStore(QUrl baseUrl, Clock& clock, QObject* parent)
    : QObject(parent), primaryTarget(defaultPrimaryTarget()), baseUrl_(std::move(baseUrl)), clock_(clock) {}

QString CardIngestStore::defaultPrimaryTarget() {
  QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  if (pictures.isEmpty()) pictures = QDir::homePath() + QStringLiteral("/Pictures");
  return QDir::cleanPath(pictures + QStringLiteral("/Orvane-Ingest"));
}

QUrl CardIngestStore::url(const QString& path) const { return ServiceHttp::endpoint(baseUrl_, path); }

QJsonObject CardIngestStore::body() const {
  const CardIngestRequestBody b{sourcePath, primaryTarget, backupTarget, templateWord, allowOfflineBackupDegrade};
  return QJsonDocument::fromJson(json::encode(b, json::Keys::Wire)).object();
}

QString CardIngestStore::failureText(const HttpReply& reply) {
  if (reply.isHttp() && !reply.isSuccess()) {
    const QJsonValue detail = QJsonDocument::fromJson(reply.body).object().value(QStringLiteral("detail"));
    return detail.isString() ? detail.toString() : QStringLiteral("HTTP %1").arg(reply.status);
  }
  if (!reply.errorText.isEmpty()) return reply.errorText;
  return QStringLiteral("照片引擎的回复无法读取。");
}

void CardIngestStore::setSheetPresented(bool presented) {
  if (isSheetPresented_ == presented) return;
  isSheetPresented_ = presented;
  emit changed();
}

void CardIngestStore::handleVolumeMounted(const QString& mountPath) {
  refreshCards(mountPath.isEmpty() ? std::nullopt : std::optional(mountPath));
}

QCoro::Task<> CardIngestStore::refreshCards(std::optional<QString> promptOnCardMount) {
  QPointer<CardIngestStore> self(this);
  const JsonReply<CardIngestCardsResponse> reply =
      co_await ServiceHttp::getJson<CardIngestCardsResponse>(url(QStringLiteral("api/ingest/cards")), kCardsTimeout, kAnySuccess);
  if (!self || !reply.value) co_return;
  detectedCards_ = reply.value->cards;
  if (reply.value->status) {
    status_ = reply.value->status;
    if (status_->isRunning()) startPollingIfNeeded();
  }
  if (sourcePath.isEmpty() && !detectedCards_.empty()) {
    const auto camera = std::find_if(detectedCards_.begin(), detectedCards_.end(),
                                     [](const auto& c) { return c.isCameraCard.value_or(false); });
    sourcePath = (camera != detectedCards_.end() ? *camera : detectedCards_.front()).mountPath;
  }
  if (promptOnCardMount && !detectedCards_.empty()) {
    auto match = [&](auto flag) {
      return std::find_if(detectedCards_.begin(), detectedCards_.end(), [&](const DetectedCameraCard& c) {
        return c.mountPath == *promptOnCardMount && flag(c);
      });
    };
    auto card = match([](const DetectedCameraCard& c) { return c.isCameraCard.value_or(false); });
    if (card == detectedCards_.end()) card = match([](const DetectedCameraCard& c) { return c.hasDcim.value_or(false); });
    if (card != detectedCards_.end() && !dismissedMountPaths_.contains(card->mountPath)) promptCard_ = *card;
  }
  emit changed();
}

void CardIngestStore::dismissPrompt() {
  if (promptCard_) dismissedMountPaths_.insert(promptCard_->mountPath);
  promptCard_.reset();
  emit changed();
}

void CardIngestStore::openSheet(const std::optional<QString>& preselectSource) {
  if (preselectSource && !preselectSource->isEmpty()) {
    sourcePath = *preselectSource;
    dismissedMountPaths_.insert(*preselectSource);
    promptCard_.reset();
  }
  isSheetPresented_ = true;
  emit changed();
  auto refresh = [](QPointer<CardIngestStore> self) -> QCoro::Task<> {
    co_await self->refreshCards();
    if (self && !self->sourcePath.isEmpty() && !self->primaryTarget.isEmpty()) co_await self->refreshPlan();
  };
  refresh(QPointer<CardIngestStore>(this));
}

QCoro::Task<> CardIngestStore::refreshPlan() {
  if (sourcePath.isEmpty() || primaryTarget.isEmpty()) co_return;
  QPointer<CardIngestStore> self(this);
  isPlanning_ = true;
  errorMessage_.reset();
  emit changed();
  const JsonReply<CardIngestPlanDTO> reply = co_await ServiceHttp::postJson<CardIngestPlanDTO>(
      url(QStringLiteral("api/ingest/plan")), body(), kPlanTimeout, kAnySuccess);
  if (!self) co_return;
  if (reply.value) {
    plan_ = reply.value;
  } else {
    errorMessage_ = failureText(reply.http);
    plan_.reset();
  }
  isPlanning_ = false;
  emit changed();
}

QCoro::Task<> CardIngestStore::startIngest() {
  if (sourcePath.isEmpty() || primaryTarget.isEmpty()) co_return;
  QPointer<CardIngestStore> self(this);
  errorMessage_.reset();
  emit changed();
  const JsonReply<CardIngestStatusDTO> reply =
      co_await ServiceHttp::postJson<CardIngestStatusDTO>(url(QStringLiteral("api/ingest/start")), body(), kPlanTimeout, kAnySuccess);
  if (!self) co_return;
  if (!reply.value) {
    errorMessage_ = failureText(reply.http);
  } else {
    status_ = reply.value;
    startPollingIfNeeded();
  }
  emit changed();
}

QCoro::Task<> CardIngestStore::stopIngest() {
  QPointer<CardIngestStore> self(this);
  const JsonReply<CardIngestStatusDTO> reply =
      co_await ServiceHttp::postEmptyJson<CardIngestStatusDTO>(url(QStringLiteral("api/ingest/stop")), kStopTimeout, kAnySuccess);
  if (!self) co_return;
  if (reply.value) {
    status_ = reply.value;
  } else {
    errorMessage_ = failureText(reply.http);
  }
  emit changed();
}

QCoro::Task<> CardIngestStore::resumeIngest() {
  QPointer<CardIngestStore> self(this);
  errorMessage_.reset();
  emit changed();
  const QJsonObject resumeBody{{"job_id", status_ ? status_->jobId : QString()}};
  const JsonReply<CardIngestStatusDTO> reply = co_await ServiceHttp::postJson<CardIngestStatusDTO>(
      url(QStringLiteral("api/ingest/resume")), resumeBody, kStopTimeout, kAnySuccess);
  if (!self) co_return;
  if (!reply.value) {
    errorMessage_ = failureText(reply.http);
  } else {
    status_ = reply.value;
    startPollingIfNeeded();
  }
  emit changed();
}

void CardIngestStore::startPollingIfNeeded() { poll(++pollGeneration_); }

QCoro::Task<> CardIngestStore::poll(quint64 generation) {
  QPointer<CardIngestStore> self(this);
  polling_ = true;
  auto alive = [&self, this, generation] { return self && pollGeneration_ == generation; };
  auto step = [&]() -> QCoro::Task<bool> {
    const JsonReply<CardIngestStatusDTO> reply =
        co_await ServiceHttp::getJson<CardIngestStatusDTO>(url(QStringLiteral("api/ingest/status")), kCardsTimeout, kAnySuccess);
    if (!alive()) co_return true;
    if (!reply.value) co_return true;  // a failed poll ends quietly; the last status stays
    status_ = reply.value;
    emit changed();
    if (status_->isRunning()) co_return false;
    NotificationHub::shared().post(
        Notifications::IndexChanged,
        {{Notifications::ChangedDomainsKey, QStringList{"gallery", "bursts", "gps", "drives"}}});
    co_return true;
  };
  co_await pollUntil(clock_, PollPlan{.interval = kPollInterval, .firstDelay = kPollInterval}, alive, step);
  if (self && pollGeneration_ == generation) polling_ = false;
}
