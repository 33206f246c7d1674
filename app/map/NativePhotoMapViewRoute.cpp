// The photo map page's route inspector and route playback: the inspector beside the map, the
// playback driver with its walker, and the card at the bottom of the map while a route plays.

#include "NativePhotoMapView.h"

#include "MapAIDayCuratorSection.h"
#include "MapAIOverviewCard.h"
#include "MapBottomControlsGeometry.h"
#include "MapDayContext.h"
#include "MapDrawnButton.h"
#include "MapStatusPanel.h"
#include "MapFlightShowcaseCard.h"
#include "MapFloatingGlassOrbMenu.h"
#include "MapNeighborTilePrewarmer.h"
#include "MapPlaybackControlsLayout.h"
#include "MapRouteInspector.h"
#include "MapRoutePlayback.h"
#include "MapRouteTimeline.h"
#include "MapTileReadinessTracker.h"
#include "MapTravelerLegCoordinator.h"
#include "MapTravelerWalkerEngine.h"
#include "MapTripSummaryStore.h"
#include "MapYearGrowthScrubber.h"
#include "NativeMapCanvas.h"
#include "NativeMapStore.h"

#include "design/Appearance.h"
#include "design/DS.h"
#include "design/DSSurface.h"
#include "design/SymbolRegistry.h"

#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QHideEvent>
#include <QLabel>
#include <QVariantAnimation>

#include <algorithm>
#include <QScrollArea>
#include <QToolButton>

namespace {

// Calls back on one kind of event of a widget, without taking it.
class EventWatcher : public QObject {
 public:
  EventWatcher(QWidget* watched, QEvent::Type type, std::function<void(QEvent*)> action)
      : QObject(watched), type_(type), action_(std::move(action)) {
    watched->installEventFilter(this);
  }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == type_) action_(event);
    return false;
  }

 private:
  QEvent::Type type_;
  std::function<void(QEvent*)> action_;
};

}  // namespace

