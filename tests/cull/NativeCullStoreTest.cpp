#include "cull/NativeCullStore.h"

#include "core/Json.h"

#include "CullStoreFixture.h"
#include "Settle.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

using namespace culljson;
using Kind = CullFeedback::Kind;

using NativeCullStoreTest = CullStoreFixture;

// Three groups; the second's best photo is its second one, the third holds one photo.
QJsonObject threeGroups() {
  return session(
      "s1", QJsonArray{group("g1", QJsonArray{photo("/p/a1.jpg", "pick"), photo("/p/a2.jpg")}, "/p/a1.jpg"),
                       group("g2", QJsonArray{photo("/p/b1.jpg"), photo("/p/b2.jpg"), photo("/p/b3.jpg")}, "/p/b2.jpg"),
                       group("g3", QJsonArray{photo("/p/c1.jpg")}, "/p/c1.jpg")});
}

TEST_F(NativeCullStoreTest, NothingIsDerivedWithoutASession) {
  EXPECT_EQ(store.currentGroup(), nullptr);
  EXPECT_EQ(store.currentPhoto(), nullptr);
  EXPECT_EQ(store.comparePhoto(), nullptr);
  EXPECT_FALSE(store.currentGroupIndex());
  EXPECT_TRUE(store.allPhotos().empty());
  EXPECT_TRUE(store.filteredGroups().empty());
  EXPECT_TRUE(store.fullPhotoURL("/p/a.jpg").isEmpty());
  EXPECT_EQ(store.mode(), CullViewMode::grid);
}

TEST_F(NativeCullStoreTest, SelectionFallsBackAndComparePartnerFollowsTheBest) {
  open(threeGroups());
  // The first group holds a pick, so the start is the first unreviewed one, on its best photo.
  EXPECT_EQ(store.selectedGroupID(), "g2");
  EXPECT_EQ(store.currentPhoto()->path, "/p/b2.jpg");
  EXPECT_EQ(store.comparePhoto()->path, "/p/b1.jpg");  // the current is the best: the first other
  EXPECT_EQ(store.currentGroupIndex(), 1);
  EXPECT_EQ(store.mode(), CullViewMode::loupe);
  EXPECT_EQ(store.allPhotos().size(), 6u);

  // Filters narrow the list and never touch the selection.
  store.setGroupFilter(CullGroupFilter::picked);
  ASSERT_EQ(store.filteredGroups().size(), 1u);
  EXPECT_EQ(store.filteredGroups().front().id, "g1");
  store.setGroupFilter(CullGroupFilter::aiReview);
  EXPECT_EQ(store.filteredGroups().size(), 2u);  // unanalysed groups of more than one photo
  store.setGroupFilter(CullGroupFilter::unreviewed);
  EXPECT_EQ(store.filteredGroups().size(), 2u);
  EXPECT_EQ(store.selectedGroupID(), "g2");
}

TEST_F(NativeCullStoreTest, StaleSelectionFallsBack) {
  QJsonObject s = threeGroups();
  QJsonArray groups = s["groups"].toArray();
  QJsonObject g1 = groups[0].toObject();
  g1["best_path"] = "/p/a2.jpg";
  groups[0] = g1;
  s["groups"] = groups;
  // Every group reviewed: the first group is the start.
  for (int i = 0; i < groups.size(); ++i) {
    QJsonObject g = groups[i].toObject();
    QJsonArray photos = g["photos"].toArray();
    for (int j = 0; j < photos.size(); ++j) {
      QJsonObject p = photos[j].toObject();
      p["rating"] = 1;
      photos[j] = p;
    }
    g["photos"] = photos;
    groups[i] = g;
  }
  s["groups"] = groups;
  open(s);
  EXPECT_EQ(store.selectedGroupID(), "g1");
  EXPECT_EQ(store.currentPhoto()->path, "/p/a2.jpg");
  EXPECT_EQ(store.comparePhoto()->path, "/p/a1.jpg");
  EXPECT_EQ(store.fullPhotoURL("/p/a2.jpg").path(), "/api/cull/session/s1/photo");
}

