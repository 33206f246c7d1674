#include "NativePhotoMapView.h"

#include "MapAIDayCuratorSection.h"
#include "MapAIOverviewCard.h"
#include "MapBottomControlsGeometry.h"
#include "MapDayContext.h"
#include "MapGPSAssistStore.h"
#include "MapGPSHandoffReceiver.h"
#include "MapGPSOverlayView.h"
#include "MapGPSTaggingPanel.h"
#include "MapHeaderPill.h"
#include "MapStageBorder.h"
#include "MapStageCurtain.h"
#include "MapFloatingGlassOrbMenu.h"
#include "MapPathFacts.h"
#include "MapRouteInspector.h"
#include "MapTripArchiveSheet.h"
#include "MapTripSummaryStore.h"
#include "MapGeometry.h"
#include "MapFlightSnapshotService.h"
#include "MapGlobeIntro.h"
#include "MapStageStill.h"
#include "MapPhotoPreviewSheet.h"
#include "MapRoutePlayback.h"
#include "MapRouteTimeline.h"
#include "MapStageState.h"
#include "MapGlassPanel.h"
#include "MapStatusPanel.h"
#include "MapTileReadinessTracker.h"
#include "MapYearGrowthScrubber.h"
#include "NativeMapCanvas.h"
#include "NativeMapStore.h"
#include "PhotoMapBubblePinLoader.h"

#include "core/NotificationHub.h"
#include "core/TabTourRuntime.h"
#include "core/WorkspaceContext.h"
#include "core/WorkspaceRegistry.h"
#include "design/DS.h"
#include "design/NativePageHeader.h"
#include "design/Appearance.h"
#include "design/DSSurfaceFrame.h"
#include "design/KeyRouter.h"
#include "design/SymbolRegistry.h"

#include <QDialog>
#include <QFrame>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QLocale>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

#include <algorithm>

namespace {
NativePhotoMapView::StudioOpener& studioOpener() {
  static NativePhotoMapView::StudioOpener opener;
  return opener;
}
}  // namespace

namespace {
constexpr double kPhotoAltitude = 620;

// The first map page of a run opens on the earth under the curtain; later ones do not.
bool globeIntroShown = false;

// The fraction a reading has come, 0 before it knows its total.
double readingFraction(const std::optional<MapGpsIndexProgress>& reading) {
  if (!reading || reading->total < 1) return 0;
  return std::min(1.0, double(reading->processed) / double(reading->total));
}

// The whole earth over a place: the library framed loosely, 9,000–26,000 km up.
double globeAltitude(const std::vector<MapPhotoPoint>& points) {
  return std::clamp(MapGeometry::altitude(points, 3.6) * 0.92, 9'000'000.0, 26'000'000.0);
}
}  // namespace

void NativePhotoMapView::registerWorkspace(WorkspaceRegistry& registry) {
  registry.registerWorkspace(
      NativeTab::map,
      {.build = [](WorkspaceContext&) -> QWidget* { return new NativePhotoMapView(NativeMapStore::shared()); },
       // The map follows the index as it fills: a first scan's located photos appear without a restart.
       .load = [](WorkspaceContext&) { NativeMapStore::shared().cameToFront(); },
       .indexChanged =
           [](WorkspaceContext&, const WorkspaceRegistry::IndexChange& change) {
             const bool mapped = change.domains.isEmpty() || change.touches(QStringLiteral("gallery")) ||
                                 change.touches(QStringLiteral("gps"));
             if (mapped) NativeMapStore::shared().indexChanged(change.inFront, change.scanRunning);
           },
       .libraryRefreshed = [](WorkspaceContext&) { NativeMapStore::shared().indexChanged(true, false); }});
}

