#pragma once

#include "MapAINarrativeStyle.h"
#include "MapCanvasInput.h"
#include "vision/MapCoordinate.h"
#include "MapVisibleData.h"

#include "mapcanvas/TileCache.h"

#include <QHash>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class MapAIDayCuratorSection;
class MapTripSummaryStore;
class QScrollArea;
class MapFloatingGlassOrbMenu;
class MapHeaderPill;
class MapStageCurtain;
class MapRouteTimeline;
class MapStageState;
class MapYearGrowthScrubber;
class MapTileReadinessTracker;
class NativeMapCanvas;
class NativeMapStore;
class NativePageHeader;
class QLabel;
class WorkspaceRegistry;

// The shooting map workspace ("拍摄地图"): the library's located photos on the offline map as
// pins, trip arcs and a heat glow, a header pill with the GPS reading or the archive's size, and
// a status line. The first snapshot flies to the newest day; a pin click selects its photo and
// flies to it. The canvas gets the whole picture once per turn of the event loop after any change.
class NativePhotoMapView : public QWidget {
  Q_OBJECT
 public:
  // tiles: the base map's cache, the program's when none.
  explicit NativePhotoMapView(NativeMapStore& store, QWidget* parent = nullptr,
                              std::shared_ptr<mapcanvas::TileCache> tiles = nullptr);
  ~NativePhotoMapView() override;

  static void registerWorkspace(WorkspaceRegistry& registry);
  // The hand-drawn studio sits in a module above the map; the program says how to open its sheet.
  using StudioOpener = std::function<class QDialog*(const std::vector<MapDay>& days, std::optional<MapDay> selectedDay,
                                                    const QHash<QString, QString>& dayPlaceNames, QWidget* parent)>;
  static void setStudioOpener(StudioOpener opener);
  void openStudio();
  class QDialog* studioSheet() const;
  // Posted by the QA probe: opens the trip archive sheet.
  static inline const QString kQAOpenArchiveRequested = QStringLiteral("OrvaneQAMapOpenArchiveRequested");

  void selectDay(const QString& dayID);
  // Back to the whole world: no day, photo or trip selected.
  void selectAll();
  void selectPhoto(const MapPhotoPoint& photo);
  // The whole earth at once, then 0.5 s later a flight to the selected (or newest) day, or to the
  // whole archive without days. Ctrl+Alt+G and the globe button.
  void playGlobeIntro();
  void zoom(MapZoomDirection direction);
  // Lights the years one after another, 1.25 s apart, the last one as all years; again stops at
  // the year reached.
  void toggleYearGrowth();
  void setSelectedMaxYear(std::optional<int> year);
  bool isGrowingYears() const { return growTimer_ != nullptr; }
  MapYearGrowthScrubber& yearScrubber() { return *years_; }
  MapFloatingGlassOrbMenu& toolbox() { return *toolbox_; }
  MapStageState& stageState() { return *emptyState_; }
  // Space: the selected photo large, in its preview sheet; whether it opened.
  bool previewSelectedPhoto();
  class MapPhotoPreviewSheet* previewSheet() const { return preview_; }
  bool isGlobeFlightPending() const { return globePending_; }
  // The reveal: with the live map not ready yet the curtain covers it, and is drawn away over
  // 0.55 s once the map reports that it is ready (or after 1.6 s, over 0.45 s).
  void holdForMapOrReveal();
  void revealMapNow();
  bool isMapReady() const { return mapReady_; }
  bool mapLoadedOnce() const { return mapLoadedOnce_; }
  MapStageCurtain& curtain() { return *curtain_; }
  // The stills of earlier fly-ins: the one of the place the map is heading for holds the reveal
  // in the curtain's place; a chosen day's covers the map until the map has drawn that region.
  class MapStageStill& revealStill() { return *prewarm_; }
  class MapStageStill& dayStill() { return *dayPrewarm_; }
  std::optional<QString> dayStillDayID() const { return dayPrewarmDayID_; }
  void clearDayPrewarm();
  // The map has drawn a region around `center`: a day's still whose day is within 3 km fades.
  void handleRegionReady(MapCoordinate center);
  class MapGlobeIntro& globeIntro() { return *globeIntro_; }
  MapHeaderPill& pill() { return *pill_; }
  // Narrow pages float the side panel over the map and fold the toolbox to its orb.
  bool isCompactLayout() const { return compact_; }
  static constexpr int kCompactWidth = 1100;
  // Tests: the next page opens as the first of a run, on the earth under the curtain.
  static void forgetGlobeIntroForTests();
  QString cameraLabel() const { return cameraLabel_; }

