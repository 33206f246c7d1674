#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

// Where a town's label came from, most specific first.
enum class GazetteerNameSource { own, nearbyTown, region, country, latin };

// One populated place of the world table.
struct GazetteerPlace {
  std::string name;       // as the table spells it (Latin letters)
  std::string localName;  // its own simplified Chinese name, empty when no source has one
  std::string countryCode;
  double latitude = 0;
  double longitude = 0;
  std::uint32_t population = 0;
  std::string region;       // its first-level region as the table spells it
  std::string regionLocal;  // that region's Chinese name, empty when unknown
  std::string countryLocal;  // its country's Chinese name, empty when unknown
  // Set by the gazetteer that holds the town: the name every place label of the program shows,
  // and its Latin name folded (Gazetteer::folded).
  std::string chosenLabel;
  std::string foldedName;
  GazetteerNameSource labelSource = GazetteerNameSource::latin;

  // Its own name: the Chinese one when there is one, else the Latin one (what a search finds).
  const std::string& ownName() const { return localName.empty() ? name : localName; }
  // The label: the most specific Chinese name there is for the town (its own, the bigger town it
  // lies by, its region's, its country's), else its Latin name.
  const std::string& label() const {
    if (!chosenLabel.empty()) return chosenLabel;
    return localName.empty() ? name : localName;
  }
};

struct GazetteerMatch {
  const GazetteerPlace* place = nullptr;
  double distanceKm = 0;
};

// Offline reverse geocoding over the world's towns of about 15,000 people and more (Debian's
// libgeonames table) with their Chinese names: the table's Chinese catalogues (traditional forms
// turned simplified by OpenCC), else ICU's name of the city a time zone is named after, with the
// Chinese names of regions (iso-codes) and countries (ICU) behind them. Every place label of the
// program comes from one rule, GazetteerPlace::label(), the chosen town's label; through
// label(latitude, longitude) for a position. Loaded once into a grid of one-degree cells; a lookup
// reads the few cells within the search radius. Immutable after loading: lookups run on any thread.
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
  // That town's label, none when the coordinate is unusable or nothing is near. The one rule
  // of the program's place names.
  std::optional<std::string> label(double latitude, double longitude) const;
  // The town a base map's place is: of that country, the same name (accents, case, spaces and
  // punctuation aside) nearest within `sameNameKm`, else the nearest town within `samePlaceKm`
  // (a name spelt otherwise: "Astana" for "Nur-Sultan").
  const GazetteerPlace* town(const std::string& countryCode, const std::string& name, double latitude, double longitude,
                             double sameNameKm = 60, double samePlaceKm = 8) const;
  // A Latin name as lists spelling it differently agree on it.
  static std::string folded(const std::string& name);
  // Whether a text holds a Chinese character.
  static bool hasHan(const std::string& text);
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
  // Each town's label by the rule of GazetteerPlace::label().
  void chooseLabels();

  std::vector<GazetteerPlace> places_;
  std::vector<std::uint32_t> cellStart_;  // 180 × 360 cells + 1, offsets into order_
  std::vector<std::uint32_t> order_;      // place indices grouped by cell
};

}  // namespace orvane
