/*
 * Drives the map store against a fake HTTP service, a fake photo library and a clock moved by
 * hand. Each test sets the replies, calls a store method, and checks both the published state and
 * the requests counted by the service. The store's polls sleep on the manual clock, so a test
 * waits for a sleeper to appear, advances the time, and then sees the next request. Network
 * replies still need the event loop, which runUntil() and settle() run; a count checked for
 * "nothing more" is read after settle().
 */
#include "map/NativeMapStore.h"

#include "CoreServiceProcess.h"
#include "EventLoop.h"
#include "Settle.h"
#include "FakeService.h"
#include "ManualClock.h"
#include "MapTestPoints.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <thread>

using namespace std::chrono_literals;

namespace {

const QString kStats = QStringLiteral("api/map/stats");
const QString kPhotos = QStringLiteral("api/map/photos");
const QString kBackfill = QStringLiteral("api/map/backfill");
const QString kEnrich = QStringLiteral("api/map/ai-enrich");
const QString kImport = QStringLiteral("api/map/apple-locations");

// One shape serves both the GPS and the AI counters; stats() places it under either key.
QByteArray progress(bool running, int processed, int total) {
  return QStringLiteral(R"({"running":%1,"processed":%2,"total":%3,"found":0})")
      .arg(running ? "true" : "false")
      .arg(processed)
      .arg(total)
      .toUtf8();
}

// Arguments left out drop their key from the body altogether, so tests can tell a missing counter
// from a zero.
QByteArray stats(int pending, std::optional<int> aiPending = std::nullopt, QByteArray gps = {}, QByteArray ai = {}) {
  QByteArray body = "{\"total_photos\":100,\"geotagged\":40,\"pending\":" + QByteArray::number(pending);
  if (aiPending) body += ",\"ai_pending\":" + QByteArray::number(*aiPending);
  if (!gps.isEmpty()) body += ",\"gps_index\":" + gps;
  if (!ai.isEmpty()) body += ",\"map_ai\":" + ai;
  return body + "}";
}

// All photos lie at one spot, one minute apart in list order from 09:00, so they fall on one day
// and in one trip. Passing another sharpness changes the points without touching names, places or
// times.
QByteArray photos(const QStringList& names, const char* extra = "", double sharpness = 10) {
  QJsonArray list;
  int minute = 0;
  for (const QString& name : names) {
    list.append(QJsonObject{{"file_path", "/p/" + name},
                            {"file_name", name},
                            {"capture_time", QStringLiteral("2024:05:01 09:%1:00").arg(minute++, 2, 10, QLatin1Char('0'))},
                            {"latitude", 31.23},
                            {"longitude", 121.47},
                            {"sharpness_score", sharpness}});
  }
  // Drops the closing brace, splices in the extra text and closes again. The extra must therefore
  // be empty or start with a comma.
  QByteArray body = QJsonDocument(QJsonObject{{"photos", list}}).toJson(QJsonDocument::Compact);
  body.chop(1);
  return body + extra + "}";
}

// Starts with a comma because photos() splices it in after the photo list.
const char* kArchive = R"(,"archive":{"total_photos":3,"total_days":1,"located_days":1,"trip_count":0,
    "loose_day_count":1,"loose_photo_count":3,"trips":[]})";

// Stands in for the system photo library: tests fill in the fields, and both calls hand back
// copies of them.
class FakeLibrary final : public MapPhotoLibrary {
 public:
  // Copies are returned by name: GCC 12 moves a member named in co_return.
  QCoro::Task<std::vector<MapPhotoPoint>> fetchGeotaggedPoints(int limit) override {
    lastLimit = limit;
    std::vector<MapPhotoPoint> copy = points;
    co_return copy;
  }
  // The reports come from a second thread, so the store has to take them off its own thread. The
  // join makes sure that all were made before the result is returned.
  QCoro::Task<PhotoLibraryLocationResult> buildLocationPayload(std::function<void(qint64)> report) override {
    std::thread([&] {
      for (const qint64 n : reports) report(n);
    }).join();
    // A wait holds the result back until the test advances the clock; with none, the call finishes
    // without sleeping.
    if (wait.count() > 0) co_await clock->sleep(wait);
    PhotoLibraryLocationResult copy = result;
    co_return copy;
  }

  std::vector<MapPhotoPoint> points;
  int lastLimit = 0;
  std::vector<qint64> reports;
  PhotoLibraryLocationResult result{ApplePhotoLocationPayload{}, std::nullopt};
  // Must be set before a wait is used; the fixture does it in SetUp().
  Clock* clock = nullptr;
  Clock::Duration wait{0};
};

class NativeMapStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Fixes the grouping of digits, so that texts such as "1,200" do not depend on the machine.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    library.clock = &clock;
    // Both readings can be started and the photo list is empty unless a test says otherwise. The
    // counters have no default reply, so a test that needs them sets its own.
    fake.on("POST", kBackfill, {200, R"({"status":"started"})"});
    fake.on("POST", kEnrich, {200, R"({"status":"started"})"});
    fake.on("GET", kPhotos, {200, photos({})});
    store = std::make_unique<NativeMapStore>(fake.baseUrl(), clock, library);
  }
  // Every request on its way has arrived and been answered, and what the answers started has run.
  void settle() { ASSERT_TRUE(runUntilIdle()); }
  QStringList names() const { return maptest::names(store->points()); }
  // Publishes the given counters through a run that needs no AI reading.
  void showStats(const QByteArray& body) {
    fake.on("GET", kStats, {200, body});
    await(store->enrichAIIfNeeded());
  }

  FakeService fake;
  ManualClock clock;
  FakeLibrary library;
  // Declared last and so destroyed first, while the service, clock and library it was built with
  // still exist.
  std::unique_ptr<NativeMapStore> store;
};

TEST_F(NativeMapStoreTest, FirstLoadStartsOneReadingOfEachKind) {
  // 50 photos wait for GPS and 3 for AI, and no reading runs, so the load has reason to start
  // both.
  fake.on("GET", kStats, {200, stats(50, 3, progress(false, 0, 0))});
  QSignalSpy loading(store.get(), &NativeMapStore::isLoadingChanged);
  await(store->load());
  EXPECT_FALSE(store->isLoading());
  // On and off again: one signal each.
  EXPECT_EQ(loading.count(), 2);
  EXPECT_EQ(store->stats().pending, 50);
  // The requests may still be on their way when load() returns, so they are waited for and not
  // counted at once.
  ASSERT_TRUE(runUntil([&] { return fake.count("POST", kBackfill) == 1 && fake.count("POST", kEnrich) == 1; }));
  settle();
  EXPECT_TRUE(store->backfillStarted());
  EXPECT_FALSE(store->errorMessage());

  // The map is still empty, so a second load runs: the reading is not started twice, the AI
  // run is.
  await(store->load());
  ASSERT_TRUE(runUntil([&] { return fake.count("POST", kEnrich) == 2; }));
  settle();
  EXPECT_EQ(fake.count("POST", kBackfill), 1);

  // A reading that runs is followed, not started.
  NativeMapStore other(fake.baseUrl(), clock, library);
  fake.on("GET", kStats, {200, stats(50, 0, progress(true, 1, 50))});
  await(other.load());
  // A sleeper on the clock is the poll waiting for its next look.
  ASSERT_TRUE(runUntil([&] { return clock.sleepers() == 1; }));
  settle();
  EXPECT_EQ(fake.count("POST", kBackfill), 1);
  EXPECT_TRUE(other.isBackfilling());
}

// A first scan fills the index after the map's first load found nothing: the map follows the
// index as it changes, read at most every ten seconds while the scan runs (the last change
// never lost), and out of sight it catches up when it comes back to the front.
TEST_F(NativeMapStoreTest, FollowsTheIndexAsAScanFillsIt) {
  fake.on("GET", kStats, {200, stats(0, 0)});
  await(store->load());
  ASSERT_TRUE(store->points().empty());
  const auto fetches = [&] { return fake.count("GET", kPhotos); };
  // Later counts are relative to this one, however many fetches the first load made.
  const int loaded = fetches();

  fake.on("GET", kPhotos, {200, photos({"a.jpg"})});
  // Both flags true stand for a scan still running and a map in sight.
  store->indexChanged(true, true);
  ASSERT_TRUE(runUntil([&] { return names() == QStringList{"a.jpg"}; }));
  fake.on("GET", kPhotos, {200, photos({"a.jpg", "b.jpg"})});
  // Two more changes inside the ten seconds merge: no fetch now, and a single one when the time is
  // up.
  store->indexChanged(true, true);
  store->indexChanged(true, true);
  settle();
  EXPECT_EQ(fetches(), loaded + 1);
  clock.advance(10s);
  ASSERT_TRUE(runUntil([&] { return names().size() == 2; }));
  settle();
  EXPECT_EQ(fetches(), loaded + 2);

  fake.on("GET", kPhotos, {200, photos({"a.jpg", "b.jpg", "c.jpg"})});
  // With the scan over and the map out of sight, nothing is fetched; the store just notes that it
  // is behind.
  store->indexChanged(false, false);
  settle();
  EXPECT_EQ(fetches(), loaded + 2);
  EXPECT_TRUE(store->isBehindIndex());
  store->cameToFront();
  ASSERT_TRUE(runUntil([&] { return names().size() == 3; }));
  // The first return has caught up, so a second one finds nothing to do and the total stays at
  // three.
  store->cameToFront();
  settle();
  EXPECT_EQ(fetches(), loaded + 3);
}

