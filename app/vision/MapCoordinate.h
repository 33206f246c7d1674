#pragma once

// A position on the earth in degrees, north and east positive; taken as given, unchecked.
struct MapCoordinate {
  double latitude = 0;
  double longitude = 0;

  bool operator==(const MapCoordinate&) const = default;
};
