#pragma once

#include "mapcanvas/AnnotationView.h"
#include "mapcanvas/ClusterAnnotation.h"
#include "mapcanvas/OverlayRenderer.h"

#include <memory>
#include <vector>

namespace mapcanvas {

class MapView;

// What a map asks of its owner and tells it. Every call comes on the main thread, from inside the
// map's own work, so the owner may change the map from here.
class MapViewDelegate {
 public:
  virtual ~MapViewDelegate();

  // The view of an annotation (plain or cluster), typically from map.dequeueReusableView(); none
  // gives the map's default marker.
  virtual std::unique_ptr<AnnotationView> viewFor(MapView& map, const AnnotationPtr& annotation);
  // The annotation that stands for members that cluster; none gives a plain ClusterAnnotation.
  virtual std::shared_ptr<ClusterAnnotation> clusterFor(MapView& map, const std::vector<AnnotationPtr>& members);
  // The renderer of an overlay, asked when the overlay is first drawn; none gives a plain line or
  // circle in the accent colour (other overlays draw nothing).
  virtual std::unique_ptr<OverlayRenderer> rendererFor(MapView& map, const OverlayPtr& overlay);

  virtual void didSelect(MapView& map, AnnotationView& view);
  virtual void didDeselect(MapView& map, AnnotationView& view);
  virtual void dragStateChanged(MapView& map, AnnotationView& view, DragState newState, DragState oldState);

  // Around every change of the visible region: once per user gesture (pan, flick, wheel or
  // pinch zoom, double-click and key zoom) with animated false, once per animated camera move with
  // animated true, and once per immediate camera set with animated false.
  virtual void regionWillChange(MapView& map, bool animated);
  virtual void regionDidChange(MapView& map, bool animated);

  // The base map's tiles for the current view start loading, are all there, or some failed.
  virtual void willStartLoading(MapView& map);
  virtual void didFinishLoading(MapView& map);
  virtual void didFailLoading(MapView& map, const QString& error);
  // Once per settled view: rendering starts when the view changes and finishes when the map stands
  // still and is drawn with every tile it can get; fully when none was missing or failed.
  virtual void willStartRendering(MapView& map);
  virtual void didFinishRendering(MapView& map, bool fullyRendered);
};

}  // namespace mapcanvas
