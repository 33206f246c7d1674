/*
 * Keeps a map view in step with the app's photos, trips and selection, acting as the map's
 * delegate. After attach(), sync() works out what changed and applyMapMutation() updates the pins
 * and overlays; changes arriving during a user gesture wait in the pending fields until
 * regionDidChange() applies them. The map calls back for views and renderers, which read the
 * selection and display mode that sync() stored beforehand. Camera moves and zoom commands may be
 * passed in repeatedly, as each token is acted on once.
 */
#include "MapCanvasCoordinator.h"

#include "GlowingFlightArcRenderer.h"
#include "MapCurvedArcBuilder.h"
#include "MapGeometry.h"
#include "MapPerf.h"
#include "MapTileReadinessTracker.h"
#include "MapViewportFastStart.h"
#include "PhotoHeatmapOverlay.h"
#include "PhotoHeatmapRenderer.h"
#include "PhotoMapBubblePinLoader.h"
#include "PhotoMapPinView.h"
#include "WalkingTravelerAnnotation.h"
#include "WalkingTravelerAnnotationView.h"

#include <QElapsedTimer>
#include <QSet>
#include <QTimer>

#include <cmath>

using namespace mapcanvas;

namespace {

MapCoordinate toMap(Coordinate c) { return {c.latitude, c.longitude}; }

// The photo a pin or cluster stands for: a cluster's first member that is a photo.
const PhotoPointAnnotation* photoPinOf(const Annotation* annotation) {
  if (auto* cluster = dynamic_cast<const ClusterAnnotation*>(annotation)) {
    for (const AnnotationPtr& member : cluster->memberAnnotations()) {
      if (auto* pin = dynamic_cast<const PhotoPointAnnotation*>(member.get())) return pin;
    }
    return nullptr;
  }
  // A null annotation gives null here, since dynamic_cast passes a null pointer through.
  return dynamic_cast<const PhotoPointAnnotation*>(annotation);
}

}  // namespace

MapCanvasCoordinator::MapCanvasCoordinator(PhotoMapBubblePinLoader* pinLoader, QObject* parent)
    : QObject(parent), pinLoader_(pinLoader) {}

MapCanvasCoordinator::~MapCanvasCoordinator() {
  // Only takes back its own registration; a delegate set by someone else since then stays.
  if (map_ && map_->delegate() == this) map_->setDelegate(nullptr);
}

void MapCanvasCoordinator::attach(MapView* map) {
  // The first map is kept; further calls are ignored while it is set.
  if (map_) return;
  map_ = map;
  map->setDelegate(this);
}

// Cheap, but blind to the middle of the list: photos a, b, c give "3|a|c", and so do a, x, c.
// sync() covers such changes by treating a new indexRevision as a change in itself.
QString MapCanvasCoordinator::photoSignature(const std::vector<MapPhotoPoint>& photos) {
  if (photos.empty()) return QStringLiteral("0||");
  return QString::number(photos.size()) + QLatin1Char('|') + photos.front().filePath + QLatin1Char('|') +
         photos.back().filePath;
}

// Holds the trip count plus the id and photo count of the first and last trip, so a photo added to
// the last trip shows up even if no trip is new.
QString MapCanvasCoordinator::tripSignature(const std::vector<MapTrip>& trips) {
  if (trips.empty()) return QStringLiteral("0|:0|:0");
  return QString::number(trips.size()) + QLatin1Char('|') + trips.front().id + QLatin1Char(':') +
         QString::number(trips.front().photos.size()) + QLatin1Char('|') + trips.back().id + QLatin1Char(':') +
         QString::number(trips.back().photos.size());
}