NativePhotoMapView::NativePhotoMapView(NativeMapStore& store, QWidget* parent, std::shared_ptr<mapcanvas::TileCache> tiles)
    : QWidget(parent), store_(store) {
  setObjectName(QStringLiteral("map.page"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  header_ = new NativePageHeader(QStringLiteral("map"), QStringLiteral("拍摄地图"), QStringLiteral("按拍摄日回看拍摄地点与路线"));
  pill_ = new MapHeaderPill;
  header_->addTrailing(pill_);
  layout->addWidget(header_);
  canvas_ = new NativeMapCanvas(this, tiles);
  // The keyboard comes to the map (its arrows pan, + and − zoom) when the page comes on screen.
  setFocusProxy(&canvas_->mapView());
  // Made first of the map's overlays, so the controls stay above it.
  curtain_ = new MapStageCurtain(canvas_);
  prewarm_ = new MapStageStill(QStringLiteral("map.revealStill"), canvas_);
  dayPrewarm_ = new MapStageStill(QStringLiteral("map.dayStill"), canvas_);
  border_ = new MapStageBorder(canvas_);
  connect(canvas_, &NativeMapCanvas::mapReady, this, &NativePhotoMapView::mapDidBecomeReady);
  connect(canvas_, &NativeMapCanvas::regionReady, this, &NativePhotoMapView::handleRegionReady);
  // The map shares its row with the side panel: the route inspector, or the GPS studio's panel.
  // The map is a rounded stage inset from the page: 14 at the leading edge, 12 above and below,
  // 10 before the side panel, which keeps 14 from the trailing edge.
  stage_ = new QHBoxLayout;
  stage_->setContentsMargins(14, 12, 0, 12);
  stage_->setSpacing(0);
  stage_->addWidget(canvas_, 1);
  sideHost_ = new QWidget;
  auto* hostLayout = new QVBoxLayout(sideHost_);
  hostLayout->setContentsMargins(10, 0, 14, 0);
  sidePanel_ = new DSSurfaceFrame(DSSurface::glassRect(22, std::nullopt, false), sideHost_);
  sidePanel_->setObjectName(QStringLiteral("map.sidePanel"));
  static_cast<DSSurfaceFrame*>(sidePanel_)->setClipsContent(true);
  auto* sideLayout = new QVBoxLayout(sidePanel_);
  sideLayout->setContentsMargins(0, 0, 0, 0);
  sideLayout->setSpacing(0);
  hostLayout->addWidget(sidePanel_);
  stage_->addWidget(sideHost_);
  layout->addLayout(stage_, 1);
  // The status panel floats at the map's bottom-left corner.
  status_ = new MapStatusPanel(canvas_);
  tracker_ = new MapTileReadinessTracker(this);
  canvas_->setTileTracker(tracker_);
  // While photos are being placed, a click on a photo pin chooses nothing.
  connect(canvas_, &NativeMapCanvas::photoSelected, this, [this](const MapPhotoPoint& photo) {
    if (!isGPSTagging()) selectPhoto(photo);
  });

  timeline_ = new MapRouteTimeline(this);
  layout->addWidget(timeline_);
  connect(timeline_, &MapRouteTimeline::selectDay, this, &NativePhotoMapView::selectDay);
  connect(timeline_, &MapRouteTimeline::selectAll, this, &NativePhotoMapView::selectAll);

  mapControls_ = makeMapControls();
  toolbox_ = new MapFloatingGlassOrbMenu(canvas_);
  toolbox_->onOpenArchive = [this] { openArchive(); };
  toolbox_->onToggleGPS = [this] { toggleGPSTagging(); };
  // Without the studio (a program built without it) the tool stays, off, saying why.
  if (studioOpener()) toolbox_->onOpenStudio = [this] { openStudio(); };
  else toolbox_->setToolUnavailable(QStringLiteral("studio"), QStringLiteral("手绘回忆地图还未接入，稍后提供"));
  // Photo sets handed to the GPS studio open the panel on their photos without GPS.
  if (!gpsStore_) gpsStore_ = &MapGPSAssistStore::shared();
  gpsReceiver_ = new MapGPSHandoffReceiver(*gpsStore_, {[this] { return isGPSTagging(); }, [this] { setGPSTagging(true, false); }}, this);
  QTimer::singleShot(0, gpsReceiver_, &MapGPSHandoffReceiver::handleIncomingIfNeeded);
  // The badge opens the studio on the chosen day whether or not it is open already.
  toolbox_->onOpenGPSDirect = [this] { setGPSTagging(true, true); };
  connect(toolbox_, &MapFloatingGlassOrbMenu::sizeChanged, this, &NativePhotoMapView::placeOverlays);
  years_ = new MapYearGrowthScrubber(canvas_);
  years_->onSelectYear = [this](std::optional<int> year) { setSelectedMaxYear(year); };
  years_->onToggleGrow = [this] { toggleYearGrowth(); };
  canvas_->installEventFilter(this);
  globeIntro_ = new MapGlobeIntro(canvas_, tiles);
  connect(this, &NativePhotoMapView::globeIntroRequested, globeIntro_, &MapGlobeIntro::play);
  // The page's keys, wherever the focus is in it: Space previews the selected photo, Ctrl+Alt+G
  // replays the globe's fly-in.
  pageKeys_ = KeyRouter::add({.scope = this, .handler = [this](QKeyEvent& event) {
                                const Qt::KeyboardModifiers held = event.modifiers() & ~Qt::KeypadModifier;
                                if (event.key() == Qt::Key_Space && held == Qt::NoModifier && !event.isAutoRepeat() &&
                                    previewSelectedPhoto()) {
                                  return KeyRouter::Outcome::taken;
                                }
                                if (event.key() == Qt::Key_G && held == (Qt::ControlModifier | Qt::AltModifier)) {
                                  playGlobeIntro();
                                  return KeyRouter::Outcome::taken;
                                }
                                return KeyRouter::Outcome::pass;
                              }});

  // The route inspector: the selected day's curator, floating at the map's left.
  narratives_ = new MapTripSummaryStore(this);
  inspector_ = new QScrollArea(sidePanel_);
  inspector_->setObjectName(QStringLiteral("map.inspector"));
  inspector_->setFrameShape(QFrame::NoFrame);
  inspector_->setWidgetResizable(true);
  inspector_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  inspector_->setFixedWidth(368);
  inspector_->setStyleSheet(QStringLiteral("#map\\.inspector { background: transparent; }"));
  inspector_->viewport()->setAutoFillBackground(false);
  auto* inspected = new QWidget;
  auto* inspectedLayout = new QVBoxLayout(inspected);
  inspectedLayout->setContentsMargins(10, 10, 10, 10);
  overview_ = new MapAIOverviewCard;
  overview_->onSelectDay = [this](const MapDay& day) { selectDay(day.id); };
  inspectedLayout->addWidget(overview_);
  curator_ = new MapAIDayCuratorSection;
  inspectedLayout->addWidget(curator_);
  inspectedLayout->addStretch(1);
  inspector_->setWidget(inspected);
  inspected->setAutoFillBackground(false);
  sideLayout->addWidget(inspector_);
  inspector_->hide();
  curator_->onStyleChange = [this](MapAINarrativeStyle style) { setNarrativeStyle(style); };
  curator_->onSelectPhoto = [this](const MapPhotoPoint& photo) {
    const std::optional<QString> day = selection_.dayID;
    selectPhoto(photo);
    if (day) selection_.dayID = day;  // the day stays open in the inspector
    refreshTexts();
  };
  curator_->onRegenerate = [this] {
    const MapDay* day = MapVisibleData::selectedDay(store_.photoSnapshot(), selection_);
    if (!day) return;
    const std::optional<QString> place = foundPlace(*day);
    narratives_->request(*day, place, MapDayContext::narrativeSignature(*day, place), style_, true);
  };
  connect(narratives_, &MapTripSummaryStore::changed, this, [this] {
    refreshCurator();
    refreshStatus();
    placeOverlays();  // the status panel and the floating side panel follow their contents
  });

  emptyState_ = new MapStageState(canvas_);
  emptyState_->onRetry = [this] { store_.refresh(); };

  connect(&store_, &NativeMapStore::photoSnapshotChanged, this, &NativePhotoMapView::snapshotArrived);
  connect(&store_, &NativeMapStore::statsChanged, this, &NativePhotoMapView::refreshTexts);
  connect(&store_, &NativeMapStore::isLoadingChanged, this, &NativePhotoMapView::refreshTexts);
  connect(&store_, &NativeMapStore::errorMessageChanged, this, &NativePhotoMapView::refreshTexts);
  // The index moved on: what still waits for a position is counted again (an undo may have
  // taken positions back), and an open GPS studio lists it again.
  connect(&store_, &NativeMapStore::indexFollowed, this, [this] {
    if (!gpsStore_ || !isVisible()) return;
    gpsStore_->silentPrefetchMissingSummary();
    // The studio's own write is in its list already: a reload would take the user's next pick.
    if (gpsStore_->takeOwnIndexChange()) return;
    if (isGPSTagging()) gpsStore_->followIndex();
  });
  connect(&NotificationHub::shared(), &NotificationHub::posted, this, [this](const QString& name, const QVariantMap& info) {
    if (name == Notifications::QAMapSelectDayRequested) selectDay(info.value(QStringLiteral("dayID")).toString());
    if (name == kQAOpenArchiveRequested) openArchive();
  });
  setUpRoute();  // route inspector and playback
  snapshotArrived();
}

NativePhotoMapView::~NativePhotoMapView() { KeyRouter::remove(pageKeys_); }

bool NativePhotoMapView::isGPSTagging() const { return gpsPanel_ && !gpsPanel_->isHidden() && !gpsPanel_->isDisappearing(); }

void NativePhotoMapView::toggleGPSTagging() { setGPSTagging(!isGPSTagging(), true); }

void NativePhotoMapView::setGPSTagging(bool open, bool openDay, double response) {
  if (!gpsStore_) gpsStore_ = &MapGPSAssistStore::shared();
  if (!gpsPanel_) {
    gpsPanel_ = new MapGPSTaggingPanel(*gpsStore_, sidePanel_);
    gpsPanel_->hide();
    sidePanel_->layout()->addWidget(gpsPanel_);
    gpsOverlay_ = new MapGPSOverlayView(canvas_->mapView(), *gpsStore_);
    gpsOverlay_->hide();
    connect(gpsPanel_, &MapGPSTaggingPanel::closeRequested, this, [this] { setGPSTagging(false, false); });
    connect(gpsStore_, &MapGPSAssistStore::cameraRequested, this, [this](MapCoordinate center, double altitude) {
      if (!isGPSTagging()) return;
      cameraMove_ = MapCameraMove(center, altitude, 0, 0, 0.9, QStringLiteral("定位参考"), false);
      scheduleSync();
    });
    // Written positions show on the map at once; a failed reload keeps the map as it was.
    connect(gpsStore_, &MapGPSAssistStore::didWriteGPS, this, [this] { store_.reloadAfterGPSWrite(); });
    // The timeline's highlight follows the studio's day, once the studio has settled on it.
    connect(gpsStore_, &MapGPSAssistStore::selectedDateChanged, this, [this] {
      QTimer::singleShot(0, this, &NativePhotoMapView::followStudioDay);
    });
  }
  const bool wasOpen = isGPSTagging();
  // Leaving the studio leaves no cluster chosen behind.
  if (wasOpen && !open) gpsStore_->clearActiveSelection();
  if (open != wasOpen) {
    if (open) {
      inspector_->hide();  // the panel takes the inspector's place
      gpsPanel_->appear(DSAnimation::spring(response, 0.85));
    } else {
      // The inspector comes back once the panel has gone.
      gpsPanel_->disappear(DSAnimation::spring(response, 0.85), [self = QPointer<NativePhotoMapView>(this)] {
        if (self) self->refreshTexts();
      });
    }
    gpsOverlay_->setVisible(open);
    if (open) gpsOverlay_->raise();
  }
  if (open && openDay) {
    // After the panel shows: the load starts on the next turn.
    QTimer::singleShot(0, gpsStore_, [store = QPointer<MapGPSAssistStore>(gpsStore_), day = selection_.dayID.value_or(QString())] {
      if (store) store->openForPreferredDay(day);
    });
  }
  refreshTexts();
  scheduleSync();
}

void NativePhotoMapView::snapshotArrived() {
  beginGlobeCurtainIfNeeded();
  const MapPhotoSnapshot& snapshot = store_.photoSnapshot();
  // The bubbles of the newest days first, decoded before the user goes there.
  QStringList covers;
  for (size_t i = 0; i < std::min<size_t>(40, snapshot.days.size()); ++i) {
    if (snapshot.days[i].cover) covers << snapshot.days[i].cover->filePath;
  }
  if (!covers.isEmpty()) PhotoMapBubblePinLoader::shared().prewarm(covers);
  // The first snapshot with days runs the intro: the newest day, flown to.
  if (!selection_.didIntro && !snapshot.days.empty() && seenRevision_ != snapshot.indexRevision) {
    seenRevision_ = snapshot.indexRevision;
    selection_.didIntro = true;
    const MapDay& newest = snapshot.days.front();
    selectDay(newest.id);
    clearDayPrewarm();
    cameraLabel_ = newest.dateLabel();
    cameraMove_ = MapCameraMove(newest.center, flyInAltitude(newest), 0, 0, 0.9, cameraLabel_, true);
    // The flight to the day shows as the curtain is drawn away; no globe flight waits.
    globePending_ = false;
    revealMapNow();
    // A fly-in to this day in an earlier run left its still: the day shows at once on it, and
    // the live map takes over once it has drawn there.
    loadRevealStill();
  }
  // A day the studio works on may have come onto the timeline with this snapshot (its first
  // photos placed).
  if (isGPSTagging()) followStudioDay();
  refreshTexts();
  scheduleSync();
}

void NativePhotoMapView::selectDay(const QString& dayID) {
  for (const MapDay& day : store_.photoSnapshot().days) {
    if (day.id != dayID) continue;
    playback_->stopPlayback(false);
    // The studio follows the day; it closes when the day has no photo to place.
    if (isGPSTagging() && !gpsStore_->syncWithTimelineDay(day.id)) setGPSTagging(false, false, 0.2);
    showDay(day);
    return;
  }
}

void NativePhotoMapView::showDay(const MapDay& day) {
  if (selection_.dayID != day.id) playback_->clearEndNote();  // what the last playback said was of another day
  selection_.didIntro = true;
  selection_.dayID = day.id;
  selection_.tripID.reset();
  selection_.photoID = day.bestPhoto ? std::optional(day.bestPhoto->filePath) : std::nullopt;
  cameraLabel_ = QStringLiteral("AI 行程");
  // An open studio keeps the camera on its cluster.
  if (!isGPSTagging()) {
    cameraMove_ = MapCameraMove(day.center, std::max(day.altitude, 1100.0), 0, 0, 2.1, cameraLabel_);
    prewarmToken_ = QUuid::createUuid();  // the user's choice outruns a reveal still being read
    showDayPrewarm(day);
  }
  refreshTexts();
  scheduleSync();
}

void NativePhotoMapView::followStudioDay() {
  // The timeline highlights the day the studio works on; a day without located photos is on no chip.
  if (!isGPSTagging() || gpsStore_->selectedDate().isEmpty()) return;
  const QString date = gpsStore_->selectedDate();
  if (selection_.dayID == date) return;
  const auto& days = store_.photoSnapshot().days;
  const auto day = std::find_if(days.begin(), days.end(), [&](const MapDay& d) { return d.id == date; });
  if (day == days.end() && !selection_.dayID) return;
  playback_->stopPlayback(false);
  if (day != days.end()) return showDay(*day);
  playback_->clearEndNote();
  selection_.dayID.reset();
  selection_.tripID.reset();
  selection_.photoID.reset();
  refreshTexts();
  scheduleSync();
}

void NativePhotoMapView::playGlobeIntro() {
  const MapPhotoSnapshot& snapshot = store_.photoSnapshot();
  if (snapshot.points.empty()) return;
  playback_->stopPlayback(false);
  const MapDay* target = MapVisibleData::selectedDay(snapshot, selection_);
  if (!target && !snapshot.days.empty()) target = &snapshot.days.front();
  const std::optional<QString> targetID = target ? std::optional(target->id) : std::nullopt;
  selection_.dayID = targetID;
  selection_.tripID.reset();
  selection_.photoID = target && target->bestPhoto ? std::optional(target->bestPhoto->filePath) : std::nullopt;
  cameraLabel_ = QStringLiteral("地球");
  globePending_ = true;
  globeTargetDayID_ = targetID;
  mapReady_ = false;
  awaitingMap_ = false;
  curtain_->setOpacity(0);
  resetRevealStill();
  const MapCoordinate center = target ? target->center : MapGeometry::center(snapshot.points);
  cameraMove_ = MapCameraMove(center, globeAltitude(snapshot.points), 0, 0, 0.01, cameraLabel_, true);
  refreshTexts();
  scheduleSync();
  const QString place = target ? dayPlaceNames().value(target->id) : QString();
  emit globeIntroRequested(center, target ? flyInAltitude(*target) : MapGeometry::altitude(snapshot.points, 3.6),
                           target ? (place.isEmpty() ? target->dateLabel() : place + QStringLiteral(" · ") + target->dateLabel()) : QString());
  // The first pending step to fire flies, with its own target; later ones find the gate closed.
  QTimer::singleShot(500, this, [this, targetID] {
    if (globePending_) startGlobeFlight(targetID);
  });
}

void NativePhotoMapView::startGlobeFlight(std::optional<QString> targetDayID) {
  globePending_ = false;
  const MapPhotoSnapshot& snapshot = store_.photoSnapshot();
  const MapDay* target = nullptr;
  for (const MapDay& day : snapshot.days) {
    if (targetDayID && day.id == *targetDayID) target = &day;
  }
  if (!target) {
    if (snapshot.points.empty()) return;
    cameraLabel_ = QStringLiteral("世界全图");
    cameraMove_ = MapCameraMove(MapGeometry::center(snapshot.points), MapGeometry::altitude(snapshot.points, 3.6), 0, 0,
                                2.8, cameraLabel_);
  } else {
    cameraLabel_ = QStringLiteral("AI 行程");
    selection_.dayID = target->id;
    selection_.tripID.reset();
    selection_.photoID = target->bestPhoto ? std::optional(target->bestPhoto->filePath) : std::nullopt;
    cameraMove_ = MapCameraMove(target->center, flyInAltitude(*target), 0, 0, 3.0, cameraLabel_, true);
  }
  refreshTexts();
  scheduleSync();
  mapReady_ = true;
  holdForMapOrReveal();
}

double NativePhotoMapView::flyInAltitude(const MapDay& day) const {
  const double wanted = std::max(day.altitude * 0.62, 2600.0);
  // Never deeper than the base map's deepest level of detail: past it the offline map is an empty
  // field, and a fly-in would end on it.
  // A tile source that does not answer leaves the offline map under the flight.
  const int detail = canvas_->mapView().tileCache().reachableDetailZoom();
  const double height = canvas_->height() > 0 ? canvas_->height() : 600;
  return std::max(wanted, mapcanvas::Camera::altitudeForZoom(detail, day.center.latitude, height));
}

void NativePhotoMapView::forgetGlobeIntroForTests() { globeIntroShown = false; }

void NativePhotoMapView::beginGlobeCurtainIfNeeded() {
  if (globeIntroShown) return;
  globeIntroShown = true;
  globePending_ = false;
  globeTargetDayID_.reset();
  cameraLabel_ = QStringLiteral("地球");
  mapReady_ = false;
  awaitingMap_ = false;
  curtain_->setOpacity(0);
  resetRevealStill();
  holdForMapOrReveal();
}

void NativePhotoMapView::holdForMapOrReveal() {
  if (mapReady_) {
    revealMapNow();
    return;
  }
  awaitingMap_ = true;
  if (prewarm_->hasImage()) {
    prewarm_->fadeTo(1, 220);
  } else {
    curtain_->setOpacity(1);
    loadRevealStill();  // a still of where the map is going takes the curtain's place once read
  }
  // A map that never says it is ready is shown anyway, without being taken as ready.
  QTimer::singleShot(1600, this, [this] {
    if (!awaitingMap_) return;
    awaitingMap_ = false;
    curtain_->fadeTo(0, 450);
    prewarm_->fadeTo(0, 450);
    QTimer::singleShot(500, this, [this, shown = prewarmShown_] { clearRevealStillIf(shown); });
  });
}

void NativePhotoMapView::revealMapNow() {
  awaitingMap_ = false;
  mapReady_ = true;
  curtain_->fadeTo(0, 550);
  prewarm_->fadeTo(0, 550);
  QTimer::singleShot(700, this, [this, shown = prewarmShown_] { clearRevealStillIf(shown); });
}

void NativePhotoMapView::clearRevealStillIf(quint64 shown) {
  // A still laid down after this reveal began is the next reveal's to clear.
  if (shown == prewarmShown_) prewarm_->setImage({});
}

void NativePhotoMapView::resetRevealStill() {
  prewarmToken_ = QUuid::createUuid();  // a still still being read is dropped
  prewarm_->setOpacity(0);
  prewarm_->setImage({});
}

const MapDay* NativePhotoMapView::globeTargetDay() const {
  const MapPhotoSnapshot& snapshot = store_.photoSnapshot();
  for (const MapDay& day : snapshot.days) {
    if (globeTargetDayID_ && day.id == *globeTargetDayID_) return &day;
  }
  if (const MapDay* selected = MapVisibleData::selectedDay(snapshot, selection_)) return selected;
  return snapshot.days.empty() ? nullptr : &snapshot.days.front();
}

void NativePhotoMapView::loadRevealStill() {
  const MapDay* target = globeTargetDay();
  if (!target) return;
  // The fly-in to a day ends at this height; its last still is that view.
  const double altitude = flyInAltitude(*target);
  auto load = [](QPointer<NativePhotoMapView> self, QUuid token, MapCoordinate center, double altitude) -> QCoro::Task<> {
    QCoro::Task<std::optional<MapFlightStill>> reading =
        self->globeIntro_->stills().cachedFinalStill(center, altitude, Appearance::shared().isDark());
    std::optional<MapFlightStill> still = co_await std::move(reading);
    if (!self || !still || token != self->prewarmToken_) co_return;
    // Drawn there already while the still was read: the live map needs no cover.
    if (self->lastReadyCenter_ && MapGeometry::distanceKm(*self->lastReadyCenter_, center) < 3) co_return;
    self->prewarm_->setImage(std::move(still->image), still->credit);
    ++self->prewarmShown_;
    self->mapReady_ = false;
    self->holdForMapOrReveal();
    self->curtain_->fadeTo(0, 220);  // the still takes the curtain's place
  };
  load(this, prewarmToken_, target->center, altitude);
}

void NativePhotoMapView::clearDayPrewarm() {
  dayPrewarmToken_ = QUuid::createUuid();
  dayPrewarmDayID_.reset();
  dayPrewarm_->setOpacity(0);
  dayPrewarm_->setImage({});
}

void NativePhotoMapView::showDayPrewarm(const MapDay& day) {
  clearDayPrewarm();
  dayPrewarmDayID_ = day.id;
  const double altitude = flyInAltitude(day);
  auto load = [](QPointer<NativePhotoMapView> self, QUuid token, QString dayID, MapCoordinate center,
                 double altitude) -> QCoro::Task<> {
    QCoro::Task<std::optional<MapFlightStill>> reading =
        self->globeIntro_->stills().cachedFinalStill(center, altitude, Appearance::shared().isDark());
    std::optional<MapFlightStill> still = co_await std::move(reading);
    // Dropped when the day was left, or the map got there first.
    if (!self || token != self->dayPrewarmToken_ || self->dayPrewarmDayID_ != dayID) co_return;
    if (!still) {
      self->dayPrewarmDayID_.reset();
      co_return;
    }
    self->dayPrewarm_->setImage(std::move(still->image), still->credit);
    self->dayPrewarm_->fadeTo(1, 220);
    // A map already drawn there reports nothing new: the still does not outstay the flight.
    QTimer::singleShot(2500, self.data(), [self, token] {
      if (!self || token != self->dayPrewarmToken_ || !self->dayPrewarmDayID_) return;
      self->dayPrewarmDayID_.reset();
      self->fadeDayPrewarm();
    });
  };
  load(this, dayPrewarmToken_, day.id, day.center, altitude);
}

void NativePhotoMapView::handleRegionReady(MapCoordinate center) {
  if (!dayPrewarmDayID_) return;
  for (const MapDay& day : store_.photoSnapshot().days) {
    if (day.id != *dayPrewarmDayID_) continue;
    if (!(MapGeometry::distanceKm(center, day.center) < 3)) return;
    dayPrewarmDayID_.reset();
    fadeDayPrewarm();
    return;
  }
}

void NativePhotoMapView::fadeDayPrewarm() {
  dayPrewarm_->fadeTo(0, 1000);
  // Another day's still laid down meanwhile stays.
  QTimer::singleShot(1150, this, [this, token = dayPrewarmToken_] {
    if (token == dayPrewarmToken_) dayPrewarm_->setImage({});
  });
}

void NativePhotoMapView::mapDidBecomeReady(MapCoordinate center) {
  lastReadyCenter_ = center;
  // Ready means drawn near the day the view is going to; with no day, any full drawing.
  const MapDay* target = globeTargetDay();
  if (target && !(MapGeometry::distanceKm(center, target->center) < 3)) return;
  mapReady_ = true;
  if (awaitingMap_) revealMapNow();
}

bool NativePhotoMapView::previewSelectedPhoto() {
  // While the workspace's tour is shown, Space steps the tour.
  if (TabTourRuntime::isActive) return false;
  // The studio's panel, the trip archive and the hand-drawn studio keep Space to themselves.
  if (isGPSTagging() || archive_ || studio_) return false;
  const MapPhotoPoint* photo = MapVisibleData::selectedPhoto(store_.photoSnapshot(), selection_);
  if (!photo || preview_ || !isVisible()) return false;
  preview_ = new MapPhotoPreviewSheet(*photo, this);
  preview_->setAttribute(Qt::WA_DeleteOnClose);
  connect(preview_, &QDialog::finished, this, [this] { preview_ = nullptr; });
  preview_->open();
  return true;
}

void NativePhotoMapView::zoom(MapZoomDirection direction) {
  zoomCommand_ = MapZoomCommand(direction);
  scheduleSync();
}

QWidget* NativePhotoMapView::makeMapControls() {
  auto* panel = new MapGlassPanel(DSSurface::glassRect(13, std::nullopt, true), canvas_);
  panel->setObjectName(QStringLiteral("map.controls"));
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(5, 5, 5, 5);
  column->setSpacing(0);
  auto add = [&](const QString& symbol, const QString& help, std::function<void()> action) {
    auto* button = new QToolButton(panel);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setFixedSize(28, 28);
    button->setIconSize(QSize(15, 15));
    const auto paintIcon = [this, button, symbol] {
      button->setIcon(QIcon(SymbolRegistry::pixmap(symbol, 15, DS::System::label.current(), devicePixelRatioF())));
    };
    paintIcon();
    connect(&Appearance::shared(), &Appearance::changed, button, paintIcon);
    button->setToolTip(help);
    button->setAccessibleName(help);
    connect(button, &QToolButton::clicked, this, std::move(action));
    if (column->count() > 0) {
      auto* line = new QFrame(panel);
      line->setFrameShape(QFrame::HLine);
      line->setFixedWidth(22);
      column->addWidget(line, 0, Qt::AlignHCenter);
    }
    column->addWidget(button, 0, Qt::AlignHCenter);
  };
  add(QStringLiteral("globe.asia.australia"), QStringLiteral("从地球重新开场"), [this] { playGlobeIntro(); });
  add(QStringLiteral("plus.magnifyingglass"), QStringLiteral("放大"), [this] { zoom(MapZoomDirection::zoomIn); });
  add(QStringLiteral("minus.magnifyingglass"), QStringLiteral("缩小"), [this] { zoom(MapZoomDirection::zoomOut); });
  add(QStringLiteral("scope"), QStringLiteral("回到当前路线"), [this] { zoom(MapZoomDirection::reset); });
  panel->adjustSize();
  return panel;
}

void NativePhotoMapView::selectAll() {
  const MapPhotoSnapshot& snapshot = store_.photoSnapshot();
  playback_->stopPlayback(false);
  if (selection_.dayID) playback_->clearEndNote();
  if (isGPSTagging()) setGPSTagging(false, false, 0.2);  // clears the studio's cluster first
  clearDayPrewarm();
  selection_.dayID.reset();
  selection_.photoID.reset();
  selection_.tripID.reset();
  cameraLabel_ = QStringLiteral("世界全图");
  if (!snapshot.points.empty()) {
    cameraMove_ = MapCameraMove(MapGeometry::center(snapshot.points), MapGeometry::altitude(snapshot.points, 3.6), 0, 0,
                                2.0, cameraLabel_);
  }
  refreshTexts();
  scheduleSync();
}

void NativePhotoMapView::selectPhoto(const MapPhotoPoint& photo) {
  const MapPhotoSnapshot& snapshot = store_.photoSnapshot();
  auto holds = [&](const std::vector<MapPhotoPoint>& photos) {
    return std::any_of(photos.begin(), photos.end(), [&](const MapPhotoPoint& p) { return p.filePath == photo.filePath; });
  };
  const std::optional<QString> wasDay = selection_.dayID;
  selection_.dayID.reset();
  for (const MapDay& day : snapshot.days) {
    if (holds(day.photos)) {
      selection_.dayID = day.id;
      break;
    }
  }
  if (selection_.dayID != wasDay) playback_->clearEndNote();
  selection_.tripID.reset();
  for (const MapTrip& trip : snapshot.trips) {
    if (holds(trip.photos)) {
      selection_.tripID = trip.id;
      break;
    }
  }
  selection_.photoID = photo.filePath;
  cameraLabel_ = QStringLiteral("照片");
  cameraMove_ = MapCameraMove(photo.coordinate(), kPhotoAltitude, 0, 0, 1.8, cameraLabel_);
  refreshTexts();
  scheduleSync();
}

void NativePhotoMapView::scheduleSync() {
  if (syncPending_) return;
  syncPending_ = true;
  QTimer::singleShot(0, this, [this] {
    syncPending_ = false;
    syncCanvas();
  });
}

void NativePhotoMapView::syncCanvas() {
  const MapPhotoSnapshot& snapshot = store_.photoSnapshot();
  input_.photos = MapVisibleData::visiblePhotos(snapshot, selection_);
  input_.trips = MapVisibleData::visibleTrips(snapshot, selection_);
  input_.indexRevision = snapshot.indexRevision;
  input_.selectedPhotoID = selection_.photoID;
  input_.selectedTripID = selection_.dayID ? selection_.dayID : selection_.tripID;
  input_.visualLayerMode = visualLayerMode();
  input_.usePhotoBubbles = true;
  input_.cameraMove = cameraMove_;
  input_.zoomCommand = zoomCommand_;
  input_.mapAlpha = 1;
  canvas_->apply(input_);
}

QString NativePhotoMapView::pillText() const {
  if (store_.isBackfilling()) return store_.progressLabel();
  if (store_.isAIEnriching()) return store_.aiProgressLabel();
  const MapPhotoSnapshot& snapshot = store_.photoSnapshot();
  return QString::number(snapshot.days.size()) + QStringLiteral(" 天有路线 · 共 ") +
         QString::number(snapshot.archive.totalDays) + QStringLiteral(" 天 · ") +
         QString::number(snapshot.archive.totalPhotos) + QStringLiteral(" 张");
}

std::optional<QString> NativePhotoMapView::foundPlace(const MapDay& day) const {
  if (!dayContext_ || !dayContext_->placeNames().contains(day.id)) return std::nullopt;
  return dayContext_->placeNames().value(day.id);
}

std::optional<QString> NativePhotoMapView::statusPlace() const {
  // The running playback's place while it names one, else the place found for the selected day.
  if (playback_ && playback_->placeName()) return playback_->placeName();
  const MapDay* day = MapVisibleData::selectedDay(store_.photoSnapshot(), selection_);
  return day ? foundPlace(*day) : std::nullopt;
}

void NativePhotoMapView::refreshStatus() {
  const MapPhotoSnapshot& snapshot = store_.photoSnapshot();
  if (store_.isBackfilling()) {
    status_->setContent(cameraLabel_, statusPlace(), MapStatusPanel::State::readingGPS,
                        QStringLiteral("正在从原片 EXIF 读取拍摄位置…"));
  } else if (store_.isImportingAppleLocations()) {
    status_->setContent(cameraLabel_, statusPlace(), MapStatusPanel::State::importingLocations,
                        store_.appleLocationStatus().value_or(QStringLiteral("正在读取系统相册里的地点…")));
  } else if (playback_ && playback_->endNote() && !playback_->isPlaying()) {
    // What the last playback had to say, once its card has gone.
    status_->setContent(cameraLabel_, statusPlace(), MapStatusPanel::State::counts, *playback_->endNote());
  } else {
    const QLocale locale;
    status_->setContent(cameraLabel_, statusPlace(), MapStatusPanel::State::counts,
                        locale.toString(qlonglong(snapshot.days.size())) + QStringLiteral(" 天 · ") +
                            locale.toString(qlonglong(snapshot.trips.size())) + QStringLiteral(" 段路线 · ") +
                            locale.toString(qlonglong(snapshot.points.size())) + QStringLiteral(" 个定位点"));
  }
}

QString NativePhotoMapView::statusText() const { return status_->text(); }

void NativePhotoMapView::refreshTexts() {
  timeline_->setDays(store_.photoSnapshot().days);
  timeline_->setLoading(store_.isLoading());
  timeline_->setSelectedDayID(selection_.dayID);
  const std::vector<int> years = MapVisibleData::availableYears(store_.photoSnapshot());
  const bool showYears = years.size() >= 2 && !MapVisibleData::selectedDay(store_.photoSnapshot(), selection_);
  years_->setState(showYears ? years : std::vector<int>{}, selection_.maxYear, growTimer_ != nullptr);
  toolbox_->setInputs({.archiveTripCount = int(store_.photoSnapshot().archive.tripCount),
                       .missingGPSBadgeText = gpsStore_ ? gpsStore_->missingBadgeText(selection_.dayID.value_or(QString()))
                                                        : std::nullopt,
                       .isGPSTagging = isGPSTagging(),
                       .isPlaying = playback_ && playback_->isPlaying(),
                       .isCompact = compact_ || (playback_ && showsPlaybackControls()),
                       .hasDays = !store_.photoSnapshot().days.empty(),
                       .isReading = store_.isLoading() || store_.isBackfilling()});
  refreshCurator();
  refreshRoute();
  placeOverlays();
  if (store_.isBackfilling()) {
    pill_->showProgress(readingFraction(store_.stats().gpsIndex), 62, store_.progressLabel());
  } else if (store_.isAIEnriching()) {
    pill_->showProgress(readingFraction(store_.stats().mapAi), 54, store_.aiProgressLabel());
  } else {
    const MapPhotoSnapshot& snapshot = store_.photoSnapshot();
    pill_->showSummary(qint64(snapshot.days.size()), snapshot.archive.totalDays, snapshot.archive.totalPhotos);
  }
  refreshStatus();
  const bool empty = store_.photoSnapshot().points.empty();
  if (empty) {
    const MapStats& stats = store_.stats();
    if (store_.isBackfilling()) {
      emptyState_->setState(MapStageState::Kind::reading, readingFraction(stats.gpsIndex), store_.progressLabel());
    } else if (store_.isLoading() || !mapLoadedOnce_) {
      emptyState_->setState(MapStageState::Kind::loading);
    } else if (store_.errorMessage()) {
      emptyState_->setState(MapStageState::Kind::failed, 0, {}, *store_.errorMessage(), true);
    } else {
      emptyState_->setState(MapStageState::Kind::empty, 0, {}, {}, stats.totalPhotos >= 1);
    }
    emptyState_->setGeometry(canvas_->rect());
  }
  emptyState_->setVisible(empty);
}

bool NativePhotoMapView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == canvas_ && event->type() == QEvent::Resize) placeOverlays();
  return QWidget::eventFilter(watched, event);
}

