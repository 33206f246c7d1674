#include "CullStoreFixture.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

using namespace culljson;
using Kind = CullFeedback::Kind;
using NativeCullStoreTrashTest = CullStoreFixture;

QJsonObject trashReply(const std::optional<QJsonObject>& session, int removed, int trashed,
                       const QJsonArray& failed = {}) {
  QJsonObject reply{{"trashed_count", trashed},
                    {"trashed_files", QJsonArray{}},
                    {"missing_files", QJsonArray{}},
                    {"failed_files", failed},
                    {"removed_photos", removed}};
  reply["session"] = session ? QJsonValue(*session) : QJsonValue(QJsonValue::Null);
  return reply;
}

// Four groups; the third holds a pair whose two JPEGs share one RAW file.
QJsonObject shoot(const QString& id = "s1") {
  return session(id, QJsonArray{group("g1", QJsonArray{photo("/p/a1.jpg", "none", 0, "", "/p/a1.arw")}, "/p/a1.jpg"),
                                group("g2",
                                      QJsonArray{photo("/p/b1.jpg"), photo("/p/b2.jpg", "none", 0, "", "/p/b2.arw"),
                                                 photo("/p/b3.jpg")},
                                      "/p/b2.jpg"),
                                group("g3",
                                      QJsonArray{photo("/p/c1.jpg", "none", 0, "", "/p/c.arw"),
                                                 photo("/p/c2.jpg", "none", 0, "", "/p/c.arw")},
                                      "/p/c1.jpg"),
                                group("g4", QJsonArray{photo("/p/d1.jpg"), photo("/p/d2.jpg")}, "/p/d1.jpg")});
}

TEST_F(NativeCullStoreTrashTest, ConfirmationsNameEveryFileOnce) {
  open(shoot());
  const std::vector<CullGroup>& groups = store.current()->groups;
  store.requestTrash(groups[0].photos[0]);
  CullTrashIntent intent = *store.pendingTrash();
  EXPECT_EQ(intent.title, "将这张照片移到回收站？");
  EXPECT_EQ(intent.paths, (QStringList{"/p/a1.jpg", "/p/a1.arw"}));
  EXPECT_EQ(intent.message,
            "将 2 个文件移到系统回收站。照片仍可从回收站恢复；Orvane 的图库索引和这个选片会话会同步移除。"
            " 同组的 RAW / JPEG 会一起处理。");
  EXPECT_EQ(intent.photoCount, 1);
  EXPECT_EQ(intent.groupCount, 1);

  store.requestTrash(groups[1].photos[0]);  // a new request replaces the pending one
  EXPECT_EQ(store.pendingTrash()->paths, QStringList{"/p/b1.jpg"});
  EXPECT_FALSE(store.pendingTrash()->message.contains("RAW"));

  store.requestTrash(groups[2]);
  intent = *store.pendingTrash();
  EXPECT_EQ(intent.title, "将这一组的 2 张照片移到回收站？");
  EXPECT_EQ(intent.paths, (QStringList{"/p/c1.jpg", "/p/c.arw", "/p/c2.jpg"}));
  EXPECT_EQ(intent.photoCount, 2);

  CullGroup one = groups[3];
  one.photos.pop_back();
  store.requestTrash(one);
  EXPECT_EQ(store.pendingTrash()->title, "将这张照片移到回收站？");
  store.cancelTrash();
  EXPECT_FALSE(store.pendingTrash());
}

TEST_F(NativeCullStoreTrashTest, OneTrashAtATime) {
  open(shoot());
  QJsonObject after = shoot();
  fake.on("POST", "api/cull/session/s1/trash", {200, bytes(trashReply(after, 1, 1)), 300ms});
  store.requestTrash(store.current()->groups[3].photos[0]);
  store.confirmTrash();
  ASSERT_TRUE(store.isTrashing());
  store.requestTrash(store.current()->groups[0]);
  EXPECT_FALSE(store.pendingTrash());  // ignored while moving
  ASSERT_TRUE(runUntil([&] { return !store.isTrashing(); }));
  store.requestTrash(store.current()->groups[1]);
  fake.on("POST", "api/cull/session/s1/trash", {200, bytes(trashReply(after, 1, 1)), 300ms});
  store.confirmTrash();
  store.requestTrash(store.current()->groups[2]);  // ignored
  const auto pending = store.pendingTrash();
  store.confirmTrash();
  EXPECT_EQ(store.pendingTrash(), pending);
  ASSERT_TRUE(runUntil([&] { return !store.isTrashing(); }));
  EXPECT_EQ(fake.count("POST", "api/cull/session/s1/trash"), 2);
  EXPECT_EQ(bodies("POST", "api/cull/session/s1/trash")[1],
            (QJsonObject{{"paths", QJsonArray{"/p/b1.jpg", "/p/b2.jpg", "/p/b2.arw", "/p/b3.jpg"}}}));
}