void MapCanvasCoordinator::sync(const std::vector<MapPhotoPoint>& photos, const std::vector<MapTrip>& trips,
                                const QUuid& indexRevision, const std::optional<QString>& selectedPhotoID,
                                const std::optional<QString>& selectedTripID, MapVisualLayerMode visualLayerMode,
                                bool usePhotoBubbles) {
  // Leaves before any of the last* fields is written, so the next sync with a map still sees the
  // difference.
  if (!map_) return;
  QElapsedTimer clock;
  clock.start();
  const QString photoSig = photoSignature(photos);
  MapPerf::increment(QStringLiteral("signatureJoins"));
  const QString tripSig = tripSignature(trips);
  const bool selectionChanged = selectedPhotoID != lastSelectedPhotoID_ || selectedTripID != lastSelectedTripID_;
  // These stay true when the index revision is new, whatever the signatures say.
  bool photoChanged = true, tripChanged = true;
  if (lastIndexRevision_ == indexRevision) {
    // The pending flag matters when a new revision arrived during a gesture with an equal
    // signature: the next sync sees the same revision and would otherwise drop the change.
    photoChanged = photoSig != lastPhotoSignature_ || pendingPhotoChanged_;
    tripChanged = tripSig != lastTripSignature_ || pendingTripChanged_;
  }
  lastIndexRevision_ = indexRevision;
  // The comparisons with the last* fields have to be taken before those fields are overwritten
  // below.
  const bool modeUnchanged = visualLayerMode == lastVisualLayerMode_;
  const bool oldBubbles = lastUsePhotoBubbles_;
  const bool tripSelectionChanged = selectedTripID != lastSelectedTripID_;
  lastVisualLayerMode_ = visualLayerMode;
  lastUsePhotoBubbles_ = usePhotoBubbles;
  // Selection first, so new pin views and arc renderers take it.
  const std::optional<QString> previousPhoto = lastSelectedPhotoID_;
  lastSelectedPhotoID_ = selectedPhotoID;
  lastSelectedTripID_ = selectedTripID;

  // Changing pins and overlays is put off while the user drags the map, and each further sync
  // replaces the waiting lists with the newest. A change of layer mode is not put off and takes
  // any waiting data with it.
  if (modeUnchanged && userGesturing_ && (photoChanged || tripChanged)) {
    pendingPhotoChanged_ = photoChanged;
    pendingTripChanged_ = tripChanged;
    pendingPhotos_ = photos;
    pendingTrips_ = trips;
  } else {
    pendingPhotoChanged_ = pendingTripChanged_ = false;
    pendingPhotos_.clear();
    pendingTrips_.clear();
    // The layer mode decides which overlays exist, so a new mode counts as a trip change and
    // rebuilds them.
    applyMapMutation(photos, trips, photoChanged, tripChanged || !modeUnchanged, tripSelectionChanged, selectedTripID);
  }

  if (oldBubbles != usePhotoBubbles) {
    // Only annotations on display are restyled here; others get the new setting when viewFor()
    // makes or reuses their view.
    for (const AnnotationPtr& a : map_->displayedAnnotations()) configurePin(map_->viewFor(a.get()), a);
  }
  if (selectionChanged) {
    MapPerf::increment(QStringLiteral("selectionRefreshes"));
    // Just the pin losing the selection and the one gaining it are restyled. This comes after the
    // mutation, so a pin added in this same sync is already in active_, and one just removed is
    // skipped.
    for (const std::optional<QString>& id : {previousPhoto, selectedPhotoID}) {
      if (!id) continue;
      if (const auto pin = active_.value(*id)) configurePin(map_->viewFor(pin.get()), pin);
    }
  }
  if (selectedTripID) {
    // Remembers the altitude that fits the selected trip, for the zoom reset. It keeps its last
    // value when the selection is cleared or the trip is not in the list.
    for (const MapTrip& trip : trips) {
      if (trip.id != *selectedTripID) continue;
      currentTripAltitude_ = MapGeometry::altitude(trip.photos, 1.9);
      break;
    }
  }
  MapPerf::recordSync(std::uint64_t(clock.nsecsElapsed() / 1000));
}

