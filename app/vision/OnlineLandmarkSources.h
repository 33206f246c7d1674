#pragma once

#include <QString>
#include <QUrl>

// Where the landmark enricher may look, each source off until the user gives it an address and
// switches the lookup on: a user's places never leave the machine otherwise.
struct OnlineLandmarkSources {
  QUrl encyclopediaZh;  // base of the Chinese encyclopedia edition ("https://zh.wikipedia.org")
  QUrl encyclopediaEn;  // base of the English edition
  QUrl mapFeatures;     // base of the map-features query service (its "/api/interpreter")
  QUrl localSearch;     // base of a geocoder with bounded free-text search

  static inline const QString kSwitchKey = QStringLiteral("Orvane.Online.LandmarkLookup");
  static inline const QString kEncyclopediaZhKey = QStringLiteral("Orvane.Online.EncyclopediaBase.zh");
  static inline const QString kEncyclopediaEnKey = QStringLiteral("Orvane.Online.EncyclopediaBase.en");
  static inline const QString kMapFeaturesKey = QStringLiteral("Orvane.Online.MapFeaturesBase");
  static inline const QString kLocalSearchKey = QStringLiteral("Orvane.Online.LocalSearchBase");

  bool isEmpty() const;
  // What the settings hold; nothing at all while the switch is off (the default). Addresses
  // must be http or https with a host; anything else leaves that source off.
  static OnlineLandmarkSources fromSettings();
  static QUrl usableBase(const QString& text);
};