TEST_F(NativeCullStoreTest, ASinglePhotoHasNoComparePartner) {
  open(session("s2", QJsonArray{group("only", QJsonArray{photo("/p/x.jpg")}, "/p/x.jpg")}));
  EXPECT_EQ(store.currentPhoto()->path, "/p/x.jpg");
  EXPECT_EQ(store.comparePhoto(), nullptr);
  EXPECT_EQ(store.currentGroupIndex(), 0);
}

TEST_F(NativeCullStoreTest, PathQueriesSurviveEveryCharacter) {
  const QString path = "/照片/a+b c&d#.jpg";
  const QUrl thumb = store.thumbnailURL(path);
  const QUrlQuery query(thumb);
  EXPECT_EQ(query.queryItemValue("path", QUrl::FullyDecoded), path);
  EXPECT_EQ(query.queryItemValue("size"), "480");
  EXPECT_TRUE(thumb.toEncoded().contains("a%2Bb%20c%26d%23.jpg")) << thumb.toEncoded().constData();
  EXPECT_EQ(query.queryItems().first().first, "path");
  EXPECT_EQ(QUrlQuery(store.thumbnailURL(path, 180)).queryItemValue("size"), "180");

  // The service sees exactly the path that was asked for, '+' included.
  open(session("s1", QJsonArray{group("g1", QJsonArray{photo(path)})}));
  fake.on("GET", "api/thumbnail", {200, "jpeg", 0ms, "image/jpeg"});
  fake.on("GET", "api/cull/session/s1/photo", {200, "jpeg", 0ms, "image/jpeg"});
  for (const QUrl& url : {store.thumbnailURL(path), store.fullPhotoURL(path)}) {
    ASSERT_EQ(await(ServiceHttp::get(url, 5s)).status, 200);
  }
  const QList<std::pair<QString, QString>> asked{{"path", path}};
  EXPECT_EQ(fake.requests("GET", "api/thumbnail").at(0).query.at(0), asked.front());
  EXPECT_EQ(fake.requests("GET", "api/cull/session/s1/photo").at(0).query, asked);
}

TEST_F(NativeCullStoreTest, EditorPreferenceGoesBeforeListOrder) {
  const auto app = [](const char* id) {
    return QJsonObject{{"id", id}, {"name", id}, {"abbr", "X"}, {"bundle_path", "/a.desktop"}, {"theme_color", "#000"}};
  };
  fake.on("GET", "api/macos/apps",
          {200, bytes(QJsonObject{
                    {"apps", QJsonArray{app("gimp"), app("darktable"), app("capture_one"), app("lightroom_cc")}}})});
  await(store.loadApps());
  ASSERT_EQ(store.apps().size(), 4u);
  EXPECT_EQ(store.lightroomApp()->id, "lightroom_cc");

  fake.on("GET", "api/macos/apps", {200, bytes(QJsonObject{{"apps", QJsonArray{app("gimp"), app("darktable")}}})});
  await(store.loadApps());
  EXPECT_EQ(store.lightroomApp()->id, "darktable");

  // A failed list empties it without a word.
  fake.on("GET", "api/macos/apps", {500, R"({"detail":"boom"})"});
  await(store.loadApps());
  EXPECT_TRUE(store.apps().empty());
  EXPECT_FALSE(store.lightroomApp());
  EXPECT_FALSE(store.errorMessage());
}

TEST_F(NativeCullStoreTest, ToastLivesItsFullTimeAfterTheLastReplacement) {
  store.showFeedback(Kind::info, "one");
  const QUuid first = store.feedback()->id;
  clock.advance(1000ms);
  store.showFeedback(Kind::info, "one");  // the same text is still a new toast
  EXPECT_NE(store.feedback()->id, first);
  clock.advance(2200ms);
  ASSERT_TRUE(store.feedback());  // the first toast's timer left the second alone
  clock.advance(999ms);
  ASSERT_TRUE(store.feedback());
  clock.advance(1ms);
  EXPECT_FALSE(store.feedback());
}

