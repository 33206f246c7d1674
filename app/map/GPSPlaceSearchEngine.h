#pragma once

#include "core/OutsideSources.h"
#include "vision/MapCoordinate.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

// One place a search found.
struct GPSGlobalPlaceResult {
  QString id;  // provider prefix, index in its answer, latitude, longitude
  QString title;
  QString subtitle;
  double latitude = 0;
  double longitude = 0;
  QString sourceTag;
  MapCoordinate coordinate() const { return {latitude, longitude}; }
  bool operator==(const GPSGlobalPlaceResult&) const = default;
};

// Where place searches may go. The offline gazetteer of the core service always answers; the
// outside services (a Nominatim and a Photon) are asked only when the user switched place search
// on and gave their addresses in the settings: a position or a text read from a private photo
// never leaves the machine otherwise.
struct GPSPlaceProviders {
  static inline const QString kNominatimKey = OutsideSources::kNominatimBase;
  static inline const QString kPhotonKey = OutsideSources::kPhotonBase;

  QUrl service;
  std::optional<QUrl> nominatim;
  std::optional<QUrl> photon;

  // The service's address and the outside ones the settings hold (none by default).
  static GPSPlaceProviders fromSettings(QUrl service);
};

// The studio's place search: every provider at once, the answers merged, de-duplicated and,
// with a bias position, the near ones first; at most 8.
class GPSPlaceSearchEngine {
 public:
  static constexpr int kLimit = 8;

  // Never fails: a provider that fails adds nothing.
  static QCoro::Task<std::vector<GPSGlobalPlaceResult>> search(GPSPlaceProviders providers, QString query,
                                                               std::optional<MapCoordinate> bias);

  // The providers' answers as results (an answer of another shape gives none).
  static std::vector<GPSGlobalPlaceResult> fromGazetteer(const QByteArray& body, const QString& query);
  static std::vector<GPSGlobalPlaceResult> fromNominatim(const QByteArray& body, const QString& query);
  static std::vector<GPSGlobalPlaceResult> fromPhoton(const QByteArray& body, const QString& query);
  // The merge: no (0, 0) or invalid positions, nothing within 0.15 km of a kept result nor of
  // the same title within 2.5 km; with a bias, results within 300 km first, nearest first.
  static std::vector<GPSGlobalPlaceResult> merged(const std::vector<GPSGlobalPlaceResult>& all,
                                                  std::optional<MapCoordinate> bias);
  // A number in the shortest form that reads back the same.
  static QString shortest(double value);
  // The same, a whole number keeping one decimal ("31.0").
  static QString shortestWithFraction(double value);
};
