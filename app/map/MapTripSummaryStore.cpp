/*
 * Makes and keeps one narrative per day and style. request() decides whether work is needed, marks
 * the key as loading under a new token and starts runRequest(), a coroutine that works on copies:
 * stop places first, then scene tags, then facts and analysis on a worker thread, then the
 * language model. The result returns through complete(), which applies it only if its token is
 * still the current one, and then announces the change and writes the cache file. Narratives,
 * place names and scene tags persist, while per-day stop lists, tokens and variant counters last
 * only as long as the store.
 */
#include "MapTripSummaryStore.h"

#include "LocalSceneTagger.h"
#include "MapAICurationEngine.h"
#include "MapAIDayAnalysis.h"
#include "MapNarrativeModel.h"
#include "MapPathFacts.h"
#include "MapPlaceClient.h"

#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

namespace {

using Places = std::vector<std::optional<QString>>;
using Tags = std::vector<QStringList>;

// One stop with a name is enough; a list of nothing but empty optionals gives false, so
// runRequest() looks the places up again.
bool anyName(const Places& places) {
  return std::any_of(places.begin(), places.end(), [](const auto& p) { return p.has_value(); });
}
bool anyTags(const Tags& tags) {
  return std::any_of(tags.begin(), tags.end(), [](const QStringList& t) { return !t.isEmpty(); });
}

// Both results travel back from the worker thread together, because the analysis is computed from
// the facts and narrate() needs the two.
struct Analysed {
  MapPathFacts memory;
  MapAIDayAnalysis analysis;
};

}  // namespace

struct MapTripSummaryStore::Snapshot {
  QMap<QString, QString> placeCache;
  QMap<QString, QStringList> sceneTagCache;
  std::optional<Places> places;
  std::optional<Tags> tags;
  qint64 variant = 0;
};

// What a finished request hands to complete(). The signature in the narrative need not be set,
// since complete() overwrites it.
struct MapTripSummaryStore::Outcome {
  Places places;
  Tags tags;
  MapTripNarrative narrative;
};

namespace {

// The request's work; touches only what it was given. The store is asked for again at the end.
QCoro::Task<> runRequest(QPointer<MapTripSummaryStore> store, std::function<void(MapTripNarrative, Places, Tags)> done,
                         MapDay day, std::optional<QString> dayPlace, MapAINarrativeStyle style, bool forced,
                         qint64 variant, QMap<QString, QString> placeCache, QMap<QString, QStringList> tagCache,
                         std::optional<Places> knownPlaces, std::optional<Tags> knownTags,
                         MapTripSummaryStore::Services services, std::shared_ptr<std::atomic_bool> cancelled) {
  // Starts on the next turn of the event loop: a request never completes before it returns.
  co_await QCoro::sleepFor(std::chrono::milliseconds(0));
  // The store may be destroyed during any wait, so the pointer is tested after each one. All
  // parameters are taken by value for the same reason: references to the caller's objects could
  // dangle once the coroutine has suspended.
  if (!store) co_return;
  const size_t stops = day.stops.size();
  const MapStopResolver::Cancelled isCancelled = [cancelled] { return cancelled->load(); };
  Places places;
  // Names from an earlier run are reused only if there is one entry per stop and at least one is
  // filled. With 3 stops, a list of 2 entries or one of three empty entries leads to a new lookup.
  if (knownPlaces && knownPlaces->size() == stops && anyName(*knownPlaces)) {
    places = *knownPlaces;
  } else {
    places = co_await MapStopResolver::resolveStopPlaces(day, placeCache, services.places, isCancelled);
  }
  if (!store) co_return;
  Tags tags;
  // The same test as for places, made separately: a day can reuse its places and still have its
  // tags resolved again.
  if (knownTags && knownTags->size() == stops && anyTags(*knownTags)) {
    tags = *knownTags;
  } else {
    tags = co_await MapStopResolver::resolveStopTags(day, tagCache, services.tags, isCancelled);
  }
  if (!store) co_return;
  // Captures copies, so the worker thread shares no state with the store or with this coroutine.
  auto analyse = [day, dayPlace, places, tags] {
    Analysed a;
    a.memory = MapPathFacts::make(day, dayPlace, places, tags);
    a.analysis = MapAIDayAnalysis::analyze(day, a.memory, places, tags);
    return a;
  };
  // The coroutine continues on the thread that awaited the future, so the store is not touched
  // from the worker.
  const Analysed analysed = co_await QtConcurrent::run(analyse);
  if (!store) co_return;
  // The model is reached through a plain pointer that the store does not own, so it has to outlive
  // every running request.
  MapTripNarrative narrative = co_await MapNarrativeModel::narrate(*services.model, day, analysed.memory,
                                                                   analysed.analysis, style, variant, forced);
  if (!store) co_return;
  // A model title that only repeats the body's opening gives way to the day's headline.
  if (narrative.engineLabel == QString::fromUtf8(MapNarrativeModel::kEngineLabel) &&
      (narrative.title.isEmpty() || narrative.body.startsWith(narrative.title))) {
    narrative.title = analysed.memory.headline;
  }
  done(std::move(narrative), std::move(places), std::move(tags));
}

}  // namespace

