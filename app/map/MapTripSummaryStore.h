#pragma once

#include "MapAICache.h"
#include "MapAINarrativeStyle.h"
#include "MapDay.h"
#include "MapStopResolver.h"
#include "MapTripNarrative.h"

#include "core/LanguageModel.h"

#include <QMap>
#include <QObject>
#include <QSet>
#include <QUuid>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

// The day narratives of the map: for a day and a style, the stored narrative, whether one is
// being made, and the stop names and scene tags found on the way. A request resolves places and
// tags, builds the facts and the analysis off the GUI thread, asks the language model and falls
// back to the template; only the newest request of a day and style is applied, then the cache
// file is written.
class MapTripSummaryStore : public QObject {
  Q_OBJECT
  Q_PROPERTY(int revision READ revision NOTIFY changed)

 public:
  struct Services {
    MapStopResolver::PlaceLookup places;  // default: the place client
    MapStopResolver::TagLookup tags;      // default: the scene tagger
    ondevice::LanguageModel* model = nullptr;  // default: the system's
  };

  explicit MapTripSummaryStore(QObject* parent = nullptr);
  MapTripSummaryStore(MapAICache cache, Services services, QObject* parent = nullptr);
  ~MapTripSummaryStore() override;

  static QString narrativeKey(const QString& dayID, MapAINarrativeStyle style);

  std::optional<MapTripNarrative> narrative(const QString& dayID, MapAINarrativeStyle style) const;
  bool isLoading(const QString& dayID, MapAINarrativeStyle style) const;
  std::vector<std::optional<QString>> stopPlaces(const MapDay& day) const;
  std::vector<QStringList> stopTags(const MapDay& day) const;

  // Returns at once; the narrative arrives later through `changed`.
  void request(const MapDay& day, const std::optional<QString>& dayPlace, const QString& signature,
               MapAINarrativeStyle style, bool forceRegenerate);

  const QMap<QString, MapTripNarrative>& narratives() const { return narratives_; }
  const QSet<QString>& loading() const { return loading_; }
  qint64 variant(const QString& dayID, MapAINarrativeStyle style) const;
  int revision() const { return revision_; }

 signals:
  void changed();

 private:
  struct Snapshot;
  struct Outcome;
  void complete(const QString& key, const QUuid& token, const MapDay& day, const QString& signatureKey,
                Outcome outcome);
  void save() const;
  void bump();

  MapAICache cache_;
  Services services_;
  QMap<QString, MapTripNarrative> narratives_;
  QMap<QString, std::vector<std::optional<QString>>> stopPlacesByDay_;
  QMap<QString, std::vector<QStringList>> stopTagsByDay_;
  QSet<QString> loading_;
  QMap<QString, std::shared_ptr<std::atomic_bool>> tasks_;  // cancel flags of running requests
  QMap<QString, QUuid> requestTokens_;
  QMap<QString, QString> placeCache_;
  QMap<QString, QStringList> sceneTagCache_;
  QMap<QString, qint64> variantCounter_;
  int revision_ = 0;
};
