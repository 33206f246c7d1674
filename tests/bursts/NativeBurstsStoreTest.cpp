/*
 * Runs the bursts store against a fake service, the cold cache and a hand-driven clock, and checks
 * what it shows, sends and remembers. A load may first show a saved snapshot, which the live
 * answer then replaces along with the groups, kept sets and revision. Trash and undo build on that
 * state: trash sends the frames outside the kept set, and the answer decides how the groups
 * change. Tests register an answer before the call that needs it and replace it for the next step,
 * so the order of these lines matters.
 */
#include "bursts/NativeBurstsStore.h"

#include "core/CrossModuleHandoffCoordinator.h"
#include "core/NativeColdCache.h"
#include "core/Paths.h"

#include "EventLoop.h"
#include "Settle.h"
#include "FakeService.h"
#include "ManualClock.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

QJsonObject frameJson(const QString& path, int recommend = 0) {
  return {{"file_path", path}, {"recommend_keep", recommend}, {"camera_model", "R5"}};
}

// Serves both as the service's answer and as the saved snapshot, so the two share one format.
// Recommendation goes by path, whichever group holds it.
QByteArray listBody(const QList<QStringList>& groups, bool indexUpdated = false, const QSet<QString>& recommended = {}) {
  QJsonArray out;
  for (const auto& g : groups) {
    QJsonArray frames;
    for (const auto& p : g) frames.append(frameJson(p, recommended.contains(p) ? 1 : 0));
    out.append(frames);
  }
  return QJsonDocument(QJsonObject{{"burst_groups", out}, {"index_updated", indexUpdated}}).toJson(QJsonDocument::Compact);
}

QByteArray bytes(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

QStringList paths(const BurstSequenceGroup& g) {
  QStringList out;
  for (const auto& f : g.frames) out << f.filePath;
  return out;
}

// The store is declared last because it takes the service's address and the clock; it is also
// destroyed before them.
class NativeBurstsStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The cold cache outlives a single test, so a snapshot left by one would otherwise be shown by
    // the next.
    clearColdCache();
    service.on("GET", "api/cache/revision-state", {.body = R"({"db_revision": 12})"});
  }
  void load(bool force = false) { await(store.loadLibraryBursts(force)); }
  void loadGroups(const QList<QStringList>& groups, const QSet<QString>& recommended = {}) {
    service.on("GET", "api/bursts", {.body = listBody(groups, false, recommended)});
    load(true);
    ASSERT_FALSE(store.isLoading());
  }

  FakeService service;
  ManualClock clock;
  NativeBurstsStore store{service.baseUrl(), clock};
};

TEST_F(NativeBurstsStoreTest, TheSnapshotShowsFirstThenTheLiveAnswerReplacesItAndIsSaved) {
  await(NativeColdCache::save("bursts", 12, "library", listBody({{"/old/1", "/old/2"}})));
  service.on("GET", "api/bursts", {.body = listBody({{"/a/1", "/a/2"}, {"/single"}, {"/b/1", "/b/2", "/b/3"}}),
                                   .delay = 300ms});
  auto task = store.loadLibraryBursts(false);
  ASSERT_TRUE(runUntil([&] { return !store.groups().empty(); }));
  // An id is the first path, a bar and the frame count.
  EXPECT_EQ(store.groups().front().id, "/old/1|2");
  EXPECT_EQ(store.cachedRevision(), 12);
  EXPECT_TRUE(store.isValidatingCache());
  EXPECT_TRUE(store.isLoading());
  await(std::move(task));

  ASSERT_EQ(store.groups().size(), 2u);  // the single frame is no burst
  EXPECT_EQ(store.totalFrameCount(), 5);
  EXPECT_FALSE(store.cachedRevision());
  EXPECT_FALSE(store.isValidatingCache());
  EXPECT_EQ(store.liveDBRevision(), 12);
  EXPECT_TRUE(store.hasLoadedOnce());
  EXPECT_EQ(service.requests("GET", "api/bursts").front().query.size(), 0);
  const auto saved = await(NativeColdCache::loadLatest("bursts", "library"));
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->dbRevision, 12);
  // The revision is 12 for both copies, so only a path missing from the old snapshot proves that
  // the live answer was saved.
  EXPECT_TRUE(saved->rawJSON.contains("/b/3"));
}

