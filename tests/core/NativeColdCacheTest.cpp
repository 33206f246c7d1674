#include "core/NativeColdCache.h"
#include "core/Paths.h"

#include "EventLoop.h"
#include "FakeService.h"
#include "Settle.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

class NativeColdCacheTest : public ::testing::Test {
 protected:
  void SetUp() override { clearColdCache(); }

  static QString slot(const QString& module, const QString& key) {
    return Paths::coldCacheDir() + QLatin1Char('/') + module + QLatin1Char('/') + key;
  }
  static QStringList revisionFiles(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral("rev_*.json")}, QDir::Files, QDir::Name);
  }
  static void save(const QString& module, qint64 revision, const QString& key, const QByteArray& bytes) {
    await(NativeColdCache::save(module, revision, key, bytes));
  }
  static std::optional<ColdCacheEnvelope> load(const QString& module, const QString& key,
                                               std::optional<qint64> preferred = {}) {
    return await(NativeColdCache::loadLatest(module, key, preferred));
  }
  static QByteArray answer(qint64 revision) { return QStringLiteral(R"({"groups":[],"rev":%1})").arg(revision).toUtf8(); }
  static void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }
};

TEST_F(NativeColdCacheTest, NothingIsSavedWithoutARevisionOrBytes) {
  save(QStringLiteral("bursts"), 0, QStringLiteral("library"), answer(1));
  save(QStringLiteral("bursts"), -4, QStringLiteral("library"), answer(1));
  save(QStringLiteral("bursts"), 3, QStringLiteral("library"), QByteArray());
  EXPECT_FALSE(QFileInfo::exists(Paths::coldCacheDir() + QStringLiteral("/bursts")));
  EXPECT_EQ(load(QStringLiteral("bursts"), QStringLiteral("library")), std::nullopt);
}

TEST_F(NativeColdCacheTest, SlotKeepsTheThreeHighestRevisions) {
  const QString folder = slot(QStringLiteral("bursts"), QStringLiteral("library"));
  struct Step {
    qint64 revision;
    QStringList expected;
  };
  const Step steps[] = {
      {7, {"rev_7.json"}},
      {8, {"rev_7.json", "rev_8.json"}},
      {9, {"rev_7.json", "rev_8.json", "rev_9.json"}},
      {10, {"rev_10.json", "rev_8.json", "rev_9.json"}},
      {12, {"rev_10.json", "rev_12.json", "rev_9.json"}},
      {5, {"rev_10.json", "rev_12.json", "rev_9.json"}},  // an older answer is pruned at once
  };
  for (const Step& step : steps) {
    save(QStringLiteral("bursts"), step.revision, QStringLiteral("library"), answer(step.revision));
    EXPECT_EQ(revisionFiles(folder), step.expected) << step.revision;
  }
  const auto latest = load(QStringLiteral("bursts"), QStringLiteral("library"));
  ASSERT_TRUE(latest);
  EXPECT_EQ(latest->dbRevision, 12);
  EXPECT_EQ(latest->rawJSON, answer(12));
  // No temporary file is left behind by a save that went through.
  EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 3);
}

TEST_F(NativeColdCacheTest, SavingAStoredRevisionReplacesIt) {
  save(QStringLiteral("gps_missing"), 5, QStringLiteral("local-150"), "{\"a\":1}");
  save(QStringLiteral("gps_missing"), 5, QStringLiteral("local-150"), "{\"a\":2}");
  EXPECT_EQ(revisionFiles(slot(QStringLiteral("gps_missing"), QStringLiteral("local-150"))),
            QStringList{QStringLiteral("rev_5.json")});
  EXPECT_EQ(load(QStringLiteral("gps_missing"), QStringLiteral("local-150"))->rawJSON, QByteArray("{\"a\":2}"));
}

TEST_F(NativeColdCacheTest, PreferredRevisionTable) {
  for (qint64 revision : {10, 11, 12}) save(QStringLiteral("duplicates"), revision, QStringLiteral("k"), answer(revision));
  struct Case {
    std::optional<qint64> preferred;
    qint64 loaded;
  };
  const Case cases[] = {{std::nullopt, 12}, {10, 10}, {11, 11}, {13, 12}, {0, 12}, {-1, 12}};
  for (const Case& c : cases) {
    const auto envelope = load(QStringLiteral("duplicates"), QStringLiteral("k"), c.preferred);
    ASSERT_TRUE(envelope);
    EXPECT_EQ(envelope->dbRevision, c.loaded) << c.preferred.value_or(-99);
  }
}

TEST_F(NativeColdCacheTest, UnreadableFilesFallBackToTheNextRevisionAndStay) {
  const QString folder = slot(QStringLiteral("bursts"), QStringLiteral("library"));
  for (qint64 revision : {20, 21}) save(QStringLiteral("bursts"), revision, QStringLiteral("library"), answer(revision));
  const auto good = load(QStringLiteral("bursts"), QStringLiteral("library"));
  ASSERT_TRUE(good);
  writeFile(folder + QStringLiteral("/rev_23.json"), "{not json");
  // Valid JSON but without "savedAt": not an envelope.
  writeFile(folder + QStringLiteral("/rev_22.json"), R"({"dbRevision":22,"filterKey":"library","rawJSON":"e30="})");
  // A hidden file (a save in progress) is never read.
  writeFile(folder + QStringLiteral("/.rev_99_ABCDEF12.tmp"), good->toFileBytes());

  auto envelope = load(QStringLiteral("bursts"), QStringLiteral("library"));
  ASSERT_TRUE(envelope);
  EXPECT_EQ(envelope->dbRevision, 21);
  envelope = load(QStringLiteral("bursts"), QStringLiteral("library"), 23);
  ASSERT_TRUE(envelope);
  EXPECT_EQ(envelope->dbRevision, 21);
  EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/rev_23.json")));
  EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/rev_22.json")));

  writeFile(folder + QStringLiteral("/rev_21.json"), "");
  writeFile(folder + QStringLiteral("/rev_20.json"), "[]");
  EXPECT_EQ(load(QStringLiteral("bursts"), QStringLiteral("library")), std::nullopt);
}

