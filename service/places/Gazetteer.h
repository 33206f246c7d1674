#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

// One populated place of the world table.
struct GazetteerPlace {
  std::string name;       // as the table spells it (Latin letters)
  std::string localName;  // the simplified Chinese name, empty when the table has none
  std::string countryCode;
  double latitude = 0;
  double longitude = 0;
  std::uint32_t population = 0;

  // The Chinese name when there is one, else the table's.
  const std::string& label() const { return localName.empty() ? name : localName; }
};

struct GazetteerMatch {
  const GazetteerPlace* place = nullptr;
  double distanceKm = 0;
};

// Offline reverse geocoding over the world's towns of about 15,000 people and more (Debian's
// libgeonames table) with their Chinese names (its "zh" catalogue, traditional forms turned
// simplified by OpenCC). Loaded once into a grid of one-degree cells; a lookup reads the few
// cells within the search radius. Immutable after loading: lookups run on any thread.
class Gazetteer {
 public:
  // Places farther than this from every town have no name (open sea, deserts).
  static constexpr double kRadiusKm = 30.0;

  explicit Gazetteer(std::vector<GazetteerPlace> places);

  // The system's table, loaded on first use (a few hundred milliseconds) and kept.
  static const Gazetteer& shared();
  // Reads the table and the catalogues afresh.
  static std::vector<GazetteerPlace> loadSystemTable();

  // The service's great-circle distance (haversine on a 6,371 km sphere), in kilometres.
  static double distanceKm(double latitude1, double longitude1, double latitude2, double longitude2);
  // Finite, within ±90/±180 and not the (0, 0) that stands for a missing position.
  static bool usableCoordinate(double latitude, double longitude);

  // The nearest town within the radius.
  std::optional<GazetteerMatch> nearest(double latitude, double longitude, double radiusKm = kRadiusKm) const;
  // The town a person there would name: of the towns within the radius, the one nearest when
  // distances are shrunk by the town's size (a city 6 km away over a small town 5 km away), so
  // a suburb keeps its own name and a city's edge its city's.
  std::optional<GazetteerMatch> place(double latitude, double longitude, double radiusKm = kRadiusKm) const;
  // That town's label, none when the coordinate is unusable or nothing is near.
  std::optional<std::string> label(double latitude, double longitude) const;
  // Towns whose Chinese or Latin name matches the query (letters of any case): exact names
  // first, then names that begin with it, then names that hold it; the bigger town first
  // within each. At most `limit`; none for an empty query.
  std::vector<const GazetteerPlace*> search(const std::string& query, size_t limit) const;
  // The distance a town's size makes of a real one (the ordering place() uses).
  static double reach(double distanceKm, std::uint32_t population);

  size_t size() const { return places_.size(); }
  const std::vector<GazetteerPlace>& places() const { return places_; }

 private:
  static int cellOf(double latitude, double longitude);
  template <class Score>
  std::optional<GazetteerMatch> best(double latitude, double longitude, double radiusKm, Score score) const;

  std::vector<GazetteerPlace> places_;
  std::vector<std::uint32_t> cellStart_;  // 180 × 360 cells + 1, offsets into order_
  std::vector<std::uint32_t> order_;      // place indices grouped by cell
};

}  // namespace orvane
