#pragma once

#include "mapcanvas/Geo.h"

#include <QImage>
#include <QString>

#include <limits>
#include <memory>
#include <vector>

namespace mapcanvas {

// One line or ring of the world's outlines, in map points. Longitudes are unwrapped along the line,
// so x may run past the world's edges (a line across 180° stays connected); a ring around a pole is
// closed along the world's edge beyond that pole.
struct GeoLine {
  // Points with significance below a drawing tolerance (map points) can be left out: the
  // Douglas–Peucker distance at which each point stops mattering; the ends never drop.
  std::vector<MapPoint> points;
  std::vector<float> significance;
  MapRect bounds;
  bool closed = false;
  // Runs of about 128 points with their bounds, for culling; each starts at the last point of the
  // one before.
  struct Chunk {
    int begin = 0;
    int end = 0;  // inclusive
    MapRect bounds;
  };
  std::vector<Chunk> chunks;

  static constexpr float kAlways = std::numeric_limits<float>::infinity();
  // A line through the coordinates; a ring repeats its first coordinate at the end.
  static GeoLine make(const std::vector<Coordinate>& coordinates, bool ring);
};

// A populated place of the base map's labels.
struct Place {
  QString name;
  Coordinate coordinate;
  QString countryCode;
  qint64 population = 0;
  bool capital = false;
};

// The offline world the base map is drawn from, read once from the data that the Debian package
// marble-qt-data installs: the Blue Marble and city-lights Earth pictures, the Micro World Data
// Bank II coasts, lakes, rivers, glaciers and borders, and the city place marks. Whatever is
// missing stays empty and the map draws without it. Immutable once loaded, so any thread may read.
class WorldData {
 public:
  // Where marble-qt-data installs: /usr/share/marble/data.
  static QString defaultDirectory();
  static std::shared_ptr<const WorldData> load(const QString& directory);
  // The default directory's data, loaded on first use (any thread; others wait for it).
  static std::shared_ptr<const WorldData> shared();

  // Luminance of the daylight Earth and of the night lights: equirectangular, 8-bit, null when missing.
  const QImage& dayRelief() const { return dayRelief_; }
  const QImage& nightLights() const { return nightLights_; }
  // Coasts of continents and islands (rings), lakes, islands in lakes and glaciers (rings); rivers,
  // country borders and US state borders (lines).
  const std::vector<GeoLine>& land() const { return land_; }
  const std::vector<GeoLine>& lakes() const { return lakes_; }
  const std::vector<GeoLine>& lakeIslands() const { return lakeIslands_; }
  const std::vector<GeoLine>& glaciers() const { return glaciers_; }
  const std::vector<GeoLine>& rivers() const { return rivers_; }
  const std::vector<GeoLine>& borders() const { return borders_; }
  const std::vector<GeoLine>& stateBorders() const { return stateBorders_; }
  // Cities, most populous first.
  const std::vector<Place>& places() const { return places_; }
  bool hasOutlines() const { return !land_.empty(); }

  // The lines of a Micro World Data Bank II file: records of three little-endian 16-bit numbers
  // (code, latitude, longitude; angles in arc minutes), a code of 1000 or more starting a line.
  static std::vector<std::vector<Coordinate>> readMicroWorldFile(const QString& path);
  // The places of a place-mark cache (a big-endian Qt data stream of named, located records);
  // reading stops at the first record that does not make sense.
  static std::vector<Place> readPlacemarkCache(const QString& path);

 private:
  QImage dayRelief_;
  QImage nightLights_;
  std::vector<GeoLine> land_, lakes_, lakeIslands_, glaciers_, rivers_, borders_, stateBorders_;
  std::vector<Place> places_;
};

}  // namespace mapcanvas
