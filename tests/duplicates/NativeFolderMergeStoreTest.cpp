#include "duplicates/NativeFolderMergeStore.h"

#include "core/Json.h"
#include "core/NotificationHub.h"
#include "core/Settings.h"

#include "EventLoop.h"
#include "FakeService.h"
#include "ManualClock.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

QByteArray bytes(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

QJsonObject folder(const QString& path, qint64 photos) {
  return {{"path", path}, {"name", path.section('/', -1)}, {"photo_count", photos}};
}

QJsonObject pair(const QString& a, const QString& b) {
  return {{"id", a + "|" + b},       {"folder_a", folder(a, 10)},  {"folder_b", folder(b, 8)},
          {"shared_groups", 5},      {"photo_count", 18},          {"redundant_files", 5},
          {"reclaimable_bytes", 1024}};
}

QJsonObject pairsReply(const QJsonArray& pairs) { return {{"pairs", pairs}}; }

QJsonObject plan(bool canTrash, qint64 copies = 3) {
  return {{"target", folder("/lib/A", 10)},       {"source", folder("/lib/B", 8)},  {"copy_count", copies},
          {"copy_bytes", 3000},                   {"skipped_duplicate_files", 5},   {"skipped_bytes", 5000},
          {"source_can_trash", canTrash}};
}

QJsonObject job(const QString& state, std::optional<qint64> copied = std::nullopt) {
  QJsonObject object{{"job_id", "j1"}, {"state", state}, {"total_files", 3}};
  if (copied) object["copied_files"] = *copied;
  return object;
}

class NativeFolderMergeStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Settings::shared().remove(NativeFolderMergeStore::kTrashSourceKey);
    service.on("GET", "api/folders/backup-pairs", {200, bytes(pairsReply({pair("/lib/A", "/lib/B")}))});
  }
  // A store with the pair loaded and the plan A <- B on show.
  void planned(NativeFolderMergeStore& s, bool canTrash) {
    await(s.load(true));
    service.on("GET", "api/folders/merge/plan", {200, bytes(plan(canTrash))});
    await(s.buildPlan("/lib/A", "/lib/B"));
    ASSERT_TRUE(s.activePlan());
  }
  // Moves virtual time one poll ahead and waits for that poll's answer.
  void poll(int expectedReads) {
    clock.advance(NativeFolderMergeStore::kPollInterval);
    ASSERT_TRUE(runUntil([&] { return service.count("GET", "api/folders/merge/status") >= expectedReads; }));
    // The answer is taken in once the loop waits again (or has ended).
    ASSERT_TRUE(runUntil([&] { return clock.sleepers() > 0 || !store.isExecuting(); }));
  }

  FakeService service;
  ManualClock clock;
  NativeFolderMergeStore store{service.baseUrl(), DuplicateStoragePolicy(), clock};
};

TEST_F(NativeFolderMergeStoreTest, LoadsPairsInOrderAndKeepsThemThroughAFailure) {
  await(store.load(false));
  const auto requests = service.requests("GET", "api/folders/backup-pairs");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].query, (QList<std::pair<QString, QString>>{
                                   {"limit", "16"}, {"min_shared", "3"}, {"scope", "local"}, {"protect_external_backups", "true"}}));
  ASSERT_EQ(store.pairs().size(), 1u);
  EXPECT_EQ(store.totalPairs(), 1);  // no total_pairs: the pairs received
  EXPECT_TRUE(store.hasLoadedOnce());

  service.on("GET", "api/folders/backup-pairs", {500, "{}"});
  await(store.load(true));
  EXPECT_EQ(store.errorMessage().value_or(""), "读取相似文件夹失败：服务器响应无效（HTTP 500）。");
  EXPECT_EQ(store.pairs().size(), 1u);

  // A policy change empties the list at once and drops the answer of the load before it.
  service.on("GET", "api/folders/backup-pairs", {200, bytes(pairsReply({pair("/x", "/y")})), 200ms});
  auto late = store.load(true);
  store.setStoragePolicy({DuplicateStoragePolicy::Scope::all, true});
  EXPECT_TRUE(store.pairs().empty());
  EXPECT_FALSE(store.isLoading());
  await(std::move(late));
  EXPECT_TRUE(store.pairs().empty());
  EXPECT_FALSE(store.hasLoadedOnce());
}