TEST_F(NativeBurstsStoreTest, WithTheServiceDownASnapshotStaysWithAToastAndWithoutOneTheErrorShows) {
  // Loads while the cache is still empty, so there is nothing to fall back on; the second store is
  // made after the snapshot is saved.
  NativeBurstsStore noSnapshot(QUrl(QStringLiteral("http://127.0.0.1:1")), clock);
  await(noSnapshot.loadLibraryBursts(false));
  ASSERT_TRUE(noSnapshot.errorMessage());
  EXPECT_TRUE(noSnapshot.errorMessage()->startsWith("读取连拍序列失败："));
  EXPECT_TRUE(noSnapshot.groups().empty());

  await(NativeColdCache::save("bursts", 12, "library", listBody({{"/old/1", "/old/2"}})));
  NativeBurstsStore offline(QUrl(QStringLiteral("http://127.0.0.1:1")), clock);
  await(offline.loadLibraryBursts(false));
  EXPECT_EQ(offline.groups().size(), 1u);
  EXPECT_FALSE(offline.errorMessage());
  EXPECT_EQ(offline.cachedRevision(), 12);
  EXPECT_FALSE(offline.isShowingStaleCache());  // no live revision known
  EXPECT_TRUE(offline.toastMessage()->startsWith("当前展示离线缓存修订 #12，实时刷新失败："));
}

TEST_F(NativeBurstsStoreTest, AReloadCarriesKeptSetsOverAndANewGroupGetsItsDefault) {
  loadGroups({{"/a/1", "/a/2", "/a/3"}, {"/b/1", "/b/2"}, {"/c/1", "/c/2", "/c/3", "/c/4", "/c/5"}}, {"/c/2", "/c/4"});
  const auto revision = store.groupsRevision();
  // A forced load asks the service to refresh; the unforced one in the first test sent no
  // parameters.
  EXPECT_EQ(service.requests("GET", "api/bursts").back().query, (QList<std::pair<QString, QString>>{{"refresh", "1"}}));
  const auto& c = store.groups()[2];
  // The default keeps the recommended frames, /c/2 and /c/4 here; a group without any, like /a,
  // keeps its first frame.
  EXPECT_EQ(store.keptPaths(c), (QSet<QString>{"/c/2", "/c/4"}));
  EXPECT_EQ(store.keptPaths(store.groups()[0]), (QSet<QString>{"/a/1"}));
  EXPECT_FALSE(store.hasCustomKeptEdits());

  // The kept set of /a grows from its first frame to frames 1 and 3. That of /b is emptied, which
  // has to stay distinct from having no set.
  store.toggleKeep("/a/1|3", "/a/3");
  store.clearKeep(store.groups()[1]);
  EXPECT_TRUE(store.hasCustomKeptEdits());
  // Same answer again, then /a gains a frame: a new id and the default again.
  loadGroups({{"/a/1", "/a/2", "/a/3"}, {"/b/1", "/b/2"}, {"/c/1", "/c/2", "/c/3", "/c/4", "/c/5"}}, {"/c/2", "/c/4"});
  EXPECT_GT(store.groupsRevision(), revision);
  EXPECT_EQ(store.keptPaths(store.groups()[0]), (QSet<QString>{"/a/1", "/a/3"}));
  EXPECT_EQ(store.keptPaths(store.groups()[1]), QSet<QString>{});  // an emptied set stays empty
  // The service now recommends other frames of /c: the untouched default is carried over
  // as it was, not swapped for the new recommendation.
  loadGroups({{"/a/1", "/a/2", "/a/3"}, {"/b/1", "/b/2"}, {"/c/1", "/c/2", "/c/3", "/c/4", "/c/5"}}, {"/c/5"});
  EXPECT_EQ(store.keptPaths(store.groups()[2]), (QSet<QString>{"/c/2", "/c/4"}));
  loadGroups({{"/a/1", "/a/2", "/a/3", "/a/4"}, {"/b/1", "/b/2"}});
  // The fourth frame turns the id /a/1|3 into /a/1|4, so the edited set is no longer found and the
  // default applies. The group /c is missing from this answer, and its set goes with it.
  EXPECT_EQ(store.groups()[0].id, "/a/1|4");
  EXPECT_EQ(store.keptPaths(store.groups()[0]), (QSet<QString>{"/a/1"}));
  EXPECT_FALSE(store.keptPathsByGroup().contains("/c/1|5"));
}