TEST_F(NativeMapStoreTest, ServiceDownIsReportedAndLoadRunsAgain) {
  // Nothing listens on a free port, so the connection fails.
  const QUrl down(QStringLiteral("http://127.0.0.1:%1").arg(CoreServiceProcess::freePort()));
  NativeMapStore offline(down, clock, library);
  await(offline.load());
  EXPECT_EQ(offline.errorMessage(), "地图服务未连接：未能连接到服务器。");
  EXPECT_FALSE(offline.isLoading());
  // A failed load must leave the loading flag clear, or this second load would not run; its two
  // signals show that it did.
  QSignalSpy loading(&offline, &NativeMapStore::isLoadingChanged);
  await(offline.load());
  EXPECT_EQ(loading.count(), 2);

  // A reading that cannot be asked for is not followed.
  await(offline.startBackfill());
  // The attempt counts as started even though the request failed.
  EXPECT_TRUE(offline.backfillStarted());
  EXPECT_EQ(offline.errorMessage(), "未能连接到服务器。");
  EXPECT_EQ(clock.sleepers(), 0);

  // A photo list that cannot be read is said, not shown as an empty map.
  fake.on("GET", kStats, {200, stats(0, 0)});
  // The entry has a latitude but no longitude, which makes the whole list unreadable.
  fake.on("GET", kPhotos, {200, R"({"photos":[{"file_path":"/a","file_name":"a","latitude":1}]})"});
  await(store->load());
  EXPECT_EQ(store->errorMessage(), "未能读取数据，因为它的格式不正确。");
  // The counters were read all the same, and the failed photo list does not undo them.
  EXPECT_EQ(store->stats().totalPhotos, 100);
}

TEST_F(NativeMapStoreTest, SnapshotIsPublishedOnlyWhenItChanged) {
  fake.on("GET", kPhotos, {200, photos({"a.jpg", "b.jpg", "c.jpg"}, kArchive)});
  QSignalSpy published(store.get(), &NativeMapStore::photoSnapshotChanged);
  // The task yields an error text if there is one; an empty result means success.
  EXPECT_FALSE(await(store->fetchPhotos()));
  EXPECT_EQ(published.count(), 1);
  EXPECT_EQ(library.lastLimit, 20000);
  EXPECT_EQ(names(), (QStringList{"a.jpg", "b.jpg", "c.jpg"}));
  ASSERT_EQ(store->days().size(), 1u);
  EXPECT_EQ(store->trips().size(), 1u);
  EXPECT_EQ(store->archive().totalPhotos, 3);
  const QUuid revision = store->indexRevision();

  // The same reply again gives an equal snapshot, so no signal goes out.
  await(store->fetchPhotos());
  EXPECT_EQ(published.count(), 1);
  fake.on("GET", kPhotos, {200, photos({"a.jpg", "b.jpg", "c.jpg"})});  // no archive: the last one stays
  await(store->fetchPhotos());
  EXPECT_EQ(published.count(), 1);
  QByteArray archive(kArchive);
  // Only the archive differs: it is published, but the revision stays because the points are the
  // same.
  archive.replace("\"total_photos\":3", "\"total_photos\":4");
  fake.on("GET", kPhotos, {200, photos({"a.jpg", "b.jpg", "c.jpg"}, archive)});
  await(store->fetchPhotos());
  EXPECT_EQ(published.count(), 2);
  EXPECT_EQ(store->indexRevision(), revision);
  EXPECT_EQ(store->archive().totalPhotos, 4);
  // A sharpness of 11 in place of 10 changes the points, and with them the revision.
  fake.on("GET", kPhotos, {200, photos({"a.jpg", "b.jpg", "c.jpg"}, archive, 11)});
  await(store->fetchPhotos());
  EXPECT_EQ(published.count(), 3);
  EXPECT_NE(store->indexRevision(), revision);

  // Counters in the reply: a progress alone keeps the counts.
  fake.on("GET", kPhotos, {200, photos({"a.jpg"}, R"(,"gps_index":{"running":true,"processed":2,"total":9,"found":1})")});
  await(store->fetchPhotos());
  EXPECT_EQ(store->stats().pending, 0);
  EXPECT_EQ(store->stats().gpsIndex->processed, 2);
}