TEST_F(NativeFolderMergeStoreTest, PlansOnlyLoadedPairsAndShowsTheServicesRefusal) {
  await(store.load(false));
  await(store.buildPlan("/lib/A", "/lib/A"));
  await(store.buildPlan("/lib/A", "/elsewhere"));
  EXPECT_EQ(service.count("GET", "api/folders/merge/plan"), 0);
  EXPECT_FALSE(store.isPlanning());

  const struct {
    FakeService::Reply reply;
    QString error;
  } failures[] = {
      {{409, R"({"detail":"源文件夹位于目标文件夹之内，不能合并。"})"}, "源文件夹位于目标文件夹之内，不能合并。"},
      {{400, "not json"}, "合并方案生成失败"},
      {{400, R"({"detail":7})"}, "合并方案生成失败"},
      {{200, R"({"target":{}})"}, "合并方案生成失败：未能读取数据，因为它的格式不正确。"},
  };
  for (const auto& f : failures) {
    service.on("GET", "api/folders/merge/plan", f.reply);
    await(store.buildPlan("/lib/B", "/lib/A"));
    EXPECT_EQ(store.planError().value_or(""), f.error);
    EXPECT_FALSE(store.activePlan());
  }
  service.on("GET", "api/folders/merge/plan", {200, bytes(plan(true))});
  await(store.buildPlan("/lib/A", "/lib/B"));
  EXPECT_EQ(service.requests("GET", "api/folders/merge/plan").back().query,
            (QList<std::pair<QString, QString>>{{"target_folder", "/lib/A"},
                                                {"source_folder", "/lib/B"},
                                                {"scope", "local"},
                                                {"protect_external_backups", "true"}}));
  ASSERT_TRUE(store.activePlan());
  EXPECT_EQ(store.activePlan()->id(), "/lib/A|/lib/B");
  EXPECT_FALSE(store.planError());
}

TEST_F(NativeFolderMergeStoreTest, TheTrashChoiceIsRememberedButNeverSentForASourceThatMustStay) {
  store.setTrashSourceAfter(true);
  EXPECT_TRUE(NativeFolderMergeStore(service.baseUrl(), {}, clock).trashSourceAfter());

  planned(store, false);
  service.on("POST", "api/folders/merge/start", {409, R"({"detail":"已有文件夹合并正在进行，请等它完成。"})"});
  await(store.startMerge());
  const auto body = QJsonDocument::fromJson(service.requests("POST", "api/folders/merge/start").back().body).object();
  EXPECT_EQ(body.value("trash_source_after"), QJsonValue(false));
  EXPECT_EQ(body.value("source_folder").toString(), "/lib/B");
  EXPECT_EQ(store.planError().value_or(""), "已有文件夹合并正在进行，请等它完成。");
  EXPECT_FALSE(store.activeJob());
  EXPECT_FALSE(store.isExecuting());
}

TEST_F(NativeFolderMergeStoreTest, FollowsTheJobThroughAFailedReadToItsEnd) {
  planned(store, true);
  store.setTrashSourceAfter(true);
  int hints = 0;
  NotificationHub::shared().observe(Notifications::TaskActivityHint, &store, [&](const QVariantMap&) { ++hints; });
  service.on("POST", "api/folders/merge/start", {200, bytes(job("starting"))});
  service.onSequence("GET", "api/folders/merge/status",
                     {{200, bytes(job("running", 1))}, {503, "{}"}, {200, bytes(job("running", 2))},
                      {200, bytes(QJsonObject{{"job_id", "j1"}, {"state", "done"}, {"copied_files", 3}, {"source_trashed", true}})}});
  int completions = 0;
  qint64 pairLoadsAtCompletion = -1;
  await(store.startMerge([&] {
    ++completions;
    pairLoadsAtCompletion = service.count("GET", "api/folders/backup-pairs");
  }));
  EXPECT_EQ(QJsonDocument::fromJson(service.requests("POST", "api/folders/merge/start").back().body).object().value("trash_source_after"),
            QJsonValue(true));
  EXPECT_TRUE(store.isExecuting());
  EXPECT_EQ(hints, 1);
  store.dismissPlan();  // refused while the job runs
  EXPECT_TRUE(store.activePlan());

  poll(1);
  EXPECT_EQ(store.activeJob()->copiedFiles, 1);
  poll(2);
  EXPECT_EQ(store.planError().value_or(""), NativeFolderMergeStore::kRetryNotice);
  EXPECT_EQ(store.activeJob()->copiedFiles, 1);
  clock.advance(NativeFolderMergeStore::kRetryPause);
  poll(3);
  EXPECT_FALSE(store.planError());
  const int loadsBefore = service.count("GET", "api/folders/backup-pairs");
  poll(4);
  ASSERT_TRUE(runUntil([&] { return completions == 1; }));
  EXPECT_EQ(pairLoadsAtCompletion, loadsBefore + 1);
  EXPECT_EQ(store.statusToast().value_or(""), "智能合并完成（补齐 3 张），多余文件夹已安全移入回收站");
  EXPECT_FALSE(store.isExecuting());
  EXPECT_EQ(hints, 2);
  clock.advance(5s);
  EXPECT_EQ(service.count("GET", "api/folders/merge/status"), 4);
}

