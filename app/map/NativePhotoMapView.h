#pragma once

#include "MapAINarrativeStyle.h"
#include "MapCanvasInput.h"
#include "MapVisibleData.h"

#include "mapcanvas/TileCache.h"

#include <QHash>
#include <QUuid>
#include <QWidget>

#include <memory>
#include <optional>

class DSSegmentedControl;
class MapAIDayCuratorSection;
class MapTripSummaryStore;
class QScrollArea;
class MapFloatingGlassOrbMenu;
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
  // Posted by the QA probe: opens the trip archive sheet.
  static inline const QString kQAOpenArchiveRequested = QStringLiteral("OrvaneQAMapOpenArchiveRequested");

  void selectDay(const QString& dayID);
  // Back to the whole world: no day, photo or trip selected.
  void selectAll();
  void selectPhoto(const MapPhotoPoint& photo);
  void setVisualLayerMode(MapVisualLayerMode mode);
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
  // Space: the selected photo large, in its preview sheet.
  void previewSelectedPhoto();
  class MapPhotoPreviewSheet* previewSheet() const { return preview_; }
  bool isGlobeFlightPending() const { return globePending_; }
  QString cameraLabel() const { return cameraLabel_; }

  // State, also for tests.
  const MapVisibleData::Selection& selection() const { return selection_; }
  MapVisualLayerMode visualLayerMode() const { return mode_; }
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

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void showEvent(QShowEvent* event) override;

 public:
  // The GPS tagging studio's store; the shared one unless a test gives its own first.
  void setGPSStore(class MapGPSAssistStore& store) { gpsStore_ = &store; }
  // Opens or closes the studio's side panel; opening loads the photos without GPS.
  void toggleGPSTagging();
  class MapGPSTaggingPanel* gpsPanel() const { return gpsPanel_; }
  class MapGPSOverlayView* gpsOverlay() const { return gpsOverlay_; }
  bool isGPSTagging() const;

 private:
  void snapshotArrived();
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

  NativeMapStore& store_;
  NativePageHeader* header_;
  QLabel* pill_;
  QLabel* status_;
  MapStageState* emptyState_;
  DSSegmentedControl* layers_;
  NativeMapCanvas* canvas_;
  MapRouteTimeline* timeline_;
  MapYearGrowthScrubber* years_;
  MapFloatingGlassOrbMenu* toolbox_;
  class QTimer* growTimer_ = nullptr;
  size_t growIndex_ = 0;
  MapTileReadinessTracker* tracker_;
  MapVisibleData::Selection selection_;
  MapVisualLayerMode mode_ = MapVisualLayerMode::routes;
  std::optional<MapCameraMove> cameraMove_;
  std::optional<MapZoomCommand> zoomCommand_;
  bool globePending_ = false;
  QWidget* mapControls_ = nullptr;
  class MapPhotoPreviewSheet* preview_ = nullptr;
  QString cameraLabel_ = QStringLiteral("世界视角");
  std::optional<QUuid> seenRevision_;
  MapCanvasInput input_;
  bool syncPending_ = false;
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
  MapAINarrativeStyle style_ = MapAINarrativeStyle::Journal;
  class MapTripArchiveSheet* archive_ = nullptr;
  QString requested_;  // the day, photos and style last asked for
};
