/*
 * Loads the library's burst list from the local service, showing a stored copy first on a cold
 * start, and holds the kept paths of each group. A load takes a scope number from beginScope and
 * compares it after each co_await, so an overtaken load stops without touching the state. Answers
 * pass through applyGroups, which merges earlier picks, and assignGroups, which renews the frame
 * total and the revision. The cached and the live revision together decide whether the list shown
 * counts as stale.
 */
#include "NativeBurstsStore.h"

#include "core/Json.h"
#include "core/NativeColdCache.h"
#include "core/PollUntil.h"

#include <QPointer>

using namespace std::chrono_literals;

namespace {

constexpr ServiceHttp::Timeout kListTimeout = 30s;
// While the service measures the library's frames, the list is read again this often.
constexpr auto kMeasuringPoll = 2s;
// Module and filter together name the cache entry; loading and saving must use the same pair.
const QString kCacheModule = QStringLiteral("bursts");
const QString kCacheFilter = QStringLiteral("library");

}  // namespace

NativeBurstsStore::NativeBurstsStore(QUrl baseUrl, Clock& clock, QObject* parent)
    : QObject(parent), baseUrl_(std::move(baseUrl)), clock_(clock) {}

bool NativeBurstsStore::isShowingStaleCache() const {
  // A live revision of 0 means none is known yet, which does not count as stale. Cached 41 against
  // live 42 does; 41 against 0 does not.
  return cachedRevision_ && liveDBRevision_ >= 1 && *cachedRevision_ != liveDBRevision_;
}

// The pointer leads into groups_ and is invalid once assignGroups replaces the list, so it must
// not be held across a co_await.
const BurstSequenceGroup* NativeBurstsStore::group(const QString& id) const {
  for (const auto& g : groups_) {
    if (g.id == id) return &g;
  }
  return nullptr;
}

QUrl NativeBurstsStore::thumbnailURL(const QString& path, int size) {
  if (size == kDefaultThumbnailSize) {
    // The cache key is the path alone, so only the default size may be looked up or stored here;
    // another size would return the wrong URL.
    if (const auto it = thumbURLCache_.constFind(path); it != thumbURLCache_.constEnd()) return *it;
  }
  // Every query value is fully percent-encoded, so '+', '&', '#' and '%' in a path arrive intact.
  const QUrl url = ServiceHttp::endpoint(baseUrl_, QStringLiteral("api/thumbnail"),
                                         {{"path", path}, {"size", QString::number(size)}, {"v", "2"}});
  if (!url.isValid()) return {};
  if (size == kDefaultThumbnailSize) thumbURLCache_.insert(path, url);
  return url;
}

void NativeBurstsStore::setLoading(bool loading) {
  if (isLoading_ == loading) return;
  isLoading_ = loading;
  emit stateChanged();
}

quint64 NativeBurstsStore::beginScope() {
  // The old progress belongs to the scope being left, so measuringText gives nothing until a new
  // answer reports some.
  measuring_.reset();
  return ++scopeGeneration_;
}

QString NativeBurstsStore::failureText(const HttpReply& reply, const QString& decodeError) {
  // Without an HTTP answer there is no body to read, so the transport's error comes first, then
  // the service's detail, then the decoder's text.
  if (!reply.isHttp()) return reply.errorText.isEmpty() ? QStringLiteral("无法连接本地服务") : reply.errorText;
  // A refusal carries the service's own words; the decoder's complaint about its body is noise.
  if (const auto detail = reply.detail(); detail && !detail->isEmpty()) return *detail;
  return decodeError;
}

void NativeBurstsStore::loadIfNeeded(Callback onIndexUpdated) {
  if (isLoading_ || isCleaning_ || isResolvingHandoff_ || activeHandoffToken_) return;
  // An analysed folder stays until invalidateForIndexChange clears hasLoadedOnce_; the library
  // scope is read again on each call.
  if (hasLoadedOnce_ && activeFolderPath_) return;
  QPointer<NativeBurstsStore> self(this);
  QMetaObject::invokeMethod(this, [self, onIndexUpdated] {
    if (self) self->loadLibraryBursts(false, onIndexUpdated);
  }, Qt::QueuedConnection);
}