TEST(CullErrorTexts, DetailAndFriendlyText) {
  const struct {
    int status;
    QByteArray body;
    const char* text;
  } cases[] = {
      {500, R"({"detail":"x"})", "x（500）"},        {422, R"({"detail":{"msg":"路径无效"}})", "路径无效（422）"},
      {503, "service down", "service down（503）"},  {500, "", "本地服务返回 500"},
      {404, R"({"detail":""})", "本地服务返回 404"}, {400, R"({"detail":{"loc":1}})", R"({"detail":{"loc":1}}（400）)"},
      {502, "\xff\xfe", "本地服务返回 502"},      {409, R"({"detail":{"msg":""}})", "本地服务返回 409"},
  };
  for (const auto& c : cases) {
    const CullError error = CullError::http(c.status, cullrequest::errorDetail(c.body));
    EXPECT_EQ(cullrequest::friendly(error), QString::fromUtf8(c.text)) << c.body.constData();
  }
  HttpReply timedOut;
  timedOut.timedOut = true;
  timedOut.errorText = "请求超时。";
  EXPECT_EQ(cullrequest::friendly(CullError::transport(timedOut)), "请求超时，照片引擎可能正在忙");
  HttpReply refused;
  refused.errorText = "未能连接到服务器。";
  EXPECT_EQ(cullrequest::friendly(CullError::transport(refused)), "未能连接到服务器。");
}

TEST_F(NativeCullStoreTest, OverviewLoadsOnceUnlessItFailed) {
  fake.on("GET", "api/cull/overview", {500, R"({"detail":"数据库忙"})", 50ms});
  store.loadOverviewIfNeeded();
  store.loadOverviewIfNeeded();
  ASSERT_TRUE(runUntil([&] { return !store.overviewLoading(); }));
  EXPECT_EQ(fake.count("GET", "api/cull/overview"), 1);
  EXPECT_EQ(store.errorMessage(), "数据库忙（500）");
  EXPECT_FALSE(store.loadedOverview());

  fake.on("GET", "api/cull/overview", {200, bytes(overview({"a", "b"}))});
  store.loadOverviewIfNeeded();
  ASSERT_TRUE(runUntil([&] { return !store.overviewLoading(); }));
  EXPECT_EQ(fake.count("GET", "api/cull/overview"), 2);
  ASSERT_EQ(store.sessions().size(), 2u);
  EXPECT_EQ(store.suggestedFolders().front().folderPath, "/photos/day");
  EXPECT_EQ(store.errorMessage(), "数据库忙（500）");  // a success does not clear it

  store.loadOverviewIfNeeded();
  ASSERT_TRUE(runUntilIdle());
  EXPECT_EQ(fake.count("GET", "api/cull/overview"), 2);

  // A reply that does not decode keeps the lists.
  fake.on("GET", "api/cull/overview", {200, R"({"sessions":[]})"});
  await(store.loadOverview());
  EXPECT_EQ(store.sessions().size(), 2u);
  EXPECT_EQ(store.errorMessage(), "未能读取数据，因为它的格式不正确。");
}

TEST_F(NativeCullStoreTest, PreviewOfNullAndTheLastClickWins) {
  fake.on("POST", "api/cull/preview", {200, "null"});
  await(store.previewFolder("/empty"));
  EXPECT_FALSE(store.preview());
  EXPECT_FALSE(store.errorMessage());
  EXPECT_EQ(QJsonDocument::fromJson(fake.requests("POST", "api/cull/preview").back().body).object(),
            (QJsonObject{{"folder_path", "/empty"}}));

  // The first folder answers after the second: the second was clicked last and stays.
  const QByteArray first = R"({"folder_path":"/a","folder_name":"a","photo_count":1,"raw_count":0,"scenes":[]})";
  const QByteArray second = R"({"folder_path":"/b","folder_name":"b","photo_count":2,"raw_count":0,"scenes":[]})";
  fake.onSequence("POST", "api/cull/preview", {{200, first, 300ms}, {200, second, 0ms}});
  store.previewFolder("/a");
  ASSERT_TRUE(runUntil([&] { return fake.count("POST", "api/cull/preview") == 2; }));  // /a's is asked first
  store.previewFolder("/b");
  ASSERT_TRUE(runUntil([&] { return fake.count("POST", "api/cull/preview") == 3 && !store.previewLoading(); }));
  ASSERT_TRUE(runUntilIdle());  // /a's late answer has landed
  ASSERT_TRUE(store.preview());
  EXPECT_EQ(store.preview()->folderPath, "/b");
  EXPECT_FALSE(store.previewLoading());

  // A cleared preview stays cleared when a late reply lands.
  fake.on("POST", "api/cull/preview", {200, first, 100ms});
  store.previewFolder("/a");
  store.clearPreview();
  EXPECT_FALSE(store.previewLoading());
  ASSERT_TRUE(runUntilIdle());
  EXPECT_FALSE(store.preview());

  fake.on("POST", "api/cull/preview", {404, R"({"detail":"文件夹不存在"})"});
  await(store.previewFolder("/gone"));
  EXPECT_EQ(store.errorMessage(), "文件夹不存在（404）");
}