void NativePhotoMapView::placeOverlays() {
  emptyState_->setGeometry(canvas_->rect());
  curtain_->setGeometry(canvas_->rect());
  prewarm_->setGeometry(canvas_->rect());
  dayPrewarm_->setGeometry(canvas_->rect());
  border_->clipToShape();
  // The map's buttons in its top leading corner, 12 in; beside the side panel where it floats there.
  const int controlsLeft = compact_ && sidePanel_->isVisible() ? sidePanel_->geometry().right() + 1 + 12 : 12;
  mapControls_->move(controlsLeft, 12);
  status_->adjustSize();
  placeBottomControls();
  years_->adjustSize();
  // Clear of the status panel and of the toolbox as it sits folded (opened, it floats over all).
  const QSize stage = canvas_->size();
  const QRect status = status_->isHidden() ? QRect() : MapBottomControlsGeometry::statusPanel(stage, status_->size());
  const QRect toolbox =
      MapBottomControlsGeometry::toolbox(stage, toolbox_->isExpanded() ? MapBottomControlsGeometry::kGlobeSize : toolbox_->size());
  years_->setGeometry(MapBottomControlsGeometry::yearScrubber(stage, years_->size(), status, toolbox, int(DS::Radius::inner)));
  if (compact_) {
    // Floating at the map's left, clear of the status panel below it, and no taller than what
    // it holds: a short overview leaves the map free under it.
    const int room = std::max(120, canvas_->height() - 28 - status_->height() - 30);
    int height = room;
    if (!isGPSTagging()) height = std::min(room, inspector_->widget()->sizeHint().height() + 2 * inspector_->frameWidth());
    sidePanel_->setGeometry(14, 14, sidePanel_->sizeHint().width(), height);
    sidePanel_->raise();
  }
  status_->raise();
}