MapTripSummaryStore::MapTripSummaryStore(QObject* parent)
    : MapTripSummaryStore(MapAICache(), Services(), parent) {}

// Each service left empty gets its default here, so a caller can replace just one of them and
// runRequest() can use all three without testing.
MapTripSummaryStore::MapTripSummaryStore(MapAICache cache, Services services, QObject* parent)
    : QObject(parent), cache_(std::move(cache)), services_(std::move(services)) {
  if (!services_.places) {
    // The lambda shares ownership of the client. A running request holds its own copy of the
    // services, which keeps the client alive even if the store goes first.
    auto client = std::make_shared<MapPlaceClient>();
    services_.places = [client](double lat, double lon) { return client->reverse(lat, lon); };
  }
  if (!services_.tags) {
    auto tagger = std::make_shared<LocalSceneTagger>(MapPlaceClient::defaultBaseUrl());
    services_.tags = [tagger](QString path, int limit) { return tagger->tags(std::move(path), limit); };
  }
  if (!services_.model) services_.model = &ondevice::systemLanguageModel();
  // Only the three persisted maps are filled. stopPlacesByDay_ starts empty, so the first request
  // for a day with photos runs in full even when its stored narrative has a matching signature;
  // that narrative stays readable meanwhile.
  const MapAIPersistedCache loaded = cache_.load();
  narratives_ = loaded.narratives;
  placeCache_ = loaded.places;
  sceneTagCache_ = loaded.sceneTags;
}

MapTripSummaryStore::~MapTripSummaryStore() = default;

// Joins day and style with a bar: day "d1" and a style whose raw value is "x" give "d1|x".
// Narratives, loading marks, cancel flags, tokens and variants all use this key, so two styles of
// one day run independently.
QString MapTripSummaryStore::narrativeKey(const QString& dayID, MapAINarrativeStyle style) {
  return dayID + QLatin1Char('|') + MapNarrativeStyle::rawValue(style);
}

// Falls back to an entry under the bare day id, whatever the style. complete() writes only
// combined keys, so such an entry can come only from the loaded cache.
std::optional<MapTripNarrative> MapTripSummaryStore::narrative(const QString& dayID, MapAINarrativeStyle style) const {
  if (auto it = narratives_.find(narrativeKey(dayID, style)); it != narratives_.end()) return *it;
  if (auto it = narratives_.find(dayID); it != narratives_.end()) return *it;
  return std::nullopt;
}

bool MapTripSummaryStore::isLoading(const QString& dayID, MapAINarrativeStyle style) const {
  return loading_.contains(narrativeKey(dayID, style));
}

// Stays 0 until the first forced request for this day and style, and rises by one with each.
qint64 MapTripSummaryStore::variant(const QString& dayID, MapAINarrativeStyle style) const {
  return variantCounter_.value(narrativeKey(dayID, style), 0);
}

// Prefers the list of the last completed request. Otherwise it builds one entry per stop from the
// coordinate cache, with an empty optional where no name is known, so positions still match
// day.stops.
std::vector<std::optional<QString>> MapTripSummaryStore::stopPlaces(const MapDay& day) const {
  if (auto it = stopPlacesByDay_.find(day.id); it != stopPlacesByDay_.end() && !it->empty()) return *it;
  Places out;
  for (const MapDayStop& stop : day.stops) {
    auto hit = placeCache_.find(MapAICache::placeKey(stop.center.latitude, stop.center.longitude));
    out.push_back(hit != placeCache_.end() ? std::optional(*hit) : std::nullopt);
  }
  return out;
}

std::vector<QStringList> MapTripSummaryStore::stopTags(const MapDay& day) const {
  if (auto it = stopTagsByDay_.find(day.id); it != stopTagsByDay_.end() && !it->empty()) return *it;
  Tags out;
  for (const MapDayStop& stop : day.stops) {
    // A stop without a best photo, or one whose photo has no cached tags, gets an empty list,
    // which keeps the result aligned with day.stops.
    out.push_back(stop.bestPhoto ? sceneTagCache_.value(stop.bestPhoto->filePath) : QStringList());
  }
  return out;
}

