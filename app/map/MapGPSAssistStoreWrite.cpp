// The store's writes of positions and the badge's counts: what leaves the studio.
#include "MapGPSAssignClient.h"
#include "MapGPSSystemLibrarySource.h"
#include "MapGPSAssistStore.h"
#include "MapDateParser.h"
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

std::vector<MissingGPSPhotoItem> MapGPSAssistStore::externalFilmPhotosInSelectedCluster() const {
  std::vector<MissingGPSPhotoItem> out;
  if (const MissingGPSCluster* c = selectedCluster()) {
    for (const MissingGPSPhotoItem& p : c->photos) {
      if (p.isExternalFilm && selectedPhotoPaths_.contains(p.filePath)) out.push_back(p);
    }
  }
  return out;
}

void MapGPSAssistStore::importFilmScans(QStringList paths) {
  const auto stored = std::find_if(clusters_.begin(), clusters_.end(), [&](const auto& c) { return c.id == selectedClusterID_; });
  if (stored == clusters_.end() || paths.isEmpty()) return;
  // Name order, as plain text.
  std::stable_sort(paths.begin(), paths.end(), [](const QString& a, const QString& b) {
    return a.section(QLatin1Char('/'), -1) < b.section(QLatin1Char('/'), -1);
  });
  std::vector<QDateTime> times;
  for (const MissingGPSPhotoItem& p : stored->photos) {
    if (auto t = MapDateParser::date(p.captureTime)) times.push_back(*t);
  }
  std::sort(times.begin(), times.end());
  QDateTime start, end;
  if (!times.empty()) {
    start = times.front();
    end = times.back();
  } else {
    start = MapDateParser::date(stored->date + QStringLiteral(" 12:00:00")).value_or(QDateTime::currentDateTimeUtc());
    end = start.addSecs(600);
  }
  const qint64 span = std::max<qint64>(0, start.secsTo(end));
  const qsizetype n = paths.size();
  int m = 0;
  for (qsizetype k = 0; k < n; ++k) {
    const QString& path = paths[k];
    if (std::any_of(stored->photos.begin(), stored->photos.end(), [&](const auto& p) { return p.filePath == path; })) continue;
    const qint64 offset = n < 2 ? span / 2 : span * k / (n - 1);
    MissingGPSPhotoItem item;
    item.filePath = path;
    item.fileName = path.section(QLatin1Char('/'), -1);
    item.captureTime = start.addSecs(offset).toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    item.cameraModel = QStringLiteral("胶片扫描");
    item.aiCategory = QStringLiteral("胶片");
    item.isExternalFilm = true;
    stored->photos.insert(stored->photos.begin() + m, item);
    if (!stored->filePaths.contains(path)) stored->filePaths.insert(m, path);
    selectedPhotoPaths_.insert(path);
    ++m;
  }
  if (m == 0) return;
  stored->photoCount += m;
  const QString label = stored->timeLabel.isEmpty() ? stored->date : stored->timeLabel;
  rebuildDays();
  rebuildVisible();
  focusedPhotoPath_ = stored->photos.front().filePath;
  emit focusedPhotoPathChanged();
  emit selectedPhotosChanged();
  setStatus(QStringLiteral("已混入 %1 张外部胶片，写入时将同步位置并修正拍摄时间至 %2 ✓").arg(m).arg(label));
}

void MapGPSAssistStore::setWriting(bool on) {
  isWriting_ = on;
  emit writingChanged();
}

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