QCoro::Task<> NativeBurstsStore::loadLibraryBursts(bool forceRefresh, Callback onIndexUpdated) {
  if (isLoading_ || isCleaning_) co_return;
  const quint64 scope = beginScope();
  QPointer<NativeBurstsStore> self(this);
  // Set before the first co_await, so a second library load or a folder analysis is refused from
  // here on.
  isLoading_ = true;
  errorMessage_.reset();
  activeFolderPath_.reset();
  activeHandoffToken_.reset();
  handoffAcceptedCount_ = 0;
  handoffExcludedSummary_.clear();
  if (forceRefresh) {
    cachedRevision_.reset();
    isValidatingCache_ = false;
  }
  emit stateChanged();

  // The stored copy is used only for a first, unforced load with nothing on screen; later loads
  // keep the present groups until the answer arrives.
  if (!forceRefresh && !hasLoadedOnce_ && groups_.empty()) {
    const auto envelope = co_await NativeColdCache::loadLatest(kCacheModule, kCacheFilter);
    if (!self || !isCurrent(scope)) co_return;
    if (envelope) {
      if (const auto snapshot = json::decode<BurstsAPIResponse>(envelope->rawJSON)) {
        applyGroups(snapshot->burstGroups);
        cachedRevision_ = envelope->dbRevision;
        // Until the service answers, trashUnselected refuses to work on this cached list.
        isValidatingCache_ = true;
        emit stateChanged();
        const auto live = co_await NativeColdCache::fetchCurrentRevision(baseUrl_);
        if (!self || !isCurrent(scope)) co_return;
        if (live && *live > 0) {
          // Knowing the live revision now lets isShowingStaleCache judge the cached list while the
          // slower request is still out.
          liveDBRevision_ = *live;
          emit stateChanged();
        }
      }
    }
  }

  const ServiceHttp::Query query =
      forceRefresh ? ServiceHttp::Query{{QStringLiteral("refresh"), QStringLiteral("1")}} : ServiceHttp::Query{};
  const HttpReply reply = co_await ServiceHttp::get(ServiceHttp::endpoint(baseUrl_, QStringLiteral("api/bursts"), query),
                                                    kListTimeout, ServiceHttp::CachePolicy::ReloadIgnoringLocalCache,
                                                    kListTimeout);
  if (!self || !isCurrent(scope)) co_return;
  QString decodeError;
  // The status is not examined here: an answer counts when its body decodes, and decodeError keeps
  // the reason otherwise.
  const auto answer = reply.isHttp() ? json::decode<BurstsAPIResponse>(reply.body, json::Keys::Wire, &decodeError)
                                     : std::nullopt;
  if (answer) {
    const auto live = co_await NativeColdCache::fetchCurrentRevision(baseUrl_);
    if (!self || !isCurrent(scope)) co_return;
    // If the revision cannot be fetched, the last known one stands in; if that is 0, the list is
    // shown but not saved.
    const qint64 revision = live.value_or(liveDBRevision_);
    // The list is now live, so it has no cached revision, and trashUnselected skips its revision
    // guard.
    cachedRevision_.reset();
    isValidatingCache_ = false;
    if (revision > 0) {
      liveDBRevision_ = revision;
      // A list still being measured is not kept for the next start: its picks are provisional.
      if (!answer->measuring) co_await NativeColdCache::save(kCacheModule, revision, kCacheFilter, reply.body);
      if (!self || !isCurrent(scope)) co_return;
    }
    // A list still being measured is marked provisional, so untouched picks can follow the
    // recommendations of the next read.
    applyGroups(answer->burstGroups, answer->measuring.has_value());
    hasLoadedOnce_ = true;
    measuring_ = answer->measuring;
    if (measuring_) {
      // Read again a little later, unless another load or a clean-up has come in between.
      const auto alive = [self, scope] { return self && self->isCurrent(scope); };
      // The busy flags are tested as well as the scope, because a move to the Trash does not take
      // a new scope.
      const auto reload = [self, onIndexUpdated] {
        if (!self->isLoading_ && !self->isCleaning_) self->loadLibraryBursts(false, onIndexUpdated);
        return true;
      };
      pollUntil(clock_, {.firstDelay = kMeasuringPoll, .attempts = 1}, alive, reload);
    }
    const auto count = QString::number(groups_.size());
    if (answer->indexUpdated.value_or(false)) {
      // Runs while isLoading_ is still true, so a library load started directly from the callback
      // is refused.
      if (onIndexUpdated) onIndexUpdated();
      if (forceRefresh) showToast(QStringLiteral("已刷新并清理已移走的照片记录，当前 ") + count + QStringLiteral(" 组连拍"));
    } else if (forceRefresh) {
      showToast(QStringLiteral("已刷新，当前共 ") + count + QStringLiteral(" 组连拍"));
    }
  } else {
    const QString detail = failureText(reply, decodeError);
    isValidatingCache_ = false;
    // Only a cached list on screen softens the failure to a toast. A forced refresh has cleared
    // cachedRevision_, so its failure sets errorMessage_ even when older groups remain.
    if (!cachedRevision_ || groups_.empty()) {
      errorMessage_ = QStringLiteral("读取连拍序列失败：") + detail;
    } else {
      // Fetches the live revision if it is still unknown, so that the cached list can be
      // recognised as stale.
      if (liveDBRevision_ < 1) {
        const auto live = co_await NativeColdCache::fetchCurrentRevision(baseUrl_);
        if (!self || !isCurrent(scope)) co_return;
        if (live) liveDBRevision_ = *live;
      }
      showToast(QStringLiteral("当前展示离线缓存修订 #") + QString::number(*cachedRevision_) +
                QStringLiteral("，实时刷新失败：") + detail);
    }
  }
  // Reached only by the load that still owns the scope; an overtaken one leaves the flag to its
  // successor.
  isLoading_ = false;
  emit stateChanged();
}