void NativePhotoMapView::setUpRoute() {
  dayContext_ = new MapDayContext(this);
  connect(dayContext_, &MapDayContext::placeNameResolved, this, [this](const QString& dayID, const QString&) {
    refreshTexts();
    // The narrative of the selected day is asked again with its place.
    if (selection_.dayID == dayID) requestNarrative(false);
  });
  legCoordinator_ = new MapTravelerLegCoordinator(this);
  MapRoutePlayback::Host host;
  host.snapshot = [this]() -> const MapPhotoSnapshot& { return store_.photoSnapshot(); };
  host.selection = [this]() -> MapVisibleData::Selection& { return selection_; };
  host.isMapActive = [this] { return isVisible(); };
  host.dayPlaceNames = [this] { return dayPlaceNames(); };
  host.stageSize = [this] { return QSizeF(canvas_->size()); };
  host.reduceMotion = [] { return Appearance::shared().reduceMotion(); };
  host.moveCamera = [this](const MapCameraMove& move) {
    cameraMove_ = move;
    scheduleSync();
  };
  host.setCameraLabel = [this](const QString& label) { cameraLabel_ = label; };
  host.selectionChanged = [this] {
    refreshTexts();
    scheduleSync();
  };
  playback_ = new MapRoutePlayback(std::move(host), *legCoordinator_, tracker_, new MapNeighborTilePrewarmer(nullptr, this),
                                   this);
  walker_ = new MapTravelerWalkerEngine(&canvas_->mapView(), legCoordinator_, this);
  canvas_->coordinator().isWalking = [this] { return walker_->isWalking(); };
  connect(playback_, &MapRoutePlayback::travelerLegChanged, this, [this](const WalkingTravelerLeg& leg) {
    walker_->attachCoordinator(legCoordinator_);
    walker_->sync(leg);
  });
  connect(playback_, &MapRoutePlayback::changed, this, [this] { refreshTexts(); });
  connect(tracker_, &MapTileReadinessTracker::changed, this, [this] { refreshRoute(); });  // the card's banner
  connect(narratives_, &MapTripSummaryStore::changed, this, [this] { refreshRoute(); });  // stop places and tags
  timeline_->setPlaybackAvailable(true);
  connect(timeline_, &MapRouteTimeline::play, playback_, &MapRoutePlayback::togglePlayback);
  toolbox_->onTogglePlayback = [this] { playback_->togglePlayback(); };
  // The application leaving the front freezes a playback; coming back thaws it.
  connect(qGuiApp, &QGuiApplication::applicationStateChanged, playback_, [this](Qt::ApplicationState state) {
    if (state == Qt::ApplicationActive) {
      playback_->resumeFromBackground();
    } else {
      playback_->pauseForBackground();
    }
  });

  // The inspector takes the curator and the overview into its column.
  routeInspector_ = new MapRouteInspector(overview_, curator_);
  inspector_->setWidget(routeInspector_);
  routeInspector_->setAutoFillBackground(false);  // the side panel draws the surface
  routeInspector_->onSelectDay = [this](const MapDay& day) { selectDay(day.id); };
  routeInspector_->onSelectAll = [this] { selectAll(); };
  routeInspector_->onSelectPhoto = curator_->onSelectPhoto;
  routeInspector_->onPlay = [this] { playback_->togglePlayback(); };

  // Playback layout: the globe button, the card, and the toolbox folded to its orb at the right.
  // A 46-point glass circle; on its way from the status panel its corners round off from the
  // panel's 18 to the circle.
  auto* globe = new MapDrawnButton(canvas_);
  globe->setObjectName(QStringLiteral("map.playbackGlobe"));
  globe->draw = [this](QPainter& p, const QRectF& r) {
    const qreal circle = std::min(r.width(), r.height()) / 2;
    const qreal radius = std::min(18 + (circle - 18) * std::clamp(globeRound_, 0.0, 1.0), circle);
    const DSSurface glass = radius >= circle - 0.01 && qFuzzyCompare(r.width(), r.height())
                                ? DSSurface::glassCircle(std::nullopt, true)
                                : DSSurface::glassRect(radius, std::nullopt, true);
    glass.paintBackground(p, r);
    glass.paintOverlay(p, r);
    const qreal side = 18.5 * 1.1;
    SymbolRegistry::paint(p, QRectF(r.center() - QPointF(side / 2, side / 2), QSizeF(side, side)),
                          QStringLiteral("globe.asia.australia"), DS::System::label.current());
  };
  connect(&Appearance::shared(), &Appearance::changed, globe, qOverload<>(&QWidget::update));
  auto* globeShadow = new QGraphicsDropShadowEffect(globe);
  globeShadow->setBlurRadius(10);
  globeShadow->setOffset(0, 2);
  globeShadow->setColor(DS::Color::contactShadow.current());
  connect(&Appearance::shared(), &Appearance::changed, globeShadow,
          [globeShadow] { globeShadow->setColor(DS::Color::contactShadow.current()); });
  globe->setGraphicsEffect(globeShadow);
  globe->setToolTip(QStringLiteral("停止回放并回到世界全图"));
  globe->setAccessibleName(QStringLiteral("回到世界全图"));
  globe->resize(MapBottomControlsGeometry::kGlobeSize);
  globe->hide();
  playbackGlobe_ = globe;
  connect(globe, &QAbstractButton::clicked, this, [this] { selectAll(); });
  showcase_ = new MapFlightShowcaseCard(canvas_);
  showcase_->onPrev = [this] { playback_->stepPlayback(-1); };
  showcase_->onNext = [this] { playback_->stepPlayback(1); };
  showcase_->onTogglePlay = [this] { playback_->togglePlayback(); };
  showcase_->onPreview = [this] { previewSelectedPhoto(); };
  showcase_->hide();
  bottomSwitch_ = new QVariantAnimation(this);
  bottomSwitch_->setStartValue(0.0);
  bottomSwitch_->setEndValue(1.0);
  bottomSwitch_->setDuration(MapBottomControlsGeometry::kSpringMs);
  QEasingCurve spring;
  spring.setCustomType(&MapBottomControlsGeometry::springEasing);
  bottomSwitch_->setEasingCurve(spring);
  connect(bottomSwitch_, &QVariantAnimation::valueChanged, this, [this] { placeBottomControls(); });
  connect(bottomSwitch_, &QVariantAnimation::finished, this, &NativePhotoMapView::finishBottomSwitch);
  // Restored from the taskbar: a playback frozen by minimising goes on.
  new EventWatcher(this, QEvent::Show, [this](QEvent* event) {
    if (event->spontaneous()) playback_->resumeFromBackground();
  });
}

bool NativePhotoMapView::showsPlaybackControls() const {
  return playback_ && playback_->isPlaying() && MapVisibleData::selectedPhoto(store_.photoSnapshot(), selection_);
}

