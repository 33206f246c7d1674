#include "places/Gazetteer.h"

#include "base/PathText.h"

#include <geonames/geonames.h>
#include <opencc/opencc.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <numbers>
#include <unordered_map>

namespace orvane {

namespace {

constexpr int kRows = 180;
constexpr int kColumns = 360;
constexpr double kKmPerDegree = 111.32;
constexpr double kEarthDiameterKm = 12742.0;

// A gettext catalogue (.mo): original text to translation. Empty when unreadable.
std::unordered_map<std::string, std::string> readCatalogue(const std::string& path) {
  std::unordered_map<std::string, std::string> entries;
  std::ifstream in(path, std::ios::binary);
  const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (data.size() < 28) return entries;
  const auto word = [&](size_t at) -> std::uint32_t {
    if (at + 4 > data.size()) return 0;
    std::uint32_t v;
    std::memcpy(&v, data.data() + at, 4);
    return v;
  };
  if (word(0) != 0x950412de) return entries;  // only the machine's own byte order is written by Debian's tools
  const std::uint32_t count = word(8);
  const std::uint32_t originals = word(12);
  const std::uint32_t translations = word(16);
  const auto text = [&](std::uint32_t table, std::uint32_t i) -> std::optional<std::string> {
    const size_t at = static_cast<size_t>(table) + static_cast<size_t>(i) * 8;
    const std::uint32_t length = word(at);
    const std::uint32_t offset = word(at + 4);
    if (at + 8 > data.size() || static_cast<size_t>(offset) + length > data.size()) return std::nullopt;
    return data.substr(offset, length);
  };
  for (std::uint32_t i = 0; i < count; ++i) {
    auto key = text(originals, i);
    auto value = text(translations, i);
    if (!key || !value || key->empty() || value->empty()) continue;
    entries.emplace(std::move(*key), std::move(*value));
  }
  return entries;
}

// Traditional Chinese to simplified; the text itself when OpenCC cannot be opened.
class Simplifier {
 public:
  Simplifier() : converter_(opencc_open("t2s.json")) {}
  ~Simplifier() {
    if (converter_ != reinterpret_cast<opencc_t>(-1)) opencc_close(converter_);
  }
  Simplifier(const Simplifier&) = delete;
  Simplifier& operator=(const Simplifier&) = delete;

  std::string operator()(const std::string& text) const {
    if (converter_ == reinterpret_cast<opencc_t>(-1)) return text;
    char* converted = opencc_convert_utf8(converter_, text.c_str(), text.size());
    if (!converted) return text;
    std::string out(converted);
    opencc_convert_utf8_free(converted);
    return out;
  }