void NativePhotoMapView::setStudioOpener(StudioOpener opener) { studioOpener() = std::move(opener); }
QDialog* NativePhotoMapView::studioSheet() const { return studio_; }

void NativePhotoMapView::openStudio() {
  if (studio_ || !isVisible() || !studioOpener()) return;
  const MapPhotoSnapshot& snapshot = store_.photoSnapshot();
  const MapDay* day = MapVisibleData::selectedDay(snapshot, selection_);
  studio_ = studioOpener()(snapshot.days, day ? std::optional<MapDay>(*day) : std::nullopt, dayPlaceNames(), this);
  studio_->setAttribute(Qt::WA_DeleteOnClose);
  studio_->open();
}

void NativePhotoMapView::openArchive() {
  if (archive_ || !isVisible()) return;
  const MapPhotoSnapshot& snapshot = store_.photoSnapshot();
  archive_ = new MapTripArchiveSheet(snapshot.archive, qint64(snapshot.days.size()), snapshot.days, dayPlaceNames(),
                                     [this](const MapDay& day) { selectDay(day.id); }, this);
  archive_->setAttribute(Qt::WA_DeleteOnClose);
  connect(archive_, &QDialog::finished, this, [this] { archive_ = nullptr; });
  archive_->open();
}

bool NativePhotoMapView::curatorVisible() const { return !inspector_->isHidden() && !curator_->isHidden(); }
bool NativePhotoMapView::overviewVisible() const { return !inspector_->isHidden() && !overview_->isHidden(); }

