/*
 * Gives each delegate callback a default, so an owner overrides just the ones it needs. The three
 * that supply an object return null, which leaves the map to use its own view, cluster or
 * renderer; the notifications do nothing.
 */
#include "MapViewDelegate.h"

namespace mapcanvas {

// Defined here so that deleting a delegate through a base pointer runs the derived destructor.
MapViewDelegate::~MapViewDelegate() = default;

std::unique_ptr<AnnotationView> MapViewDelegate::viewFor(MapView&, const AnnotationPtr&) { return nullptr; }

std::shared_ptr<ClusterAnnotation> MapViewDelegate::clusterFor(MapView&, const std::vector<AnnotationPtr>&) {
  return nullptr;
}

std::unique_ptr<OverlayRenderer> MapViewDelegate::rendererFor(MapView&, const OverlayPtr&) { return nullptr; }

void MapViewDelegate::didSelect(MapView&, AnnotationView&) {}
void MapViewDelegate::didDeselect(MapView&, AnnotationView&) {}
void MapViewDelegate::dragStateChanged(MapView&, AnnotationView&, DragState, DragState) {}
void MapViewDelegate::regionWillChange(MapView&, bool) {}
void MapViewDelegate::regionDidChange(MapView&, bool) {}
void MapViewDelegate::willStartLoading(MapView&) {}
void MapViewDelegate::didFinishLoading(MapView&) {}
void MapViewDelegate::didFailLoading(MapView&, const QString&) {}
void MapViewDelegate::willStartRendering(MapView&) {}
void MapViewDelegate::didFinishRendering(MapView&, bool) {}

}  // namespace mapcanvas
