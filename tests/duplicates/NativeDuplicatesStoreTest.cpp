/*
 * Drives the duplicates store against a scripted HTTP service and checks what it shows, what it
 * sends and which toast it leaves. Each test scripts the replies first, then runs a store call,
 * then reads the store's getters and the requests the service recorded. The filter revision ties
 * an action to the filter it was armed under, while the cached and live database revisions decide
 * whether the groups on screen may be acted on. The cold cache and the hand-off coordinator live
 * outside the fixture, so what one test leaves there can reach the next.
 */
#include "duplicates/NativeDuplicatesStore.h"

#include "core/CrossModuleHandoffCoordinator.h"
#include "core/NativeColdCache.h"
#include "core/Paths.h"

#include "CoreServiceProcess.h"
#include "EventLoop.h"
#include "FakeService.h"
#include "ManualClock.h"
#include "Settle.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Equal objects give equal bytes, because QJsonObject keeps its keys sorted and the compact form
// adds no whitespace. The first-page test relies on this when it compares the saved copy with a
// page built anew.
QByteArray bytes(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

QJsonObject item(const QString& path) { return {{"file_path", path}, {"file_size", 2048}}; }

// A group kept at keep with the given redundant copies.
QJsonObject group(const QString& keep, const QStringList& copies = {"/b/x.jpg"}) {
  // With the default list a group holds two files, one kept and one redundant, so two groups come
  // to the four thumbnail URLs counted in the first-page test.
  QJsonArray deleted;
  for (const QString& copy : copies) deleted.append(item(copy));
  return {{"keep", item(keep)}, {"to_delete", deleted}};
}

// `total` may exceed the number of groups passed, as on a first page of 2 out of 5. `has_more` and
// `db_revision` are left out of the reply when not given, so a page without the field differs from
// one that says false.
QJsonObject page(const QJsonArray& groups, qint64 total, std::optional<bool> hasMore = std::nullopt,
                 std::optional<qint64> revision = std::nullopt) {
  QJsonObject object{{"exact_duplicates", groups}, {"total_exact_groups", total}, {"reclaimable_mb", 1.5}};
  if (hasMore) object["has_more"] = *hasMore;
  if (revision) object["db_revision"] = *revision;
  return object;
}

// Groups are told apart by their kept path, in the store's order, so comparing this list checks
// the order as well as the content.
QStringList keeps(const NativeDuplicatesStore& store) {
  QStringList out;
  for (const auto& g : store.groups()) out << g.keep.filePath;
  return out;
}

QJsonObject revisionState(qint64 revision) { return {{"db_revision", revision}}; }

class NativeDuplicatesStoreTest : public ::testing::Test {
 protected:
  // Cached pages are found again by module and filter key, so a page saved by one test would
  // otherwise turn up in another test that uses the same filter.
  void SetUp() override { clearColdCache(); }

  // The page and the live revision come from two endpoints. The default of 9 differs from the
  // revisions written into the pages, which shows which of the two a value was taken from.
  void serve(const QJsonObject& firstPage, qint64 liveRevision = 9) {
    service.on("GET", "api/duplicates/strict", {200, bytes(firstPage)});
    service.on("GET", "api/cache/revision-state", {200, bytes(revisionState(liveRevision))});
  }
  std::vector<FakeService::Request> pageRequests() const { return service.requests("GET", "api/duplicates/strict"); }
  // A store whose first page shows `groups` (live).
  void loadLive(NativeDuplicatesStore& s, const QJsonArray& groups = {group("/a/1.jpg")}) {
    serve(page(groups, groups.size()));
    await(s.load(false));
    // A load time is set by a live answer and not by a cached copy, so this tells the two apart. A
    // failing ASSERT in a helper returns from the helper alone; the calling test runs on.
    ASSERT_TRUE(s.lastLoadedAt());
  }

  // Members are built in this order and destroyed in reverse. The store takes the service's
  // address and the clock, so both must come before it and outlive it.
  FakeService service;
  ManualClock clock;
  NativeDuplicatesStore store{service.baseUrl(), clock};
};

TEST_F(NativeDuplicatesStoreTest, AFirstPageAsksInOrderAndKeepsAnOfflineCopyStampedWithItsRevision) {
  serve(page({group("/a/1.jpg"), group("/a/2.jpg")}, 5, true, 7));
  await(store.load(false));

  ASSERT_EQ(pageRequests().size(), 1u);
  // The query is compared as a list of pairs, so the order of the parameters counts along with
  // their values.
  EXPECT_EQ(pageRequests()[0].query, (QList<std::pair<QString, QString>>{{"scope", "local"},
                                                                          {"protect_external_backups", "true"},
                                                                          {"photography_only", "false"},
                                                                          {"limit", "60"},
                                                                          {"offset", "0"}}));
  EXPECT_EQ(keeps(store), (QStringList{"/a/1.jpg", "/a/2.jpg"}));
  EXPECT_EQ(store.totalGroups(), 5);
  EXPECT_DOUBLE_EQ(store.reclaimableMB(), 1.5);
  EXPECT_TRUE(store.hasMore());
  // The offset is the number of groups received, 2, and not the total of 5. It is where the next
  // page starts.
  EXPECT_EQ(store.offset(), 2);
  EXPECT_EQ(store.liveDBRevision(), 9);
  EXPECT_FALSE(store.cachedRevision());
  EXPECT_FALSE(store.isLoading());
  // The page was found at revision 7; a revision read after it is no stamp for it.
  std::optional<ColdCacheEnvelope> saved;
  // The copy need not be on disk yet when the load returns, so the read is repeated until it finds
  // one. The key spells out the filter: local scope, protection on, photographs only off.
  ASSERT_TRUE(runUntil([&] { return (saved = await(NativeColdCache::loadLatest("duplicates", "s_local_prot_1_photo_0"))).has_value(); }));
  EXPECT_EQ(saved->dbRevision, 7);
  EXPECT_EQ(saved->rawJSON, bytes(page({group("/a/1.jpg"), group("/a/2.jpg")}, 5, true, 7)));
  // Thumbnails of the first groups are warmed: keep copy, then redundant copies.
  EXPECT_EQ(store.prefetchURLs(0).size(), 4);
  EXPECT_EQ(store.prefetchURLs(0)[0], NativeDuplicatesStore::makeThumbnailURL(service.baseUrl(), "/a/1.jpg", 420));
}

TEST_F(NativeDuplicatesStoreTest, AColdStartShowsTheCachedCopyWhileTheServiceIsDown) {
  await(NativeColdCache::save("duplicates", 4, "s_local_prot_1_photo_0", bytes(page({group("/c/1.jpg")}, 1, true))));
  // No service answers on this port, so both the page and the revision check fail and only the
  // cached copy is left to show.
  NativeDuplicatesStore offline(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(CoreServiceProcess::freePort())), clock);
  await(offline.load(false));
  EXPECT_EQ(keeps(offline), QStringList{"/c/1.jpg"});
  EXPECT_EQ(offline.cachedRevision(), 4);
  EXPECT_FALSE(offline.isValidatingCache());
  // With groups on screen the failure goes into the toast and the error message stays empty. The
  // load time stays empty too, since no live page has arrived.
  EXPECT_FALSE(offline.errorMessage());
  EXPECT_FALSE(offline.lastLoadedAt());
  EXPECT_FALSE(offline.isShowingStaleCache());  // no live revision known
  EXPECT_EQ(offline.toastMessage(), "当前展示离线缓存修订 #4，实时核对失败：未能连接到服务器。");
  // The cached page itself says `has_more`, so it is the lack of a live page that stops this call,
  // not the end of the list.
  await(offline.loadMore());  // a cached page alone never pages
  EXPECT_FALSE(offline.isLoadingMore());
  EXPECT_EQ(offline.groups().size(), 1u);

  // Another filter has no cached copy: the failure is the page's message.
  offline.setPhotographyOnly(true);
  await(offline.load(false));
  EXPECT_TRUE(offline.groups().empty());
  EXPECT_EQ(offline.errorMessage(), "读取重复照片失败：未能连接到服务器。");
}

