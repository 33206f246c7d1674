#include "places/PlacesRoutes.h"

#include "http/HttpServer.h"
#include "places/Gazetteer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>

namespace orvane {

namespace {

// A whole decimal number as sent, finite; none for anything else (no hex, no "nan", no "1e999").
std::optional<double> decimal(const std::string& text) {
  if (text.empty() || text.size() > 40) return std::nullopt;
  double value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value, std::chars_format::fixed);
  if (ec != std::errc() || ptr != end || !std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace

void installPlacesRoutes(httplib::Server& server) {
  // "lat" and "lon" in degrees; the first lookup loads the table. {"label": "上海", "name": "Shanghai", "country_code": "CN",
  // "distance_km": 1.2}, or {"label": null} when no town is near or the position is (0, 0).
  server.Get("/api/places/reverse", [](const httplib::Request& req, httplib::Response& res) {
    const auto lat = decimal(http::query(req, "lat"));
    const auto lon = decimal(http::query(req, "lon"));
    if (!lat || std::abs(*lat) > 90) return http::sendError(res, 400, "lat 应为 -90 到 90 之间的数字。");
    if (!lon || std::abs(*lon) > 180) return http::sendError(res, 400, "lon 应为 -180 到 180 之间的数字。");
    nlohmann::json body = {{"label", nullptr}};
    if (const auto match = Gazetteer::shared().place(*lat, *lon)) {
      body["label"] = match->place->label();
      body["name"] = match->place->name;
      body["country_code"] = match->place->countryCode;
      body["distance_km"] = std::round(match->distanceKm * 100) / 100;
    }
    http::sendJson(res, body);
  });

  // Towns by name, offline: "q" (Chinese or Latin, any case), "limit" (1 to 20, 8 by default).
  // {"results": [{"label", "name", "region", "country", "country_code", "latitude", "longitude",
  // "population"}]}, exact names first, the bigger town first. "region" and "country" are the
  // Chinese names, empty where none is known.
  server.Get("/api/places/search", [](const httplib::Request& req, httplib::Response& res) {
    const std::string query = http::query(req, "q");
    if (query.size() > 200) return http::sendError(res, 400, "搜索的文字过长。");
    const long long limit = std::clamp(http::queryInt(req, "limit", 8), 1LL, 20LL);
    nlohmann::json results = nlohmann::json::array();
    for (const GazetteerPlace* place : Gazetteer::shared().search(query, static_cast<size_t>(limit))) {
      // A town searched for by name is that town: its own name, not the one it lies by.
      results.push_back({{"label", place->ownName()},
                         {"name", place->name},
                         {"region", place->regionLocal},
                         {"country", place->countryLocal},
                         {"country_code", place->countryCode},
                         {"latitude", place->latitude},
                         {"longitude", place->longitude},
                         {"population", place->population}});
    }
    http::sendJson(res, {{"results", std::move(results)}});
  });
}

}  // namespace orvane
