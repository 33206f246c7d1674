#pragma once

#include "GPSPlaceSearchEngine.h"
#include "MapGPSClueRules.h"
#include "MissingGPSRecords.h"
#include "core/Handoff.h"
#include "core/ServiceHttp.h"

#include <QObject>
#include <QSet>
#include <QUrl>

#include <QImage>

#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

// The GPS tagging studio's state: photos without GPS in day clusters (the offline copy
// first, then the service's live answer), the chosen day and cluster, the checked photos and
// the position picked for them. The side panel and the map overlay are drawn from it.
class SystemPhotoLibrary;

class MapGPSAssistStore : public QObject {
  Q_OBJECT
  Q_PROPERTY(int totalMissing READ totalMissing NOTIFY countsChanged)
  Q_PROPERTY(int inferable READ inferable NOTIFY countsChanged)
  Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
  Q_PROPERTY(QString statusMessage READ statusMessage NOTIFY statusMessageChanged)
  Q_PROPERTY(QString selectedDate READ selectedDate NOTIFY selectedDateChanged)
  Q_PROPERTY(QString selectedClusterID READ selectedClusterID NOTIFY selectedClusterIDChanged)
  Q_PROPERTY(QString focusedPhotoPath READ focusedPhotoPath NOTIFY focusedPhotoPathChanged)
  Q_PROPERTY(bool trackpadPanPickMode READ trackpadPanPickMode WRITE setTrackpadPanPickMode NOTIFY trackpadPanPickModeChanged)
  Q_PROPERTY(bool writeEXIFToDisk READ writeEXIFToDisk WRITE setWriteEXIFToDisk NOTIFY writeOptionsChanged)
  Q_PROPERTY(bool isWriting READ isWriting NOTIFY writingChanged)
  Q_PROPERTY(QString searchQuery READ searchQuery WRITE setSearchQuery NOTIFY searchChanged)
  Q_PROPERTY(bool isSearchingPlaces READ isSearchingPlaces NOTIFY searchChanged)
  Q_PROPERTY(QString pickedPlaceName READ pickedPlaceName NOTIFY pickedPlaceNameChanged)
  Q_PROPERTY(bool justSavedPulse READ justSavedPulse NOTIFY writingChanged)
  Q_PROPERTY(bool hasUnsavedEdits READ hasUnsavedEdits NOTIFY selectedPhotosChanged)

 public:
  static constexpr int kLoadLimit = 150;
  static constexpr int kLibraryLoadLimit = 140;
  static constexpr const char* kCacheModule = "gps_missing";
  static constexpr const char* kCacheKey = "local-150";
  static constexpr int kBadgeLimit = 220;
  static constexpr int kBadgeLibraryLimit = 160;
  // Anchors further apart were a flight: the nearer one in time stands for the cluster.
  static constexpr double kInterpolationMaxKm = 1000;

  explicit MapGPSAssistStore(QUrl baseUrl = ServiceHttp::defaultBaseUrl(), QObject* parent = nullptr);
  static MapGPSAssistStore& shared();
  // The core service the studio asks.
  QUrl baseUrl() const { return baseUrl_; }

  // Where the photos without GPS come from: local folders (the service's index) or the
  // system photo library ("系统相册").
  using Source = MapGPSSource;
  Source source() const { return source_; }
  // The source shown; the panel's switch then loads it.
  void setSource(Source source);
  // The system photo library the studio reads and writes (the program's own by default).
  void setSystemLibrary(SystemPhotoLibrary& library) { systemLibrary_ = &library; }
  SystemPhotoLibrary& systemLibrary() const;

  int totalMissing() const { return totalMissing_; }
  int inferable() const { return inferable_; }
  bool isLoading() const { return isLoading_; }
  QString statusMessage() const { return statusMessage_; }
  const std::vector<MissingGPSCluster>& clusters() const { return clusters_; }
  const std::vector<MissingGPSDaySummary>& days() const { return days_; }
  QString selectedDate() const { return selectedDate_; }
  // The clusters of the selected day (all of them without one), in the service's order.
  const std::vector<MissingGPSCluster>& visibleClusters() const { return visibleClusters_; }
  QString selectedClusterID() const { return selectedClusterID_; }
  // The visible cluster of selectedClusterID, else the first visible one; none without any.
  const MissingGPSCluster* selectedCluster() const;
  // Its photo of focusedPhotoPath, else its first.
  const MissingGPSPhotoItem* focusedPhoto() const;
  const QSet<QString>& selectedPhotoPaths() const { return selectedPhotoPaths_; }
  QString focusedPhotoPath() const { return focusedPhotoPath_; }
  std::optional<MapCoordinate> pickedCoordinate() const { return picked_; }
  // On: the map's centre under a crosshair becomes the position after each pan; off: a click
  // or a drag of the target card sets it.
  bool trackpadPanPickMode() const { return trackpadPanPickMode_; }
  void setTrackpadPanPickMode(bool on);
  bool isWholeClusterSelected() const;
  QString excludedSummary() const { return excludedSummary_; }
  // The offline copy on show and the live revision, once known.
  std::optional<qint64> cachedRevision() const { return cachedRevision_; }
  qint64 liveRevision() const { return liveRevision_; }
  // The offline copy on show is being checked against the live index.
  bool isValidatingCache() const { return isValidatingCache_; }
  // The offline copy on show is of another revision than the live one.
  bool isShowingStaleCache() const {
    return cachedRevision_.has_value() && liveRevision_ > 0 && *cachedRevision_ != liveRevision_;
  }
  // The live check of the offline copy on show could not be made (the service is away).
  bool liveCheckFailed() const { return liveCheckFailed_; }