// The groups stay on screen; only the flag that loadIfNeeded consults for a folder scope is
// cleared.
void NativeBurstsStore::invalidateForIndexChange() { hasLoadedOnce_ = false; }

std::optional<QString> NativeBurstsStore::measuringText() const {
  if (!measuring_) return std::nullopt;
  return QStringLiteral("正在测量连拍帧 %1 / %2，推荐保留会随之更新").arg(measuring_->measured).arg(measuring_->total);
}

void NativeBurstsStore::indexChanged(bool inFront, bool touchesBursts, Callback onIndexUpdated) {
  if (!inFront || activeFolderPath_ || activeHandoffToken_) {
    if (touchesBursts) invalidateForIndexChange();
    return;
  }
  loadLibraryBursts(true, std::move(onIndexUpdated));
}

// Replacing groups_ here keeps the total and the revision in step. It emits nothing: callers
// signal afterwards, and NativeBurstsProStore copies the list only when the revision has changed.
void NativeBurstsStore::assignGroups(std::vector<BurstSequenceGroup> groups) {
  groups_ = std::move(groups);
  totalFrameCount_ = 0;
  for (const auto& g : groups_) totalFrameCount_ += qint64(g.frames.size());
  ++groupsRevision_;
}

void NativeBurstsStore::applyGroups(const std::vector<std::vector<BurstFrameItem>>& raw, bool provisional) {
  std::vector<BurstSequenceGroup> groups;
  for (const auto& frames : raw) {
    // A burst needs at least two frames, so empty and single-frame entries are dropped.
    if (frames.size() < 2) continue;
    groups.push_back({BurstSequenceGroup::makeId(frames), frames});
  }
  QHash<QString, QSet<QString>> kept;
  for (const auto& g : groups) {
    const auto it = keptPathsByGroup_.constFind(g.id);
    // Looks in the old list, so this must run before assignGroups; the old frames are needed to
    // work out the earlier default.
    const BurstSequenceGroup* before = group(g.id);
    // A reload carries every kept set over, the untouched default included. Only picks the
    // service recommended while it was still measuring follow its final recommendation.
    if (provisionalPicks_ && it != keptPathsByGroup_.constEnd() && before && *it == defaultKeptPaths(*before)) {
      // For example, the provisional default was {a} and the final recommendation is b: an
      // untouched {a} becomes {b}, while an edited {a, c} is carried over below.
      kept.insert(g.id, defaultKeptPaths(g));
    } else if (it != keptPathsByGroup_.constEnd()) {
      // Paths no longer in the group fall away. An empty result stays empty, so a cleared
      // selection is not refilled with the default.
      QSet<QString> carried;
      for (const auto& f : g.frames) {
        if (it->contains(f.filePath)) carried.insert(f.filePath);
      }
      kept.insert(g.id, carried);
    } else {
      kept.insert(g.id, defaultKeptPaths(g));
    }
  }
  assignGroups(std::move(groups));
  keptPathsByGroup_ = std::move(kept);
  provisionalPicks_ = provisional;
  // Signalled only after the groups and kept sets are both in place, so listeners never see one
  // without the other.
  emit groupsChanged();
  emit keptPathsChanged();
}

