#pragma once

#include "MapDay.h"
#include "MapPhotoLibrary.h"
#include "MapPhotoPoint.h"
#include "MapPhotoSnapshot.h"
#include "MapStats.h"
#include "MapTrip.h"
#include "MapTripArchive.h"

#include "core/Clock.h"
#include "core/ServiceHttp.h"

class PacedRefresh;

#include <QObject>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

// The state of the photo map workspace: the photo snapshot (points, shooting days, trips,
// trip archive and its revision), the map counters, loading and progress. It reads the
// service's located photos and merges in those of the system photo library, keeps the
// service's GPS reading and AI reading going until they end, and can send the library's
// locations to the service. Lives on the main thread; keeps nothing on disk. Every
// assignment to a published property emits its change signal, except the snapshot, which
// is published only when its revision or archive changed.
class NativeMapStore : public QObject {
  Q_OBJECT
  Q_PROPERTY(MapPhotoSnapshot photoSnapshot READ photoSnapshot NOTIFY photoSnapshotChanged)
  Q_PROPERTY(MapStats stats READ stats NOTIFY statsChanged)
  Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
  Q_PROPERTY(bool isImportingAppleLocations READ isImportingAppleLocations NOTIFY isImportingAppleLocationsChanged)
  Q_PROPERTY(std::optional<QString> appleLocationStatus READ appleLocationStatus NOTIFY appleLocationStatusChanged)
  Q_PROPERTY(std::optional<QString> appleLocationError READ appleLocationError NOTIFY appleLocationErrorChanged)
  Q_PROPERTY(std::optional<QString> errorMessage READ errorMessage NOTIFY errorMessageChanged)
  Q_PROPERTY(bool backfillStarted READ backfillStarted NOTIFY backfillStartedChanged)