TEST_F(NativeCullStoreTrashTest, TheSelectionIsRepairedFromTheReply) {
  fake.on("PATCH", "api/cull/session/s1/decision", {200, decisionReply()});
  open(shoot());
  // The current photo of a group that keeps others: the same group, its best photo.
  store.openGroup(store.current()->groups[1]);
  store.setFlag("pick");
  QJsonObject after = shoot();
  QJsonArray groups = after["groups"].toArray();
  QJsonObject g2 = groups[1].toObject();
  g2["photos"] = QJsonArray{photo("/p/b1.jpg"), photo("/p/b3.jpg")};
  g2["best_path"] = "/p/b3.jpg";
  groups[1] = g2;
  after["groups"] = groups;
  fake.on("POST", "api/cull/session/s1/trash", {200, bytes(trashReply(after, 1, 2))});
  store.requestTrash(*store.currentPhoto());
  store.confirmTrash();
  ASSERT_TRUE(runUntil([&] { return !store.isTrashing(); }));
  EXPECT_EQ(store.selectedGroupID(), "g2");
  EXPECT_EQ(store.currentPhotoPath(), "/p/b3.jpg");
  EXPECT_EQ(store.feedback()->text, "已移到回收站：1 张 · 2 个文件");
  EXPECT_EQ(store.feedback()->kind, Kind::success);
  EXPECT_FALSE(store.canUndo());

  // The remembered group is gone: the group at its position, or the last one.
  const struct {
    int removedGroup;
    int replyGroups;
    const char* selected;
  } cases[] = {{2, 4, "g4"}, {3, 3, "g3"}};
  for (const auto& c : cases) {
    open(shoot());
    store.openGroup(store.current()->groups[static_cast<size_t>(c.removedGroup)]);
    QJsonArray remaining = shoot()["groups"].toArray();
    remaining.removeAt(c.removedGroup);
    if (c.replyGroups == 4) remaining.append(group("g5", QJsonArray{photo("/p/e1.jpg")}));
    QJsonObject reply = shoot();
    reply["groups"] = remaining;
    fake.on("POST", "api/cull/session/s1/trash", {200, bytes(trashReply(reply, 2, 3))});
    store.requestTrash(*store.currentGroup());
    store.confirmTrash();
    ASSERT_TRUE(runUntil([&] { return !store.isTrashing(); }));
    EXPECT_EQ(store.selectedGroupID(), c.selected);
  }
}

TEST_F(NativeCullStoreTrashTest, DecisionsStillBeingSavedOutliveTheReply) {
  // The saves are slow; the reply's session was read before they landed.
  fake.on("PATCH", "api/cull/session/s1/decision", {200, decisionReply(), 400ms});
  open(shoot());
  store.openGroup(store.current()->groups[1]);
  store.setFlag("pick");
  store.stepPhoto(1);
  store.setRating(4);
  store.setColor("red");
  QJsonObject after = shoot();
  QJsonArray groups = after["groups"].toArray();
  QJsonObject g4 = groups[3].toObject();
  g4["photos"] = QJsonArray{photo("/p/d1.jpg")};
  groups[3] = g4;
  after["groups"] = groups;
  fake.on("POST", "api/cull/session/s1/trash", {200, bytes(trashReply(after, 1, 1))});
  store.requestTrash(store.current()->groups[3].photos[1]);
  store.confirmTrash();
  ASSERT_TRUE(runUntil([&] { return !store.isTrashing(); }));
  ASSERT_TRUE(store.isSaving());
  const CullGroup& g2 = store.current()->groups[1];
  EXPECT_EQ(g2.photo("/p/b2.jpg")->flag, "pick");
  EXPECT_EQ(g2.photo("/p/b3.jpg")->rating, 4);
  EXPECT_EQ(g2.photo("/p/b3.jpg")->color, "red");
  EXPECT_EQ(store.current()->summary.photoCount, 7);
  EXPECT_EQ(store.current()->summary.picked, 1);
  EXPECT_EQ(store.current()->summary.rated, 1);
  EXPECT_EQ(store.currentPhotoPath(), "/p/b3.jpg");
}