std::optional<QString> NativePhotoMapView::placeOf(const MapDay& day) const {
  // The first named stop, once the narratives have seen the day.
  for (const auto& place : narratives_->stopPlaces(day)) {
    if (place && !place->isEmpty()) return place;
  }
  return std::nullopt;
}

QHash<QString, QString> NativePhotoMapView::dayPlaceNames() const {
  // The name found for each day, else the first named stop the narratives have seen.
  QHash<QString, QString> places = dayContext_ ? dayContext_->placeNames() : QHash<QString, QString>();
  for (const MapDay& day : store_.photoSnapshot().days) {
    if (places.contains(day.id)) continue;
    if (const auto place = placeOf(day)) places.insert(day.id, *place);
  }
  return places;
}

void NativePhotoMapView::setNarrativeStyle(MapAINarrativeStyle style) {
  style_ = style;
  refreshCurator();
}

void NativePhotoMapView::refreshCurator() {
  const MapPhotoSnapshot& snapshot = store_.photoSnapshot();
  const MapDay* day = MapVisibleData::selectedDay(snapshot, selection_);
  // All days: the overview and its featured day; one day: its curator. The GPS studio's panel
  // takes the inspector's place while it is open.
  const bool panelLeaving = gpsPanel_ && gpsPanel_->isDisappearing();
  inspector_->setVisible(!isGPSTagging() && !panelLeaving && (day != nullptr || !snapshot.days.empty()));
  curator_->setVisible(day != nullptr);
  overview_->setVisible(day == nullptr && !snapshot.days.empty());
  const bool side = !inspector_->isHidden() || isGPSTagging() || panelLeaving;
  sidePanel_->setVisible(side);
  sideHost_->setVisible(side && !compact_);
  if (!day) {
    // Its figures follow the days and their places, which fill in after the days arrive.
    const QHash<QString, QString> places = dayPlaceNames();
    if (overview_->isVisibleTo(inspector_) && (overviewDays_ != snapshot.indexRevision || overviewPlaces_ != places)) {
      overviewDays_ = snapshot.indexRevision;
      overviewPlaces_ = places;
      overview_->setDays(snapshot.days, places);
    }
    return;
  }
  const QString signature = MapDayContext::narrativeSignature(*day, foundPlace(*day));
  const QString requested = signature + QLatin1Char('|') + MapNarrativeStyle::rawValue(style_);
  if (requested != requested_) {
    const bool styleOnly = requested_.startsWith(signature + QLatin1Char('|'));
    requested_ = requested;
    requestNarrative(styleOnly);
  }
  MapAIDayCuratorSection::Inputs in;
  in.day = *day;
  in.stopPlaces = narratives_->stopPlaces(*day);
  in.stopTags = narratives_->stopTags(*day);
  // The same path facts as the inspector's: with the day's place.
  in.memory = MapPathFacts::make(*day, MapRouteInspector::dayPlace(in.stopPlaces, statusPlace()), in.stopPlaces, in.stopTags);
  if (const MapPhotoPoint* photo = MapVisibleData::selectedPhoto(store_.photoSnapshot(), selection_)) in.selectedPhoto = *photo;
  in.narrative = narratives_->narrative(day->id, style_);
  in.isLoading = narratives_->isLoading(day->id, style_);
  in.style = style_;
  curator_->setInputs(std::move(in));
}

