#pragma once

#include "mapcanvas/MapView.h"
#include "mapcanvas/MapViewDelegate.h"
#include "mapcanvas/TileCache.h"
#include "mapcanvas/TileProvider.h"

#include <QColor>
#include <QImage>
#include <QList>

#include <chrono>
#include <functional>
#include <memory>

// Tiles of one flat colour, answered after a delay (0: at the next turn of the event loop), failing
// where the script says, or never.
class FlatTileProvider : public mapcanvas::TileProvider {
 public:
  QColor color{200, 200, 200};
  std::chrono::milliseconds delay{0};
  std::function<bool(const mapcanvas::TileKey&)> fails;
  bool answers = true;
  int limit = 64;
  int maxZoom = 20;
  QString credit;
  QList<mapcanvas::TileKey> requested;
  QList<mapcanvas::TileKey> cancelled;

  void request(const mapcanvas::TileKey& key) override;
  void cancel(const mapcanvas::TileKey& key) override { cancelled.append(key); }
  int maxConcurrentRequests() const override { return limit; }
  int maximumZoom() const override { return maxZoom; }
  QString attribution() const override { return credit; }
};

// Records what the map tells its delegate; views and renderers can be scripted.
class RecordingDelegate : public mapcanvas::MapViewDelegate {
 public:
  QStringList events;
  std::function<std::unique_ptr<mapcanvas::AnnotationView>(mapcanvas::MapView&, const mapcanvas::AnnotationPtr&)> makeView;
  std::function<std::unique_ptr<mapcanvas::OverlayRenderer>(const mapcanvas::OverlayPtr&)> makeRenderer;
  std::vector<mapcanvas::AnnotationPtr> selected;
  std::vector<std::pair<mapcanvas::DragState, mapcanvas::Coordinate>> drags;
  bool resetDragOnEnd = true;

  std::unique_ptr<mapcanvas::AnnotationView> viewFor(mapcanvas::MapView& map, const mapcanvas::AnnotationPtr& a) override;
  std::unique_ptr<mapcanvas::OverlayRenderer> rendererFor(mapcanvas::MapView&, const mapcanvas::OverlayPtr& o) override;
  void didSelect(mapcanvas::MapView&, mapcanvas::AnnotationView& view) override;
  void dragStateChanged(mapcanvas::MapView&, mapcanvas::AnnotationView& view, mapcanvas::DragState now,
                        mapcanvas::DragState before) override;
  void regionWillChange(mapcanvas::MapView&, bool animated) override;
  void regionDidChange(mapcanvas::MapView&, bool animated) override;
  void willStartLoading(mapcanvas::MapView&) override { events << "willStartLoading"; }
  void didFinishLoading(mapcanvas::MapView&) override { events << "didFinishLoading"; }
  void didFailLoading(mapcanvas::MapView&, const QString&) override { events << "didFailLoading"; }
  void willStartRendering(mapcanvas::MapView&) override { events << "willStartRendering"; }
  void didFinishRendering(mapcanvas::MapView&, bool full) override {
    events << (full ? "didFinishRendering(true)" : "didFinishRendering(false)");
  }
  // The events that match a prefix, in order.
  QStringList only(const QString& prefix) const;
};

// A shown 800 × 600 map over flat tiles, with animations off, recording its delegate's events.
struct MapFixture {
  std::shared_ptr<FlatTileProvider> provider = std::make_shared<FlatTileProvider>();
  std::shared_ptr<mapcanvas::TileCache> tiles = std::make_shared<mapcanvas::TileCache>(provider);
  RecordingDelegate delegate;
  std::unique_ptr<mapcanvas::MapView> map;

  explicit MapFixture(mapcanvas::Coordinate center = {31.23, 121.47}, double altitude = 200'000, bool animations = false);
  MapFixture(const MapFixture&) = delete;
  // Runs the event loop until the map has finished a full render (or 5 s).
  bool settle();
  QImage grab();
};