 private:
  opencc_t converter_;
};

// A query folded as the names were, so that "東京" finds 东京. One converter serves every
// thread, one at a time.
std::string simplifiedQuery(const std::string& query) {
  if (std::all_of(query.begin(), query.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) return query;
  static const Simplifier simplify;
  static std::mutex mutex;
  const std::lock_guard lock(mutex);
  return simplify(query);
}

}  // namespace

double Gazetteer::distanceKm(double lat1, double lon1, double lat2, double lon2) {
  constexpr double r = std::numbers::pi / 180.0;
  const double s1 = std::sin((lat2 - lat1) * r / 2);
  const double s2 = std::sin((lon2 - lon1) * r / 2);
  const double h = s1 * s1 + std::cos(lat1 * r) * std::cos(lat2 * r) * s2 * s2;
  return kEarthDiameterKm * std::asin(std::min(std::sqrt(h), 1.0));
}

Gazetteer::Gazetteer(std::vector<GazetteerPlace> places) : places_(std::move(places)) {
  std::vector<std::uint32_t> counts(static_cast<size_t>(kRows) * kColumns + 1, 0);
  for (const GazetteerPlace& p : places_) ++counts[static_cast<size_t>(cellOf(p.latitude, p.longitude)) + 1];
  for (size_t i = 1; i < counts.size(); ++i) counts[i] += counts[i - 1];
  cellStart_ = counts;
  order_.assign(places_.size(), 0);
  std::vector<std::uint32_t> next(counts.begin(), counts.end() - 1);
  for (std::uint32_t i = 0; i < places_.size(); ++i) {
    order_[next[static_cast<size_t>(cellOf(places_[i].latitude, places_[i].longitude))]++] = i;
  }
}

const Gazetteer& Gazetteer::shared() {
  static const Gazetteer gazetteer(loadSystemTable());
  return gazetteer;
}

std::vector<GazetteerPlace> Gazetteer::loadSystemTable() {
  // Simplified names where the catalogue has them, else the mixed one made simplified.
  const auto simplified = readCatalogue("/usr/share/locale/zh_CN/LC_MESSAGES/geonames.mo");
  const auto mixed = readCatalogue("/usr/share/locale/zh/LC_MESSAGES/geonames.mo");
  const Simplifier simplify;
  std::vector<GazetteerPlace> places;
  const int n = geonames_get_n_cities();
  places.reserve(static_cast<size_t>(std::max(n, 0)));
  for (int i = 0; i < n; ++i) {
    GeonamesCity* city = geonames_get_city(i);
    if (!city) continue;
    GazetteerPlace p;
    // The record's first member is the town's geonames id, the catalogues' key.
    std::string id;
    if (g_variant_n_children(city) > 0) {
      GVariant* first = g_variant_get_child_value(city, 0);
      if (g_variant_is_of_type(first, G_VARIANT_TYPE_STRING)) id = g_variant_get_string(first, nullptr);
      g_variant_unref(first);
    }
    if (const char* name = geonames_city_get_name(city)) p.name = name;
    if (const char* code = geonames_city_get_country_code(city)) p.countryCode = code;
    p.latitude = geonames_city_get_latitude(city);
    p.longitude = geonames_city_get_longitude(city);
    p.population = geonames_city_get_population(city);
    geonames_city_free(city);
    if (const auto it = simplified.find(id); it != simplified.end()) {
      p.localName = it->second;
    } else if (const auto m = mixed.find(id); m != mixed.end()) {
      p.localName = simplify(m->second);
    }
    if (!p.name.empty() && usableCoordinate(p.latitude, p.longitude)) places.push_back(std::move(p));
  }
  return places;
}

bool Gazetteer::usableCoordinate(double latitude, double longitude) {
  if (!std::isfinite(latitude) || !std::isfinite(longitude)) return false;
  if (std::abs(latitude) > 90 || std::abs(longitude) > 180) return false;
  return !(latitude == 0 && longitude == 0);
}

int Gazetteer::cellOf(double latitude, double longitude) {
  const int row = std::clamp(static_cast<int>(std::floor(latitude + 90)), 0, kRows - 1);
  const int column = std::clamp(static_cast<int>(std::floor(longitude + 180)), 0, kColumns - 1);
  return row * kColumns + column;
}

double Gazetteer::reach(double distanceKm, std::uint32_t population) {
  // The table starts at about 15,000 people: those keep their distance, a city of 1.5 million
  // has its distances cut to a third.
  return distanceKm / (1.0 + std::log10(std::max(1.0, population / 15000.0)));
}

std::optional<GazetteerMatch> Gazetteer::nearest(double latitude, double longitude, double radiusKm) const {
  return best(latitude, longitude, radiusKm, [](const GazetteerPlace&, double km) { return km; });
}

std::optional<GazetteerMatch> Gazetteer::place(double latitude, double longitude, double radiusKm) const {
  return best(latitude, longitude, radiusKm, [](const GazetteerPlace& p, double km) { return reach(km, p.population); });
}

template <class Score>
std::optional<GazetteerMatch> Gazetteer::best(double latitude, double longitude, double radiusKm, Score score) const {
  if (!usableCoordinate(latitude, longitude) || places_.empty()) return std::nullopt;
  const int rowSpan = static_cast<int>(std::ceil(radiusKm / kKmPerDegree));
  const double rowCentre = std::floor(latitude + 90);
  std::optional<GazetteerMatch> found;
  double foundScore = 0;
  for (int dr = -rowSpan; dr <= rowSpan; ++dr) {
    const int row = static_cast<int>(rowCentre) + dr;
    if (row < 0 || row >= kRows) continue;
    // The widest the cells of this row can be apart for the radius: near the poles, all of them.
    const double edgeLat = std::min(std::abs(row - 90.0), std::abs(row + 1 - 90.0));
    const double kmPerLonDegree = kKmPerDegree * std::cos(std::min(edgeLat + 1, 90.0) * std::numbers::pi / 180);
    const int columnSpan = kmPerLonDegree <= radiusKm / kColumns
                               ? kColumns / 2
                               : std::min(kColumns / 2, static_cast<int>(std::ceil(radiusKm / kmPerLonDegree)));
    const int columnCentre = static_cast<int>(std::floor(std::clamp(longitude, -180.0, 179.999999) + 180));
    const int columns = std::min(2 * columnSpan + 1, kColumns);
    for (int c = 0; c < columns; ++c) {
      const int column = ((columnCentre - columnSpan + c) % kColumns + kColumns) % kColumns;
      const size_t cell = static_cast<size_t>(row) * kColumns + static_cast<size_t>(column);
      for (std::uint32_t k = cellStart_[cell]; k < cellStart_[cell + 1]; ++k) {
        const GazetteerPlace& p = places_[order_[k]];
        const double d = distanceKm(latitude, longitude, p.latitude, p.longitude);
        if (d > radiusKm) continue;
        const double value = score(p, d);
        // Equal scores go to the town listed first, so the answer never depends on the cell order.
        if (!found || value < foundScore || (value == foundScore && &p < found->place)) {
          found = GazetteerMatch{&p, d};
          foundScore = value;
        }
      }
    }
  }
  return found;
}

std::optional<std::string> Gazetteer::label(double latitude, double longitude) const {
  const auto match = place(latitude, longitude);
  if (!match) return std::nullopt;
  return match->place->label();
}

std::vector<const GazetteerPlace*> Gazetteer::search(const std::string& query, size_t limit) const {
  std::vector<const GazetteerPlace*> found;
  const std::string wanted = lowerAscii(simplifiedQuery(query));
  if (wanted.empty() || limit == 0) return found;
  // 0: the name itself, 1: it begins so, 2: it holds it somewhere.
  std::vector<std::pair<int, const GazetteerPlace*>> ranked;
  for (const GazetteerPlace& p : places_) {
    int rank = 3;
    for (const std::string* name : {&p.localName, &p.name}) {
      if (name->empty()) continue;
      const std::string lower = lowerAscii(*name);
      if (lower == wanted) {
        rank = 0;
      } else if (lower.rfind(wanted, 0) == 0) {
        rank = std::min(rank, 1);
      } else if (lower.find(wanted) != std::string::npos) {
        rank = std::min(rank, 2);
      }
    }
    if (rank < 3) ranked.emplace_back(rank, &p);
  }
  std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first < b.first : a.second->population > b.second->population;
  });
  for (size_t i = 0; i < ranked.size() && i < limit; ++i) found.push_back(ranked[i].second);
  return found;
}

}  // namespace orvane