QCoro::Task<bool> MapGPSAssistStore::writeSelectedPhotos() {
  const MissingGPSCluster* selected = selectedCluster();
  if (!selected || !picked_) {
    setStatus(QStringLiteral("请先在左侧地图点击或拖动确定落点"));
    co_return false;
  }
  QPointer<MapGPSAssistStore> self(this);
  const MissingGPSCluster cluster = *selected;
  const MapCoordinate where = *picked_;
  setWriting(true);
  setStatus(QString());
  NotificationHub::shared().post(Notifications::TaskActivityHint);
  const bool whole = cluster.photos.empty() ||
                     std::all_of(cluster.photos.begin(), cluster.photos.end(),
                                 [&](const MissingGPSPhotoItem& p) { return selectedPhotoPaths_.contains(p.filePath); });
  QStringList paths;
  if (whole) {
    paths = cluster.filePaths;
    if (paths.isEmpty()) {
      for (const MissingGPSPhotoItem& p : cluster.photos) paths << p.filePath;
    }
  } else {
    for (const MissingGPSPhotoItem& p : cluster.photos) {
      if (selectedPhotoPaths_.contains(p.filePath) && !p.filePath.isEmpty()) paths << p.filePath;
    }
  }
  // Film scans of the write take the time they were given, sent as they are.
  QMap<QString, QString> captureTimes;
  if (syncFilmCaptureTime_) {
    const QSet<QString> sent(paths.begin(), paths.end());
    for (const MissingGPSPhotoItem& p : cluster.photos) {
      if (p.isExternalFilm && sent.contains(p.filePath) && MapDateParser::date(p.captureTime)) {
        captureTimes.insert(p.filePath, p.captureTime);
      }
    }
  }
  bool ok = false;
  const bool library = cluster.id.startsWith(QStringLiteral("library-"));
  GPSWriteOutcome outcome;
  if (!paths.isEmpty()) {
    QStringList assetIDs;
    for (const QString& path : paths) assetIDs << MapGPSSystemLibrarySource::assetIDOf(path);
    // The system photo library's assets are changed there; the index is not told.
    if (library) {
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
    QTimer::singleShot(1200, this, [this] {
      justSavedPulse_ = false;
      emit writingChanged();
    });
    totalMissing_ = std::max(0, totalMissing_ - n);
    totalMissingAllSources_ = std::max(0, totalMissingAllSources_ - n);
    if (auto it = missingByDateAllSources_.find(cluster.date); it != missingByDateAllSources_.end()) {
      it->second -= n;
      if (it->second <= 0) missingByDateAllSources_.erase(it);
    }
    emit countsChanged();
    emit badgeChanged();
    const auto stored = std::find_if(clusters_.begin(), clusters_.end(), [&](const auto& c) { return c.id == cluster.id; });
    if (stored != clusters_.end() && takeOutWritten(*stored, written, whole && outcome.notPlaced.isEmpty())) {
      clusters_.erase(stored);
      selectAfterWrite(cluster);
    } else if (stored != clusters_.end()) {
      const QString first = stored->photos.front().filePath;
      rebuildDays();
      rebuildVisible();
      focusSinglePhoto(first);
    }
    emit didWriteGPS();
  }
  ok = ok && !written.isEmpty();
  setWriting(false);
  NotificationHub::shared().post(Notifications::TaskActivityHint);
  co_return ok;
}

std::vector<MissingGPSCluster> MapGPSAssistStore::highConfidenceClustersInDay() const {
  std::vector<MissingGPSCluster> out;
  for (const MissingGPSCluster& c : visibleClusters_) {
    if (c.confidence == QStringLiteral("high") && c.suggested && std::abs(c.suggested->latitude) <= 90 &&
        std::abs(c.suggested->longitude) <= 180)
      out.push_back(c);
  }
  return out;
}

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
    if (c.id.startsWith(QStringLiteral("library-"))) {
      QStringList ids;
      for (const QString& path : paths) ids << MapGPSSystemLibrarySource::assetIDOf(path);
      outcome = co_await MapGPSSystemLibrarySource::write(systemLibrary(), ids, *c.suggested);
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
    total += outcome.notPlaced.isEmpty() ? c.photoCount : int(written.size());
    const auto stored = std::find_if(clusters_.begin(), clusters_.end(), [&](const auto& k) { return k.id == c.id; });
    if (stored != clusters_.end() && takeOutWritten(*stored, written, outcome.notPlaced.isEmpty())) {
      clusters_.erase(stored);
    }
  }
  totalMissing_ = std::max(0, totalMissing_ - total);
  totalMissingAllSources_ = std::max(0, totalMissingAllSources_ - total);
  if (auto it = missingByDateAllSources_.find(selectedDate_); it != missingByDateAllSources_.end()) {
    it->second -= total;
    if (it->second <= 0) missingByDateAllSources_.erase(it);
  }
  emit countsChanged();
  emit badgeChanged();
  setStatus(refused == 0 ? QStringLiteral("已通过 AI 一键补全当天 %1 张照片 GPS ✓").arg(total)
                         : QStringLiteral("已通过 AI 一键补全当天 %1 张照片 GPS · %2 组未写入：%3").arg(total).arg(refused).arg(why));
  const MissingGPSCluster none;
  selectAfterWrite(none);
  emit didWriteGPS();
  setWriting(false);
  NotificationHub::shared().post(Notifications::TaskActivityHint);
}

bool MapGPSAssistStore::takeOutWritten(MissingGPSCluster& cluster, const QSet<QString>& written, bool whole) {
  if (whole) return true;
  std::erase_if(cluster.photos, [&](const MissingGPSPhotoItem& p) { return written.contains(p.filePath); });
  cluster.filePaths.removeIf([&](const QString& p) { return written.contains(p); });
  cluster.photoCount = std::max(0, cluster.photoCount - int(written.size()));
  cluster.coverPath = !cluster.photos.empty() && !cluster.photos.front().filePath.isEmpty() ? cluster.photos.front().filePath
                                                                                           : cluster.filePaths.value(0);
  return cluster.photoCount == 0 || cluster.photos.empty();
}

void MapGPSAssistStore::selectAfterWrite(const MissingGPSCluster& written) {
  // The cluster that came after the written one on its day, else the day's first, else the
  // first day's.
  const auto after = std::find_if(visibleClusters_.begin(), visibleClusters_.end(),
                                  [&](const auto& c) { return c.id == written.id; });
  QString next;
  if (after != visibleClusters_.end() && std::next(after) != visibleClusters_.end()) next = std::next(after)->id;
  rebuildDays();
  const bool dayKept = std::any_of(days_.begin(), days_.end(), [&](const auto& d) { return d.date == selectedDate_; });
  if (!dayKept) {
    selectedDate_ = days_.empty() ? QString() : days_.front().date;
    emit selectedDateChanged();
  }
  rebuildVisible();
  if (next.isEmpty() && !visibleClusters_.empty()) next = visibleClusters_.front().id;
  selectedClusterID_.clear();
  if (next.isEmpty()) {
    clearActiveSelection();
  } else {
    selectCluster(next);
  }
}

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
    if (date.isString() && count.isDouble()) counts[date.toString()] += count.toInt();
  }
  int total = root.value(QStringLiteral("total_missing_photos")).toInt();
  // The system photo library counts too, when access is already granted (never asked here).
  if (MapGPSSystemLibrarySource::isGranted(systemLibrary())) {
    const std::optional<MissingGPSReply> library =
        co_await MapGPSSystemLibrarySource::scan(baseUrl_, systemLibrary(), kBadgeLibraryLimit, false);
    if (!self) co_return;
    if (library) {
      for (const MissingGPSCluster& c : library->clusters) counts[c.date] += c.photoCount;
      total += library->totalMissing;
    }
  }
  missingByDateAllSources_ = std::move(counts);
  totalMissingAllSources_ = total;
  emit badgeChanged();
}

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
