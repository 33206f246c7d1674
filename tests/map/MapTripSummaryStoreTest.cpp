/*
 * Runs the store that produces a day's narrative and checks what it shows, keeps and drops when
 * requests repeat, overlap or follow a restart. A request draws on place lookups, scene tags and a
 * language model, which the fixture replaces with scripted answers; without a model answer the
 * text comes from a template. Tests usually wait until nothing is loading and then read the
 * narrative. Its signature, the caller's text plus the style, decides whether a later request has
 * to run again. The cache lives in the fixture's temporary directory, so a second store built from
 * the same fixture starts with what the first one wrote.
 */
#include "map/MapNarrativeModel.h"
#include "map/MapTripSummaryStore.h"

#include "EventLoop.h"
#include "Settle.h"
#include "MapCurationTestDays.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

#include <deque>

using namespace curationtest;
using namespace std::chrono_literals;

namespace {

// Hands out its answers in order, and nothing once the queue is empty, which sends the store to
// its template. It starts as NotEnabled, so a test that wants the model asked must set the state
// first. The temperature is recorded even when there is no answer, so the list also counts the
// calls.
class ScriptedModel : public ondevice::LanguageModel {
 public:
  ondevice::Availability state = ondevice::Availability::NotEnabled;
  std::deque<std::optional<QString>> answers;
  std::vector<double> temperatures;

  QCoro::Task<ondevice::Availability> availability() override { co_return state; }
  QCoro::Task<std::optional<QString>> respond(QString, QString, ondevice::GenerationOptions options) override {
    temperatures.push_back(options.temperature);
    std::optional<QString> answer;
    if (!answers.empty()) {
      answer = answers.front();
      answers.pop_front();
    }
    co_return answer;
  }
};

// Place lookups answer from a queue of (name, delay); the last entry repeats.
struct Fixture {
  QTemporaryDir dir;
  ScriptedModel model;
  std::deque<std::pair<QString, std::chrono::milliseconds>> names{{t("外滩"), 1ms}};
  // Raised when a lookup starts, while placeAnswers is raised when it ends; the difference is the
  // number of lookups still sleeping.
  int placeCalls = 0;
  int placeAnswers = 0;

  MapTripSummaryStore::Services services() {
    MapTripSummaryStore::Services s;
    s.places = [this](double, double) -> QCoro::Task<std::optional<QString>> {
      ++placeCalls;
      // The entry is copied and taken off the queue before the sleep. The order in which lookups
      // start, not the order in which they end, therefore decides who gets which name, and
      // overlapping lookups cannot disturb each other.
      auto [name, delay] = names.front();
      if (names.size() > 1) names.pop_front();
      co_await QCoro::sleepFor(delay);
      ++placeAnswers;
      co_return name;
    };
    s.tags = [](QString, int) -> QCoro::Task<QStringList> { co_return QStringList{t("街巷漫步")}; };
    s.model = &model;
    return s;
  }
  // The services hold pointers to this fixture, so it must outlive the store; the tests declare it
  // first for that reason.
  std::unique_ptr<MapTripSummaryStore> store() {
    return std::make_unique<MapTripSummaryStore>(MapAICache(dir.path()), services());
  }
  // Every request started has run to its end: its lookups answered, its analysis back.
  void settle() {
    // Events go first, because a request that has not reached its first lookup leaves both counts
    // equal and the wait below would end too early.
    drainEvents();
    ASSERT_TRUE(runUntil([&] { return placeAnswers == placeCalls; }));
    ASSERT_TRUE(runUntilIdle());
  }
};

MapDay sampleDay(const QString& id = QStringLiteral("2024-05-01")) {
  // Photos a and b form the first stop, c and d the second. The photos' 600, 3600 and 4200 are
  // seconds and match the stops' 10, 60 and 70 minutes.
  MapDay d = withStops(day({{"a", 0, 0}, {"b", 0, 600}, {"c", 2, 3600}, {"d", 2, 4200}}, 2), {{{0, 1}, 0, 10}, {{2, 3}, 60, 70, t("风光"), 2}});
  d.id = id;
  return d;
}

// The key under which the cache file holds this narrative: the day's id, a bar and the style.
const QString kJournal = QStringLiteral("2024-05-01|journal");

}  // namespace