TEST_F(NativeDuplicatesStoreTest, ACachedCopyGivesWayToTheLivePageAndAnUndecodableOneIsIgnored) {
  await(NativeColdCache::save("duplicates", 4, "s_local_prot_1_photo_0", bytes(page({group("/c/1.jpg")}, 1))));
  // The delay of 300 ms opens a window in which the cached copy is on screen and the live revision
  // is already known, but the live page is still to come.
  service.on("GET", "api/duplicates/strict", {200, bytes(page({group("/live/1.jpg")}, 1)), 300ms});
  service.on("GET", "api/cache/revision-state", {200, bytes(revisionState(6))});
  // The load is started and not awaited, so that the test can look at the store halfway through.
  auto loading = store.load(false);
  ASSERT_TRUE(runUntil([&] { return store.isValidatingCache() && store.liveDBRevision() == 6; }));
  EXPECT_EQ(keeps(store), QStringList{"/c/1.jpg"});
  EXPECT_TRUE(store.isShowingStaleCache());  // cached 4, live 6
  await(std::move(loading));
  EXPECT_EQ(keeps(store), QStringList{"/live/1.jpg"});
  EXPECT_FALSE(store.cachedRevision());
  EXPECT_FALSE(store.isValidatingCache());

  clearColdCache();
  // The groups are a string where a list belongs. The copy is saved under the key of the filter
  // chosen on the next line, so the load does find it and has to cope with it.
  await(NativeColdCache::save("duplicates", 5, "s_all_prot_1_photo_0", R"({"exact_duplicates": "no"})"));
  store.setStoragePolicy({DuplicateStoragePolicy::Scope::all, true});
  await(store.load(false));
  EXPECT_EQ(keeps(store), QStringList{"/live/1.jpg"});
  EXPECT_FALSE(store.cachedRevision());
  EXPECT_FALSE(store.toastMessage());
}