void MapCanvasCoordinator::applyMapMutation(const std::vector<MapPhotoPoint>& photos, const std::vector<MapTrip>& trips,
                                            bool photoChanged, bool tripChanged, bool tripSelectionChanged,
                                            const std::optional<QString>& selectedTripID) {
  if (!map_) return;
  if (photoChanged) {
    QSet<QString> ids;
    ids.reserve(qsizetype(photos.size()));
    for (const MapPhotoPoint& p : photos) ids.insert(p.filePath);
    // Collected first and erased from active_ later, because removing entries during the loop
    // would invalidate its iterator.
    std::vector<AnnotationPtr> toRemove;
    std::vector<QString> removedIds;
    for (auto it = active_.cbegin(); it != active_.cend(); ++it) {
      if (!ids.contains(it.key())) {
        toRemove.push_back(it.value());
        removedIds.push_back(it.key());
      }
    }
    std::vector<AnnotationPtr> toAdd;
    std::vector<std::shared_ptr<PhotoPointAnnotation>> added;
    for (const MapPhotoPoint& photo : photos) {
      if (const auto pin = active_.value(photo.filePath)) {
        // A photo still present keeps its annotation object and only has its data refreshed, so
        // the map need not drop and re-create the pin.
        pin->setPhoto(photo);
      } else {
        auto made = std::make_shared<PhotoPointAnnotation>(photo);
        added.push_back(made);
        toAdd.push_back(made);
      }
    }
    MapPerf::increment(QStringLiteral("annotationRemoves"), toRemove.size());
    MapPerf::increment(QStringLiteral("annotationAdds"), toAdd.size());
    MapPerf::event(QStringLiteral("annotations diff remove=") + QString::number(toRemove.size()) +
                   QStringLiteral(" add=") + QString::number(toAdd.size()));
    if (!toRemove.empty()) map_->removeAnnotations(toRemove);
    if (!toAdd.empty()) map_->addAnnotations(toAdd);
    for (const QString& id : removedIds) active_.remove(id);
    for (const auto& pin : added) active_.insert(pin->photo().filePath, pin);
    // Written only when the change is really applied, so a put-off change still differs from the
    // signature at the next sync.
    lastPhotoSignature_ = photoSignature(photos);
    tripChanged = true;  // the heat glow is made of the photos
    prewarmVisible();
  }
  if (!tripChanged) {
    // With only the selection changed, the existing arcs are switched in place and nothing is
    // rebuilt. The heat glow's renderer fails the cast and is passed over.
    if (tripSelectionChanged) {
      for (const OverlayPtr& overlay : contentOverlays_) {
        if (auto* arc = dynamic_cast<GlowingFlightArcRenderer*>(map_->rendererFor(overlay.get()))) {
          arc->setSelectedTrip(selectedTripID && overlay->title() == *selectedTripID);
        }
      }
    }
    return;
  }
  MapPerf::increment(QStringLiteral("overlayRebuilds"));
  // Has to come before the clear, as contentOverlays_ is the only record here of what was added.
  if (!contentOverlays_.empty()) map_->removeOverlays(contentOverlays_);
  contentOverlays_.clear();
  // Reads the stored mode, which is why sync() saves it before calling this method.
  if (MapVisualLayer::drawsHeatmap(lastVisualLayerMode_) && !photos.empty()) {
    contentOverlays_.push_back(std::make_shared<PhotoHeatmapOverlay>(photos));
  }
  if (MapVisualLayer::drawsArcs(lastVisualLayerMode_)) {
    for (const MapTrip& trip : trips) {
      // A line needs two ends: a trip with a single photo gets none, nor does one whose curve
      // comes back with fewer than two points.
      if (trip.photos.size() < 2) continue;
      std::vector<MapCoordinate> coordinates;
      coordinates.reserve(trip.photos.size());
      for (const MapPhotoPoint& p : trip.photos) coordinates.push_back(p.coordinate());
      std::vector<MapPoint> arc = MapCurvedArcBuilder::curvedMapPoints(coordinates);
      if (arc.size() < 2) continue;
      auto line = PolylineOverlay::fromMapPoints(std::move(arc));
      // The title carries the trip id; rendererFor() and the selection switch above compare it
      // with the selected trip.
      line->setTitle(trip.id);
      contentOverlays_.push_back(line);
    }
  }
  if (!contentOverlays_.empty()) map_->addOverlays(contentOverlays_, OverlayLevel::AboveRoads);
  lastTripSignature_ = tripSignature(trips);
}