TEST(MapTripSummaryStoreTest, TemplateNarrativeIsStoredAndSkippedWhenUnchanged) {
  Fixture f;
  auto store = f.store();
  const MapDay d = sampleDay();
  store->request(d, std::nullopt, QStringLiteral("sig"), MapAINarrativeStyle::Journal, false);
  // Read before any event loop turn, so request itself must mark the day as loading. Otherwise the
  // wait for an empty list below could succeed before any work had begun.
  EXPECT_TRUE(store->isLoading(d.id, MapAINarrativeStyle::Journal));
  ASSERT_TRUE(runUntil([&] { return store->loading().isEmpty(); }));
  const auto n = store->narrative(d.id, MapAINarrativeStyle::Journal);
  ASSERT_TRUE(n);
  EXPECT_EQ(n->signature, QStringLiteral("sig|journal"));
  EXPECT_TRUE(n->title.contains(t("外滩"))) << n->title.toStdString();
  // The scripted model is not enabled here, so the label has to be one other than the model's.
  EXPECT_NE(n->engineLabel, QString::fromUtf8(MapNarrativeModel::kEngineLabel));
  EXPECT_EQ(store->stopPlaces(d).size(), 2u);
  EXPECT_EQ(store->stopTags(d)[0], QStringList{t("街巷漫步")});

  // The file holds the narrative, the places and the tags.
  QFile file(MapAICache(f.dir.path()).cachePath());
  // Opened as soon as loading is empty, so the cache must be on disk by then.
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QJsonObject json = QJsonDocument::fromJson(file.readAll()).object();
  EXPECT_TRUE(json.value("narratives").toObject().contains(kJournal));
  EXPECT_FALSE(json.value("places").toObject().isEmpty());
  EXPECT_FALSE(json.value("sceneTags").toObject().isEmpty());

  // Same signature, places known: nothing happens.
  const int revision = store->revision();
  const int calls = f.placeCalls;
  // No event loop turn follows, so the checks below show that request turned the call down itself
  // and did not just start work that ended quickly.
  store->request(d, std::nullopt, QStringLiteral("sig"), MapAINarrativeStyle::Journal, false);
  EXPECT_EQ(store->revision(), revision);
  EXPECT_TRUE(store->loading().isEmpty());
  EXPECT_EQ(f.placeCalls, calls);
}

TEST(MapTripSummaryStoreTest, RestartKeepsStoredNarrativeWhileItRunsAgain) {
  Fixture f;
  const MapDay d = sampleDay();
  {
    auto store = f.store();
    store->request(d, std::nullopt, QStringLiteral("sig"), MapAINarrativeStyle::Journal, false);
    ASSERT_TRUE(runUntil([&] { return store->loading().isEmpty(); }));
  }
  auto store = f.store();
  ASSERT_TRUE(store->narrative(d.id, MapAINarrativeStyle::Journal));
  // Stop names come from the persisted place cache before any request.
  EXPECT_EQ(store->stopPlaces(d)[0], t("外滩"));
  // A new store runs an unchanged signature once more, where the store that made the text would
  // skip it. The stored text must stay on show in the meantime.
  store->request(d, std::nullopt, QStringLiteral("sig"), MapAINarrativeStyle::Journal, false);
  EXPECT_TRUE(store->isLoading(d.id, MapAINarrativeStyle::Journal));
  EXPECT_TRUE(store->narrative(d.id, MapAINarrativeStyle::Journal));
  ASSERT_TRUE(runUntil([&] { return store->loading().isEmpty(); }));
  EXPECT_TRUE(store->narrative(d.id, MapAINarrativeStyle::Journal));
}

