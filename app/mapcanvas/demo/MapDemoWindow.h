#pragma once

#include "mapcanvas/MapView.h"
#include "mapcanvas/MapViewDelegate.h"

#include <QWidget>

#include <memory>

class QLabel;
class QPlainTextEdit;

// The map canvas with 500 random clustering pins, a draggable pin, a dashed circle and a line over
// Shanghai, camera buttons, a snapshot button and a log of every map event.
class MapDemoWindow : public QWidget, public mapcanvas::MapViewDelegate {
  Q_OBJECT
 public:
  explicit MapDemoWindow(QWidget* parent = nullptr);

  mapcanvas::MapView& map() { return *map_; }
  void setDark(bool dark);
  // True once the map has finished a full render since the last call.
  bool takeFullRender();

  std::unique_ptr<mapcanvas::AnnotationView> viewFor(mapcanvas::MapView& map,
                                                      const mapcanvas::AnnotationPtr& annotation) override;
  std::unique_ptr<mapcanvas::OverlayRenderer> rendererFor(mapcanvas::MapView& map,
                                                          const mapcanvas::OverlayPtr& overlay) override;
  void didSelect(mapcanvas::MapView& map, mapcanvas::AnnotationView& view) override;
  void dragStateChanged(mapcanvas::MapView& map, mapcanvas::AnnotationView& view, mapcanvas::DragState newState,
                        mapcanvas::DragState oldState) override;
  void regionWillChange(mapcanvas::MapView& map, bool animated) override;
  void regionDidChange(mapcanvas::MapView& map, bool animated) override;
  void willStartLoading(mapcanvas::MapView& map) override;
  void didFinishLoading(mapcanvas::MapView& map) override;
  void didFailLoading(mapcanvas::MapView& map, const QString& error) override;
  void willStartRendering(mapcanvas::MapView& map) override;
  void didFinishRendering(mapcanvas::MapView& map, bool fullyRendered) override;

 private:
  void addContent();
  void log(const QString& line);
  void flyTo(double latitude, double longitude, double altitude);
  void snapshot();

  mapcanvas::MapView* map_;
  QPlainTextEdit* log_;
  QLabel* status_;
  QLabel* preview_;
  class QCheckBox* dark_;
  std::shared_ptr<mapcanvas::Annotation> dragPin_;
  std::shared_ptr<mapcanvas::Overlay> circle_;
  bool fullRender_ = false;
};