TEST_F(NativeBurstsStoreTest, KeptSetOperations) {
  loadGroups({{"/g/1", "/g/2", "/g/3", "/g/4", "/g/5"}}, {"/g/2", "/g/4"});
  const BurstSequenceGroup g = store.groups()[0];
  BurstSequenceGroup unknown{"/u/1|2", g.frames};
  EXPECT_EQ(store.keptPaths(unknown), QSet<QString>{"/g/2"});  // the fallback holds one frame
  store.keepOnlyRecommended(unknown);
  EXPECT_EQ(store.keptPaths(unknown), (QSet<QString>{"/g/2", "/g/4"}));
  // With no stored set and no known group, toggling starts from an empty set.
  store.toggleKeep("/v/1|2", "/v/1");
  EXPECT_EQ(store.keptPathsByGroup().value("/v/1|2"), QSet<QString>{"/v/1"});
  store.toggleKeep(g.id, "/g/1");
  EXPECT_TRUE(store.hasCustomKeptEdits());
  // Toggling back gives the default of frames 2 and 4 again: the flag follows the sets and does
  // not remember that an edit took place. The sets stored above for the two unlisted ids do not
  // raise it either.
  store.toggleKeep(g.id, "/g/1");
  EXPECT_FALSE(store.hasCustomKeptEdits());
  store.keepAll(g);
  EXPECT_EQ(store.keptPaths(g).size(), 5);
  const auto before = store.keptPathsByGroup();
  store.keepOnlyRecommended(BurstSequenceGroup{"/e|0", {}});
  EXPECT_EQ(store.keptPathsByGroup(), before);
  store.keepAll(BurstSequenceGroup{"/e|0", {}});
  EXPECT_TRUE(store.keptPathsByGroup().value("/e|0").isEmpty());
}

TEST_F(NativeBurstsStoreTest, TrashSendsTheUnkeptFramesInOrderAndAppliesEachKindOfAnswer) {
  const QStringList frames{"/g/1", "/g/2", "/g/3", "/g/4", "/g/5"};
  loadGroups({frames, {"/h/1", "/h/2"}}, {"/g/2", "/g/4"});
  int callbacks = 0;

  // Partial: 2 moved, 1 failed; the group keeps its old id and loses the moved frames.
  service.on("POST", "api/macos/trash",
             {.body = bytes({{"trashed_count", 2},
                             {"trashed_files", QJsonArray{"/g/1", "/g/3"}},
                             {"failed_files", QJsonArray{QJsonObject{{"error", "只读"}}}},
                             {"batch_id", "b1"}})});
  await(store.trashUnselected(store.groups()[0], [&] { ++callbacks; }));
  const auto sent = QJsonDocument::fromJson(service.requests("POST", "api/macos/trash").back().body).object();
  EXPECT_EQ(sent.value("file_paths").toArray(), (QJsonArray{"/g/1", "/g/3", "/g/5"}));
  EXPECT_EQ(paths(store.groups()[0]), (QStringList{"/g/2", "/g/4", "/g/5"}));
  // The id still says five frames although three are left and /g/1 is gone. Kept sets are looked
  // up by id, so a new one would lose the picks.
  EXPECT_EQ(store.groups()[0].id, "/g/1|5");
  EXPECT_EQ(store.toastMessage(), "已移入回收站 2 张，1 张未移走");
  EXPECT_EQ(store.lastTrashBatchID(), "b1");
  EXPECT_EQ(callbacks, 1);

  // Nothing moved: the batch stays and no callback runs.
  service.on("POST", "api/macos/trash", {.body = R"({"trashed_count": 0})"});
  await(store.trashUnselected(store.groups()[0], [&] { ++callbacks; }));
  EXPECT_EQ(store.toastMessage(), "移入回收站失败：文件未移走");
  EXPECT_EQ(store.lastTrashBatchID(), "b1");
  EXPECT_EQ(callbacks, 1);

  // A refusal shows the service's words.
  service.on("POST", "api/macos/trash", {.status = 400, .body = R"({"detail": "file_paths must be a list"})"});
  await(store.trashUnselected(store.groups()[0]));
  EXPECT_EQ(store.toastMessage(), "移入回收站失败：file_paths must be a list");

  // Everything moved, no list of moved files, no batch id: the group goes, undo is not offered.
  service.on("POST", "api/macos/trash", {.body = R"({"trashed_count": 2, "batch_id": ""})"});
  // Emptying the kept set puts both frames up for trash; the count of 2 then equals the number
  // sent, so the whole group goes without a list of files.
  store.clearKeep(store.groups()[1]);
  await(store.trashUnselected(store.groups()[1], [&] { ++callbacks; }));
  EXPECT_EQ(store.groups().size(), 1u);
  EXPECT_EQ(store.toastMessage(), "整组 2 张已移入回收站");
  // Keeping b1 here would let undo restore an older batch than the one just trashed.
  EXPECT_FALSE(store.lastTrashBatchID());
  EXPECT_FALSE(store.keptPathsByGroup().contains("/h/1|2"));
  EXPECT_EQ(callbacks, 2);

  // Every frame kept: nothing is sent.
  const int sentBefore = service.count("POST", "api/macos/trash");
  store.keepAll(store.groups()[0]);
  await(store.trashUnselected(store.groups()[0]));
  EXPECT_EQ(service.count("POST", "api/macos/trash"), sentBefore);
}