  // Writing the picked position: into the files too (EXIF in place, XMP sidecars for RAW),
  // not only into the index.
  bool writeEXIFToDisk() const { return writeEXIFToDisk_; }
  void setWriteEXIFToDisk(bool on);
  // Film scans of the write take the capture time they were given in the cluster's span.
  bool syncFilmCaptureTime() const { return syncFilmCaptureTime_; }
  void setSyncFilmCaptureTime(bool on);
  // The checked film scans of the selected cluster.
  std::vector<MissingGPSPhotoItem> externalFilmPhotosInSelectedCluster() const;
  // Mixes film scans into the selected cluster, first, checked, with capture times spread
  // over its span in name order; files already in it are skipped. Nothing is written until
  // the next write.
  void importFilmScans(QStringList paths);
  bool isWriting() const { return isWriting_; }
  // On for a moment after a write of the selection went through.
  bool justSavedPulse() const { return justSavedPulse_; }
  // The cluster that write was for: its write button tells the result, no other cluster's.
  QString justSavedClusterID() const { return justSavedClusterID_; }
  // The photos a write of the current selection touches.
  int activeWriteCount() const;
  // Writes the picked position to the selected photos of the selected cluster; the written
  // photos leave their cluster (the whole cluster when all of it was written). True when the
  // service took it.
  QCoro::Task<bool> writeSelectedPhotos();
  // Whether the index changed by the studio's own write since it was last asked (once per
  // write): the studio already took it in, so a reload would only undo the user's next steps.
  bool takeOwnIndexChange() { return std::exchange(ownWritePending_, false); }
  // The shown day's clusters whose proposal is of high confidence.
  std::vector<MissingGPSCluster> highConfidenceClustersInDay() const;
  // Writes each of them at its own proposal, one after another; a failed one stays.
  QCoro::Task<> batchApplyHighConfidenceInDay();

  // Place search: the offline gazetteer, and the outside services the user configured.
  QString searchQuery() const { return searchQuery_; }
  void setSearchQuery(QString query);
  const std::vector<GPSGlobalPlaceResult>& searchResults() const { return searchResults_; }
  void clearSearchResults();
  bool isSearchingPlaces() const { return isSearchingPlaces_; }
  // Searches for the query (after a pause while typing); a newer search supersedes it.
  QCoro::Task<> performPlaceSearch(bool debounced);
  // The result becomes the picked position; the map is flown there by the panel.
  void chooseSearchResult(const GPSGlobalPlaceResult& result);
  // A short name of the picked position; empty until one is known.
  QString pickedPlaceName() const { return pickedPlaceName_; }
  bool userManuallyPicked() const { return userManuallyPicked_; }
  // Asks the map to fly to a position (a chosen place, a clue).
  void flyTo(MapCoordinate center, double altitude) { emit cameraRequested(center, altitude); }

  // The way between the selected cluster's anchors: a road route from the configured router,
  // else a bowed arc between them; empty without both anchors.
  const std::vector<MapCoordinate>& inferredRouteCoords() const { return routeCoords_; }
  // Where on that way the picked position lies, 0 to 1.
  double routeProgress() const { return routeProgress_; }
  // The slider: moves the picked position along the way.
  void scrubAlongInferredRoute(double progress);
  // The focused photo's place in time between the anchors (0.03 to 0.97); none without both
  // anchors or readable times.
  std::optional<double> computeTimeRatioForFocusedPhoto() const;

  // A photo set handed over from another workspace: only its photos without GPS are listed
  // until the user leaves the scope.
  const std::optional<HandoffToken>& activeHandoffToken() const { return activeHandoffToken_; }
  int handoffAcceptedCount() const { return handoffAcceptedCount_; }
  QString handoffExcludedSummary() const { return handoffExcludedSummary_; }
  bool isResolvingHandoff() const { return isResolvingHandoff_; }
  // The user changed the photo selection by hand since the last write.
  bool hasUnsavedEdits() const { return hasUnsavedEdits_; }
  QCoro::Task<> loadHandoffScope(HandoffToken token);
  // Leaves the scope (and the coordinator's record of it); with reload, lists the whole
  // library again.
  void clearHandoffScope(bool reload);