// Does nothing for a null view or one that is not a photo pin, so callers may pass the result of
// the map's viewFor() unchecked.
void MapCanvasCoordinator::configurePin(AnnotationView* view, const AnnotationPtr& annotation) const {
  auto* pinView = dynamic_cast<PhotoMapPinView*>(view);
  if (!pinView || !annotation) return;
  if (auto* cluster = dynamic_cast<const ClusterAnnotation*>(annotation.get())) {
    const PhotoPointAnnotation* first = photoPinOf(cluster);
    // A cluster is never drawn as selected. It shows its member count and borrows the picture of
    // its first photo, the same one didSelect() reports on a click.
    pinView->configure(int(cluster->memberAnnotations().size()), false, true,
                       first ? std::optional<QString>(first->photo().filePath) : std::nullopt, lastUsePhotoBubbles_);
    return;
  }
  if (auto* pin = dynamic_cast<const PhotoPointAnnotation*>(annotation.get())) {
    const QString& path = pin->photo().filePath;
    // An empty selection compares unequal to any path, so no pin is marked then.
    pinView->configure(1, lastSelectedPhotoID_ == path, false, path, lastUsePhotoBubbles_);
  }
}

std::unique_ptr<AnnotationView> MapCanvasCoordinator::viewFor(MapView& map, const AnnotationPtr& annotation) {
  if (auto walker = std::dynamic_pointer_cast<WalkingTravelerAnnotation>(annotation)) {
    return WalkingTravelerAnnotationView::dequeue(map, walker);
  }
  const bool cluster = dynamic_cast<const ClusterAnnotation*>(annotation.get()) != nullptr;
  // Null tells the map that this class has no view for the annotation.
  if (!cluster && !dynamic_cast<const PhotoPointAnnotation*>(annotation.get())) return nullptr;
  const QString& id = cluster ? PhotoMapPinView::clusterID : PhotoMapPinView::pointID;
  std::unique_ptr<AnnotationView> view = map.dequeueReusableView(id);
  // The cast fails both when nothing was waiting for reuse and when the view is of another type;
  // either way a new pin view is made.
  if (!dynamic_cast<PhotoMapPinView*>(view.get())) view = std::make_unique<PhotoMapPinView>(annotation, id, pinLoader_);
  // A reused view still carries its former annotation, so it is given the new one before being
  // styled.
  view->setAnnotation(annotation);
  configurePin(view.get(), annotation);
  return view;
}

std::unique_ptr<OverlayRenderer> MapCanvasCoordinator::rendererFor(MapView&, const OverlayPtr& overlay) {
  if (std::dynamic_pointer_cast<PhotoHeatmapOverlay>(overlay)) return std::make_unique<PhotoHeatmapRenderer>(overlay);
  if (auto line = std::dynamic_pointer_cast<PolylineOverlay>(overlay)) {
    // A new arc takes the selection stored by sync(), so a rebuild keeps the selected trip
    // highlighted without a further call.
    return std::make_unique<GlowingFlightArcRenderer>(line, lastSelectedTripID_ && line->title() == *lastSelectedTripID_);
  }
  return nullptr;
}

