#include "core/Paths.h"
#include "core/ServiceHttp.h"

#include "CoreServiceProcess.h"
#include "EventLoop.h"
#include "MediaFixtures.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// A real service over the clients' data folder, and a card of photos ingested through it to
// <base>/Pictures/Import with a backup destination at <base>/Pictures/Second (a name that
// says nothing of a backup: the ingest is what tells).
class DuplicatesKeptBackupsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QDir(service.dataDir()).removeRecursively();
    ASSERT_TRUE(service.start()) << service.output().toStdString();
  }
  void TearDown() override { QDir(base).removeRecursively(); }

  void ingestCard(const QString& folder, int photos) {
    base = Paths::home() + "/" + folder;
    QDir(base).removeRecursively();
    pictures = base + "/Pictures";
    const QString card = base + "/Card/EOS_DIGITAL";
    for (int i = 0; i < photos; ++i) {
      ASSERT_TRUE(fixtures::writeJpeg(card + QStringLiteral("/DCIM/100EOS/IMG_%1.JPG").arg(i), 60 + i, 40,
                                      {.dateTimeOriginal = "2024:06:0" + QString::number(i + 1) + " 10:00:00", .model = "EOS R5"}));
    }
    const QJsonObject body{{"source_path", card},          {"primary_target", pictures + "/Import"},
                           {"backup_target", pictures + "/Second"}, {"template", "flat_ymd"},
                           {"allow_offline_backup_degrade", false}};
    ASSERT_EQ(await(ServiceHttp::postJson(url("api/ingest/start"), body, 30s)).status, 200);
    ASSERT_TRUE(runUntil([&] {
      const HttpReply reply = await(ServiceHttp::get(url("api/ingest/status"), 10s));
      return QJsonDocument::fromJson(reply.body).object().value("status").toString() == "completed";
    }, 60s));
  }
  QUrl url(const QString& path, const ServiceHttp::Query& query = {}) const {
    return ServiceHttp::endpoint(service.baseUrl(), path, query);
  }
  // A duplicates reply ("api/duplicates/strict", "api/duplicates/cleanup-plan") under the policy.
  QJsonObject duplicates(const QString& route) const {
    return QJsonDocument::fromJson(await(ServiceHttp::get(url(route, policy), 30s)).body).object();
  }

  const ServiceHttp::Query policy{{"scope", "local"}, {"protect_external_backups", "true"}, {"photography_only", "false"}};
  CoreServiceProcess service;
  QString base, pictures;
};

// A card ingested to two destinations, then the whole picture folder indexed: the copies the
// ingest wrote to its backup destination are a backup made on purpose, not clutter.
TEST_F(DuplicatesKeptBackupsTest, AnIngestsBackupDestinationIsNeverOfferedForCleanupButMayBePickedByHand) {
  ingestCard("KeptBackups", 4);
  ASSERT_TRUE(service.scanFolder(pictures)) << service.output().toStdString();

  const QJsonObject page = duplicates("api/duplicates/strict");
  const QJsonArray groups = page.value("exact_duplicates").toArray();
  ASSERT_EQ(groups.size(), 4) << QJsonDocument(page).toJson().toStdString();
  for (const auto& g : groups) {
    const QJsonObject group = g.toObject();
    EXPECT_TRUE(group.value("keep").toObject().value("file_path").toString().startsWith(pictures + "/Import/"));
    EXPECT_TRUE(group.value("to_delete").toArray().isEmpty());
    ASSERT_EQ(group.value("kept_backups").toArray().size(), 1);
    EXPECT_TRUE(group.value("kept_backups")[0].toObject().value("file_path").toString().startsWith(pictures + "/Second/"));
  }
  EXPECT_EQ(page.value("kept_backup_files").toInt(), 4);

  // The one-click plan moves nothing of it.
  const QJsonObject plan = duplicates("api/duplicates/cleanup-plan");
  EXPECT_EQ(plan.value("total_delete_files").toInt(), 0);
  EXPECT_TRUE(plan.value("groups").toArray().isEmpty());
  EXPECT_EQ(plan.value("kept_backup_files").toInt(), 4);

  // The user's own pick of one backup copy is moved, the copy that stays checked first.
  const QString picked = groups[0].toObject().value("kept_backups")[0].toObject().value("file_path").toString();
  const HttpReply moved =
      await(ServiceHttp::postJson(url("api/duplicates/trash", policy), {{"file_paths", QJsonArray{picked}}}, 30s));
  ASSERT_EQ(moved.status, 200) << moved.body.toStdString();
  EXPECT_EQ(QJsonDocument::fromJson(moved.body).object().value("trashed_count").toInt(), 1) << moved.body.toStdString();
  EXPECT_FALSE(QFileInfo::exists(picked));
}

// The index may learn an ingest's backup copies before the working ones: here the user renamed
// the trip's folder after both were indexed, so its copies are new to the index. The working
// copies stay all the same, and the one-click plan moves none of them.
TEST_F(DuplicatesKeptBackupsTest, TheWorkingCopyStaysWhenTheIndexLearntTheIngestsBackupFirst) {
  ingestCard("KeepWorking", 3);
  ASSERT_TRUE(service.scanFolder(pictures)) << service.output().toStdString();
  ASSERT_TRUE(QDir().rename(pictures + "/Import", pictures + "/京都之旅"));
  ASSERT_TRUE(service.scanFolder(pictures)) << service.output().toStdString();

  const QJsonObject page = duplicates("api/duplicates/strict");
  const QJsonArray groups = page.value("exact_duplicates").toArray();
  ASSERT_EQ(groups.size(), 3) << QJsonDocument(page).toJson().toStdString();
  for (const auto& g : groups) {
    const QJsonObject group = g.toObject();
    EXPECT_TRUE(group.value("keep").toObject().value("file_path").toString().startsWith(pictures + "/京都之旅/"))
        << QJsonDocument(group).toJson().toStdString();
    EXPECT_TRUE(group.value("to_delete").toArray().isEmpty());
    ASSERT_EQ(group.value("kept_backups").toArray().size(), 1);
    EXPECT_TRUE(group.value("kept_backups")[0].toObject().value("file_path").toString().startsWith(pictures + "/Second/"));
  }
  const QJsonObject plan = duplicates("api/duplicates/cleanup-plan");
  EXPECT_EQ(plan.value("total_delete_files").toInt(), 0) << QJsonDocument(plan).toJson().toStdString();
}

}  // namespace