bool NativePhotoMapView::isSwitchingBottomLayout() const {
  return bottomSwitch_ && bottomSwitch_->state() == QAbstractAnimation::Running;
}

void NativePhotoMapView::placeBottomControls() {
  const QSize stage = canvas_->size();
  const QRect status = MapBottomControlsGeometry::statusPanel(stage, status_->size());
  const QRect browseToolbox = MapBottomControlsGeometry::toolbox(stage, toolbox_->size());
  if (!playbackGlobe_) {  // before the route is set up
    status_->move(status.topLeft());
    toolbox_->move(browseToolbox.topLeft());
    return;
  }
  const int spacing = int(DS::Radius::inner);
  const int bandWidth = stage.width() - 2 * MapBottomControlsGeometry::kSideInset;
  const QSize card = showcase_->sizeHint();
  const int cardHeight = showcase_->hasHeightForWidth() ? showcase_->heightForWidth(bandWidth) : card.height();
  // An opened toolbox grows up and to the left from the orb's corner without moving the card.
  const QSize slot = toolbox_->isExpanded() ? MapBottomControlsGeometry::kGlobeSize : toolbox_->size();
  auto playing = MapBottomControlsGeometry::playback(stage, card, cardHeight, slot, spacing);
  playing.toolbox = QRect(QPoint(playing.toolbox.right() + 1 - toolbox_->width(), playing.toolbox.bottom() + 1 - toolbox_->height()),
                          toolbox_->size());
  const QRect cardAway = MapBottomControlsGeometry::cardBelowStage(stage, playing.card);
  // The end of the move is worked out afresh each frame, so a resize or a new card text during
  // the switch still lands where the layout puts things now.
  QRect globe = playbackLayout_ ? playing.globe : status;
  QRect box = playbackLayout_ ? playing.toolbox : browseToolbox;
  QRect shown = playbackLayout_ ? playing.card : cardAway;
  if (isSwitchingBottomLayout()) {
    const double progress = bottomSwitch_->currentValue().toDouble();
    globe = MapBottomControlsGeometry::between(globeFrom_, globe, progress);
    box = MapBottomControlsGeometry::between(toolboxFrom_, box, progress);
    shown = MapBottomControlsGeometry::between(cardFrom_, shown, progress);
    // The panel's corners round off into the button's circle, and back.
    globeRound_ = playbackLayout_ ? progress : 1 - progress;
    playbackGlobe_->update();
    if (auto* fade = qobject_cast<QGraphicsOpacityEffect*>(showcase_->graphicsEffect())) {
      fade->setOpacity(std::clamp(playbackLayout_ ? progress : 1 - progress, 0.0, 1.0));
    }
  }
  status_->move(status.topLeft());
  playbackGlobe_->setGeometry(globe);
  toolbox_->move(box.topLeft());
  showcase_->setGeometry(shown);
  for (QWidget* w : {static_cast<QWidget*>(showcase_), static_cast<QWidget*>(playbackGlobe_)}) {
    if (w->isVisible()) w->raise();
  }
  toolbox_->raise();
}

void NativePhotoMapView::switchBottomLayout(bool playback) {
  if (playback == playbackLayout_) return;
  // Whatever is on screen now is where the move starts, also halfway through a move back.
  const QSize stage = canvas_->size();
  globeFrom_ = playbackGlobe_->isVisible() ? playbackGlobe_->geometry()
                                           : MapBottomControlsGeometry::statusPanel(stage, status_->size());
  toolboxFrom_ = toolbox_->geometry();
  if (playback && !isSwitchingBottomLayout()) {
    // The toolbox folds to its orb at once; its bottom-right corner is where the move starts.
    toolboxFrom_ = MapBottomControlsGeometry::toolbox(stage, toolbox_->size());
  } else if (!playback) {
    toolboxFrom_ = QRect(QPoint(toolboxFrom_.right() + 1 - toolbox_->width(), toolboxFrom_.bottom() + 1 - toolbox_->height()),
                         toolbox_->size());
  }
  cardFrom_ = showcase_->isVisible() ? showcase_->geometry() : QRect();
  playbackLayout_ = playback;
  bottomSwitch_->stop();
  if (playback) {
    status_->hide();
    years_->hide();
    playbackGlobe_->show();
    showcase_->show();
  }
  if (Appearance::shared().reduceMotion() || !isVisible()) {
    finishBottomSwitch();
    return;
  }
  placeBottomControls();
  // The card rises from below the stage's edge, fading in, and sinks back the same way.
  if (cardFrom_.isNull()) cardFrom_ = MapBottomControlsGeometry::cardBelowStage(canvas_->size(), showcase_->geometry());
  if (!showcase_->graphicsEffect()) {
    auto* fade = new QGraphicsOpacityEffect;
    fade->setOpacity(playback ? 0 : 1);
    showcase_->setGraphicsEffect(fade);
  }
  bottomSwitch_->start();
}

