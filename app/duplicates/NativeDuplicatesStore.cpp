#include "NativeDuplicatesStore.h"

#include "DuplicatesReply.h"

#include "core/NativeColdCache.h"
#include "thumbnails/ThumbnailLoader.h"

#include <QPointer>
#include <QSet>

#include <algorithm>

namespace {

// The page request sets no timeout of its own in the original design; a minute bounds it.
constexpr auto kPageTimeout = std::chrono::seconds(60);
constexpr qint64 kPrefetchGroups = 8;

const QString kLoadFailed = QStringLiteral("读取重复照片失败：");
const QString kLoadMoreFailed = QStringLiteral("加载更多失败：");

}  // namespace

NativeDuplicatesStore::NativeDuplicatesStore(QUrl baseUrl, Clock& clock, QObject* parent)
    : QObject(parent), baseUrl_(std::move(baseUrl)), clock_(clock) {}

bool NativeDuplicatesStore::isShowingStaleCache() const {
  return cachedRevision_ && liveDBRevision_ >= 1 && *cachedRevision_ != liveDBRevision_;
}

QString NativeDuplicatesStore::nothingToCleanReason() const {
  const auto any = [this](auto holds) { return std::any_of(groups_.begin(), groups_.end(), holds); };
  if (groups_.empty() || reclaimableMB_ > 0 || any([](const DuplicateExactGroup& g) { return !g.toDelete.empty(); })) {
    return {};
  }
  if (any([](const DuplicateExactGroup& g) { return g.keptBackupCount() > 0; })) {
    return QStringLiteral("没有可一键清理的重复副本：其余副本都在你保留的备份中，需要时可在卡片上单独移入回收站");
  }
  if (any([](const DuplicateExactGroup& g) { return g.protectedBackupCount() > 0; })) {
    return QStringLiteral("没有可一键清理的重复副本：其余副本都是受保护的外接硬盘备份");
  }
  return QStringLiteral("没有可一键清理的重复副本");
}

QString NativeDuplicatesStore::cacheFilterKey() const {
  return QStringLiteral("s_%1_prot_%2_photo_%3")
      .arg(DuplicateStoragePolicy::rawValue(storagePolicy_.scope))
      .arg(storagePolicy_.protectExternalBackups ? 1 : 0)
      .arg(photographyOnly_ ? 1 : 0);
}

QUrl NativeDuplicatesStore::filteredURL(const QString& path, const ServiceHttp::Query& extra) const {
  ServiceHttp::Query query = storagePolicy_.queryItems();
  query.append({QStringLiteral("photography_only"), photographyOnly_ ? QStringLiteral("true") : QStringLiteral("false")});
  query.append(extra);
  const QUrl url = ServiceHttp::endpoint(baseUrl_, path, query);
  return url.isValid() ? url : QUrl();
}

QUrl NativeDuplicatesStore::thumbnailURL(const QString& path, int size) const { return makeThumbnailURL(baseUrl_, path, size); }

QUrl NativeDuplicatesStore::makeThumbnailURL(const QUrl& baseUrl, const QString& path, int size) {
  const QUrl url = ServiceHttp::endpoint(
      baseUrl, QStringLiteral("api/thumbnail"),
      {{QStringLiteral("path"), path}, {QStringLiteral("size"), QString::number(size)}, {QStringLiteral("v"), QStringLiteral("2")}});
  return url.isValid() ? url : QUrl();
}

QCoro::Task<NativeDuplicatesStore::Page> NativeDuplicatesStore::fetchPageWithData(qint64 offset) {
  Page page;
  const QUrl url = filteredURL(QStringLiteral("api/duplicates/strict"),
                               {{QStringLiteral("limit"), QString::number(kPageLimit)},
                                {QStringLiteral("offset"), QString::number(offset)}});
  if (url.isEmpty()) {
    page.error = duplicates_reply::kBadURL;
    co_return page;
  }
  const ServiceHttp::Timeout timeout = kPageTimeout;
  HttpReply reply = co_await ServiceHttp::get(url, timeout);
  page.body = reply.body;
  auto outcome = co_await duplicates_reply::read<StrictDuplicatesResponse>(reply);
  page.response = std::move(outcome.value);
  page.error = outcome.error;
  co_return page;
}

void NativeDuplicatesStore::publishFirstPage(const StrictDuplicatesResponse& page) {
  const auto count = static_cast<qint64>(page.exactDuplicates.size());
  publish(groups_, page.exactDuplicates, &NativeDuplicatesStore::groupsChanged);
  publish(totalGroups_, page.totalExactGroups.value_or(count), &NativeDuplicatesStore::totalGroupsChanged);
  publish(protectedFormatCount_, page.protectedFormatCount.value_or(0), &NativeDuplicatesStore::protectedFormatCountChanged);
  publish(reclaimableMB_, page.reclaimableMb.value_or(0.0), &NativeDuplicatesStore::reclaimableMBChanged);
  publish(hasMore_, page.hasMore.value_or(false), &NativeDuplicatesStore::hasMoreChanged);
  offset_ = count;
}