TEST_F(NativeCullStoreTrashTest, CompareFallsBackToTheLoupeAndAnEmptiedSessionCloses) {
  open(shoot());
  store.openGroup(store.current()->groups[2]);
  store.toggleCompare();
  ASSERT_EQ(store.mode(), CullViewMode::compare);
  QJsonObject after = shoot();
  QJsonArray groups = after["groups"].toArray();
  QJsonObject g3 = groups[2].toObject();
  g3["photos"] = QJsonArray{photo("/p/c2.jpg")};
  g3["best_path"] = "/p/c2.jpg";
  groups[2] = g3;
  after["groups"] = groups;
  fake.on("POST", "api/cull/session/s1/trash", {200, bytes(trashReply(after, 1, 1))});
  store.requestTrash(*store.currentPhoto());
  store.confirmTrash();
  ASSERT_TRUE(runUntil([&] { return !store.isTrashing(); }));
  EXPECT_EQ(store.mode(), CullViewMode::loupe);
  EXPECT_EQ(store.currentPhotoPath(), "/p/c2.jpg");

  // A session without groups selects nothing rather than reading outside the list.
  QJsonObject hollow = shoot();
  hollow["groups"] = QJsonArray{};
  fake.on("POST", "api/cull/session/s1/trash", {200, bytes(trashReply(hollow, 1, 1))});
  store.requestTrash(*store.currentPhoto());
  store.confirmTrash();
  ASSERT_TRUE(runUntil([&] { return !store.isTrashing(); }));
  EXPECT_FALSE(store.selectedGroupID());
  EXPECT_EQ(store.mode(), CullViewMode::grid);

  fake.on("GET", "api/cull/overview", {200, bytes(overview({}))});
  fake.on("POST", "api/cull/session/s1/trash", {200, bytes(trashReply(std::nullopt, 7, 9))});
  store.requestTrash(store.current()->photos.front());
  store.confirmTrash();
  ASSERT_TRUE(runUntil([&] { return !store.isTrashing(); }));
  EXPECT_FALSE(store.current());
  EXPECT_EQ(store.feedback()->text, "已移到回收站：7 张 · 9 个文件，会话已清空");
  ASSERT_TRUE(runUntil([&] { return fake.count("GET", "api/cull/overview") == 1; }));
}

TEST_F(NativeCullStoreTrashTest, FailuresAreToldAndASilentMoveIsFoundByReadingAgain) {
  open(shoot());
  const QJsonArray failed{QJsonObject{{"path", "/p/b1.jpg"}, {"error", "只读文件系统"}}};
  fake.on("POST", "api/cull/session/s1/trash", {200, bytes(trashReply(shoot(), 0, 0, failed))});
  store.requestTrash(store.current()->groups[1].photos[0]);
  store.confirmTrash();
  ASSERT_TRUE(runUntil([&] { return !store.isTrashing(); }));
  EXPECT_EQ(store.feedback()->text, "移到回收站失败：b1.jpg：只读文件系统");
  EXPECT_EQ(store.feedback()->kind, Kind::error);

  fake.on("POST", "api/cull/session/s1/trash", {200, bytes(trashReply(shoot(), 2, 3, failed))});
  store.requestTrash(store.current()->groups[1]);
  store.confirmTrash();
  ASSERT_TRUE(runUntil([&] { return !store.isTrashing(); }));
  EXPECT_EQ(store.feedback()->text, "已移走 2 张，1 个文件失败。b1.jpg：只读文件系统");
  EXPECT_EQ(store.feedback()->kind, Kind::warning);

  // The request fails, but the service did move the files: reading the session again
  // shows it, and undo no longer reaches the photos that left.
  fake.on("PATCH", "api/cull/session/s1/decision", {200, decisionReply()});
  store.openGroup(store.current()->groups[3]);
  store.setFlag("pick");
  QJsonObject moved = shoot();
  QJsonArray groups = moved["groups"].toArray();
  groups.removeAt(3);
  moved["groups"] = groups;
  fake.on("GET", "api/cull/session/s1", {200, bytes(moved)});
  fake.on("POST", "api/cull/session/s1/trash", {504, R"({"detail":"移动超时"})"});
  store.requestTrash(*store.currentGroup());
  store.confirmTrash();
  ASSERT_TRUE(runUntil([&] { return !store.isTrashing(); }));
  EXPECT_EQ(store.feedback()->text, "移到回收站失败：移动超时（504）");
  EXPECT_EQ(store.current()->groups.size(), 3u);
  EXPECT_EQ(store.selectedGroupID(), "g3");  // the last group, as the remembered one left
  EXPECT_FALSE(store.canUndo());
  EXPECT_FALSE(store.errorMessage());

  // Nothing moved and nothing changed: the session and the undo history stay.
  fake.on("GET", "api/cull/session/s1", {200, bytes(moved)});
  store.setFlag("reject");
  fake.on("POST", "api/cull/session/s1/trash", {500, ""});
  store.requestTrash(*store.currentPhoto());
  store.confirmTrash();
  ASSERT_TRUE(runUntil([&] { return !store.isTrashing(); }));
  EXPECT_EQ(store.feedback()->text, "移到回收站失败：本地服务返回 500");
  EXPECT_TRUE(store.canUndo());
}

}  // namespace