TEST_F(NativeMapStoreTest, LibraryPointsJoinAnEmptyMapInASecondPublication) {
  // The common start is 05.01 08:00, so 86,400 + 7,200 seconds later is 05.02 10:00, matching the
  // texts given here. That is a day after the service's photo, hence two days below.
  library.points = {MapPhotoPoint::make("phasset://L1", "系统相册 · 05.02 10:00", QStringLiteral("2024-05-02 10:00:00"),
                                        QStringLiteral("系统相册"), QStringLiteral("系统相册"), 35, 135,
                                        QStringLiteral("风光与纪实"), 12.0, 4000, 3000, maptest::at(86400 + 7200))};
  fake.on("GET", kPhotos, {200, photos({"a.jpg"}, kArchive)});
  QSignalSpy published(store.get(), &NativeMapStore::photoSnapshotChanged);
  await(store->fetchPhotos());
  // The service's points go out first and the library's follow, so the map does not wait for the
  // library.
  EXPECT_EQ(published.count(), 2);
  EXPECT_EQ(store->points().size(), 2u);
  EXPECT_EQ(store->points().front().filePath, "phasset://L1");  // newest first
  EXPECT_EQ(store->days().size(), 2u);

  // The reply holds a.jpg alone, yet the library point that joined before is not dropped for it;
  // that would have been a third publication.
  await(store->fetchPhotos());  // the same again on a map with points: nothing new
  EXPECT_EQ(published.count(), 2);
}

TEST_F(NativeMapStoreTest, OnlyTheNewestPhotoFetchPublishes) {
  // The first reply is held back by 400 ms and arrives after the second, so the older fetch is the
  // last to finish.
  fake.onSequence("GET", kPhotos, {{200, photos({"old.jpg"}), 400ms}, {200, photos({"new.jpg"})}});
  QCoro::Task<std::optional<QString>> first = store->fetchPhotos();
  // The second fetch must not start before the first request has arrived, or the two could take
  // each other's replies.
  ASSERT_TRUE(runUntil([&] { return fake.count("GET", kPhotos) == 1; }));
  QCoro::Task<std::optional<QString>> second = store->fetchPhotos();
  EXPECT_FALSE(await(std::move(second)));
  // An overtaken fetch ends quietly: no error, and its photos are thrown away.
  EXPECT_FALSE(await(std::move(first)));
  EXPECT_EQ(names(), QStringList{"new.jpg"});
}

TEST_F(NativeMapStoreTest, GpsReadingIsFollowedEvery1Point2SecondsThenPhotosOnce) {
  // Three looks at the counters: 1 of 3, 2 of 3, then finished.
  fake.onSequence("GET", kStats,
                  {{200, stats(3, 0, progress(true, 1, 3))},
                   {200, stats(2, 0, progress(true, 2, 3))},
                   {200, stats(0, 0, progress(false, 3, 3))}});
  QCoro::Task<> backfill = store->startBackfill();
  ASSERT_TRUE(runUntil([&] { return clock.sleepers() == 1; }));
  EXPECT_EQ(store->progressLabel(), "读取 GPS 1 / 3");
  EXPECT_NEAR(store->progress(), 1.0 / 3, 1e-12);

  // A second reading started meanwhile takes over; the first poll ends at its next wake.
  QCoro::Task<> again = store->startBackfill();
  // Two sleepers: the new poll and the old one, which does not yet know that it was replaced.
  ASSERT_TRUE(runUntil([&] { return clock.sleepers() == 2; }));
  EXPECT_EQ(fake.count("GET", kStats), 2);
  // One millisecond short of the interval, so nobody may ask yet.
  clock.advance(1199ms);
  settle();
  EXPECT_EQ(fake.count("GET", kStats), 2);
  // Now both polls wake. The old one ends without asking; the new one makes the third look, sees
  // the end and fetches the photos. If both went on, the counts below would be higher.
  clock.advance(1ms);
  ASSERT_TRUE(runUntil([&] { return fake.count("GET", kPhotos) == 1; }));
  await(std::move(again));
  await(std::move(backfill));
  settle();
  EXPECT_EQ(fake.count("GET", kStats), 3);
  EXPECT_EQ(fake.count("GET", kPhotos), 1);
  EXPECT_EQ(fake.count("POST", kBackfill), 2);
  EXPECT_FALSE(store->isBackfilling());
  EXPECT_EQ(store->progressLabel(), "读取 GPS 3 / 3");
  EXPECT_FALSE(store->errorMessage());
}