void NativePhotoMapView::finishBottomSwitch() {
  if (!playbackGlobe_) return;
  bottomSwitch_->stop();
  playbackGlobe_->setVisible(playbackLayout_);
  showcase_->setVisible(playbackLayout_);
  status_->setVisible(!playbackLayout_);
  globeRound_ = 1;
  playbackGlobe_->update();
  showcase_->setGraphicsEffect(nullptr);
  placeBottomControls();
}

void NativePhotoMapView::refreshRoute() {
  if (!playback_) return;
  const MapPhotoSnapshot& snapshot = store_.photoSnapshot();
  const MapDay* day = MapVisibleData::selectedDay(snapshot, selection_);
  const QHash<QString, QString> places = dayPlaceNames();
  MapRouteInspector::Inputs in;
  if (day) {
    in.selectedDay = *day;
    in.tripStopPlaces = narratives_->stopPlaces(*day);
    in.tripStopTags = narratives_->stopTags(*day);
  } else {
    in.days = snapshot.days;
  }
  in.daysRevision = snapshot.indexRevision;
  const MapPhotoPoint* photo = MapVisibleData::selectedPhoto(snapshot, selection_);
  if (photo) in.selectedPhoto = *photo;
  in.dayPlaceNames = places;
  in.placeName = playback_->placeName();
  if (!in.placeName && day && places.contains(day->id)) in.placeName = places.value(day->id);
  const bool wasDay = routeInspector_->showsDay();
  routeInspector_->setInputs(std::move(in));
  // Back to all days: the overview is in view only now, so it gets its days now.
  if (wasDay && !routeInspector_->showsDay()) refreshCurator();
  timeline_->setPlaying(playback_->isPlaying());
  timeline_->setPlaceNames(places);
  dayContext_->geocodeIfNeeded(snapshot.days, day);

  // A playback flies the camera itself: a day's still would hide the walk.
  if (playback_->isPlaying() && dayStillDayID()) clearDayPrewarm();

  // The card while playing with a photo; the status panel and the years step aside for it.
  const bool showcase = showsPlaybackControls();
  if (showcase) {
    MapFlightShowcaseCard::Inputs card;
    card.photo = *photo;
    if (playback_->placeName()) {
      card.placeTitle = *playback_->placeName();
    } else if (day && places.contains(day->id)) {
      card.placeTitle = places.value(day->id);
    }
    card.stepIndex = playback_->stepIndex();
    card.totalSteps = std::max(playback_->totalSteps(), 1);
    card.isPlaying = playback_->isPlaying();
    card.statusHint = tracker_->statusBanner() ? tracker_->statusBanner() : playback_->statusNote();
    showcase_->setInputs(std::move(card));
  }
  switchBottomLayout(showcase);
  if (showcase) years_->hide();
}

void NativePhotoMapView::routeHidden(QHideEvent* event) {
  if (!playback_) return;
  // A switch of the bottom layout under way ends where it was going: nothing is left halfway.
  if (isSwitchingBottomLayout()) finishBottomSwitch();
  // Minimising hides the page without leaving the map: the playback waits. Another tab ends it.
  if (event->spontaneous()) {
    playback_->pauseForBackground();
  } else {
    playback_->stopPlayback(false);
  }
}

void NativePhotoMapView::requestNarrative(bool styleOnly) {
  auto send = [this] {
    const MapDay* day = MapVisibleData::selectedDay(store_.photoSnapshot(), selection_);
    if (!day) return;
    const std::optional<QString> place = foundPlace(*day);
    narratives_->request(*day, place, MapDayContext::narrativeSignature(*day, place), style_, false);
  };
  if (styleOnly || !dayContext_) {
    send();
  } else {
    dayContext_->scheduleTripSummary(send);
  }
}
