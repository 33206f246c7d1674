// The store's writes of positions and the badge's counts: what leaves the studio.
#include "MapGPSAssignClient.h"
#include "MapGPSSystemLibrarySource.h"
#include "MapGPSAssistStore.h"
#include "GPSDateParser.h"
#include "core/NotificationHub.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <chrono>

using namespace std::chrono_literals;

void MapGPSAssistStore::setWriteEXIFToDisk(bool on) {
  writeEXIFToDisk_ = on;
  emit writeOptionsChanged();
}

void MapGPSAssistStore::setSyncFilmCaptureTime(bool on) {
  syncFilmCaptureTime_ = on;
  emit writeOptionsChanged();
}

// Returns copies, so the result stays valid when the clusters are rebuilt.
std::vector<MissingGPSPhotoItem> MapGPSAssistStore::externalFilmPhotosInSelectedCluster() const {
  std::vector<MissingGPSPhotoItem> out;
  if (const MissingGPSCluster* c = selectedCluster()) {
    for (const MissingGPSPhotoItem& p : c->photos) {
      if (p.isExternalFilm && selectedPhotoPaths_.contains(p.filePath)) out.push_back(p);
    }
  }
  return out;
}

// Puts the scans at the front of the selected cluster, selects them and gives each a capture time
// spread evenly over the cluster's own time range. Nothing is sent here; writeSelectedPhotos later
// passes these times on.
void MapGPSAssistStore::importFilmScans(QStringList paths) {
  const auto stored = std::find_if(clusters_.begin(), clusters_.end(), [&](const auto& c) { return c.id == selectedClusterID_; });
  // Film scans are local files: a system photo library cluster, written there, could not take them.
  if (stored == clusters_.end() || paths.isEmpty() || stored->source != Source::local) return;
  // Name order, as plain text.
  std::stable_sort(paths.begin(), paths.end(), [](const QString& a, const QString& b) {
    return a.section(QLatin1Char('/'), -1) < b.section(QLatin1Char('/'), -1);
  });
  std::vector<QDateTime> times;
  for (const MissingGPSPhotoItem& p : stored->photos) {
    if (auto t = p.parsedDate()) times.push_back(*t);
  }
  std::sort(times.begin(), times.end());
  QDateTime start, end;
  if (!times.empty()) {
    start = times.front();
    end = times.back();
  } else {
    // Without a single readable photo time, the range is ten minutes from noon of the cluster's
    // day, or from now when the date cannot be parsed either.
    start = GPSDateParser::parse(stored->date + QStringLiteral(" 12:00:00")).value_or(QDateTime::currentDateTime());
    end = start.addSecs(600);
  }
  const qint64 span = std::max<qint64>(0, start.secsTo(end));
  const qsizetype n = paths.size();
  int m = 0;
  for (qsizetype k = 0; k < n; ++k) {
    const QString& path = paths[k];
    // Also catches a path given twice, since its first copy is already among the photos. A skipped
    // path still uses up its time slot, as k moves on while m does not.
    if (std::any_of(stored->photos.begin(), stored->photos.end(), [&](const auto& p) { return p.filePath == path; })) continue;
    // Three scans over 600 seconds get offsets 0, 300 and 600. A single scan gets the middle, 300,
    // which also avoids dividing by n - 1 = 0.
    const qint64 offset = n < 2 ? span / 2 : span * k / (n - 1);
    MissingGPSPhotoItem item;
    item.filePath = path;
    item.fileName = path.section(QLatin1Char('/'), -1);
    item.captureTime = QLocale::c().toString(start.addSecs(offset).toLocalTime(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    item.cameraModel = QStringLiteral("胶片扫描");
    item.aiCategory = QStringLiteral("胶片");
    item.isExternalFilm = true;
    // Inserting at m, the number added so far, keeps the new scans in name order ahead of the
    // older photos.
    stored->photos.insert(stored->photos.begin() + m, item);
    if (!stored->filePaths.contains(path)) stored->filePaths.insert(m, path);
    selectedPhotoPaths_.insert(path);
    ++m;
  }
  if (m == 0) return;
  stored->photoCount += m;
  const QString label = stored->timeLabel.isEmpty() ? stored->date : stored->timeLabel;
  // Copied before the rebuild, which may invalidate what stored points to.
  const QString first = stored->photos.front().filePath;
  rebuildCachedDaysAndClusters();
  focusedPhotoPath_ = first;
  emit focusedPhotoPathChanged();
  emit selectedPhotosChanged();
  setStatus(QStringLiteral("已混入 %1 张外部胶片，写入时将同步位置并修正拍摄时间至 %2 ✓").arg(m).arg(label));
}

void MapGPSAssistStore::setWriting(bool on) {
  isWriting_ = on;
  emit writingChanged();
}

// With nothing ticked the count is that of the whole cluster. If a cluster counts 12 files but
// carries 8 photos, ticking all 8 gives 12, while ticking 3 gives 3.
int MapGPSAssistStore::activeWriteCount() const {
  const MissingGPSCluster* c = selectedCluster();
  if (!c) return 0;
  const int k = int(std::count_if(c->photos.begin(), c->photos.end(),
                                  [&](const MissingGPSPhotoItem& p) { return selectedPhotoPaths_.contains(p.filePath); }));
  if (k == 0) return c->photoCount;
  // A cluster can list more files than it carries as photos.
  if (k == int(c->photos.size()) && c->photoCount >= k) return c->photoCount;
  return k;
}

// Writes picked_ to the selected photos, then takes the written ones out of the cluster and the
// counts. Returns true only if the write succeeded and at least one photo was placed.
QCoro::Task<bool> MapGPSAssistStore::writeSelectedPhotos() {
  const MissingGPSCluster* selected = selectedCluster();
  if (!selected || !picked_) {
    setStatus(QStringLiteral("请先在左侧地图点击或拖动确定落点"));
    co_return false;
  }
  QPointer<MapGPSAssistStore> self(this);
  // Cluster and position are copied because the selection, the pin and clusters_ can all change
  // while the write is awaited.
  const MissingGPSCluster cluster = *selected;
  const MapCoordinate where = *picked_;
  setWriting(true);
  setStatus(QString());
  NotificationHub::shared().post(Notifications::TaskActivityHint);
  const bool whole = isWholeClusterSelected();
  const bool library = cluster.source == Source::system;
  QStringList paths;
  // A whole cluster goes by its file list, which can name more files than there are photo items; a
  // partial choice can only go by the items.
  if (whole && !cluster.filePaths.isEmpty()) {
    paths = cluster.filePaths;
  } else {
    for (const MissingGPSPhotoItem& p : cluster.photos) {
      if ((whole || selectedPhotoPaths_.contains(p.id())) && !p.filePath.isEmpty()) paths << p.filePath;
    }
  }
  // Film scans of the write take the time they were given, sent as they are; only local files
  // carry them (a system photo library cluster takes none).
  QMap<QString, QString> captureTimes;
  if (syncFilmCaptureTime_ && !library) {
    const QSet<QString> sent(paths.begin(), paths.end());
    for (const MissingGPSPhotoItem& p : cluster.photos) {
      if (p.isExternalFilm && sent.contains(p.filePath) && p.parsedDate()) captureTimes.insert(p.filePath, p.captureTime);
    }
  }
  bool ok = false;
  GPSWriteOutcome outcome;
  // With no paths nothing is sent: ok stays false and the code falls through to the common end,
  // which switches the writing state off again.
  if (!paths.isEmpty()) {
    if (library) {
      // The system photo library's assets are changed there; the index is not told.
      QStringList assetIDs;
      for (const QString& path : paths) {
        if (const QString id = MapGPSSources::assetIDOf(path); !id.isEmpty()) assetIDs << id;
      }
      outcome = co_await MapGPSSystemLibrarySource::write(systemLibrary(), assetIDs, where);
    } else {
      outcome = co_await MapGPSAssignClient::assign(baseUrl_, paths, where, writeEXIFToDisk_, captureTimes);
    }
    if (!self) co_return false;
    setStatus(outcome.message);
    ok = outcome.ok;
  }
  // Photos the service left alone stay in the cluster.
  QSet<QString> written(paths.begin(), paths.end());
  for (const QString& p : outcome.notPlaced) written.remove(p);
  if (ok && !written.isEmpty()) {
    const int n = int(written.size());
    justSavedPulse_ = true;
    justSavedClusterID_ = cluster.id;
    // The store is the timer's context object, so Qt drops the callback if the store is destroyed
    // within the 1.2 seconds.
    QTimer::singleShot(1200, this, [this] {
      justSavedPulse_ = false;
      justSavedClusterID_.clear();
      emit writingChanged();
    });
    lowerCounts(cluster.date, n);
    // Looked up again by id, since the list may have been replaced during the write. If the
    // cluster is gone, the counts are still lowered but there is nothing to take out.
    const auto stored = std::find_if(clusters_.begin(), clusters_.end(), [&](const auto& c) { return c.id == cluster.id; });
    if (stored != clusters_.end()) {
      // The cluster goes entirely only if all of it was selected and no photo was left alone.
      if (takeOutWritten(*stored, written, whole && outcome.notPlaced.isEmpty())) {
        std::vector<MissingGPSCluster> left = clusters_;
        // stored points into clusters_, not into the copy, so its index is carried over to erase
        // the same entry there.
        left.erase(left.begin() + (stored - clusters_.begin()));
        assignClusters(std::move(left));
        selectInitialDayAndCluster(selectedDate_);
      } else {
        // Photos cannot be empty here, because takeOutWritten returns true for a cluster without
        // any.
        const QString first = stored->photos.front().id();
        rebuildCachedDaysAndClusters();
        focusSinglePhoto(first);
      }
    }
    // Set before didWriteGPS is emitted, so directly connected receivers already find it.
    ownWritePending_ = !library;  // the system photo library's writes leave the index alone
    emit didWriteGPS();
  }
  // A successful reply that placed no photo counts as not written, though its message stays in the
  // status.
  ok = ok && !written.isEmpty();
  setWriting(false);
  if (hasUnsavedEdits_) {
    hasUnsavedEdits_ = false;
    emit selectedPhotosChanged();
  }
  NotificationHub::shared().post(Notifications::TaskActivityHint);
  co_return ok;
}

// Checks the range as well as the confidence: a NaN fails both comparisons and is left out too.
// Every cluster returned has a suggestion, which batchApplyHighConfidenceInDay dereferences
// unchecked.
std::vector<MissingGPSCluster> MapGPSAssistStore::highConfidenceClustersInDay() const {
  std::vector<MissingGPSCluster> out;
  for (const MissingGPSCluster& c : visibleClusters_) {
    if (c.confidence == u"high" && c.suggested && std::abs(c.suggested->latitude) <= 90 &&
        std::abs(c.suggested->longitude) <= 180)
      out.push_back(c);
  }
  return out;
}

// Writes the groups one after another, each to its own suggestion. A refused group does not stop
// the rest, and the status at the end gives the number of refusals and the first reason. It works
// on copies, so clusters_ may change between the writes.
QCoro::Task<> MapGPSAssistStore::batchApplyHighConfidenceInDay() {
  const std::vector<MissingGPSCluster> batch = highConfidenceClustersInDay();
  if (batch.empty()) co_return;
  QPointer<MapGPSAssistStore> self(this);
  setWriting(true);
  setStatus(QStringLiteral("正在按 AI 高置信度补全当天 %1 组…").arg(batch.size()));
  NotificationHub::shared().post(Notifications::TaskActivityHint);
  int total = 0;
  int refused = 0;
  QString why;
  for (const MissingGPSCluster& c : batch) {
    QStringList paths = c.filePaths;
    if (paths.isEmpty()) {
      for (const MissingGPSPhotoItem& p : c.photos) paths << p.filePath;
    }
    GPSWriteOutcome outcome;
    if (c.source == Source::system) {
      outcome = co_await MapGPSSystemLibrarySource::write(systemLibrary(), c.assetIDs(), *c.suggested);
    } else {
      outcome = co_await MapGPSAssignClient::assign(baseUrl_, paths, *c.suggested, writeEXIFToDisk_, {});
    }
    if (!self) co_return;
    if (!outcome.ok) {
      // It stays; its failure shows until the batch's own text, which names the first, replaces it.
      setStatus(outcome.message);
      if (refused++ == 0) why = outcome.message;
      continue;
    }
    QSet<QString> written(paths.begin(), paths.end());
    for (const QString& p : outcome.notPlaced) written.remove(p);
    // A group placed in full counts with its photoCount, which can exceed the number of listed
    // paths; a partly placed one counts just the paths written.
    total += outcome.notPlaced.isEmpty() ? c.photoCount : int(written.size());
    const auto stored = std::find_if(clusters_.begin(), clusters_.end(), [&](const auto& k) { return k.id == c.id; });
    if (stored == clusters_.end()) continue;
    // The change is made in a copy and handed to assignClusters, so clusters_ is never seen half
    // edited. Both branches, group removed or only reduced, end in the same call.
    std::vector<MissingGPSCluster> left = clusters_;
    MissingGPSCluster& kept = left[size_t(stored - clusters_.begin())];
    if (takeOutWritten(kept, written, outcome.notPlaced.isEmpty())) left.erase(left.begin() + (stored - clusters_.begin()));
    assignClusters(std::move(left));
  }
  lowerCounts(selectedDate_, total);
  // A refusal is told apart: it is no success.
  setStatus(refused == 0 ? QStringLiteral("已通过 AI 一键补全当天 %1 张照片 GPS ✓").arg(total)
                         : QStringLiteral("已通过 AI 一键补全当天 %1 张照片 GPS · %2 组未写入：%3").arg(total).arg(refused).arg(why));
  // The open card stays when it was not written; else the day's first.
  selectInitialDayAndCluster(selectedDate_);
  // Set only when something was written and the batch held a local group, as system library writes
  // do not touch the index.
  ownWritePending_ = total > 0 && std::any_of(batch.begin(), batch.end(), [](const auto& c) { return c.source == Source::local; });
  emit didWriteGPS();
  setWriting(false);
  if (hasUnsavedEdits_) {
    hasUnsavedEdits_ = false;
    emit selectedPhotosChanged();
  }
  NotificationHub::shared().post(Notifications::TaskActivityHint);
}

// Lowers the totals and the day's count without asking the service. The totals stop at 0, so a
// count of 3 less 5 written gives 0; a date without an entry changes only the totals.
void MapGPSAssistStore::lowerCounts(const QString& date, int written) {
  totalMissing_ = std::max(0, totalMissing_ - written);
  totalMissingAllSources_ = std::max(0, totalMissingAllSources_ - written);
  // A day's count never stays at 0 or below.
  if (auto it = missingByDateAllSources_.find(date); it != missingByDateAllSources_.end()) {
    it->second -= written;
    if (it->second <= 0) missingByDateAllSources_.erase(it);
  }
  emit countsChanged();
  emit badgeChanged();
}

// Returns true when the caller should remove the cluster, and with whole set it leaves the cluster
// untouched. Otherwise a count of 12 with 8 photos and 3 written becomes 9 with 5 photos.
bool MapGPSAssistStore::takeOutWritten(MissingGPSCluster& cluster, const QSet<QString>& written, bool whole) {
  if (whole) return true;
  std::erase_if(cluster.photos, [&](const MissingGPSPhotoItem& p) { return written.contains(p.filePath); });
  cluster.filePaths.removeIf([&](const QString& p) { return written.contains(p); });
  cluster.photoCount = std::max(0, cluster.photoCount - int(written.size()));
  // The old cover may be among the files just removed, so it is chosen anew: the first photo, else
  // the first listed file, else an empty path.
  cluster.coverPath = !cluster.photos.empty() && !cluster.photos.front().filePath.isEmpty() ? cluster.photos.front().filePath
                                                                                           : cluster.filePaths.value(0);
  return cluster.photoCount == 0 || cluster.photos.empty();
}

// Refreshes only the badge's figures; clusters, status and spinner are left alone. The counts are
// gathered in locals and stored together at the end, so a failure or an early return never leaves
// half of them.
QCoro::Task<> MapGPSAssistStore::silentPrefetchMissingSummary() {
  QPointer<MapGPSAssistStore> self(this);
  const ServiceHttp::Query query{{QStringLiteral("limit"), QString::number(kBadgeLimit)}};
  const QUrl url = ServiceHttp::endpoint(baseUrl_, QStringLiteral("api/map/missing-gps"), query);
  const HttpReply reply = co_await ServiceHttp::get(url, 15s);
  if (!self) co_return;
  // An error reply is no count: the badge keeps what it showed.
  if (!reply.isOk()) co_return;
  const QJsonDocument doc = QJsonDocument::fromJson(reply.body);
  if (!doc.isObject()) co_return;
  const QJsonObject root = doc.object();
  std::map<QString, int> counts;
  for (const QJsonValue& v : root.value(QStringLiteral("clusters")).toArray()) {
    const QJsonObject c = v.toObject();
    const QJsonValue date = c.value(QStringLiteral("date")), count = c.value(QStringLiteral("photo_count"));
    // Several clusters can share a date, so their counts are summed. Entries without a text date
    // or a numeric count are passed over.
    if (date.isString() && count.isDouble()) counts[date.toString()] += count.toInt();
  }
  int total = root.value(QStringLiteral("total_missing_photos")).toInt();
  // The system photo library counts too, when access is already granted (never asked here).
  if (MapGPSSystemLibrarySource::isGranted(systemLibrary())) {
    const std::optional<MissingGPSReply> library =
        co_await MapGPSSystemLibrarySource::scan(baseUrl_, systemLibrary(), kBadgeLibraryLimit, false);
    if (!self) co_return;
    // If the scan yields nothing, the badge shows the service's figures alone.
    if (library) {
      for (const MissingGPSCluster& c : library->clusters) counts[c.date] += c.photoCount;
      total += library->totalMissing;
    }
  }
  missingByDateAllSources_ = std::move(counts);
  totalMissingAllSources_ = total;
  emit badgeChanged();
}

// A day with missing photos shows its own number; an empty date, or a day with none, falls back to
// the overall total. At zero there is no text at all.
std::optional<QString> MapGPSAssistStore::missingBadgeText(const QString& date) const {
  const QLocale locale;
  if (!date.isEmpty()) {
    const auto it = missingByDateAllSources_.find(date);
    if (it != missingByDateAllSources_.end() && it->second > 0) {
      return QStringLiteral("当天 %1 张待补 GPS").arg(locale.toString(it->second));
    }
  }
  if (totalMissingAllSources_ > 0) return QStringLiteral("待补 %1 张 GPS").arg(locale.toString(totalMissingAllSources_));
  return std::nullopt;
}