  // State, also for tests.
  const MapVisibleData::Selection& selection() const { return selection_; }
  // Routes alone while photos are being placed.
  MapVisualLayerMode visualLayerMode() const { return isGPSTagging() ? MapVisualLayerMode::routes : MapVisualLayerMode::both; }
  QString pillText() const;
  QString statusText() const;
  // What the canvas was last given.
  const MapCanvasInput& canvasInput() const { return input_; }
  NativeMapCanvas& canvas() { return *canvas_; }
  MapRouteTimeline& timeline() { return *timeline_; }
  MapTripSummaryStore& narratives() { return *narratives_; }
  MapAIDayCuratorSection& curator() { return *curator_; }
  bool curatorVisible() const;
  bool overviewVisible() const;
  class MapAIOverviewCard& overview() { return *overview_; }
  // "行程档案": the library's trips, a day of one opened on the map.
  void openArchive();
  class MapTripArchiveSheet* archiveSheet() const { return archive_; }
  MapAINarrativeStyle narrativeStyle() const { return style_; }
  void setNarrativeStyle(MapAINarrativeStyle style);

 signals:
  // The globe intro starts: where the flight ends, how high, and the place's name.
  void globeIntroRequested(MapCoordinate target, double finalAltitude, const QString& label);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 public:
  // The GPS tagging studio's store; the shared one unless a test gives its own first.
  void setGPSStore(class MapGPSAssistStore& store) { gpsStore_ = &store; }
  // Opens or closes the studio's side panel; opening loads the photos without GPS of the
  // chosen day, closing leaves no cluster chosen.
  void toggleGPSTagging();
  // Shows or hides the panel (a spring of `response` seconds); `openDay` opens the studio on
  // the chosen day.
  void setGPSTagging(bool open, bool openDay, double response = 0.22);
  class MapGPSTaggingPanel* gpsPanel() const { return gpsPanel_; }
  class MapGPSOverlayView* gpsOverlay() const { return gpsOverlay_; }
  bool isGPSTagging() const;

 private:
  void snapshotArrived();
  // Each show loads the map until a load has gone through (the launch's may have failed, or the
  // service been away at the first visit), and then knows whether an empty map is empty or still
  // loading.
  void startFirstLoadIfNeeded();
  bool firstLoadRunning_ = false;
  bool firstLoadSucceeded_ = false;
  bool mapLoadedOnce_ = false;
  // The selected day, without asking the studio; the camera flies there unless the studio is open.
  void showDay(const MapDay& day);
  // The studio's day becomes the map's (the timeline's highlight), or no day when no chip has it.
  void followStudioDay();
  // The first snapshot of a run opens on the earth, the map under the curtain until it is drawn.
  void beginGlobeCurtainIfNeeded();
  void mapDidBecomeReady(MapCoordinate center);
  // The day the map is heading for in a reveal: the globe's target, else the selected or newest.
  const MapDay* globeTargetDay() const;
  // How high above a day its fly-in ends: the day's own height, raised to where the base map
  // still has detail.
  double flyInAltitude(const MapDay& day) const;
  void loadRevealStill();
  void showDayPrewarm(const MapDay& day);
  void fadeDayPrewarm();
  void resetRevealStill();
  void clearRevealStillIf(quint64 shown);
  void setCompactLayout(bool compact);
  void scheduleSync();
  void syncCanvas();
  void refreshTexts();
  void startGlobeFlight(std::optional<QString> targetDayID);
  void stopYearGrowth();
  void placeOverlays();
  QWidget* makeMapControls();
  // The selected day's curator, and a narrative request whenever the day or the style changed.
  void refreshCurator();
  QHash<QString, QString> dayPlaceNames() const;
  // The place found for a day by the day context (dayPlaceNames), none before.
  std::optional<QString> foundPlace(const MapDay& day) const;
  // The status panel's place: the playback's, else the one found for the selected day.
  std::optional<QString> statusPlace() const;
  void refreshStatus();
  std::optional<QString> placeOf(const MapDay& day) const;

