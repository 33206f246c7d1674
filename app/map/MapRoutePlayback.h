#pragma once

#include "MapCameraMove.h"
#include "MapPhotoPoint.h"
#include "MapVisibleData.h"
#include "WalkingTravelerLeg.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSizeF>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class MapNeighborTilePrewarmer;
class MapTileReadinessTracker;
class MapTravelerLegCoordinator;
struct MapDay;
struct MapPhotoSnapshot;

// One stop of a playback: the day to select, the photo to show, where the traveller goes and the
// camera's altitude there (metres).
struct MapPlaybackStep {
  QString dayID;
  std::optional<MapPhotoPoint> photo;
  MapCoordinate coord;
  double alt = 0;
};

// Route playback of the photo map ("回览"): walks the traveller from stop to stop of the selected
// day (its photos when it has no stops), or one stop per day over all days, selecting each step's
// day and photo, waiting for the walk and the map's tiles, dwelling, and at the end bringing the
// camera back to the day or the world. Also the manual ◀/▶ steps between stops. It writes only what
// the page renders: selection, camera moves and the traveller's leg. Main thread.
class MapRoutePlayback : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY changed)
  Q_PROPERTY(bool isPausedForBackground READ isPausedForBackground NOTIFY changed)
  Q_PROPERTY(int stepIndex READ stepIndex NOTIFY changed)
  Q_PROPERTY(int totalSteps READ totalSteps NOTIFY changed)
 public:
  static inline const QString kWalkLabel = QStringLiteral("徒步回放");
  static inline const QString kWorldLabel = QStringLiteral("世界全图");
  static inline const QString kDayLabel = QStringLiteral("AI 行程");
  static inline const QString kLongHopNote = QStringLiteral("跨区域平滑过渡中…");
  static inline const QString kTimedOutNote = QStringLiteral("回放超时已停止");
  static constexpr double kStepAltitude = 950;

  // The page's side: what it shows and how the playback moves it.
  struct Host {
    std::function<const MapPhotoSnapshot&()> snapshot;
    std::function<MapVisibleData::Selection&()> selection;
    std::function<bool()> isMapActive;  // the map is the workspace on screen
    std::function<QHash<QString, QString>()> dayPlaceNames;
    std::function<QSizeF()> stageSize;
    std::function<bool()> reduceMotion;
    std::function<void(const MapCameraMove&)> moveCamera;
    std::function<void(const QString&)> setCameraLabel;
    std::function<void()> selectionChanged;
  };

  MapRoutePlayback(Host host, MapTravelerLegCoordinator& coordinator, MapTileReadinessTracker* tracker,
                   MapNeighborTilePrewarmer* prewarmer, QObject* parent = nullptr);
  ~MapRoutePlayback() override;

  // The steps for a selected day (its stops, else its photos), or one per day without one.
  static std::vector<MapPlaybackStep> steps(const std::vector<MapDay>& days, const MapDay* selectedDay);

  void togglePlayback();
  // Ends any playback; resetLabel also puts the camera label back ("世界全图" or "AI 行程").
  void stopPlayback(bool resetLabel);
  void pauseForBackground();
  void resumeFromBackground();
  // ◀ (−1) and ▶ (+1): the neighbouring stop of the selected day at 950 m, or the neighbouring day.
  void stepPlayback(int delta);

  bool isPlaying() const { return isPlaying_; }
  bool isPausedForBackground() const { return paused_; }
  int stepIndex() const { return stepIndex_; }
  int totalSteps() const { return totalSteps_; }
  const std::optional<QString>& statusNote() const { return statusNote_; }
  // The place name of the current step's day, when known; none once the playback is stopped.
  const std::optional<QString>& placeName() const { return placeName_; }
  // What an ended playback has to say ("回放超时已停止", or a tile banner still up as it ended),
  // for the map's bottom controls once the card has gone; kept until the next playback, or until
  // the page clears it when another day is chosen.
  const std::optional<QString>& endNote() const { return endNote_; }
  void clearEndNote();
  const WalkingTravelerLeg& travelerLeg() const { return leg_; }
  MapTravelerLegCoordinator& coordinator() const { return coordinator_; }

 signals:
  void changed();
  void travelerLegChanged(const WalkingTravelerLeg& leg);

 private:
  QCoro::Task<> run(std::vector<MapPlaybackStep> steps, quint64 session, QSizeF viewport, bool reduceMotion,
                    bool allDays, std::shared_ptr<bool> cancelled);
  void finish(bool allDays, bool reduceMotion);
  void publishStep(int index, int total, const MapPlaybackStep& step);
  void setLeg(WalkingTravelerLeg leg);
  void prewarm(MapCoordinate center, double altitude, QSizeF viewport);
  const MapDay* selectedDay() const;

  Host host_;
  MapTravelerLegCoordinator& coordinator_;
  QPointer<MapTileReadinessTracker> tracker_;
  QPointer<MapNeighborTilePrewarmer> prewarmer_;
  std::shared_ptr<bool> taskCancelled_;  // the running task's flag; none without a task
  bool isPlaying_ = false;
  bool paused_ = false;
  int stepIndex_ = 0;
  int totalSteps_ = 0;
  std::optional<QString> statusNote_;
  std::optional<QString> placeName_;
  std::optional<QString> endNote_;
  WalkingTravelerLeg leg_ = WalkingTravelerLeg::hidden();
};