TEST_F(NativeDuplicatesStoreTest, OnlyTheNewestLoadPublishes) {
  // The first reply takes 500 ms and the second none, so the older load is answered after the
  // newer one has already published.
  service.onSequence("GET", "api/duplicates/strict",
                     {{200, bytes(page({group("/old/1.jpg")}, 1)), 500ms}, {200, bytes(page({group("/new/1.jpg")}, 1))}});
  service.on("GET", "api/cache/revision-state", {200, bytes(revisionState(3))});
  auto first = store.load(true);
  // Replies are handed out in order of arrival. Waiting for the first request to arrive makes sure
  // that the older load gets the slow reply.
  ASSERT_TRUE(runUntil([&] { return pageRequests().size() == 1; }));
  auto ignored = store.load(false);  // a load runs: nothing more is asked
  EXPECT_EQ(pageRequests().size(), 1u);
  await(store.load(true));
  EXPECT_EQ(keeps(store), QStringList{"/new/1.jpg"});
  // Waiting out the older load must not bring `/old/1.jpg` back or leave the loading flag set.
  await(std::move(first));
  EXPECT_EQ(keeps(store), QStringList{"/new/1.jpg"});
  EXPECT_FALSE(store.isLoading());
}

TEST_F(NativeDuplicatesStoreTest, FurtherPagesAppendNewGroupsOnly) {
  service.onSequence("GET", "api/duplicates/strict",
                     {{200, bytes(page({group("/a/1.jpg"), group("/a/2.jpg")}, 4, true))},
                      {200, bytes(page({group("/a/2.jpg"), group("/a/3.jpg")}, 4))},
                      {500, "{}"}});
  service.on("GET", "api/cache/revision-state", {200, bytes(revisionState(3))});
  await(store.load(false));
  await(store.loadMore());
  EXPECT_EQ(keeps(store), (QStringList{"/a/1.jpg", "/a/2.jpg", "/a/3.jpg"}));
  // Two groups on the first page and two on the second make 4, though only three are shown.
  // Counting the shown ones would give 3 and shift the start of the next page.
  EXPECT_EQ(store.offset(), 4);  // the repeated group counts for the offset
  EXPECT_FALSE(store.hasMore());
  EXPECT_EQ(pageRequests()[1].query.last(), (std::pair<QString, QString>{"offset", "2"}));
  await(store.loadMore());  // nothing more to ask
  EXPECT_EQ(pageRequests().size(), 2u);

  // A failed page keeps hasMore, so the table asks again.
  NativeDuplicatesStore other(service.baseUrl(), clock);
  // One group out of 4 arrives and the next page fails, so there is still something left to ask
  // for.
  service.onSequence("GET", "api/duplicates/strict", {{200, bytes(page({group("/a/1.jpg")}, 4, true))}, {500, "{}"}});
  await(other.load(false));
  await(other.loadMore());
  EXPECT_TRUE(other.hasMore());
  EXPECT_EQ(other.toastMessage(), "加载更多失败：服务器响应无效（HTTP 500）。");
}