TEST_F(NativeMapStoreTest, AIReadingOnlyWhenPhotosWaitForIt) {
  // Nothing waits: one look at the counters.
  showStats(stats(0));
  EXPECT_EQ(fake.count("GET", kStats), 1);
  EXPECT_EQ(fake.count("POST", kEnrich), 0);

  // Forty wait but the reading does not start: nothing more.
  fake.onSequence("GET", kStats, {{200, stats(0, 40)}, {200, stats(0, 40, {}, progress(false, 0, 0))}});
  await(store->enrichAIIfNeeded());
  EXPECT_EQ(fake.count("POST", kEnrich), 1);
  EXPECT_EQ(fake.count("GET", kStats), 3);
  EXPECT_EQ(store->aiProgressLabel(), "AI 等待读图");

  // It runs: followed every 0.9 s, then the photos once.
  fake.onSequence("GET", kStats,
                  {{200, stats(0, 40)}, {200, stats(0, 30, {}, progress(true, 10, 40))},
                   {200, stats(0, 0, {}, progress(false, 40, 40))}});
  // Counts start again from zero for this run.
  fake.clearRequests();
  QCoro::Task<> run = store->enrichAIIfNeeded();
  ASSERT_TRUE(runUntil([&] { return clock.sleepers() == 1; }));
  EXPECT_EQ(store->aiProgressLabel(), "AI 读图 10 / 40");
  EXPECT_TRUE(store->isAIEnriching());
  clock.advance(899ms);
  settle();
  // One look before the start request and one after it; the third waits for the full 900 ms.
  EXPECT_EQ(fake.count("GET", kStats), 2);
  clock.advance(1ms);
  await(std::move(run));
  EXPECT_EQ(fake.count("GET", kStats), 3);
  EXPECT_EQ(fake.count("GET", kPhotos), 1);
  EXPECT_EQ(store->aiProgressLabel(), "AI 读图 40 / 40");
}

TEST_F(NativeMapStoreTest, ProgressTexts) {
  // Progress is processed over total: 1,200 / 5,000 = 0.24. The odd 7 / 5 is held to 1 while its
  // label keeps the raw numbers, and a total of 0 or missing counters give 0.
  const struct {
    QByteArray stats;
    const char* gps;
    double progress;
    const char* ai;
  } rows[] = {
      {stats(3, std::nullopt, progress(false, 0, 0)), "等待读取 GPS", 0, "AI 已读完"},
      {stats(0, 12, progress(true, 1200, 5000)), "读取 GPS 1,200 / 5,000", 0.24, "AI 等待读图"},
      {stats(0, 0, progress(false, 7, 5)), "读取 GPS 7 / 5", 1, "AI 已读完"},
      {stats(0, 0), "已读取", 0, "AI 已读完"},
  };
  for (const auto& row : rows) {
    // The row with 12 photos waiting does ask for an AI run, but the same counters come back
    // without one, so the wait ends without moving the clock.
    showStats(row.stats);
    EXPECT_EQ(store->progressLabel(), QString::fromUtf8(row.gps)) << row.stats.toStdString();
    EXPECT_DOUBLE_EQ(store->progress(), row.progress);
    EXPECT_EQ(store->aiProgressLabel(), QString::fromUtf8(row.ai));
  }
}

