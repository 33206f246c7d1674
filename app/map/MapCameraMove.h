#pragma once

#include "vision/MapCoordinate.h"

#include <QString>
#include <QUuid>

// A one-shot request to move the map's camera. Each move carries a fresh token and the
// canvas acts once per token: a copy is the same move, a new one to the same place is not.
struct MapCameraMove {
  QUuid token = QUuid::createUuid();
  MapCoordinate center;
  double altitude = 0;  // metres
  double pitch = 0;     // degrees from looking straight down
  double heading = 0;   // degrees clockwise from north
  double duration = 2.2;
  QString label;
  bool locksCenter = false;

  MapCameraMove(MapCoordinate center, double altitude, double pitch = 0, double heading = 0, double duration = 2.2,
                QString label = {}, bool locksCenter = false)
      : center(center), altitude(altitude), pitch(pitch), heading(heading), duration(duration),
        label(std::move(label)), locksCenter(locksCenter) {}

  bool operator==(const MapCameraMove& other) const { return token == other.token; }
};