TEST_F(NativeColdCacheTest, NamesAreSanitisedIntoOneFolderLevelEach) {
  const QString module = QStringLiteral("du p/l:λ-x_y");
  const QString key = QStringLiteral("../scope.local");
  save(module, 3, key, answer(3));
  EXPECT_EQ(revisionFiles(slot(QStringLiteral("du_p_l_λ-x_y"), QStringLiteral("___scope_local"))),
            QStringList{QStringLiteral("rev_3.json")});
  const auto envelope = load(module, key);
  ASSERT_TRUE(envelope);
  EXPECT_EQ(envelope->filterKey, key);  // stored as the caller gave it
}

TEST_F(NativeColdCacheTest, EnvelopeFileHoldsTheAnswerAsBase64) {
  const QByteArray body = R"({"groups":[{"id":"g1","files":["/p/a.jpg"]}],"total":1})";
  const QDateTime before = QDateTime::currentDateTimeUtc();
  save(QStringLiteral("bursts"), 42, QStringLiteral("library"), body);

  QFile file(slot(QStringLiteral("bursts"), QStringLiteral("library")) + QStringLiteral("/rev_42.json"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray text = file.readAll();
  EXPECT_FALSE(text.contains('\n'));
  const QJsonObject object = QJsonDocument::fromJson(text).object();
  EXPECT_EQ(object.value("dbRevision").toInteger(-1), 42);
  EXPECT_EQ(object.value("filterKey").toString(), "library");
  EXPECT_TRUE(object.value("savedAt").isDouble());
  // Seconds since 2001-01-01 UTC.
  EXPECT_NEAR(object.value("savedAt").toDouble(), before.toSecsSinceEpoch() - 978307200.0, 5.0);
  EXPECT_EQ(object.value("rawJSON").toString(), QString::fromLatin1(body.toBase64()));

  const auto envelope = load(QStringLiteral("bursts"), QStringLiteral("library"));
  ASSERT_TRUE(envelope);
  EXPECT_EQ(envelope->dbRevision, 42);
  EXPECT_EQ(envelope->filterKey, "library");
  EXPECT_EQ(envelope->rawJSON, body);
  EXPECT_LE(std::abs(envelope->savedAt.msecsTo(before)), 5000);
  EXPECT_EQ(QJsonDocument::fromJson(envelope->rawJSON), QJsonDocument::fromJson(body));
}

TEST(NativeColdCacheService, RevisionStateTable) {
  FakeService service;
  struct Case {
    int status;
    QByteArray body;
    std::optional<qint64> revision;
  };
  const Case cases[] = {
      {200, R"({"db_revision": 42, "change_seq": 7})", 42},
      {200, R"({"db_revision": 42})", 42},
      {200, R"({})", std::nullopt},
      {200, R"({"db_revision": "42"})", std::nullopt},
      {503, R"({"db_revision": 42})", std::nullopt},
  };
  for (const Case& c : cases) {
    service.on(QStringLiteral("GET"), QStringLiteral("api/cache/revision-state"), {c.status, c.body});
    EXPECT_EQ(await(NativeColdCache::fetchCurrentRevision(service.baseUrl())), c.revision) << c.body.constData();
  }
}

TEST(NativeColdCacheService, GuardTable) {
  FakeService service;
  struct Case {
    int status;
    QByteArray body;
    NativeColdCache::GuardVerdict verdict;
  };
  const Case cases[] = {
      {200, R"({"ok": true, "expected": 42, "current_db_revision": 42})", {true, 42}},
      {200, R"({"ok": false, "expected": 42, "current_db_revision": 45})", {false, 45}},
      // The verdict is the service's; the revisions are not compared here.
      {200, R"({"ok": true, "expected": 42, "current_db_revision": 45})", {true, 45}},
      {200, R"({"ok": true, "current_db_revision": 42})", {false, 0}},
      {409, R"({"ok": true, "expected": 42, "current_db_revision": 42})", {false, 0}},
  };
  for (const Case& c : cases) {
    service.on(QStringLiteral("POST"), QStringLiteral("api/cache/revision-guard"), {c.status, c.body});
    EXPECT_EQ(await(NativeColdCache::verifyRevisionGuard(service.baseUrl(), 42)), c.verdict) << c.body.constData();
  }
  const auto requests = service.requests(QStringLiteral("POST"), QStringLiteral("api/cache/revision-guard"));
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(QJsonDocument::fromJson(requests.back().body).object(),
            QJsonObject({{"expected_db_revision", 42}}));
  EXPECT_EQ(requests.back().headers.value("content-type"), "application/json");
}

TEST(NativeColdCacheService, NoServiceGivesNothing) {
  const QUrl closed(QStringLiteral("http://127.0.0.1:1"));
  EXPECT_EQ(await(NativeColdCache::fetchCurrentRevision(closed)), std::nullopt);
  EXPECT_EQ(await(NativeColdCache::verifyRevisionGuard(closed, 3)), (NativeColdCache::GuardVerdict{false, 0}));
}

}  // namespace