// Runs in a fixed order: return if the stored result still holds, cancel the older run of the same
// key, drop an outdated narrative, then either stop for a day without photos or register and start
// the new run.
void MapTripSummaryStore::request(const MapDay& day, const std::optional<QString>& dayPlace, const QString& signature,
                                  MapAINarrativeStyle style, bool forceRegenerate) {
  const QString key = narrativeKey(day.id, style);
  // complete() stores this combined form, so it is also what a stored signature has to be compared
  // with.
  const QString signatureKey = signature + QLatin1Char('|') + MapNarrativeStyle::rawValue(style);
  if (!forceRegenerate) {
    // Two things are needed to skip the work: a narrative with the same signature, and a non-empty
    // place list from a request completed in this store's lifetime.
    auto stored = narratives_.find(key);
    auto known = stopPlacesByDay_.find(day.id);
    if (stored != narratives_.end() && stored->signature == signatureKey && known != stopPlacesByDay_.end() &&
        !known->empty()) {
      return;
    }
  }
  // Raises the flag that the older run's place and tag lookups consult. That run may still reach
  // its end, where its outdated token makes complete() ignore it.
  if (auto running = tasks_.take(key)) running->store(true);
  bool touched = false;
  if (forceRegenerate) {
    // A forced request leaves the old narrative in place until the new one replaces it. The raised
    // variant is passed on to the model step.
    variantCounter_[key] = variantCounter_.value(key, 0) + 1;
  } else if (auto stored = narratives_.find(key); stored != narratives_.end() && stored->signature != signatureKey) {
    // The content behind the narrative has changed, so it goes at once and is not shown while the
    // new one is made.
    narratives_.erase(stored);
    touched = true;
  }
  if (day.photos.empty()) {
    // A request left running for this key is dropped with its token.
    if (loading_.remove(key)) touched = true;
    requestTokens_.remove(key);
    if (touched) bump();
    return;
  }
  loading_.insert(key);
  // If request A is followed by B for the same key, the map holds B's token. When A finishes, its
  // token differs, and B's loading mark and flag stay untouched.
  const QUuid token = QUuid::createUuid();
  requestTokens_[key] = token;
  auto cancelled = std::make_shared<std::atomic_bool>(false);
  tasks_[key] = cancelled;
  std::optional<Places> knownPlaces;
  if (auto it = stopPlacesByDay_.find(day.id); it != stopPlacesByDay_.end()) knownPlaces = *it;
  std::optional<Tags> knownTags;
  if (auto it = stopTagsByDay_.find(day.id); it != stopTagsByDay_.end()) knownTags = *it;
  bump();
  QPointer<MapTripSummaryStore> self(this);
  auto done = [self, key, token, day, signatureKey](MapTripNarrative narrative, Places places, Tags tags) {
    if (self) self->complete(key, token, day, signatureKey, Outcome{std::move(places), std::move(tags), std::move(narrative)});
  };
  // Runs up to its first wait and returns. The task object is discarded, but a QCoro task keeps
  // running without it.
  runRequest(self, std::move(done), day, dayPlace, style, forceRegenerate, variantCounter_.value(key, 0), placeCache_,
             sceneTagCache_, std::move(knownPlaces), std::move(knownTags), services_, cancelled);
}

void MapTripSummaryStore::complete(const QString& key, const QUuid& token, const MapDay& day,
                                   const QString& signatureKey, Outcome outcome) {
  // A key whose token was removed yields a null id, which differs from any created one, so a
  // request dropped for a day without photos ends here too.
  if (requestTokens_.value(key) != token) return;
  loading_.remove(key);
  tasks_.remove(key);
  requestTokens_.remove(key);
  outcome.narrative.signature = signatureKey;
  narratives_[key] = outcome.narrative;
  // The shorter length bounds the loop, so a result list that does not match the stops cannot be
  // read past its end. Missing and blank names are not cached and can be looked up again later.
  for (size_t i = 0; i < std::min(day.stops.size(), outcome.places.size()); ++i) {
    const auto& place = outcome.places[i];
    if (place && !place->isEmpty()) {
      placeCache_[MapAICache::placeKey(day.stops[i].center.latitude, day.stops[i].center.longitude)] = *place;
    }
  }
  for (size_t i = 0; i < std::min(day.stops.size(), outcome.tags.size()); ++i) {
    if (!outcome.tags[i].isEmpty() && day.stops[i].bestPhoto) {
      sceneTagCache_[day.stops[i].bestPhoto->filePath] = outcome.tags[i];
    }
  }
  // Moved only now, because the loops above still read both lists.
  stopPlacesByDay_[day.id] = std::move(outcome.places);
  stopTagsByDay_[day.id] = std::move(outcome.tags);
  bump();
  save();
}

// Variant counters and per-day lists are left out, so they start afresh with the next store.
void MapTripSummaryStore::save() const {
  // A failed write keeps what is in memory; the next completion tries again.
  cache_.save(MapAIPersistedCache{narratives_, placeCache_, sceneTagCache_});
}

void MapTripSummaryStore::bump() {
  // Raised before the signal, so a handler that reads the property already gets the new number.
  ++revision_;
  emit changed();
}