TEST_F(NativeBurstsStoreTest, TrashIsRefusedOnAStaleSnapshotOrWhenTheRevisionGuardSaysTheLibraryMoved) {
  await(NativeColdCache::save("bursts", 7, "library", listBody({{"/s/1", "/s/2"}})));
  // Both reads fail, so the store has the snapshot's revision 7 and no live one, which reads as 0.
  service.on("GET", "api/cache/revision-state", {.status = 500, .body = "{}"});
  service.on("GET", "api/bursts", {.status = 500, .body = "oops"});
  load();
  ASSERT_EQ(store.cachedRevision(), 7);
  ASSERT_EQ(store.liveDBRevision(), 0);
  service.on("POST", "api/cache/revision-guard",
             {.body = R"({"ok": false, "expected": 7, "current_db_revision": 8})"});
  // The snapshot is not yet known to be stale, so the guard is asked; its answer supplies revision
  // 8.
  await(store.trashUnselected(store.groups()[0]));
  EXPECT_EQ(store.toastMessage(), "图库刚刚发生变化，已暂停清理并提示刷新核对");
  EXPECT_EQ(store.liveDBRevision(), 8);
  EXPECT_TRUE(store.isShowingStaleCache());
  // Now 7 against 8 marks the snapshot as stale, and the refusal comes with other words, again
  // without a trash request.
  await(store.trashUnselected(store.groups()[0]));
  EXPECT_EQ(store.toastMessage(), "正在展示离线缓存或尚未完成修订核对，请先点击刷新");
  EXPECT_EQ(service.count("POST", "api/macos/trash"), 0);
}

TEST_F(NativeBurstsStoreTest, UndoRestoresAndReloadsAndKeepsAFailedBatch) {
  loadGroups({{"/g/1", "/g/2"}});
  service.on("POST", "api/macos/trash", {.body = R"({"trashed_count": 1, "trashed_files": ["/g/2"], "batch_id": "b9"})"});
  await(store.trashUnselected(store.groups()[0]));
  ASSERT_EQ(store.lastTrashBatchID(), "b9");

  // There is no failed_files list in this answer, and the store takes it as a failure despite the
  // count of 2. The batch is kept for another try.
  service.on("POST", "api/trash/restore", {.body = R"({"restored_count": 2})"});
  await(store.undoLastTrash());
  EXPECT_TRUE(store.toastMessage()->startsWith("撤销恢复失败：")) << store.toastMessage()->toStdString();
  EXPECT_EQ(store.lastTrashBatchID(), "b9");

  const int loads = service.count("GET", "api/bursts");
  int callbacks = 0;
  // Part restored and part failed: the list is reloaded once and without a refresh, and the batch
  // stays so that the rest can be tried again.
  service.on("POST", "api/trash/restore",
             {.body = R"({"restored_count": 3, "failed_files": [{"error": "已存在同名文件"}]})"});
  await(store.undoLastTrash([&] { ++callbacks; }));
  EXPECT_EQ(store.toastMessage(), "已恢复 3 张连拍照片，1 张未恢复");
  EXPECT_EQ(store.lastTrashBatchID(), "b9");
  EXPECT_EQ(callbacks, 1);
  EXPECT_EQ(service.count("GET", "api/bursts"), loads + 1);
  EXPECT_TRUE(service.requests("GET", "api/bursts").back().query.isEmpty());
  EXPECT_EQ(QJsonDocument::fromJson(service.requests("POST", "api/trash/restore").back().body).object().value("batch_id"),
            "b9");

  service.on("POST", "api/trash/restore", {.body = R"({"restored_count": 0, "failed_files": []})"});
  await(store.undoLastTrash());
  EXPECT_EQ(store.toastMessage(), "撤销恢复失败：没有可恢复的照片");
}