TEST(MapTripSummaryStoreTest, ChangedSignatureClearsForcedKeepsAndWarms) {
  Fixture f;
  // The model is available but its queue is empty: it is asked, gives nothing, and the template
  // writes the text.
  f.model.state = ondevice::Availability::Available;
  auto store = f.store();
  const MapDay d = sampleDay();
  store->request(d, std::nullopt, QStringLiteral("one"), MapAINarrativeStyle::Journal, false);
  ASSERT_TRUE(runUntil([&] { return store->loading().isEmpty(); }));
  const auto first = store->narrative(d.id, MapAINarrativeStyle::Journal);

  store->request(d, std::nullopt, QStringLiteral("one"), MapAINarrativeStyle::Journal, true);
  EXPECT_EQ(store->narrative(d.id, MapAINarrativeStyle::Journal), first);  // still shown
  // The variant goes up as soon as the forced request is made, not when its text arrives.
  EXPECT_EQ(store->variant(d.id, MapAINarrativeStyle::Journal), 1);
  ASSERT_TRUE(runUntil([&] { return store->loading().isEmpty(); }));
  // Two requests make two calls, so an empty answer is not followed by a second try.
  ASSERT_EQ(f.model.temperatures.size(), 2u);
  EXPECT_DOUBLE_EQ(f.model.temperatures[0], MapNarrativeModel::kTemperature);
  EXPECT_DOUBLE_EQ(f.model.temperatures[1], MapNarrativeModel::kForcedTemperature);
  // The model gave nothing, so the template turned its journal title with the variant.
  EXPECT_NE(store->narrative(d.id, MapAINarrativeStyle::Journal)->title, first->title);

  store->request(d, std::nullopt, QStringLiteral("two"), MapAINarrativeStyle::Journal, false);
  // Unlike the forced request above, a changed signature removes the old text within the call,
  // before the new one is ready.
  EXPECT_FALSE(store->narrative(d.id, MapAINarrativeStyle::Journal));
  ASSERT_TRUE(runUntil([&] { return store->loading().isEmpty(); }));
  EXPECT_EQ(store->narrative(d.id, MapAINarrativeStyle::Journal)->signature, QStringLiteral("two|journal"));
}

TEST(MapTripSummaryStoreTest, OnlyTheNewestRequestApplies) {
  Fixture f;
  // The first request's lookups are slow and name another place.
  f.names = {{t("旧地"), 300ms}, {t("新天地"), 1ms}};
  auto store = f.store();
  const MapDay d = sampleDay();
  store->request(d, std::nullopt, QStringLiteral("a"), MapAINarrativeStyle::Journal, false);
  // Waiting here ties the slow name to request a. If b came before that lookup, b could take the
  // slow entry from the queue itself.
  ASSERT_TRUE(runUntil([&] { return f.placeCalls > 0; }));  // its slow lookup is under way
  store->request(d, std::nullopt, QStringLiteral("b"), MapAINarrativeStyle::Journal, false);
  ASSERT_TRUE(runUntil([&] { return store->narrative(d.id, MapAINarrativeStyle::Journal).has_value(); }));
  // Loading follows the newest request. The task of a may still be asleep in its 300 ms lookup
  // without counting as loading.
  EXPECT_TRUE(store->loading().isEmpty());
  f.settle();  // the first task finishes and is dropped
  const auto n = store->narrative(d.id, MapAINarrativeStyle::Journal);
  // Checked after the late task has ended, because a result of a written over that of b would show
  // only now.
  EXPECT_EQ(n->signature, QStringLiteral("b|journal"));
  EXPECT_FALSE(n->title.contains(t("旧地"))) << n->title.toStdString();
}

TEST(MapTripSummaryStoreTest, DayWithoutPhotosStartsNothing) {
  Fixture f;
  // The slow lookup keeps the first request running while the second one arrives.
  f.names = {{t("外滩"), 300ms}};
  auto store = f.store();
  const MapDay d = sampleDay();
  store->request(d, std::nullopt, QStringLiteral("a"), MapAINarrativeStyle::Journal, false);
  MapDay empty = d;
  empty.photos.clear();
  empty.stops.clear();
  // The empty day has the same id, so it takes the place of the running request and ends its
  // loading mark. As a forced request it still raises the variant, though it starts no work.
  store->request(empty, std::nullopt, QStringLiteral("a"), MapAINarrativeStyle::Journal, true);
  EXPECT_TRUE(store->loading().isEmpty());
  EXPECT_EQ(store->variant(d.id, MapAINarrativeStyle::Journal), 1);
  // A missing narrative proves something only once the slow lookup has ended, since before that
  // the text would be missing anyway.
  f.settle();
  EXPECT_FALSE(store->narrative(d.id, MapAINarrativeStyle::Journal));
}