TEST_F(NativeCullStoreTest, CreateOpensTheFirstGroupAndReloadsTheOverview) {
  fake.on("GET", "api/cull/overview", {200, bytes(overview({"s1"}))});
  fake.on("POST", "api/cull/preview",
          {200, R"({"folder_path":"/a","folder_name":"a","photo_count":1,"raw_count":0,"scenes":[]})"});
  await(store.previewFolder("/photos/day"));
  ASSERT_TRUE(store.preview());
  fake.on("POST", "api/cull/sessions", {200, bytes(threeGroups())});
  await(store.createSession("/photos/day", "2024-06-01", "海边"));
  const auto sent = fake.requests("POST", "api/cull/sessions");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(QJsonDocument::fromJson(sent.front().body).object(),
            (QJsonObject{{"folder_path", "/photos/day"}, {"date", "2024-06-01"}, {"name", "海边"}, {"limit", 1200}}));
  EXPECT_EQ(sent.front().headers.value("content-type"), "application/json");
  EXPECT_FALSE(store.preview());
  EXPECT_EQ(store.selectedGroupID(), "g1");  // the first group, unlike a load
  EXPECT_EQ(store.currentPhotoPath(), "/p/a1.jpg");
  EXPECT_EQ(store.mode(), CullViewMode::loupe);
  EXPECT_EQ(store.feedback()->text, "已创建选片会话：Session");
  EXPECT_EQ(store.feedback()->kind, Kind::success);
  EXPECT_EQ(fake.count("GET", "api/cull/overview"), 1);
  EXPECT_EQ(store.sessions().size(), 1u);
  EXPECT_FALSE(store.creating());

  // A session without groups opens with nothing selected.
  fake.on("POST", "api/cull/sessions", {200, bytes(session("s2", QJsonArray{}))});
  await(store.createSession("/photos/empty", "2024-06-02", "空"));
  EXPECT_EQ(store.current()->id, "s2");
  EXPECT_FALSE(store.selectedGroupID());
  EXPECT_FALSE(store.currentPhotoPath());
  EXPECT_EQ(store.mode(), CullViewMode::loupe);

  // A failure keeps the open session.
  fake.on("POST", "api/cull/sessions", {403, R"({"detail":"这个文件夹不能读取"})"});
  await(store.createSession("/etc", "", ""));
  EXPECT_EQ(store.current()->id, "s2");
  EXPECT_EQ(store.errorMessage(), "这个文件夹不能读取（403）");
}