  // What the studio reads from the focused photo: its scenes and signs, how alike it looks to
  // the anchors' photos, the road; and the candidates made of it.
  struct ClueAnalysers {
    std::function<QCoro::Task<QImage>(QString path)> load;
    std::function<std::optional<float>(const QImage&, const QImage&)> distance;
    // Texts read from the photo and its scenes in Chinese.
    std::function<QCoro::Task<std::pair<QStringList, QStringList>>(QImage image, QString path)> read;
    std::function<QCoro::Task<std::optional<GPSGlobalPlaceResult>>(QString sign, MapCoordinate near)> findSign;
    // Well-known places around a position (at most 4); none when left empty.
    std::function<QCoro::Task<std::vector<OnlineDiscoveredLandmark>>(MapCoordinate center, double radiusMeters)>
        landmarks;
  };
  // The device's own analysers by default (tesseract, the service's scenes, feature prints,
  // the place search, the online landmark lookup with the sources of the settings, all off
  // unless the user switched them on); tests give fixed ones.
  void setClueAnalysers(ClueAnalysers analysers) { analysers_ = std::move(analysers); }
  const std::optional<GPSPhotoAIAnalysis>& aiAnalysis() const { return aiAnalysis_; }
  bool isAnalyzingAI() const { return isAnalyzingAI_; }
  // Starts the clues of the focused photo; a newer one supersedes it.
  QCoro::Task<> triggerAIAnalysisForActivePhoto();
  // A clicked candidate becomes the position (the panel flies the map there).
  void applyLandmarkCandidate(const GPSLandmarkCandidate& candidate);

  // The map's badge: photos still without GPS per day, counted quietly.
  QCoro::Task<> silentPrefetchMissingSummary();
  std::optional<QString> missingBadgeText(const QString& date) const;
  int totalMissingAllSources() const { return totalMissingAllSources_; }

  // Lists the photos without GPS of `source` (the current one when none) and chooses a day,
  // `initialDate` when it is listed. Local folders: the offline copy first (when nothing is
  // shown yet), then the live answer; `forceRefresh` skips the copy, asks the service afresh
  // and leaves a handed-over set. A newer load supersedes an older one; an error reply keeps
  // what is shown and is never cached.
  QCoro::Task<> load(std::optional<Source> source = std::nullopt, QString initialDate = {}, bool forceRefresh = false);
  // The index moved on (a scan, an undo): the list again, on the same day, keeping the message on
  // show; not while the user is at work on a position or the photos' ticks, nor while a load or
  // a write runs.
  QCoro::Task<> followIndex();
  // Opens the studio on a day of the map's timeline: local folders on that day, else the
  // system photo library's day (when access is granted), else the day the load chose, with a
  // notice. Without a day, the plain load.
  QCoro::Task<> openForPreferredDay(QString date);

  // Works on a day: its first cluster, or none.
  void selectDay(const QString& date);
  // Works on a cluster: all its photos checked, the first focused, its proposal placed.
  void selectCluster(const QString& id);
  // No cluster; the day stays.
  void clearActiveSelection();
  // Follows a day chosen on the map's timeline; true when the studio now works on it.
  bool syncWithTimelineDay(const QString& day);
  void focusSinglePhoto(const QString& path);
  // Checks or unchecks a photo; the last checked one stays checked.
  void togglePhotoSelection(const QString& path);
  // Checks every photo of the selected cluster (never unchecks).
  void selectAllPhotosInCluster();
  void pickCoordinateOnMap(MapCoordinate coordinate);

  // Where the camera should show a cluster from: 750 m without both anchors, else higher for
  // anchors further apart (650–2,800 m).
  static double cameraAltitude(const MissingGPSCluster& cluster);
  // The first position a cluster proposes: its own, else the anchors' midpoint or the one anchor.
  static std::optional<MapCoordinate> initialPosition(const MissingGPSCluster& cluster);

 signals:
  void countsChanged();
  void clustersChanged();
  void isLoadingChanged();
  void statusMessageChanged();
  void selectedDateChanged();
  void selectedClusterIDChanged();
  void selectedPhotosChanged();
  void focusedPhotoPathChanged();
  void pickedCoordinateChanged();
  void cacheStateChanged();
  void trackpadPanPickModeChanged();
  void writeOptionsChanged();
  void writingChanged();
  void searchChanged();
  void routeChanged();
  void handoffChanged();
  void sourceChanged();
  void aiAnalysisChanged();
  void pickedPlaceNameChanged();
  void badgeChanged();
  // A write of positions went through.
  void didWriteGPS();
  // The map should fly there.
  void cameraRequested(MapCoordinate center, double altitude);