void NativeDuplicatesStore::clearResults() {
  publish(groups_, {}, &NativeDuplicatesStore::groupsChanged);
  publish(totalGroups_, qint64(0), &NativeDuplicatesStore::totalGroupsChanged);
  publish(protectedFormatCount_, qint64(0), &NativeDuplicatesStore::protectedFormatCountChanged);
  publish(reclaimableMB_, 0.0, &NativeDuplicatesStore::reclaimableMBChanged);
  publish(hasMore_, false, &NativeDuplicatesStore::hasMoreChanged);
}

QCoro::Task<> NativeDuplicatesStore::load(bool force) {
  if (isLoading_ && !force) co_return;
  QPointer<NativeDuplicatesStore> self(this);
  const quint64 generation = ++loadGeneration_;
  publish(isLoading_, true, &NativeDuplicatesStore::isLoadingChanged);
  publish(isLoadingMore_, false, &NativeDuplicatesStore::isLoadingMoreChanged);
  publish(errorMessage_, std::nullopt, &NativeDuplicatesStore::errorMessageChanged);
  publish(activeHandoffToken_, std::nullopt, &NativeDuplicatesStore::activeHandoffTokenChanged);
  publish(handoffAcceptedCount_, qint64(0), &NativeDuplicatesStore::handoffAcceptedCountChanged);
  publish(handoffExcludedSummary_, QString(), &NativeDuplicatesStore::handoffExcludedSummaryChanged);

  if (force) {
    publish(cachedRevision_, std::nullopt, &NativeDuplicatesStore::cachedRevisionChanged);
    publish(isValidatingCache_, false, &NativeDuplicatesStore::isValidatingCacheChanged);
  } else if (!lastLoadedAt_ && groups_.empty()) {
    // A cold start: the newest cached copy of these filters, while the live page is asked for.
    const std::optional<ColdCacheEnvelope> envelope = co_await NativeColdCache::loadLatest(kCacheModule, cacheFilterKey());
    if (!self) co_return;
    if (envelope) {
      const std::optional<StrictDuplicatesResponse> cached =
          co_await duplicates_reply::decodeOffThread<StrictDuplicatesResponse>(envelope->rawJSON);
      if (!self) co_return;
      if (cached && isCurrent(generation)) {
        publishFirstPage(*cached);
        publish(cachedRevision_, std::optional<qint64>(envelope->dbRevision), &NativeDuplicatesStore::cachedRevisionChanged);
        publish(isValidatingCache_, true, &NativeDuplicatesStore::isValidatingCacheChanged);
        const std::optional<qint64> live = co_await NativeColdCache::fetchCurrentRevision(baseUrl_);
        if (!self) co_return;
        if (live && *live >= 1 && isCurrent(generation)) {
          publish(liveDBRevision_, *live, &NativeDuplicatesStore::liveDBRevisionChanged);
        }
      }
    }
  }

  const Page page = co_await fetchPageWithData(0);
  if (!self || !isCurrent(generation)) co_return;
  if (page.response) {
    const std::optional<qint64> fetched = co_await NativeColdCache::fetchCurrentRevision(baseUrl_);
    if (!self || !isCurrent(generation)) co_return;
    const qint64 revision = fetched.value_or(liveDBRevision_);
    publish(cachedRevision_, std::nullopt, &NativeDuplicatesStore::cachedRevisionChanged);
    publish(isValidatingCache_, false, &NativeDuplicatesStore::isValidatingCacheChanged);
    if (revision >= 1) publish(liveDBRevision_, revision, &NativeDuplicatesStore::liveDBRevisionChanged);
    publishFirstPage(*page.response);
    lastLoadedAt_ = clock_.now();
    prefetchAround(0);
    // The copy is stamped with the revision the groups were found at, which the service names;
    // a revision read after the page may already be a newer one.
    const qint64 stamp = page.response->dbRevision.value_or(revision);
    if (stamp >= 1) NativeColdCache::save(kCacheModule, stamp, cacheFilterKey(), page.body);
  } else {
    publish(isValidatingCache_, false, &NativeDuplicatesStore::isValidatingCacheChanged);
    if (!cachedRevision_ || groups_.empty()) {
      if (!lastLoadedAt_) clearResults();
      publish(errorMessage_, std::optional<QString>(kLoadFailed + page.error), &NativeDuplicatesStore::errorMessageChanged);
    } else {
      if (liveDBRevision_ < 1) {
        const std::optional<qint64> live = co_await NativeColdCache::fetchCurrentRevision(baseUrl_);
        if (!self || !isCurrent(generation)) co_return;
        if (live) publish(liveDBRevision_, *live, &NativeDuplicatesStore::liveDBRevisionChanged);
      }
      showToast(QStringLiteral("当前展示离线缓存修订 #%1，实时核对失败：").arg(*cachedRevision_) + page.error);
    }
  }
  publish(isLoading_, false, &NativeDuplicatesStore::isLoadingChanged);
}

