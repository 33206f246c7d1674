// The photo map page's route inspector and route playback: the inspector beside the map, the
// playback driver with its walker, and the card at the bottom of the map while a route plays.

#include "NativePhotoMapView.h"

#include "MapAIDayCuratorSection.h"
#include "MapAIOverviewCard.h"
#include "MapDayContext.h"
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
#include "design/SymbolRegistry.h"

#include <QGuiApplication>
#include <QHideEvent>
#include <QLabel>
#include <QPropertyAnimation>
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

  // Playback layout: globe button, card, and room for the toolbox at the right.
  playbackControls_ = new QWidget(canvas_);
  playbackControls_->setObjectName(QStringLiteral("map.playbackControls"));
  auto* layout = new MapPlaybackControlsLayout(playbackControls_);
  layout->setSpacing(int(DS::Radius::inner));
  auto* globe = new QToolButton;
  globe->setObjectName(QStringLiteral("map.playbackGlobe"));
  globe->setFocusPolicy(Qt::NoFocus);
  globe->setAutoRaise(true);
  globe->setFixedSize(46, 46);
  globe->setIcon(QIcon(SymbolRegistry::pixmap(QStringLiteral("globe.asia.australia"), 18.5,
                                              DS::System::label.current(), devicePixelRatioF())));
  globe->setIconSize(QSize(20, 20));
  globe->setToolTip(QStringLiteral("停止回放并回到世界全图"));
  globe->setAccessibleName(QStringLiteral("回到世界全图"));
  globe->setStyleSheet(QStringLiteral("QToolButton { background: palette(window); border-radius: 23px; }"));
  connect(globe, &QToolButton::clicked, this, [this] { selectAll(); });
  showcase_ = new MapFlightShowcaseCard;
  showcase_->onPrev = [this] { playback_->stepPlayback(-1); };
  showcase_->onNext = [this] { playback_->stepPlayback(1); };
  showcase_->onTogglePlay = [this] { playback_->togglePlayback(); };
  showcase_->onPreview = [this] { previewSelectedPhoto(); };
  auto* room = new QWidget;
  room->setFixedSize(46, 46);
  room->setAttribute(Qt::WA_TransparentForMouseEvents);
  layout->setControls(globe, showcase_, room);
  playbackControls_->hide();
  new EventWatcher(canvas_, QEvent::Resize, [this](QEvent*) { placePlaybackControls(); });
  // Restored from the taskbar: a playback frozen by minimising goes on.
  new EventWatcher(this, QEvent::Show, [this](QEvent* event) {
    if (event->spontaneous()) playback_->resumeFromBackground();
  });
}

bool NativePhotoMapView::showsPlaybackControls() const {
  return playback_ && playback_->isPlaying() && MapVisibleData::selectedPhoto(store_.photoSnapshot(), selection_);
}

void NativePhotoMapView::placePlaybackControls() {
  if (!playbackControls_) return;
  const int width = canvas_->width() - 28;
  const int height = playbackControls_->layout()->heightForWidth(width);
  const QRect place(14, canvas_->height() - 16 - height, width, height);
  auto* slide = playbackControls_->findChild<QPropertyAnimation*>();
  if (slide && slide->state() == QAbstractAnimation::Running) {
    playbackControls_->resize(place.size());
    slide->setEndValue(place.topLeft());  // still rising; it ends where the controls belong now
  } else {
    playbackControls_->setGeometry(place);
  }
  playbackControls_->raise();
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
  const bool appearing = showcase && playbackControls_->isHidden();
  playbackControls_->setVisible(showcase);
  status_->setVisible(!showcase);
  if (showcase) {
    years_->hide();
    placePlaybackControls();
  }
  // The controls rise in from the bottom edge; at once with reduced motion.
  if (appearing && !Appearance::shared().reduceMotion()) {
    auto* slide = playbackControls_->findChild<QPropertyAnimation*>();
    if (!slide) slide = new QPropertyAnimation(playbackControls_, "pos", playbackControls_);
    slide->stop();
    slide->setDuration(360);
    slide->setEasingCurve(QEasingCurve::OutCubic);
    slide->setStartValue(playbackControls_->pos() + QPoint(0, playbackControls_->height() + 16));
    slide->setEndValue(playbackControls_->pos());
    slide->start();
  }
}

void NativePhotoMapView::routeHidden(QHideEvent* event) {
  if (!playback_) return;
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
    const QHash<QString, QString> found = dayContext_ ? dayContext_->placeNames() : QHash<QString, QString>();
    const std::optional<QString> place = found.contains(day->id) ? std::optional(found.value(day->id)) : std::nullopt;
    QString signature = day->id + QLatin1Char('#') + QString::number(day->photos.size());
    if (place) signature += QLatin1Char('@') + *place;
    narratives_->request(*day, place, signature, style_, false);
  };
  if (styleOnly || !dayContext_) {
    send();
  } else {
    dayContext_->scheduleTripSummary(send);
  }
}