TEST(MapTripSummaryStoreTest, TwoStylesSideBySide) {
  Fixture f;
  auto store = f.store();
  const MapDay d = sampleDay();
  store->request(d, std::nullopt, QStringLiteral("s"), MapAINarrativeStyle::Journal, false);
  store->request(d, std::nullopt, QStringLiteral("s"), MapAINarrativeStyle::Social, false);
  // Loading is kept per day and style, so the second request stands beside the first and does not
  // replace it.
  EXPECT_EQ(store->loading().size(), 2);
  ASSERT_TRUE(runUntil([&] { return store->loading().isEmpty(); }));
  const auto journal = store->narrative(d.id, MapAINarrativeStyle::Journal);
  const auto social = store->narrative(d.id, MapAINarrativeStyle::Social);
  ASSERT_TRUE(journal && social);
  EXPECT_NE(journal->body, social->body);
  EXPECT_EQ(social->signature, QStringLiteral("s|social"));
}

TEST(MapTripSummaryStoreTest, ModelNarrativeRepeatingItsTitleTakesTheHeadline) {
  Fixture f;
  f.model.state = ondevice::Availability::Available;
  // The answer has a labelled title and body, and the body opens by repeating the title.
  f.model.answers = {t("标题：外滩漫步\n正文：外滩漫步，沿着外滩一路向北，江风很轻，镜头里都是老建筑的立面和傍晚的光线，走到尽头再回望整条江岸。")};
  auto store = f.store();
  const MapDay d = sampleDay();
  store->request(d, std::nullopt, QStringLiteral("s"), MapAINarrativeStyle::Journal, false);
  ASSERT_TRUE(runUntil([&] { return store->loading().isEmpty(); }));
  const auto n = store->narrative(d.id, MapAINarrativeStyle::Journal);
  ASSERT_TRUE(n);
  // The label shows that the model's answer was accepted; a rejected one would have left template
  // text under a different label.
  EXPECT_EQ(n->engineLabel, QString::fromUtf8(MapNarrativeModel::kEngineLabel));
  EXPECT_EQ(n->signature, QStringLiteral("s|journal"));
}

TEST(MapTripSummaryStoreTest, RegeneratedNarrativeStaysForTheSameDayAndPlace) {
  Fixture f;
  auto store = f.store();
  const MapDay d = sampleDay();
  // The map view's signature names the day's place; a regeneration sends the same one.
  const QString atBund = QStringLiteral("v5|") + t("外滩") + QStringLiteral("|2024-05-01|4|2|0.0|0.0|-");
  store->request(d, t("外滩"), atBund, MapAINarrativeStyle::Journal, false);
  ASSERT_TRUE(runUntil([&] { return store->loading().isEmpty(); }));
  const auto first = store->narrative(d.id, MapAINarrativeStyle::Journal);
  // Forced with an unchanged signature, so the same request runs again and only the variant
  // differs.
  store->request(d, t("外滩"), atBund, MapAINarrativeStyle::Journal, true);
  ASSERT_TRUE(runUntil([&] { return store->loading().isEmpty(); }));
  const auto regenerated = store->narrative(d.id, MapAINarrativeStyle::Journal);
  ASSERT_TRUE(regenerated);
  EXPECT_NE(regenerated->title, first->title);
  // The variant is not part of the signature. If it were, the next plain request would find a
  // mismatch and throw the regenerated text away.
  EXPECT_EQ(regenerated->signature, atBund + QStringLiteral("|journal"));

  // The next request for the day (another day picked and this one again, a style switch back)
  // keeps the regenerated text: nothing runs, nothing changes.
  const int revision = store->revision();
  store->request(d, t("外滩"), atBund, MapAINarrativeStyle::Journal, false);
  EXPECT_TRUE(store->loading().isEmpty());
  EXPECT_EQ(store->revision(), revision);
  EXPECT_EQ(store->narrative(d.id, MapAINarrativeStyle::Journal), regenerated);

  // A signature without the place is another request: the old text goes at once.
  store->request(d, std::nullopt, QStringLiteral("v5|-|2024-05-01|4|2|0.0|0.0|-"), MapAINarrativeStyle::Journal, false);
  // Read before the event loop turns, so it is the call itself that removes the text.
  EXPECT_FALSE(store->narrative(d.id, MapAINarrativeStyle::Journal));
  // Lets the last request end before store and fixture go out of scope, since its lookups still
  // use the fixture's counters.
  ASSERT_TRUE(runUntil([&] { return store->loading().isEmpty(); }));
}