TEST_F(NativeDuplicatesStoreTest, AVisitLoadsAgainAfterNinetySecondsAndFiltersInvalidate) {
  loadLive(store);
  // The limit includes its end: after 89 seconds the visit asks nothing, and one second more, at
  // exactly 90, it loads.
  clock.advance(89s);
  store.loadIfNeeded(false);
  EXPECT_FALSE(store.isLoading());
  clock.advance(1s);
  store.loadIfNeeded(false);
  EXPECT_TRUE(store.isLoading());
  // `loadIfNeeded` is called without anything to await, so the end of its load is seen through the
  // loading flag.
  ASSERT_TRUE(runUntil([&] { return !store.isLoading(); }));
  EXPECT_EQ(pageRequests().size(), 2u);

  const qint64 revision = store.filterRevision();
  // A default policy equals the one already in force, local with protection on, so the filter
  // revision stays as it is.
  store.setStoragePolicy(DuplicateStoragePolicy{});
  EXPECT_EQ(store.filterRevision(), revision);
  // Two real changes raise the revision by two. They also drop the groups and the load time, so
  // nothing found under the old filter stays on screen.
  store.setStoragePolicy({DuplicateStoragePolicy::Scope::all, false});
  store.setPhotographyOnly(true);
  EXPECT_EQ(store.filterRevision(), revision + 2);
  EXPECT_TRUE(store.groups().empty());
  EXPECT_FALSE(store.lastLoadedAt());
  EXPECT_EQ(store.cacheFilterKey(), "s_all_prot_0_photo_1");
  await(store.load(false));
  EXPECT_EQ(pageRequests().back().query.mid(0, 3), (QList<std::pair<QString, QString>>{
                                                       {"scope", "all"}, {"protect_external_backups", "false"}, {"photography_only", "true"}}));
}

TEST_F(NativeDuplicatesStoreTest, TrashCountsWhatMovedAndReportsWhatDidNot) {
  // Three distinct paths are sent in every case. In the first case the reply names only two moved
  // files and no failures, so the one failure is 3 - 2. In the second the single `failed_files`
  // entry is the count. When nothing moved, the toast gives the service's reason, or a general one
  // if there is none.
  const struct {
    QJsonObject reply;
    bool succeeds;
    const char* toast;
  } cases[] = {
      {{{"trashed_count", 2}, {"trashed_files", QJsonArray{"/b/1", "/b/2"}}, {"batch_id", "t1"}}, true,
       "已移入回收站 2 个重复副本，1 个清理失败"},
      {{{"trashed_count", 3}, {"failed_files", QJsonArray{QJsonObject{{"error", "x"}}}}, {"batch_id", "t2"}}, true,
       "已移入回收站 3 个重复副本，1 个清理失败"},
      {{{"trashed_count", 3}, {"batch_id", "t3"}}, true, "已移入回收站 3 个重复副本"},
      {{{"trashed_count", 0}}, false, "移入回收站失败：文件未移走"},
      {{{"trashed_count", 0}, {"failed_files", QJsonArray{QJsonObject{{"error", "文件在查找重复后已改动，未移入回收站。"}}}}},
       false, "移入回收站失败：文件在查找重复后已改动，未移入回收站。"},
  };
  loadLive(store);
  for (const auto& c : cases) {
    service.on("POST", "api/duplicates/trash", {200, bytes(c.reply)});
    int refreshed = 0;
    // The empty path and the second `/b/1` are dropped before sending, so five entries become the
    // three paths checked below.
    await(store.trashPaths({"/b/1", "", "/b/2", "/b/1", "/b/3"}, store.filterRevision(), [&] { ++refreshed; }));
    EXPECT_EQ(store.toastMessage(), QString::fromUtf8(c.toast));
    EXPECT_EQ(refreshed, c.succeeds ? 1 : 0);
    EXPECT_FALSE(store.isCleaning());
  }
  const auto sent = service.requests("POST", "api/duplicates/trash");
  ASSERT_EQ(sent.size(), 5u);
  EXPECT_EQ(QJsonDocument::fromJson(sent[0].body).object().value("file_paths"), (QJsonArray{"/b/1", "/b/2", "/b/3"}));
  EXPECT_EQ(sent[0].query, (QList<std::pair<QString, QString>>{
                               {"scope", "local"}, {"protect_external_backups", "true"}, {"photography_only", "false"}}));
  EXPECT_EQ(store.lastTrashBatchID(), "t3");  // failed moves leave the last batch alone

  // An empty batch id leaves nothing to undo; an old revision, or no path, sends nothing.
  service.on("POST", "api/duplicates/trash", {200, bytes({{"trashed_count", 1}, {"batch_id", ""}})});
  await(store.trashPaths({"/b/1"}, store.filterRevision()));
  EXPECT_FALSE(store.lastTrashBatchID());
  await(store.trashPaths({"/b/1"}, store.filterRevision() - 1));
  await(store.trashPaths({"", ""}, store.filterRevision()));
  // Five cases and the call with the empty batch id make 6; the two refused calls add nothing.
  EXPECT_EQ(service.count("POST", "api/duplicates/trash"), 6);
}

