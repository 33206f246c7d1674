#include "places/PlacesRoutes.h"

#include "http/HttpServer.h"
#include "places/Gazetteer.h"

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
    if (!lat || std::abs(*lat) > 90) return http::sendError(res, 400, "lat must be a number from -90 to 90");
    if (!lon || std::abs(*lon) > 180) return http::sendError(res, 400, "lon must be a number from -180 to 180");
    nlohmann::json body = {{"label", nullptr}};
    if (const auto match = Gazetteer::shared().place(*lat, *lon)) {
      body["label"] = match->place->label();
      body["name"] = match->place->name;
      body["country_code"] = match->place->countryCode;
      body["distance_km"] = std::round(match->distanceKm * 100) / 100;
    }
    http::sendJson(res, body);
  });
}

}  // namespace orvane