TEST_F(NativeMapStoreTest, LibraryLocationImport) {
  const auto status = [&] { return store->appleLocationStatus().value_or("<none>"); };
  // No access to the library.
  library.result = {std::nullopt, PhotoLibraryIndexError{}};
  await(store->importAppleLocations());
  EXPECT_EQ(status(), "补地点失败：没有系统相册访问权限");
  EXPECT_EQ(store->appleLocationError(), "没有系统相册访问权限");
  EXPECT_FALSE(store->isImportingAppleLocations());

  // Nothing located: no request.
  library.result = {ApplePhotoLocationPayload{}, std::nullopt};
  // An empty result is not an error: the status says so, and the error of the failed import before
  // it is cleared.
  await(store->importAppleLocations());
  EXPECT_EQ(status(), "系统相册里没有读到带地点的照片");
  EXPECT_FALSE(store->appleLocationError());
  EXPECT_EQ(fake.count("POST", kImport), 0);

  // Points sent; the result text, progress on the way, then a refresh.
  library.result = {ApplePhotoLocationPayload{{{"img_1.heic|4032|3024", "img_1.heic", 4032, 3024, "2024-05-01", 31.2, 121.4},
                                               {"img_2.heic|10|10", "img_2.heic", 10, 10, "", -1.5, 2}}},
                    std::nullopt};
  fake.on("POST", kImport, {200, R"({"scanned":2,"matched_points":0,"updated_photos":0,"remaining_unlocated":1200})"});
  fake.on("GET", kStats, {200, stats(0, 0)});
  QStringList texts;
  // Records each status as it changes, since the steps on the way are gone once the import has
  // finished.
  QObject::connect(store.get(), &NativeMapStore::appleLocationStatusChanged, [&] { texts << status(); });
  await(store->importAppleLocations());
  EXPECT_EQ(texts.first(), "正在读取系统相册里的地点…");
  // Nothing was matched here, which has its own wording; the remaining count of 1,200 is grouped.
  EXPECT_EQ(texts.mid(texts.size() - 2),
            (QStringList{"找到 2 个坐标，正在匹配本机图库…", "系统相册找到 2 个坐标，本机图库没有可匹配的照片 · 还剩 1,200 张没有坐标"}));
  const auto sent = fake.requests("POST", kImport);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].headers.value("content-type"), "application/json");
  const QJsonObject first = QJsonDocument::fromJson(sent[0].body).object()["points"].toArray()[0].toObject();
  // Compares the whole object, so an extra or misspelt key fails as well as a wrong value.
  EXPECT_EQ(first, (QJsonObject{{"key", "img_1.heic|4032|3024"}, {"file_name", "img_1.heic"}, {"width", 4032},
                                {"height", 3024}, {"date", "2024-05-01"}, {"latitude", 31.2}, {"longitude", 121.4}}));
  EXPECT_GE(fake.count("GET", kStats), 1);  // refreshed
  EXPECT_FALSE(store->isImportingAppleLocations());

  fake.on("POST", kImport, {200, R"({"scanned":2,"matched_points":2,"updated_photos":1,"remaining_unlocated":0})"});
  await(store->importAppleLocations());
  EXPECT_EQ(status(), "系统相册找到 2 个坐标，补上 1 张 · 还剩 0 张没有坐标");
  // Photos matched but none updated means that they had coordinates already, and the text says
  // that instead of "0 added".
  fake.on("POST", kImport, {200, R"({"scanned":2,"matched_points":2,"updated_photos":0,"remaining_unlocated":0})"});
  await(store->importAppleLocations());
  EXPECT_EQ(status(), "系统相册找到 2 个坐标，匹配到 2 个位置；这些照片已有 GPS");

  // Refused or unreadable answers end the import without a refresh.
  for (const auto& [reply, text] : {std::pair<FakeService::Reply, QString>{{500, "{}"}, "补地点服务返回 500"},
                                    {{200, R"({"scanned":2,"matched_points":0,"updated_photos":0})"},
                                     "未能读取数据，因为它的格式不正确。"}}) {
    fake.on("POST", kImport, reply);
    // Clears earlier refreshes, so that zero looks at the counters proves this import made none.
    fake.clearRequests();
    await(store->importAppleLocations());
    EXPECT_EQ(store->appleLocationError(), text);
    EXPECT_EQ(status(), "补地点失败：" + text);
    EXPECT_EQ(fake.count("GET", kStats), 0);
  }

  // One import at a time; the library's progress shows while it reads.
  library.wait = 1s;
  library.reports = {500, 1000};
  QCoro::Task<> running = store->importAppleLocations();
  // The flag is up as soon as the call returns, before the event loop runs.
  EXPECT_TRUE(store->isImportingAppleLocations());
  ASSERT_TRUE(runUntil([&] { return status() == "已读 1,000 张，找带地点的照片…"; }));
  // Returns at once without the clock moving and leaves the text alone; a real second import would
  // have reset it and slept as well.
  await(store->importAppleLocations());
  EXPECT_EQ(status(), "已读 1,000 张，找带地点的照片…");
  clock.advance(1s);
  await(std::move(running));
  EXPECT_FALSE(store->isImportingAppleLocations());
  // The service still gives the incomplete reply set last in the loop above, so this import ends
  // with that error.
  EXPECT_EQ(status(), "补地点失败：未能读取数据，因为它的格式不正确。");
}

}  // namespace