TEST_F(NativeDuplicatesStoreTest, TheRevisionGuardHoldsBackActionsOnAStaleOrUncheckedCopy) {
  // Cached revision 4 on screen, live page failing: the service's guard decides.
  await(NativeColdCache::save("duplicates", 4, "s_local_prot_1_photo_0", bytes(page({group("/c/1.jpg")}, 1))));
  // No reply is scripted for the revision state, so the live revision stays 0, which means not
  // known. The guard has no reply yet either, and a guard that gives no leave counts as a refusal.
  service.on("GET", "api/duplicates/strict", {500, "{}"});
  await(store.load(false));
  ASSERT_EQ(store.cachedRevision(), 4);
  ASSERT_EQ(store.liveDBRevision(), 0);
  const auto plan = await(store.prepareCleanupPlan(store.filterRevision()));
  EXPECT_FALSE(plan);
  EXPECT_EQ(service.count("POST", "api/cache/revision-guard"), 1);
  EXPECT_EQ(store.toastMessage(), "图库刚刚发生变化，已暂停清理计划并提示刷新核对");
  EXPECT_EQ(store.liveDBRevision(), 0);

  // The guard names a newer revision: the copy is stale, and nothing more is asked.
  service.on("POST", "api/cache/revision-guard", {200, bytes({{"ok", false}, {"expected", 4}, {"current_db_revision", 8}})});
  // The guard's answer also teaches the store the live revision, 8. Against the cached 4 the copy
  // is now known to be stale, so the next attempt is stopped without a request.
  await(store.trashPaths({"/b/x.jpg"}, store.filterRevision()));
  EXPECT_EQ(store.toastMessage(), "图库刚刚发生变化，已暂停清理并提示刷新核对");
  EXPECT_TRUE(store.isShowingStaleCache());
  await(store.trashPaths({"/b/x.jpg"}, store.filterRevision()));
  EXPECT_EQ(store.toastMessage(), "正在展示离线缓存或尚未完成修订核对，请先点击刷新");
  // One request came from the cleanup plan and one from the first move; the second move adds none.
  EXPECT_EQ(service.count("POST", "api/cache/revision-guard"), 2);
  EXPECT_EQ(service.count("POST", "api/duplicates/trash"), 0);
  EXPECT_EQ(service.count("GET", "api/duplicates/cleanup-plan"), 0);
}

TEST_F(NativeDuplicatesStoreTest, ACleanupPlanForAnOlderFilterIsDropped) {
  loadLive(store);
  service.on("GET", "api/duplicates/cleanup-plan",
             {200, bytes({{"groups", QJsonArray{QJsonObject{{"keep_path", "/a"}, {"delete_paths", QJsonArray{"/b", "/c"}}}}},
                          {"clean_group_count", 1}, {"protected_group_count", 0}, {"total_delete_files", 2}, {"cleanup_mb", 0.5}}),
              200ms});
  const auto plan = await(store.prepareCleanupPlan(store.filterRevision()));
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->allDeletePaths(), (QStringList{"/b", "/c"}));
  EXPECT_FALSE(store.isPreparingPlan());

  // The plan is still on its way for 200 ms when the filter changes, so it comes back to a newer
  // filter revision and is given up. The preparing flag has to be cleared on this path as well.
  auto late = store.prepareCleanupPlan(store.filterRevision());
  store.setPhotographyOnly(true);
  EXPECT_FALSE(await(std::move(late)));
  EXPECT_FALSE(store.isPreparingPlan());
}

