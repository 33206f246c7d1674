#pragma once

#include <QString>
#include <QUrl>

#include <optional>

class Settings;

// The web services outside this machine that a user may switch on: a raster tile server for the
// map's base, place search, road routes and the landmark lookup. Each is off until the user
// switches it on and gives it an address, so by default no request leaves the machine. The
// settings keys live here, read by the clients and written by the settings window.
class OutsideSources {
 public:
  enum class Kind { mapTiles, placeSearch, routes, landmarks };

  // Map tiles: an address template with {z}, {x} and {y}, and the attribution the server asks for.
  static inline const QString kMapTilesSwitch = QStringLiteral("Orvane.Online.MapTiles");
  static inline const QString kMapTilesTemplate = QStringLiteral("Orvane.Online.MapTilesTemplate");
  static inline const QString kMapTilesAttribution = QStringLiteral("Orvane.Online.MapTilesAttribution");
  // Place search: a Nominatim and a Photon.
  static inline const QString kPlaceSearchSwitch = QStringLiteral("Orvane.Online.PlaceSearch");
  static inline const QString kNominatimBase = QStringLiteral("GPSStudio/NominatimURL");
  static inline const QString kPhotonBase = QStringLiteral("GPSStudio/PhotonURL");
  // Road routes: an OSRM-compatible router.
  static inline const QString kRoutesSwitch = QStringLiteral("Orvane.Online.Routes");
  static inline const QString kRouterBase = QStringLiteral("GPSStudio/RouterURL");
  // Landmarks: the encyclopedia's two editions, a map-features query service and a geocoder with
  // bounded free-text search.
  static inline const QString kLandmarksSwitch = QStringLiteral("Orvane.Online.LandmarkLookup");
  static inline const QString kEncyclopediaZhBase = QStringLiteral("Orvane.Online.EncyclopediaBase.zh");
  static inline const QString kEncyclopediaEnBase = QStringLiteral("Orvane.Online.EncyclopediaBase.en");
  static inline const QString kMapFeaturesBase = QStringLiteral("Orvane.Online.MapFeaturesBase");
  static inline const QString kLocalSearchBase = QStringLiteral("Orvane.Online.LocalSearchBase");

  static QString switchKey(Kind kind);
  // Whether the user switched the source on. Place search and routes were once switched on by
  // writing their address alone: without a switch stored, they count as on when one is given.
  static bool isOn(Kind kind, const Settings& settings);
  static bool isOn(Kind kind);
  // The stored address under a key, when its source is on and the address is usable.
  static std::optional<QUrl> address(Kind kind, const QString& key, const Settings& settings);
  static std::optional<QUrl> address(Kind kind, const QString& key);

  // An address a user gave: http or https with a host, nothing else.
  static std::optional<QUrl> usableBase(const QString& text);
  // A tile address template: holds {z}, {x} and {y} and is a usable address once they are filled.
  static bool isTileTemplate(const QString& text);
  // The template with a tile's coordinates filled in.
  static QUrl tileUrl(const QString& urlTemplate, int z, int x, int y);
};