TEST_F(NativeBurstsStoreTest, AHandOffNeverMixesWithALibraryLoadThatWasStillOut) {
  // The hand-off's payload is gone: an empty scope, no request.
  HandoffToken stale{QUuid::createUuid(), HandoffSource::gallerySelection, HandoffTarget::bursts, 3, {}, {}};
  await(store.loadHandoffScope(stale));
  EXPECT_TRUE(store.groups().empty());
  EXPECT_EQ(store.handoffExcludedSummary(), "流转会话引用已失效或为空，未回退加载整库");
  EXPECT_EQ(service.count("POST", "api/handoff/resolve"), 0);

  auto& shared = CrossModuleHandoffCoordinator::shared();
  shared.dispatch(HandoffSource::gallerySelection, HandoffTarget::bursts, {}, {"/h/1", "/h/2"});
  const HandoffToken token = *shared.token(HandoffTarget::bursts);
  // The library answer takes 400 ms, so the hand-off started after it can finish first.
  service.on("GET", "api/bursts", {.body = listBody({{"/lib/1", "/lib/2"}}), .delay = 400ms});
  service.on("POST", "api/handoff/resolve",
             {.body = bytes({{"accepted_count", 2},
                             {"excluded_summary", ""},
                             {"db_revision", 30},
                             {"burst_groups", QJsonArray{QJsonArray{frameJson("/h/1"), frameJson("/h/2")}}}})});
  auto library = store.loadLibraryBursts(true);
  // Waits until the library request has reached the service; before that, the hand-off might
  // replace a load that never went out.
  ASSERT_TRUE(runUntil([&] { return service.count("GET", "api/bursts") == 1; }));
  await(store.loadHandoffScope(token));
  await(std::move(library));
  // The late library answer must have had its chance to arrive before the groups are judged.
  ASSERT_TRUE(runUntilIdle());
  ASSERT_EQ(store.groups().size(), 1u);
  EXPECT_EQ(store.groups()[0].id, "/h/1|2");
  EXPECT_EQ(store.activeHandoffToken(), token);
  EXPECT_EQ(store.liveDBRevision(), 30);
  EXPECT_FALSE(store.isLoading());
  const auto sent = QJsonDocument::fromJson(service.requests("POST", "api/handoff/resolve").back().body).object();
  EXPECT_EQ(sent.value("target"), "bursts");
  EXPECT_EQ(sent.value("source"), "gallerySelection");
  // The coordinator is shared by the whole process, so a token left in it would reach later tests.
  shared.clear(HandoffTarget::bursts);
}

// While the service still measures the frames, the list shows at once, is not kept as the
// offline copy, is read again shortly, and an untouched pick follows the new recommendation.
TEST_F(NativeBurstsStoreTest, WhileTheServiceMeasuresTheListIsReadAgainAndUntouchedPicksFollow) {
  // Frames are numbered from 1, so answer(2, false) recommends /m/2 and leaves out the measuring
  // object.
  const auto answer = [](int recommended, bool measuring) {
    QJsonArray frames;
    for (int i = 1; i <= 2; ++i) frames.append(QJsonObject{{"file_path", QStringLiteral("/m/%1").arg(i)}, {"recommend_keep", i == recommended ? 1 : 0}});
    QJsonObject body{{"burst_groups", QJsonArray{frames}}};
    if (measuring) body.insert("measuring", QJsonObject{{"total", 2}, {"measured", 0}});
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
  };
  service.on("GET", "api/bursts", {.body = answer(1, true)});
  await(store.loadLibraryBursts(false));
  ASSERT_EQ(store.groups().size(), 1u);
  EXPECT_EQ(store.measuringText(), "正在测量连拍帧 0 / 2，推荐保留会随之更新");
  EXPECT_EQ(store.keptPaths(store.groups()[0]), QSet<QString>({"/m/1"}));
  EXPECT_FALSE(await(NativeColdCache::loadLatest("bursts", "library")));

  // The new answer is in place before the clock moves, since the second read starts when the
  // store's wait on that clock ends.
  service.on("GET", "api/bursts", {.body = answer(2, false)});
  // If the clock advanced before the store slept, the wait would begin from the later time and not
  // end.
  ASSERT_TRUE(runUntil([&] { return clock.sleepers() > 0; }));
  clock.advance(std::chrono::seconds(2));
  ASSERT_TRUE(runUntil([&] { return service.count("GET", "api/bursts") == 2 && !store.isLoading(); }));
  EXPECT_FALSE(store.measuringText());
  // An ordinary reload carries an untouched default over unchanged; after a measuring answer it
  // follows, here from /m/1 to /m/2.
  EXPECT_EQ(store.keptPaths(store.groups()[0]), QSet<QString>({"/m/2"}));
  EXPECT_TRUE(await(NativeColdCache::loadLatest("bursts", "library")));
  // Settled: no further reading.
  ASSERT_TRUE(runUntilIdle());
  EXPECT_EQ(clock.sleepers(), 0);
}