TEST_F(NativeDuplicatesStoreTest, UndoReportsABatchThatDidNotComeBack) {
  loadLive(store);
  service.on("POST", "api/duplicates/trash", {200, bytes({{"trashed_count", 1}, {"batch_id", "t1"}})});
  await(store.trashPaths({"/b/x.jpg"}, store.filterRevision()));
  ASSERT_EQ(store.lastTrashBatchID(), "t1");
  const int pagesBefore = int(pageRequests().size());

  // The second reply is an HTTP success that restored nothing, and it still has to count as a
  // failure. After either failure the batch id stays, so the same batch can be tried again.
  service.onSequence("POST", "api/trash/restore",
                     {{500, R"({"detail": "boom"})"},
                      {200, bytes({{"restored_count", 0}, {"failed_files", QJsonArray{QJsonObject{{"error", "原位置已有同名文件，未覆盖。"}}}}})},
                      {200, bytes({{"restored_count", 1}, {"failed_files", QJsonArray{}}})}});
  await(store.undoLastTrash());
  EXPECT_EQ(store.toastMessage(), "撤销恢复失败：boom");
  EXPECT_EQ(store.lastTrashBatchID(), "t1");
  await(store.undoLastTrash());
  EXPECT_EQ(store.toastMessage(), "撤销恢复失败：原位置已有同名文件，未覆盖。");
  EXPECT_EQ(store.lastTrashBatchID(), "t1");
  // A failed undo leaves the list alone, while the successful one below reloads it with exactly
  // one more page request.
  EXPECT_EQ(int(pageRequests().size()), pagesBefore);
  int refreshed = 0;
  await(store.undoLastTrash([&] { ++refreshed; }));
  EXPECT_EQ(store.toastMessage(), "已从回收站恢复刚删除的照片");
  EXPECT_FALSE(store.lastTrashBatchID());
  EXPECT_EQ(refreshed, 1);
  EXPECT_EQ(int(pageRequests().size()), pagesBefore + 1);
  const auto restores = service.requests("POST", "api/trash/restore");
  EXPECT_EQ(QJsonDocument::fromJson(restores[0].body).object(), (QJsonObject{{"batch_id", "t1"}}));
}

TEST_F(NativeDuplicatesStoreTest, AHandOffScopeShowsItsOwnGroupsAndNeverPagesTheLibrary) {
  auto& coordinator = CrossModuleHandoffCoordinator::shared();
  // The set has to be dispatched before its token can be read, since the next line dereferences
  // the optional without a check.
  coordinator.dispatch(HandoffSource::cullKeptSet, HandoffTarget::duplicates, QString(), {"/a/1.jpg", "/x/2.jpg"});
  const HandoffToken token = *coordinator.token(HandoffTarget::duplicates);
  service.on("POST", "api/handoff/resolve",
             {200, bytes({{"accepted_count", 1}, {"excluded_summary", "已排除：1 项没有完全相同的副本"},
                          {"exact_duplicates", QJsonArray{group("/a/1.jpg")}}, {"total_exact_groups", 1},
                          {"has_more", true}, {"db_revision", 12}})});
  await(store.loadHandoffScope(token));
  EXPECT_EQ(store.activeHandoffToken(), token);
  EXPECT_EQ(store.handoffAcceptedCount(), 1);
  EXPECT_EQ(store.handoffExcludedSummary(), "已排除：1 项没有完全相同的副本");
  EXPECT_EQ(keeps(store), QStringList{"/a/1.jpg"});
  EXPECT_EQ(store.liveDBRevision(), 12);
  const QJsonObject sent = QJsonDocument::fromJson(service.requests("POST", "api/handoff/resolve")[0].body).object();
  EXPECT_EQ(sent, (QJsonObject{{"target", "duplicates"}, {"source", "cullKeptSet"}, {"paths", QJsonArray{"/a/1.jpg", "/x/2.jpg"}},
                               {"scope", "local"}, {"protect_external_backups", true}}));
  // The reply said `has_more`, yet a further page would come from the whole library and mix
  // foreign groups into the handed set, so no page is requested.
  await(store.loadMore());
  EXPECT_EQ(pageRequests().size(), 0u);

  // Left: the coordinator forgets the set, and resolving its token again asks nothing.
  store.clearHandoffScope(false);
  EXPECT_FALSE(coordinator.token(HandoffTarget::duplicates));
  // The token is now unknown to the coordinator. The store empties its groups and says so, and the
  // count of resolve requests stays at 1.
  await(store.loadHandoffScope(token));
  EXPECT_EQ(store.handoffExcludedSummary(), "流转会话引用已失效或为空，未回退加载整库");
  EXPECT_TRUE(store.groups().empty());
  EXPECT_EQ(service.count("POST", "api/handoff/resolve"), 1);
}

// The first toast would end at 5 seconds. At 6 seconds the second, shown at 3, is still up; it
// ends at 8. A timer left over from the first must not take the second away early.
TEST_F(NativeDuplicatesStoreTest, ANewerToastGetsItsFullFiveSeconds) {
  store.showToast("a");
  clock.advance(3s);
  store.showToast("b");
  clock.advance(3s);
  EXPECT_EQ(store.toastMessage(), "b");
  clock.advance(2s);
  EXPECT_FALSE(store.toastMessage());
}

}  // namespace
