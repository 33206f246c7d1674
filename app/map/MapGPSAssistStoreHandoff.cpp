// The store's hand-off scope: a photo set another workspace handed over, resolved by the
// service to its photos without GPS.
#include "MapGPSAssistStore.h"
#include "core/CrossModuleHandoffCoordinator.h"

#include <QJsonArray>
#include <QPointer>

#include <chrono>

using namespace std::chrono_literals;

QCoro::Task<> MapGPSAssistStore::loadHandoffScope(HandoffToken token) {
  if (isWriting_) co_return;
  QPointer<MapGPSAssistStore> self(this);
  const QStringList paths = CrossModuleHandoffCoordinator::shared().paths(token.id);
  const quint64 generation = ++generation_;
  // A handed-over set is of local files, never under an offline copy's banner.
  if (source_ != Source::local) {
    source_ = Source::local;
    emit sourceChanged();
  }
  cachedRevision_.reset();
  isValidatingCache_ = false;
  liveCheckFailed_ = false;
  emit cacheStateChanged();
  if (paths.isEmpty()) {
    // The set is gone: an empty studio, never the whole library in its place.
    activeHandoffToken_ = token;
    handoffAcceptedCount_ = 0;
    handoffExcludedSummary_ = QStringLiteral("流转会话引用已失效或为空，未回退加载整库");
    hasUnsavedEdits_ = false;
    // A load or resolve still running was superseded above: its spinner ends with it.
    isResolvingHandoff_ = false;
    emit handoffChanged();
    if (isLoading_) setLoading(false);
    setCounts(MissingGPSReply{});
    assignClusters({});
    selectInitialDayAndCluster(QString());
    co_return;
  }
  resolvingOwner_ = loadingOwner_ = generation;
  isResolvingHandoff_ = true;
  emit handoffChanged();
  setLoading(true);
  setStatus(QString());
  const QJsonObject body{{QStringLiteral("target"), QStringLiteral("gps")},
                         {QStringLiteral("source"), HandoffSources::rawValue(token.source)},
                         {QStringLiteral("paths"), QJsonArray::fromStringList(paths)}};
  const QUrl url = ServiceHttp::endpoint(baseUrl_, QStringLiteral("api/handoff/resolve"));
  const HttpReply reply = co_await ServiceHttp::postJson(url, body, 30s);
  if (!self) co_return;
  if (generation != generation_) {
    // Superseded: its spinners end unless a newer resolve or load has taken them over.
    if (resolvingOwner_ == generation && isResolvingHandoff_) {
      isResolvingHandoff_ = false;
      emit handoffChanged();
    }
    if (loadingOwner_ == generation && isLoading_) setLoading(false);
    co_return;
  }
  std::optional<MissingGPSReply> parsed =
      reply.status >= 200 && reply.status < 300 ? MissingGPSReply::parse(reply.body) : std::nullopt;
  isResolvingHandoff_ = false;
  setLoading(false);
  if (!parsed) {
    setStatus(QStringLiteral("加载流转无定位照片失败：") +
              (reply.isHttp() ? reply.detail().value_or(QStringLiteral("服务回复 HTTP %1").arg(reply.status)) : reply.errorText));
    emit handoffChanged();
    co_return;
  }
  activeHandoffToken_ = token;
  handoffAcceptedCount_ = parsed->acceptedCount;
  handoffExcludedSummary_ = parsed->excludedSummary;
  if (parsed->dbRevision > 0) liveRevision_ = parsed->dbRevision;
  emit handoffChanged();
  setCounts(*parsed);
  assignClusters(std::move(parsed->clusters));
  selectInitialDayAndCluster(QString());
}

void MapGPSAssistStore::clearHandoffScope(bool reload) {
  if (isResolvingHandoff_) {
    // A set still being resolved is dropped: its answer must not bring the scope back.
    ++generation_;
    isResolvingHandoff_ = false;
    if (loadingOwner_ == resolvingOwner_ && isLoading_) setLoading(false);
  }
  activeHandoffToken_.reset();
  handoffAcceptedCount_ = 0;
  handoffExcludedSummary_.clear();
  emit handoffChanged();
  CrossModuleHandoffCoordinator::shared().clear(HandoffTarget::gps);
  if (reload) load(Source::local, QString(), true);
}