void MapCanvasCoordinator::didSelect(MapView&, AnnotationView& view) {
  const AnnotationPtr annotation = view.annotation();
  const PhotoPointAnnotation* pin = photoPinOf(annotation.get());
  // Copied by value, so the delayed call does not depend on the view or on later changes to the
  // pin. The captured annotation pointer keeps that object alive as well.
  std::optional<MapPhotoPoint> photo = pin ? std::optional(pin->photo()) : std::nullopt;
  // After the map has finished its own selection: nothing stays selected, so a second click
  // selects again.
  QTimer::singleShot(0, this, [this, annotation, photo] {
    // Checked again because other events may have run since the click.
    if (!map_) return;
    map_->deselectAnnotation(annotation.get(), false);
    if (photo && onSelectPhoto) onSelectPhoto(*photo);
  });
}

void MapCanvasCoordinator::regionWillChange(MapView&, bool animated) {
  // Animated changes are not taken for gestures, nor are unanimated ones during a walk; otherwise
  // sync() would hold back data while the user is not touching the map.
  if (animated || (isWalking && isWalking())) return;
  userGesturing_ = true;
}

void MapCanvasCoordinator::regionDidChange(MapView& map, bool animated) {
  // Unanimated changes during a walk stop here, so they neither store the camera nor prewarm
  // pictures.
  if (!animated && isWalking && isWalking()) return;
  MapViewportFastStart::rememberCamera(map.camera());
  if (!animated) {
    userGesturing_ = false;
    if (pendingPhotoChanged_ || pendingTripChanged_) {
      const bool photo = pendingPhotoChanged_, trip = pendingTripChanged_;
      // The flags are cleared and the lists taken out before applying, so nothing called from
      // there finds the same change still waiting.
      pendingPhotoChanged_ = pendingTripChanged_ = false;
      const std::vector<MapPhotoPoint> photos = std::move(pendingPhotos_);
      const std::vector<MapTrip> trips = std::move(pendingTrips_);
      pendingPhotos_.clear();
      pendingTrips_.clear();
      // False and nullopt lose nothing: at least one change flag is set, so the overlays are
      // rebuilt and their renderers read the stored trip selection.
      applyMapMutation(photos, trips, photo, trip, false, std::nullopt);
    }
  }
  prewarmVisible();
}

void MapCanvasCoordinator::prewarmVisible() {
  // Without photo bubbles the prewarmed pictures have no use here.
  if (!map_ || !lastUsePhotoBubbles_) return;
  const QRectF area = QRectF(map_->rect());
  QStringList paths;
  for (const AnnotationPtr& a : map_->displayedAnnotations()) {
    // Caps the batch; the order of displayedAnnotations() decides which pins are left out when
    // more are in view.
    if (paths.size() >= PhotoMapBubblePinLoader::kPrewarmLimit) break;
    const PhotoPointAnnotation* pin = photoPinOf(a.get());
    if (pin && area.contains(map_->pointFor(a->coordinate()))) paths << pin->photo().filePath;
  }
  // Uses the loader given to the constructor, or the shared one if that was null.
  if (!paths.isEmpty()) (pinLoader_ ? *pinLoader_ : PhotoMapBubblePinLoader::shared()).prewarm(paths);
}

// The tracker hears of the map's events after the delegate call, with the camera as it was then.
void MapCanvasCoordinator::willStartLoading(MapView&) {
  // The tracker is copied when the event arrives, so a setTileTracker() call before the timer
  // fires does not redirect this event.
  QTimer::singleShot(0, this, [tracker = tileTracker_] {
    if (tracker) tracker->mapWillStartLoading();
  });
}

void MapCanvasCoordinator::didFinishLoading(MapView& map) {
  // Read now, because the camera may have moved by the time the delayed call runs.
  const Camera camera = map.camera();
  QTimer::singleShot(0, this, [tracker = tileTracker_, camera] {
    if (tracker) tracker->mapDidFinishLoading(toMap(camera.center), camera.altitude);
  });
}

void MapCanvasCoordinator::didFailLoading(MapView&, const QString& error) {
  QTimer::singleShot(0, this, [tracker = tileTracker_, error] {
    if (tracker) tracker->mapDidFailLoading(error);
  });
}

