#pragma once

#include "MapCanvasInput.h"
#include "PhotoPointAnnotation.h"

#include "mapcanvas/MapView.h"
#include "mapcanvas/MapViewDelegate.h"

#include <QHash>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class MapTileReadinessTracker;
class PhotoMapBubblePinLoader;

// Keeps one map view in step with the photo map's state and tells the page what happens on it.
// Lists are compared by a cheap signature (count, first and last) and the snapshot's revision;
// pins are diffed by file path (kept pins keep their views, moved ones move), overlays are rebuilt
// only when trips, photos or the layer mode change, and a trip selection only restyles the arcs.
// While the user drags or zooms, content changes wait for the gesture's end. Camera moves and zoom
// commands run once per token. Main thread.
class MapCanvasCoordinator : public QObject, public mapcanvas::MapViewDelegate {
  Q_OBJECT
 public:
  std::function<void(const MapPhotoPoint&)> onSelectPhoto;
  std::function<void(MapCoordinate)> onMapReady;
  std::function<void(MapCoordinate)> onRegionReady;
  // The playback traveller is walking: the camera moves it makes are neither remembered nor
  // taken for a user's gesture.
  std::function<bool()> isWalking;

  explicit MapCanvasCoordinator(PhotoMapBubblePinLoader* pinLoader = nullptr, QObject* parent = nullptr);
  ~MapCanvasCoordinator() override;

  void attach(mapcanvas::MapView* map);
  void setTileTracker(MapTileReadinessTracker* tracker);

  void sync(const std::vector<MapPhotoPoint>& photos, const std::vector<MapTrip>& trips, const QUuid& indexRevision,
            const std::optional<QString>& selectedPhotoID, const std::optional<QString>& selectedTripID,
            MapVisualLayerMode visualLayerMode, bool usePhotoBubbles);
  void applyMapMutation(const std::vector<MapPhotoPoint>& photos, const std::vector<MapTrip>& trips, bool photoChanged,
                        bool tripChanged, bool tripSelectionChanged, const std::optional<QString>& selectedTripID);
  void apply(const MapCameraMove& move);
  void apply(const MapZoomCommand& command);

  static QString photoSignature(const std::vector<MapPhotoPoint>& photos);
  static QString tripSignature(const std::vector<MapTrip>& trips);

  // State, also for tests.
  bool isUserGesturing() const { return userGesturing_; }
  double currentTripAltitude() const { return currentTripAltitude_; }
  int pinCount() const { return int(active_.size()); }
  std::shared_ptr<PhotoPointAnnotation> pinFor(const QString& path) const { return active_.value(path); }
  const std::vector<mapcanvas::OverlayPtr>& contentOverlays() const { return contentOverlays_; }

  // mapcanvas::MapViewDelegate
  std::unique_ptr<mapcanvas::AnnotationView> viewFor(mapcanvas::MapView& map,
                                                     const mapcanvas::AnnotationPtr& annotation) override;
  std::unique_ptr<mapcanvas::OverlayRenderer> rendererFor(mapcanvas::MapView& map,
                                                          const mapcanvas::OverlayPtr& overlay) override;
  void didSelect(mapcanvas::MapView& map, mapcanvas::AnnotationView& view) override;
  void regionWillChange(mapcanvas::MapView& map, bool animated) override;
  void regionDidChange(mapcanvas::MapView& map, bool animated) override;
  void willStartLoading(mapcanvas::MapView& map) override;
  void didFinishLoading(mapcanvas::MapView& map) override;
  void didFailLoading(mapcanvas::MapView& map, const QString& error) override;
  void willStartRendering(mapcanvas::MapView& map) override;
  void didFinishRendering(mapcanvas::MapView& map, bool fullyRendered) override;

 private:
  void configurePin(mapcanvas::AnnotationView* view, const mapcanvas::AnnotationPtr& annotation) const;
  void animate(const MapCameraMove& move);
  // Decodes ahead the bubbles of the pins and clusters in view.
  void prewarmVisible();

  PhotoMapBubblePinLoader* pinLoader_;
  QPointer<mapcanvas::MapView> map_;
  QPointer<MapTileReadinessTracker> tileTracker_;

  QString lastPhotoSignature_;
  QString lastTripSignature_;
  std::optional<QUuid> lastIndexRevision_;
  std::optional<QString> lastSelectedPhotoID_;
  std::optional<QString> lastSelectedTripID_;
  MapVisualLayerMode lastVisualLayerMode_ = MapVisualLayerMode::routes;
  bool lastUsePhotoBubbles_ = true;
  std::optional<QUuid> lastCameraToken_;
  std::optional<QUuid> lastZoomToken_;
  std::optional<MapCameraMove> lastAppliedCamera_;
  double currentTripAltitude_ = 30'000'000;
  QHash<QString, std::shared_ptr<PhotoPointAnnotation>> active_;
  std::vector<mapcanvas::OverlayPtr> contentOverlays_;  // the heat glow and the arcs this canvas added
  bool userGesturing_ = false;
  bool pendingPhotoChanged_ = false;
  bool pendingTripChanged_ = false;
  std::vector<MapPhotoPoint> pendingPhotos_;
  std::vector<MapTrip> pendingTrips_;
};