void NativeDuplicatesStore::loadIfNeeded(bool photographyOnly) {
  if (photographyOnly_ != photographyOnly) {
    publish(photographyOnly_, photographyOnly, &NativeDuplicatesStore::photographyOnlyChanged);
    invalidateResults();
  }
  if (activeHandoffToken_) return;
  if (lastLoadedAt_ && clock_.now() - *lastLoadedAt_ < kRevisitAfter) return;
  load(false);
}

void NativeDuplicatesStore::prewarmIfNeeded(bool photographyOnly) {
  if (lastLoadedAt_ || isLoading_) return;
  if (photographyOnly_ != photographyOnly) {
    publish(photographyOnly_, photographyOnly, &NativeDuplicatesStore::photographyOnlyChanged);
    invalidateResults();
  }
  load(false);
}

void NativeDuplicatesStore::setPhotographyOnly(bool on) {
  if (photographyOnly_ == on) return;
  publish(photographyOnly_, on, &NativeDuplicatesStore::photographyOnlyChanged);
  invalidateResults();
}

void NativeDuplicatesStore::setStoragePolicy(const DuplicateStoragePolicy& policy) {
  if (storagePolicy_ == policy) return;
  publish(storagePolicy_, policy, &NativeDuplicatesStore::storagePolicyChanged);
  invalidateResults();
}

void NativeDuplicatesStore::invalidateForIndexChange() { lastLoadedAt_.reset(); }

void NativeDuplicatesStore::invalidateResults() {
  ++filterRevision_;
  ++loadGeneration_;
  lastLoadedAt_.reset();
  clearResults();
  publish(isLoading_, false, &NativeDuplicatesStore::isLoadingChanged);
  publish(isLoadingMore_, false, &NativeDuplicatesStore::isLoadingMoreChanged);
  publish(isPreparingPlan_, false, &NativeDuplicatesStore::isPreparingPlanChanged);
  publish(cachedRevision_, std::nullopt, &NativeDuplicatesStore::cachedRevisionChanged);
  publish(isValidatingCache_, false, &NativeDuplicatesStore::isValidatingCacheChanged);
  publish(activeHandoffToken_, std::nullopt, &NativeDuplicatesStore::activeHandoffTokenChanged);
  publish(handoffAcceptedCount_, qint64(0), &NativeDuplicatesStore::handoffAcceptedCountChanged);
  publish(handoffExcludedSummary_, QString(), &NativeDuplicatesStore::handoffExcludedSummaryChanged);
  publish(errorMessage_, std::nullopt, &NativeDuplicatesStore::errorMessageChanged);
  offset_ = 0;
}

QCoro::Task<> NativeDuplicatesStore::loadMore() {
  // A hand-off scope holds the groups of its own set; a library page would mix in others.
  if (!hasMore_ || isLoadingMore_ || isLoading_ || isCleaning_ || !lastLoadedAt_ || activeHandoffToken_) co_return;
  QPointer<NativeDuplicatesStore> self(this);
  const quint64 generation = loadGeneration_;
  publish(isLoadingMore_, true, &NativeDuplicatesStore::isLoadingMoreChanged);
  const Page page = co_await fetchPageWithData(offset_);
  if (!self || !isCurrent(generation)) co_return;
  if (page.response) {
    QSet<QString> shown;
    for (const DuplicateExactGroup& group : groups_) shown.insert(group.id());
    // Grown in place: a copy of the whole list per page would be quadratic.
    for (const DuplicateExactGroup& group : page.response->exactDuplicates) {
      if (!shown.contains(group.id())) groups_.push_back(group);
    }
    emit groupsChanged();
    publish(hasMore_, page.response->hasMore.value_or(false), &NativeDuplicatesStore::hasMoreChanged);
    offset_ += static_cast<qint64>(page.response->exactDuplicates.size());
  } else {
    showToast(kLoadMoreFailed + page.error);
  }
  publish(isLoadingMore_, false, &NativeDuplicatesStore::isLoadingMoreChanged);
}

QList<QUrl> NativeDuplicatesStore::prefetchURLs(qint64 index) const {
  QList<QUrl> urls;
  const auto count = static_cast<qint64>(groups_.size());
  const qint64 first = std::max<qint64>(index, 0);
  const qint64 end = std::min(index + kPrefetchGroups, count);
  auto add = [&](const DuplicatePhotoItem& item) {
    const QUrl url = thumbnailURL(item.filePath);
    if (!url.isEmpty()) urls << url;
  };
  for (qint64 i = first; i < end; ++i) {
    const DuplicateExactGroup& group = groups_[static_cast<size_t>(i)];
    add(group.keep);
    if (group.protectedBackups) {
      for (size_t b = 0; b < std::min<size_t>(3, group.protectedBackups->size()); ++b) add((*group.protectedBackups)[b]);
    }
    for (size_t d = 0; d < std::min<size_t>(4, group.toDelete.size()); ++d) add(group.toDelete[d]);
  }
  return urls;
}

void NativeDuplicatesStore::prefetchAround(qint64 index) {
  const QList<QUrl> urls = prefetchURLs(index);
  if (!urls.isEmpty()) ThumbnailLoader::shared().prefetch(urls);
}
