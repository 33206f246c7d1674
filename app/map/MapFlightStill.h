#pragma once

#include <QImage>

#include <QString>

// One still of the fly-in: the place seen straight down from `altitude` metres. A still is known
// by its altitude; two stills of one altitude are the same still whatever their pictures.
struct MapFlightStill {
  double altitude = 0;
  QImage image;
  // The credit of the tile server whose tiles it was drawn from, shown wherever it is; empty for
  // the offline map.
  QString credit;

  friend bool operator==(const MapFlightStill& a, const MapFlightStill& b) { return a.altitude == b.altitude; }
};
