#pragma once

#include "core/OutsideSources.h"

#include <QString>
#include <QUrl>

// Where the landmark enricher may look, each source off until the user gives it an address and
// switches the lookup on: a user's places never leave the machine otherwise.
struct OnlineLandmarkSources {
  QUrl encyclopediaZh;  // base of the Chinese encyclopedia edition ("https://zh.wikipedia.org")
  QUrl encyclopediaEn;  // base of the English edition
  QUrl mapFeatures;     // base of the map-features query service (its "/api/interpreter")
  QUrl localSearch;     // base of a geocoder with bounded free-text search

  static inline const QString kSwitchKey = OutsideSources::kLandmarksSwitch;
  static inline const QString kEncyclopediaZhKey = OutsideSources::kEncyclopediaZhBase;
  static inline const QString kEncyclopediaEnKey = OutsideSources::kEncyclopediaEnBase;
  static inline const QString kMapFeaturesKey = OutsideSources::kMapFeaturesBase;
  static inline const QString kLocalSearchKey = OutsideSources::kLocalSearchBase;

  bool isEmpty() const;
  // What the settings hold; nothing at all while the switch is off (the default). Addresses
  // must be http or https with a host; anything else leaves that source off.
  static OnlineLandmarkSources fromSettings();
};