// Kept sets.

QSet<QString> NativeBurstsStore::defaultKeptPaths(const BurstSequenceGroup& group) {
  QSet<QString> kept;
  for (const auto& f : group.frames) {
    if (f.isRecommended()) kept.insert(f.filePath);
  }
  // With no recommendation the first frame is kept, so the default is empty only for a group
  // without frames.
  if (kept.isEmpty() && !group.frames.empty()) kept.insert(group.frames.front().filePath);
  return kept;
}

QSet<QString> NativeBurstsStore::keptPaths(const BurstSequenceGroup& group) const {
  // A stored empty set is returned as it is and means that nothing is kept; the fallbacks below
  // serve only groups without an entry.
  if (const auto it = keptPathsByGroup_.constFind(group.id); it != keptPathsByGroup_.constEnd()) return *it;
  for (const auto& f : group.frames) {
    if (f.isRecommended()) return {f.filePath};
  }
  if (!group.frames.empty()) return {group.frames.front().filePath};
  return {};
}

void NativeBurstsStore::setKeptPaths(const QSet<QString>& paths, const QString& groupID) {
  keptPathsByGroup_.insert(groupID, paths);
  emit keptPathsChanged();
}

void NativeBurstsStore::toggleKeep(const QString& groupID, const QString& filePath) {
  // A group without an entry starts from an empty set, not from its default picks.
  QSet<QString> kept = keptPathsByGroup_.value(groupID);
  // remove returns false when the path was absent, and then the toggle adds it.
  if (!kept.remove(filePath)) kept.insert(filePath);
  setKeptPaths(kept, groupID);
}

void NativeBurstsStore::keepOnlyRecommended(const BurstSequenceGroup& group) {
  if (group.frames.empty()) return;
  setKeptPaths(defaultKeptPaths(group), group.id);
}

void NativeBurstsStore::keepAll(const BurstSequenceGroup& group) {
  QSet<QString> all;
  for (const auto& f : group.frames) all.insert(f.filePath);
  setKeptPaths(all, group.id);
}

void NativeBurstsStore::clearKeep(const BurstSequenceGroup& group) { setKeptPaths({}, group.id); }

bool NativeBurstsStore::hasCustomKeptEdits() const {
  for (const auto& g : groups_) {
    const auto it = keptPathsByGroup_.constFind(g.id);
    if (it == keptPathsByGroup_.constEnd()) continue;
    // Compares the sets themselves, so an edit that was taken back to the default no longer
    // counts.
    if (*it != defaultKeptPaths(g)) return true;
  }
  return false;
}