void NativePhotoMapView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A set handed to the studio while the page was away (or ignored during a write) is taken up.
  if (gpsReceiver_) gpsReceiver_->handleIncomingIfNeeded();
  // The badge of the GPS button: photos still without a position, recounted quietly.
  if (!gpsStore_) gpsStore_ = &MapGPSAssistStore::shared();
  if (!gpsBadgeHooked_) {
    gpsBadgeHooked_ = true;
    connect(gpsStore_, &MapGPSAssistStore::badgeChanged, this, &NativePhotoMapView::refreshTexts);
  }
  gpsStore_->silentPrefetchMissingSummary();
  startFirstLoadIfNeeded();
}

void NativePhotoMapView::startFirstLoadIfNeeded() {
  if (firstLoadRunning_ || firstLoadSucceeded_) return;
  firstLoadRunning_ = true;
  // The page's own load: the launch's may have failed or not run; one already under way is joined.
  auto run = [](QPointer<NativePhotoMapView> self) -> QCoro::Task<> {
    QCoro::Task<> loading = self->store_.load();
    co_await std::move(loading);
    if (!self) co_return;
    self->firstLoadRunning_ = false;
    // A load that failed is tried again the next time the page is shown; one still running
    // (the launch's) is judged then too.
    self->firstLoadSucceeded_ = !self->store_.errorMessage() && !self->store_.isLoading();
    self->mapLoadedOnce_ = true;
    if (self->store_.photoSnapshot().points.empty()) {
      // Nothing to fly to: no globe waits for a map that stays empty.
      self->globePending_ = false;
      self->globeTargetDayID_.reset();
      if (self->awaitingMap_) self->revealMapNow();
    }
    self->refreshTexts();
  };
  run(this);
}