// A service that restarted forgets its jobs: the sheet is released instead of held for ever.
TEST_F(NativeFolderMergeStoreTest, AJobTheServiceForgotEndsAsAnErrorThatCanBeDismissed) {
  planned(store, true);
  service.on("POST", "api/folders/merge/start", {200, bytes(job("running"))});
  service.on("GET", "api/folders/merge/status", {404, R"({"detail":"找不到这个合并任务（服务可能已重启）。"})"});
  await(store.startMerge());
  poll(1);
  ASSERT_TRUE(store.activeJob());
  EXPECT_EQ(store.activeJob()->state, "error");
  EXPECT_EQ(store.activeJob()->error.value_or(""), "找不到这个合并任务（服务可能已重启）。");
  EXPECT_FALSE(store.isExecuting());
  store.dismissPlan();
  EXPECT_FALSE(store.activePlan());
  EXPECT_FALSE(store.activeJob());
}

TEST(NativeFolderMergeRecords, DerivedTexts) {
  FolderBackupPair p;
  p.folderA.photoCount = 120;
  p.folderB.photoCount = 45;
  EXPECT_EQ(p.smallerCount(), 45);
  p.folderB.photoCount.reset();
  EXPECT_EQ(p.smallerCount(), 1);
  const struct {
    qint64 shared, a, b, percent;
  } overlaps[] = {{45, 45, 45, 100}, {60, 45, 90, 100}, {1, 8, 8, 13}, {1, 200, 300, 1}, {0, 5, 5, 0}};
  for (const auto& o : overlaps) {
    p.sharedGroups = o.shared;
    p.folderA.photoCount = o.a;
    p.folderB.photoCount = o.b;
    EXPECT_EQ(p.overlapPercent(), o.percent) << o.shared << "/" << o.a;
  }
  const struct {
    qint64 bytes;
    const char* folder;
    const char* pair;
  } sizes[] = {{-5, "0 KB", "-0 KB"},          {0, "0 KB", "0 KB"},
               {1048575, "1024 KB", "1024 KB"}, {1048576, "1.0 MB", "1.0 MB"},
               {1073741824, "1.00 GB", "1.00 GB"}};
  for (const auto& s : sizes) {
    EXPECT_EQ(BackupFolderInfo::folderSizeText(s.bytes), s.folder);
    if (s.bytes >= 0) {
      EXPECT_EQ(FolderBackupPair::pairSizeText(s.bytes), s.pair);
    }
  }
  BackupFolderInfo info{"/x/Trip", "Trip", QString(), {}, {}, {}, {}, {}, {}};
  EXPECT_EQ(info.displayLabel(), "Trip");
  EXPECT_FALSE(json::decode<FolderMergePlan>(R"({"target":{"path":"/a","name":"a"},"source":{"path":"/b","name":"b"},
      "copy_count":1,"copy_bytes":1,"skipped_duplicate_files":0,"skipped_bytes":0})"));
  EXPECT_EQ(NativeFolderMergeStore::completionMessage({"j", "done", {}, {}, {}, {}, {}, true, QString(), {}, {}, {}, {}, {}}),
            "智能合并完成（补齐 0 张），多余文件夹已安全移入回收站");
}

}  // namespace