TEST_F(NativeCullStoreTest, LoadStartsAtTheFirstUnreviewedGroupAndTheLastClickWins) {
  QJsonObject third =
      session("s3", QJsonArray{group("a", QJsonArray{photo("/p/1.jpg", "pick")}),
                               group("b", QJsonArray{photo("/p/2.jpg", "reject")}),
                               group("c", QJsonArray{photo("/p/3.jpg"), photo("/p/4.jpg")}, "/p/4.jpg")});
  fake.on("GET", "api/cull/session/s3", {200, bytes(third)});
  fake.on("GET", "api/macos/apps", {200, R"({"apps":[]})"});
  await(store.loadSession("s3"));
  EXPECT_EQ(store.selectedGroupID(), "c");
  EXPECT_EQ(store.currentPhotoPath(), "/p/4.jpg");
  ASSERT_TRUE(runUntil([&] { return fake.count("GET", "api/macos/apps") == 1; }));

  // The older click answers last; the newer one stays open.
  fake.on("GET", "api/cull/session/slow", {200, bytes(session("slow", QJsonArray{})), 300ms});
  fake.on("GET", "api/cull/session/fast", {200, bytes(session("fast", QJsonArray{}))});
  store.loadSession("slow");
  ASSERT_TRUE(runUntil([&] { return fake.count("GET", "api/cull/session/slow") == 1; }));
  store.loadSession("fast");
  ASSERT_TRUE(runUntil([&] { return store.current()->id == "fast"; }));
  EXPECT_TRUE(store.loadingSession());  // the slow one still runs
  ASSERT_TRUE(runUntil([&] { return !store.loadingSession(); }));
  EXPECT_EQ(store.current()->id, "fast");

  // A load answered after a close does not reopen anything.
  fake.on("GET", "api/cull/overview", {200, bytes(overview({}))});
  store.loadSession("slow");
  ASSERT_TRUE(runUntil([&] { return fake.count("GET", "api/cull/session/slow") == 2; }));
  store.closeSession();
  ASSERT_TRUE(runUntil([&] { return !store.loadingSession(); }));
  EXPECT_FALSE(store.current());

  fake.on("GET", "api/cull/session/gone", {404, R"({"detail":"找不到这个选片会话"})"});
  await(store.loadSession("fast"));
  await(store.loadSession("gone"));
  EXPECT_EQ(store.current()->id, "fast");
  EXPECT_EQ(store.errorMessage(), "找不到这个选片会话（404）");
}

TEST_F(NativeCullStoreTest, CloseKeepsTheOverviewAndResetsTheView) {
  fake.on("GET", "api/cull/overview", {200, bytes(overview({"s1"}))});
  await(store.loadOverview());
  open(threeGroups());
  store.setGroupFilter(CullGroupFilter::picked);
  store.setShowZoom(true);
  fake.on("GET", "api/cull/overview", {500, ""});
  store.closeSession();
  EXPECT_FALSE(store.current());
  EXPECT_FALSE(store.selectedGroupID());
  EXPECT_FALSE(store.currentPhotoPath());
  EXPECT_EQ(store.mode(), CullViewMode::grid);
  EXPECT_EQ(store.groupFilter(), CullGroupFilter::all);
  EXPECT_TRUE(store.showZoom());
  ASSERT_TRUE(runUntil([&] { return fake.count("GET", "api/cull/overview") == 2 && !store.overviewLoading(); }));
  EXPECT_EQ(store.sessions().size(), 1u);  // a failed reload keeps the lists
  EXPECT_EQ(store.errorMessage(), "本地服务返回 500");
}

TEST_F(NativeCullStoreTest, DeleteClosesOnlyTheOpenSession) {
  open(threeGroups());
  fake.on("GET", "api/cull/overview", {200, bytes(overview({"s1"}))});
  fake.on("DELETE", "api/cull/session/other", {200, R"({"status":"deleted","id":"other"})"});
  await(store.deleteSession("other"));
  EXPECT_EQ(store.current()->id, "s1");
  EXPECT_EQ(fake.count("GET", "api/cull/overview"), 1);
  EXPECT_EQ(store.feedback()->text, "已删除这个选片会话（原片未动）");

  // A reply that is not all text fails, although the service may have deleted it.
  fake.on("DELETE", "api/cull/session/s1", {200, R"({"ok":true})"});
  await(store.deleteSession("s1"));
  EXPECT_EQ(store.current()->id, "s1");
  EXPECT_EQ(store.errorMessage(), "未能读取数据，因为它的格式不正确。");

  fake.on("DELETE", "api/cull/session/s1", {200, R"({"status":"deleted","id":"s1"})"});
  await(store.deleteSession("s1"));
  EXPECT_FALSE(store.current());
  EXPECT_EQ(store.mode(), CullViewMode::grid);
  EXPECT_EQ(store.feedback()->text, "已删除这个选片会话（原片未动）");
}

}  // namespace