void NativePhotoMapView::paintEvent(QPaintEvent*) {
  // Behind header, map row and timeline: the window's colour fading into the controls' at 28 %.
  QPainter p(this);
  QLinearGradient fade(0, 0, 0, height());
  QColor control = palette().color(QPalette::Base);
  control.setAlphaF(0.28f);
  fade.setColorAt(0, palette().color(QPalette::Window));
  fade.setColorAt(1, control);
  p.fillRect(rect(), palette().color(QPalette::Window));
  p.fillRect(rect(), fade);
}

void NativePhotoMapView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  setCompactLayout(event->size().width() < kCompactWidth);
}

void NativePhotoMapView::setCompactLayout(bool compact) {
  if (compact == compact_) return;
  compact_ = compact;
  // One panel, moved between the row beside the map and the map itself.
  if (compact) {
    sideHost_->layout()->removeWidget(sidePanel_);
    sidePanel_->setParent(canvas_);
    stage_->setContentsMargins(14, 12, 10, 12);
    inspector_->setFixedWidth(368);  // the panel keeps its width: narrower, its cards cut their dates
    // Over the map, with no blur behind it, the glass takes the card's fill so its texts stay
    // readable over the map's names and lights.
    static_cast<DSSurfaceFrame*>(sidePanel_)->setSurface(DSSurface::glass(
        DSSurface::Shape::RoundedRect, 22, std::nullopt, false, DS::Color::cardFill, DS::Color::hairline,
        DS::Color::contactShadow));
  } else {
    static_cast<DSSurfaceFrame*>(sidePanel_)->setSurface(DSSurface::glassRect(22, std::nullopt, false));
    sidePanel_->setParent(sideHost_);
    stage_->setContentsMargins(14, 12, 0, 12);
    sideHost_->layout()->addWidget(sidePanel_);
    inspector_->setFixedWidth(368);
  }
  refreshTexts();
}