 public:
  static constexpr int kPhotoLimit = 30000;
  static constexpr Clock::Duration kGpsPollInterval{1200};
  static constexpr Clock::Duration kAIPollInterval{900};
  static constexpr ServiceHttp::Timeout kRequestTimeout{60000};
  // While a scan fills the index, the map reads it again at most this often.
  static constexpr Clock::Duration kScanFollowInterval{10'000};

  // The process-wide store over the default service; created on first use, never replaced.
  static NativeMapStore& shared();

  explicit NativeMapStore(QUrl baseUrl = ServiceHttp::defaultBaseUrl(), Clock& clock = Clock::system(),
                          MapPhotoLibrary& library = MapPhotoLibrary::system(), QObject* parent = nullptr);
  ~NativeMapStore() override;

  const MapPhotoSnapshot& photoSnapshot() const { return *snapshot_; }
  const MapStats& stats() const { return stats_; }
  bool isLoading() const { return isLoading_; }
  bool isImportingAppleLocations() const { return isImportingAppleLocations_; }
  const std::optional<QString>& appleLocationStatus() const { return appleLocationStatus_; }
  const std::optional<QString>& appleLocationError() const { return appleLocationError_; }
  const std::optional<QString>& errorMessage() const { return errorMessage_; }
  bool backfillStarted() const { return backfillStarted_; }

  const std::vector<MapPhotoPoint>& points() const { return snapshot_->points; }
  const std::vector<MapDay>& days() const { return snapshot_->days; }
  const std::vector<MapTrip>& trips() const { return snapshot_->trips; }
  const MapTripArchive& archive() const { return snapshot_->archive; }
  QUuid indexRevision() const { return snapshot_->indexRevision; }
  bool isBackfilling() const { return stats_.gpsIndex && stats_.gpsIndex->running; }
  bool isAIEnriching() const { return stats_.isAIEnriching(); }
  // Share of the GPS reading done, 0…1.
  double progress() const;
  // "读取 GPS 1,200 / 5,000", "等待读取 GPS" or "已读取".
  QString progressLabel() const;
  // "AI 读图 30 / 120", "AI 等待读图" or "AI 已读完".
  QString aiProgressLabel() const;

  // The first load: nothing while the map has points or a load runs. Reads the counters and
  // the photos together, then starts the GPS reading poll (or, once per run, the reading
  // itself when photos wait for it) and the AI reading; it does not wait for those.
  QCoro::Task<> load();
  // The manual reload: stops the GPS poll, reads the counters, then the GPS reading (when
  // photos wait for it) or the photos, then the AI reading. No automatic reading follows.
  QCoro::Task<> refresh();
  // Reloads the photos after a position was written; a failure is ignored.
  QCoro::Task<> reloadAfterGPSWrite();
  // The library's index changed (a scan, the watcher, an undo): in front the map reads it
  // again, at a pace while a scan runs; out of sight it does when it next comes to the front.
  void indexChanged(bool inFront, bool scanRunning);
  // The map came to the front: it catches up with what changed while it was out of sight.
  void cameToFront();
  bool isBehindIndex() const { return behindIndex_; }
  // Reads the counters (and starts the GPS reading once when photos wait for it), then the
  // photos; indexFollowed() tells when it is done.
  QCoro::Task<> followIndex();
  // Reads, merges and publishes the photos. Only the newest fetch publishes. The failure's
  // description, or none (also when a newer fetch took over).
  QCoro::Task<std::optional<QString>> fetchPhotos();

  // Asks the service to read the positions of waiting photos, then follows the reading.
  QCoro::Task<> startBackfill();
  // Asks the service to start its AI reading when photos wait for it, follows it and
  // reloads the photos when it ends.
  QCoro::Task<> enrichAIIfNeeded();
  // Sends the photo library's located items to the service; the outcome shows in
  // appleLocationStatus (and appleLocationError). Nothing while one runs.
  QCoro::Task<> importAppleLocations();

 signals:
  void photoSnapshotChanged();
  void statsChanged();
  void isLoadingChanged();
  void isImportingAppleLocationsChanged();
  void appleLocationStatusChanged();
  void appleLocationErrorChanged();
  void errorMessageChanged();
  void backfillStartedChanged();
  // A reading of the index after it changed has ended.
  void indexFollowed();

 private:
  template <class T, class U>
  void publish(T& field, U&& value, void (NativeMapStore::*changed)()) {
    field = std::forward<U>(value);
    emit(this->*changed)();
  }
  struct StatsReply {
    std::optional<MapStats> stats;
    QString error;
  };
  enum class PollEnd { finished, failed, stopped };
  static inline const QString kUnreadableReply = QStringLiteral("未能读取数据，因为它的格式不正确。");
  // A count in the user's number format, with digit grouping.
  static QString grouped(qint64 value);

  QCoro::Task<StatsReply> fetchStats();
  // Reads the counters (first at once when asked) and again after every interval while
  // keepGoing holds; the one loop both map jobs are followed with. A failed read sets
  // errorMessage; a poll that is no longer wanted, or a store that went, stops silently.
  QCoro::Task<PollEnd> pollStats(Clock::Duration interval, bool readFirst, std::function<bool(const MapStats&)> keepGoing,
                                 std::function<bool()> wanted);
  // Follows the GPS reading until it ends, then reloads the photos. A new poll, and
  // refresh(), replace the running one.
  QCoro::Task<> pollUntilFinished();
  void publishPhotoSnapshot(std::shared_ptr<const MapPhotoSnapshot> snapshot);
  void setStats(MapStats stats) { publish(stats_, std::move(stats), &NativeMapStore::statsChanged); }
  void takeStats(const MapStats& stats);
  void setError(std::optional<QString> message) {
    publish(errorMessage_, std::move(message), &NativeMapStore::errorMessageChanged);
  }
  void failAppleImport(const QString& description);
  QUrl url(const QString& path, const ServiceHttp::Query& query = {}) const {
    return ServiceHttp::endpoint(baseUrl_, path, query);
  }

  std::shared_ptr<const MapPhotoSnapshot> snapshot_;
  MapStats stats_ = MapStats::empty();
  bool isLoading_ = false;
  bool isImportingAppleLocations_ = false;
  std::optional<QString> appleLocationStatus_;
  std::optional<QString> appleLocationError_;
  std::optional<QString> errorMessage_;
  bool backfillStarted_ = false;

  const QUrl baseUrl_;
  Clock& clock_;
  MapPhotoLibrary& library_;
  quint64 pollGeneration_ = 0;        // the running GPS poll; a new value stops the old one
  bool autoStartedBackfill_ = false;  // blocks further automatic readings
  MapTripArchive localArchive_ = MapTripArchive::empty();  // the service's, before library trips
  quint64 photoFetchGeneration_ = 0;  // the newest photo fetch; older ones stop at their next check
  quint64 appleImportProgressRun_ = 0;  // library progress reports of an older phase are dropped
  PacedRefresh* indexPace_;
  bool behindIndex_ = false;    // the index changed while the map was out of sight
  bool followingIndex_ = false;
};