 private:
  // Every assignment of the clusters is followed by the days' and visible clusters' rebuild.
  void assignClusters(std::vector<MissingGPSCluster> clusters);
  void rebuildCachedDaysAndClusters();
  void setSelectedDate(QString date);
  void rebuildVisible();
  // After a load or a write: the preferred day if listed, else the kept day, else the first;
  // then the kept cluster afresh, else the day's first.
  void selectInitialDayAndCluster(const QString& preferredDate);
  // The listed day nearest to `date` ("yyyy-MM-dd"), the earlier of two as near; empty when
  // none reads as a date.
  QString nearestDay(const QString& date) const;
  QCoro::Task<> loadLocalMissing(QString initialDate, bool forceRefresh, quint64 generation);
  // The clue analysis and the name look-up of the old selection are no longer wanted.
  void cancelSelectionTasks();
  // No cluster, photos, position, route or clues.
  void dropSelection();
  void setCounts(const MissingGPSReply& reply);
  // After a write: the totals and the day's badge count fall by what was written.
  void lowerCounts(const QString& date, int written);
  void setAIAnalysis(std::optional<GPSPhotoAIAnalysis> analysis);
  void setPickedPlaceName(QString name);
  void setLoading(bool on);
  void setStatus(QString text);
  void setWriting(bool on);
  // The name of a picked position (after a pause while the map is clicked or slid).
  QCoro::Task<> reverseGeocode(MapCoordinate coordinate, bool debounced);
  void setPicked(std::optional<MapCoordinate> coordinate);
  std::optional<MapCoordinate> searchBias() const;
  // Where searches and clues start from: the picked position, the proposal, an anchor.
  std::optional<MapCoordinate> basePosition(const MissingGPSCluster& cluster) const;
  void setRoute(std::vector<MapCoordinate> route);
  // The selected cluster's way: the road route (asked once per anchor pair), else the arc.
  QCoro::Task<> loadRoute();
  QCoro::Task<> loadSystemLibrary(QString initialDate, quint64 generation);
  // Takes the written photos out of a stored cluster (all of it when whole); true when nothing
  // is left of it.
  static bool takeOutWritten(MissingGPSCluster& cluster, const QSet<QString>& written, bool whole);

  const QUrl baseUrl_;
  Source source_ = Source::local;
  SystemPhotoLibrary* systemLibrary_ = nullptr;
  quint64 generation_ = 0;
  // The load or resolve whose spinner is on show: a superseded one still ends it when nothing
  // newer took it over (a newer step that lists without a request, the hand-off scope left).
  quint64 loadingOwner_ = 0;
  quint64 resolvingOwner_ = 0;
  int totalMissing_ = 0;
  int inferable_ = 0;
  QString excludedSummary_;
  bool isLoading_ = false;
  QString statusMessage_;
  std::vector<MissingGPSCluster> clusters_;
  std::vector<MissingGPSDaySummary> days_;
  QString selectedDate_;
  std::vector<MissingGPSCluster> visibleClusters_;
  QString selectedClusterID_;
  QSet<QString> selectedPhotoPaths_;
  QString focusedPhotoPath_;
  std::optional<MapCoordinate> picked_;
  bool trackpadPanPickMode_ = true;
  std::optional<qint64> cachedRevision_;
  qint64 liveRevision_ = 0;
  bool isValidatingCache_ = false;
  bool liveCheckFailed_ = false;
  bool hasUnsavedEdits_ = false;
  bool ownWritePending_ = false;
  bool writeEXIFToDisk_ = true;
  bool syncFilmCaptureTime_ = true;
  bool isWriting_ = false;
  bool justSavedPulse_ = false;
  QString justSavedClusterID_;
  ClueAnalysers analysers() const;
  std::optional<ClueAnalysers> analysers_;
  std::optional<GPSPhotoAIAnalysis> aiAnalysis_;
  bool isAnalyzingAI_ = false;
  quint64 aiGeneration_ = 0;
  std::optional<HandoffToken> activeHandoffToken_;
  int handoffAcceptedCount_ = 0;
  QString handoffExcludedSummary_;
  bool isResolvingHandoff_ = false;
  std::vector<MapCoordinate> routeCoords_;
  std::vector<double> routeCumDist_;
  double routeProgress_ = 0.5;
  std::map<QString, std::vector<MapCoordinate>> routeCache_;
  quint64 routeGeneration_ = 0;
  QString searchQuery_;
  std::vector<GPSGlobalPlaceResult> searchResults_;
  bool isSearchingPlaces_ = false;
  quint64 searchGeneration_ = 0;
  QString pickedPlaceName_;
  quint64 geocodeGeneration_ = 0;
  bool userManuallyPicked_ = false;
  std::map<QString, int> missingByDateAllSources_;
  int totalMissingAllSources_ = 0;
};