void NativePhotoMapView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  stopYearGrowth();  // leaving the map ends the growth
  routeHidden(event);
}

void NativePhotoMapView::setSelectedMaxYear(std::optional<int> year) {
  selection_.maxYear = year;
  refreshTexts();
  scheduleSync();
}

void NativePhotoMapView::stopYearGrowth() {
  if (!growTimer_) return;
  growTimer_->stop();
  growTimer_->deleteLater();  // it may be the one calling
  growTimer_ = nullptr;
  refreshTexts();
}

void NativePhotoMapView::toggleYearGrowth() {
  if (growTimer_) {
    stopYearGrowth();  // the year reached stays
    return;
  }
  const std::vector<int> years = MapVisibleData::availableYears(store_.photoSnapshot());
  if (years.size() < 2) return;
  growIndex_ = 0;
  growTimer_ = new QTimer(this);
  growTimer_->setInterval(1250);
  auto step = [this, years] {
    if (growIndex_ >= years.size()) {
      stopYearGrowth();
      return;
    }
    const bool last = growIndex_ + 1 == years.size();
    setSelectedMaxYear(last ? std::nullopt : std::optional(years[growIndex_]));
    ++growIndex_;
  };
  connect(growTimer_, &QTimer::timeout, this, step);
  step();  // the first year at once
  growTimer_->start();
}
