#pragma once

#include <QUuid>

enum class MapZoomDirection { zoomIn, zoomOut, reset };

// A one-shot zoom request; equal only to its own copies.
struct MapZoomCommand {
  QUuid token = QUuid::createUuid();
  MapZoomDirection direction = MapZoomDirection::reset;

  explicit MapZoomCommand(MapZoomDirection direction) : direction(direction) {}
  bool operator==(const MapZoomCommand& other) const { return token == other.token; }
};