TEST_F(NativeBurstsStoreTest, AFailedLibraryLoadShowsTheServicesDetail) {
  service.on("GET", "api/bursts", {.status = 503, .body = R"({"detail": "图库索引正在重建，请稍后再试"})"});
  await(store.loadLibraryBursts(false));
  EXPECT_EQ(store.errorMessage(), "读取连拍序列失败：图库索引正在重建，请稍后再试");
}

TEST_F(NativeBurstsStoreTest, FolderAnalysisShowsTheServicesRefusal) {
  service.on("POST", "api/bursts/from_folder", {.status = 400, .body = R"({"detail": "无法读取这个文件夹。"})"});
  await(store.analyzeFolder("/nowhere"));
  EXPECT_EQ(store.errorMessage(), "分析文件夹失败：无法读取这个文件夹。");
  service.on("POST", "api/bursts/from_folder", {.body = listBody({{"/f/1", "/f/2"}})});
  await(store.analyzeFolder("/card"));
  EXPECT_EQ(store.activeFolderPath(), "/card");
  EXPECT_EQ(store.toastMessage(), "已分析文件夹，找到 1 组连拍");
  store.loadIfNeeded();  // a folder scope shown stays
  ASSERT_TRUE(runUntilIdle());
  EXPECT_EQ(service.count("GET", "api/bursts"), 0);
  // After an index change the folder scope no longer holds loadIfNeeded back, and the library is
  // read.
  store.invalidateForIndexChange();
  store.loadIfNeeded();
  ASSERT_TRUE(runUntil([&] { return service.count("GET", "api/bursts") == 1; }));
}

TEST_F(NativeBurstsStoreTest, ThumbnailAddressesCarryAnyPathIntactAndTheDefaultSizeIsRemembered) {
  const QString path = QStringLiteral("/照片/A+B & C/100% #1.jpg");
  const QUrl url = store.thumbnailURL(path);
  EXPECT_EQ(url.path(), "/api/thumbnail");
  // The encoded form is checked because a bare + may be read as a space, and a bare & or # would
  // cut the path short.
  const QString query = url.query(QUrl::FullyEncoded);
  EXPECT_TRUE(query.startsWith("path=")) << query.toStdString();
  EXPECT_TRUE(query.endsWith("&size=280&v=2")) << query.toStdString();
  EXPECT_FALSE(query.contains('+'));
  EXPECT_FALSE(query.contains(' '));
  EXPECT_EQ(QUrl::fromPercentEncoding(query.mid(5, query.indexOf("&size") - 5).toUtf8()), path);
  EXPECT_TRUE(store.thumbnailURL(path, 1800).query().contains("size=1800"));
}

TEST_F(NativeBurstsStoreTest, AMessageStaysFiveSecondsFromItsOwnStart) {
  store.showToast("一");
  clock.advance(1s);
  store.showToast("二");
  // The first message would end at 5 s and the second, shown at 1 s, at 6 s. The clock now reads
  // 5.5 s, so the first one's time has run out and must not remove the second; 0.6 s later, at 6.1
  // s, that one goes too.
  clock.advance(4500ms);
  drainEvents();
  EXPECT_EQ(store.toastMessage(), "二");
  clock.advance(600ms);
  ASSERT_TRUE(runUntil([&] { return !store.toastMessage(); }));
}

}  // namespace