  NativeMapStore& store_;
  NativePageHeader* header_;
  MapHeaderPill* pill_;
  MapStageCurtain* curtain_;
  class MapStageBorder* border_;
  class MapStageStill* prewarm_;
  class MapStageStill* dayPrewarm_;
  std::optional<QString> dayPrewarmDayID_;
  QUuid dayPrewarmToken_ = QUuid::createUuid();
  QUuid prewarmToken_ = QUuid::createUuid();
  class MapGlobeIntro* globeIntro_ = nullptr;
  quint64 prewarmShown_ = 0;  // counts the stills laid over the stage
  std::optional<MapCoordinate> lastReadyCenter_;  // where the map last reported a full drawing
  bool mapReady_ = false;
  bool awaitingMap_ = false;
  std::optional<QString> globeTargetDayID_;
  bool compact_ = false;
  QWidget* sideHost_ = nullptr;   // the row's slot beside the map
  QWidget* sidePanel_ = nullptr;  // the route inspector or the GPS studio's panel
  class MapStatusPanel* status_;
  MapStageState* emptyState_;
  NativeMapCanvas* canvas_;
  MapRouteTimeline* timeline_;
  MapYearGrowthScrubber* years_;
  MapFloatingGlassOrbMenu* toolbox_;
  class QTimer* growTimer_ = nullptr;
  size_t growIndex_ = 0;
  MapTileReadinessTracker* tracker_;
  MapVisibleData::Selection selection_;
  std::optional<MapCameraMove> cameraMove_;
  std::optional<MapZoomCommand> zoomCommand_;
  bool globePending_ = false;
  QWidget* mapControls_ = nullptr;
  class MapPhotoPreviewSheet* preview_ = nullptr;
  QString cameraLabel_ = QStringLiteral("世界视角");
  std::optional<QUuid> seenRevision_;
  MapCanvasInput input_;
  bool syncPending_ = false;
  QPointer<class QDialog> studio_;
  class MapGPSAssistStore* gpsStore_ = nullptr;
  class MapGPSTaggingPanel* gpsPanel_ = nullptr;
  class MapGPSOverlayView* gpsOverlay_ = nullptr;
  bool gpsBadgeHooked_ = false;
  class MapGPSHandoffReceiver* gpsReceiver_ = nullptr;
  class QHBoxLayout* stage_ = nullptr;
  MapTripSummaryStore* narratives_;
  QScrollArea* inspector_;
  MapAIDayCuratorSection* curator_;
  class MapAIOverviewCard* overview_;
  std::optional<QUuid> overviewDays_;  // the index revision the overview was built from
  QHash<QString, QString> overviewPlaces_;  // and the place names it was given
  MapAINarrativeStyle style_ = MapAINarrativeStyle::Journal;
  class MapTripArchiveSheet* archive_ = nullptr;
  QString requested_;  // the day, photos and style last asked for

  // Route inspector and playback (NativePhotoMapViewRoute.cpp).
 public:
  class MapRoutePlayback& playback() { return *playback_; }
  class MapRouteInspector& routeInspector() { return *routeInspector_; }
  class MapTravelerWalkerEngine& walker() { return *walker_; }
  class MapFlightShowcaseCard& showcaseCard() { return *showcase_; }
  // The playback card and its neighbours are up: playing with a photo selected.
  bool showsPlaybackControls() const;
  // The bottom controls are on their way from one layout to the other.
  bool isSwitchingBottomLayout() const;
  QWidget& playbackGlobe() { return *playbackGlobe_; }

 private:
  void setUpRoute();
  void refreshRoute();
  // The bottom controls where the current layout puts them, or on their way there.
  void placeBottomControls();
  void switchBottomLayout(bool playback);
  void finishBottomSwitch();
  void routeHidden(QHideEvent* event);
  // The selected day's narrative: held back while the selection moves, at once for a new style.
  void requestNarrative(bool styleOnly);
  class MapDayContext* dayContext_ = nullptr;
  class MapTravelerLegCoordinator* legCoordinator_ = nullptr;
  class MapRoutePlayback* playback_ = nullptr;
  class MapRouteInspector* routeInspector_ = nullptr;
  class MapTravelerWalkerEngine* walker_ = nullptr;
  QWidget* playbackGlobe_ = nullptr;  // a glass button
  double globeRound_ = 1;  // 0: the status panel's corners, 1: the globe's circle
  class QVariantAnimation* bottomSwitch_ = nullptr;
  bool playbackLayout_ = false;  // the layout the bottom controls are in, or heading for
  QRect globeFrom_, toolboxFrom_, cardFrom_;  // where the switch under way started
  class MapFlightShowcaseCard* showcase_ = nullptr;
  quint64 pageKeys_ = 0;  // the page's route of keys
};