void MapCanvasCoordinator::willStartRendering(MapView&) {
  QTimer::singleShot(0, this, [tracker = tileTracker_] {
    if (tracker) tracker->mapWillStartRendering();
  });
}

void MapCanvasCoordinator::didFinishRendering(MapView& map, bool fullyRendered) {
  const Camera camera = map.camera();
  // These two callbacks run at once and on every full rendering, not just the first, while the
  // tracker hears of it later. A partial rendering reaches the tracker alone.
  if (fullyRendered) {
    const MapCoordinate center = toMap(map.centerCoordinate());
    if (onMapReady) onMapReady(center);
    if (onRegionReady) onRegionReady(center);
  }
  QTimer::singleShot(0, this, [tracker = tileTracker_, camera, fullyRendered] {
    if (tracker) tracker->mapDidFinishRendering(fullyRendered, toMap(camera.center), camera.altitude);
  });
}

void MapCanvasCoordinator::apply(const MapCameraMove& move) {
  // The same move may be passed in on every update; only its first arrival gets past this line.
  if (lastCameraToken_ == move.token) return;
  lastCameraToken_ = move.token;
  if (lastAppliedCamera_) {
    const MapCameraMove& last = *lastAppliedCamera_;
    if (std::abs(last.center.latitude - move.center.latitude) < 0.000001 &&
        std::abs(last.center.longitude - move.center.longitude) < 0.000001 &&
        std::abs(last.altitude - move.altitude) < 1 && last.heading == move.heading) {
      return;
    }
  }
  lastAppliedCamera_ = move;
  // Up to 0.05 s the camera jumps straight there, with the altitude exactly as requested; the 60 m
  // floor applies only in animate().
  if (move.duration <= 0.05 && map_) {
    map_->setCamera(Camera{{move.center.latitude, move.center.longitude}, move.altitude, move.pitch, move.heading}, false);
    return;
  }
  animate(move);
}

void MapCanvasCoordinator::animate(const MapCameraMove& move) {
  if (!map_) return;
  // Moves through here never go below 60 m.
  const Camera camera{{move.center.latitude, move.center.longitude}, std::max(move.altitude, 60.0), move.pitch,
                      move.heading};
  MapPerf::increment(QStringLiteral("cameraCalls"));
  MapPerf::event(QStringLiteral("setCamera alt=") + QString::number(qint64(camera.altitude)));
  // The move's length is the longest the flight may take; a short hop stays shorter.
  map_->setCamera(camera, move.duration >= 0.08, move.duration);
}

void MapCanvasCoordinator::apply(const MapZoomCommand& command) {
  if (lastZoomToken_ == command.token) return;
  if (!map_) return;  // runs on a later update that has a map
  lastZoomToken_ = command.token;
  const Camera current = map_->camera();
  const MapCoordinate center = toMap(current.center);
  switch (command.direction) {
    case MapZoomDirection::zoomIn:
      // Zooming keeps centre and heading but looks straight down again. From 10,000 m, zooming in
      // gives 5,200 m and zooming out 19,000 m; from 300 m, zooming in stops at the 180 m floor
      // instead of 156 m.
      animate(MapCameraMove(center, std::max(current.altitude * 0.52, 180.0), 0, current.heading, 0.55,
                            QStringLiteral("放大")));
      break;
    case MapZoomDirection::zoomOut:
      animate(MapCameraMove(center, std::min(current.altitude * 1.9, 34'000'000.0), 0, current.heading, 0.55,
                            QStringLiteral("缩小")));
      break;
    case MapZoomDirection::reset:
      // Keeps the current centre, turns the map back to north and looks straight down, at the
      // altitude sync() last stored for a selected trip.
      animate(MapCameraMove(center, currentTripAltitude_, 0, 0, 1.4, QStringLiteral("路线")));
      break;
  }
}

void MapCanvasCoordinator::setTileTracker(MapTileReadinessTracker* tracker) { tileTracker_ = tracker; }
