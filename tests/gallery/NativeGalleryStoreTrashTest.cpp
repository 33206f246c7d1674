#include "gallery/NativeGalleryStore.h"

#include "core/Paths.h"
#include "core/Settings.h"

#include "EventLoop.h"
#include "Settle.h"
#include "FakeService.h"
#include "GalleryJson.h"
#include "ManualClock.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

using Kind = GalleryFeedback::Kind;

QJsonObject trashReply(const QStringList& trashed, const QList<std::pair<QString, QString>>& failed = {}) {
  QJsonArray failures;
  for (const auto& [path, error] : failed) failures.append(QJsonObject{{"path", path}, {"error", error}});
  return QJsonObject{{"trashed_count", trashed.size()},
                     {"trashed_files", QJsonArray::fromStringList(trashed)},
                     {"failed_files", failures},
                     {"batch_id", "b1"},
                     {"restorable_count", trashed.size()}};
}

QStringList trashIds(const NativeGalleryStore& store) {
  QStringList out;
  for (const GalleryStack& stack : store.stacks()) out << stack.stackId;
  return out;
}

// A library in a real folder (the store only sends files that exist), reached through a
// symbolic link as a user's photo folder often is.
class NativeGalleryStoreTrashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Settings::shared().remove(NativeGalleryStore::kPhotographyOnlyKey);
    Settings::shared().remove(NativeGalleryStore::kRawOnlyKey);
    QFile::remove(snapshotPath());
    ASSERT_TRUE(QDir().mkpath(real()));
    ASSERT_TRUE(QFile::link(real(), linked()));
  }

  static QString snapshotPath() { return Paths::dataDir() + QStringLiteral("/native-gallery-snapshot.json"); }
  QString real() const { return QFileInfo(dir.path()).canonicalFilePath() + QStringLiteral("/real"); }
  QString linked() const { return dir.path() + QStringLiteral("/photos"); }
  QString file(const QString& name, bool create = true) const {
    if (create) {
      QFile f(real() + QLatin1Char('/') + name);
      EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    }
    return linked() + QLatin1Char('/') + name;
  }

  // A stack of the library as the service sends it.
  static QJsonObject stack(const QString& id, const QString& path, qint64 size, std::optional<QString> rawPath = {},
                           double rawSizeMb = 0) {
    const QJsonObject raw = rawPath ? QJsonObject{{"file_path", *rawPath}, {"file_size_mb", rawSizeMb}} : QJsonObject();
    return GalleryJson::stack({.id = id, .path = path, .fileSize = size, .rawInfo = raw});
  }

  // Loads the given stacks with the given totals; later refreshes of the list fail, so what
  // a test sees afterwards is the store's own bookkeeping.
  std::unique_ptr<NativeGalleryStore> loadedStore(const QJsonArray& stacks, qint64 totalStacks, qint64 totalFiles,
                                                  double totalSizeMb) {
    fake.on("GET", "api/gallery",
            GalleryJson::reply(GalleryJson::page(stacks, totalStacks,
                                                 {{"library_total_stacks", totalStacks + 100},
                                                  {"total_files", totalFiles},
                                                  {"total_size_mb", totalSizeMb}})));
    auto store = std::make_unique<NativeGalleryStore>(fake.baseUrl(), clock);
    store->reload();
    EXPECT_TRUE(runUntil([&] { return !store->isLoading(); }));
    fake.on("GET", "api/gallery", {503, R"({"detail":"busy"})"});
    return store;
  }
  static void settle(const NativeGalleryStore& store) {
    ASSERT_TRUE(runUntil([&] { return !store.isTrashing() && !store.isLoading(); }));
  }
  QStringList sentPaths() const {
    const auto sent = fake.requests("POST", "api/macos/trash");
    if (sent.empty()) return {};
    QStringList paths;
    for (const QJsonValue& v : QJsonDocument::fromJson(sent.back().body).object().value("file_paths").toArray()) {
      paths << v.toString();
    }
    return paths;
  }

  QTemporaryDir dir;
  FakeService fake;
  ManualClock clock;
};

TEST_F(NativeGalleryStoreTrashTest, SelectionOperations) {
  const auto store = loadedStore(QJsonArray{stack("a", file("a.jpg"), 1, file("a.raf"), 20), stack("b", file("b.jpg"), 1),
                                            stack("c", file("c.jpg"), 1)},
                                 3, 4, 30);
  store->setSelection({"c", "a", "gone"});
  QStringList selected;
  for (const GalleryStack& s : store->selectedStacks()) selected << s.stackId;
  EXPECT_EQ(selected, QStringList({"a", "c"}));  // list order, loaded stacks only

  store->toggleSelection("a");
  store->toggleSelection("b");
  EXPECT_EQ(store->selectedIDs(), (QSet<QString>{"b", "c", "gone"}));
  store->selectAllVisible();
  EXPECT_EQ(store->selectedIDs(), (QSet<QString>{"a", "b", "c", "gone"}));
  store->clearSelection();
  EXPECT_TRUE(store->selectedIDs().isEmpty());

  // Reveal shows the display files only.
  EXPECT_TRUE(NativeGalleryStore::revealPaths({}).isEmpty());
  EXPECT_EQ(NativeGalleryStore::revealPaths(store->stacks()),
            QStringList({file("a.jpg", false), file("b.jpg", false), file("c.jpg", false)}));
}

TEST_F(NativeGalleryStoreTrashTest, ConfirmationFlow) {
  const auto store = loadedStore(QJsonArray{stack("a", file("a.jpg"), 1), stack("b", file("b.jpg"), 1)}, 2, 2, 1);
  store->requestTrash();
  EXPECT_FALSE(store->isConfirmingTrash());
  ASSERT_TRUE(store->feedback());
  EXPECT_EQ(store->feedback()->kind, Kind::info);
  EXPECT_EQ(store->feedback()->text, "先选择要移到回收站的照片。");
  store->requestTrash(std::vector<GalleryStack>{});
  EXPECT_FALSE(store->isConfirmingTrash());

  store->toggleSelection("b");
  store->requestTrash();
  EXPECT_TRUE(store->isConfirmingTrash());
  EXPECT_EQ(store->trashConfirmationTitle(), "将 1 组照片移到回收站？");
  store->cancelTrash();
  EXPECT_FALSE(store->isConfirmingTrash());
  EXPECT_EQ(store->trashConfirmationTitle(), "将 0 组照片移到回收站？");
  store->confirmTrash();  // nothing pending
  EXPECT_FALSE(store->isTrashing());

  // One move at a time: a second request while the first is in flight changes nothing.
  fake.on("POST", "api/macos/trash", {200, GalleryJson::compact(trashReply({file("a.jpg", false)})), 300ms});
  store->requestTrash(store->stacks());
  EXPECT_EQ(store->trashConfirmationTitle(), "将 2 组照片移到回收站？");
  store->confirmTrash();
  EXPECT_FALSE(store->isConfirmingTrash());
  EXPECT_TRUE(store->isTrashing());
  store->requestTrash();
  store->trashImmediately(store->stacks());
  EXPECT_FALSE(store->isConfirmingTrash());
  settle(*store);
  EXPECT_EQ(fake.count("POST", "api/macos/trash"), 1);
  EXPECT_EQ(trashIds(*store), QStringList({"b"}));
}

TEST_F(NativeGalleryStoreTrashTest, NoTrashWhileTheSnapshotIsShown) {
  {
    const auto live = loadedStore(QJsonArray{stack("a", file("a.jpg"), 1)}, 1, 1, 1);  // writes the snapshot
  }
  NativeGalleryStore store(fake.baseUrl(), clock);
  ASSERT_TRUE(store.isShowingSnapshot());
  store.requestTrash(store.stacks());
  store.trashImmediately(store.stacks());
  EXPECT_FALSE(store.isConfirmingTrash());
  ASSERT_TRUE(store.feedback());
  EXPECT_EQ(store.feedback()->kind, Kind::warning);
  EXPECT_EQ(store.feedback()->text, "等待照片引擎连接后再移到回收站。");
  ASSERT_TRUE(runUntilIdle());
  EXPECT_EQ(fake.count("POST", "api/macos/trash"), 0);
}

TEST_F(NativeGalleryStoreTrashTest, MovedStacksLeaveTheListAndTheTotals) {
  // a: JPEG + RAW; b: RAW twin with the display path; c: shares a's RAW; d: its file is
  // gone; e: its RAW twin alone is moved; g: shares a's RAW and goes with it.
  const QJsonArray stacks{stack("a", file("a.jpg"), 2 * 1'048'576, file("x.raf"), 30),
                          stack("b", file("b.raf"), 1'048'576, file("b.raf", false), 25),
                          stack("c", file("c.jpg"), 1'048'576, file("x.raf", false), 30),
                          stack("d", file("d.jpg", false), 1'048'576),
                          stack("e", file("e.jpg"), 1'048'576, file("e.raf"), 10),
                          stack("f", file("f.jpg"), 1'048'576),
                          stack("g", file("g.jpg"), 1'048'576, file("x.raf", false), 30)};
  const auto store = loadedStore(stacks, 7, 10, 100);
  store->setSelection({"a", "c", "f"});
  QSignalSpy reloads(store.get(), &NativeGalleryStore::reloadTokenChanged);

  // The service names moved files by their real paths and the RAW through the link.
  fake.on("POST", "api/macos/trash",
          GalleryJson::reply(trashReply(
              {real() + "/a.jpg", file("x.raf", false), real() + "/b.raf", real() + "/e.raf", real() + "/g.jpg"},
              {{real() + "/c.jpg", "权限不足"}})));
  const int galleryRequests = fake.count("GET", "api/gallery");
  store->trashImmediately(store->stacks());
  settle(*store);

  EXPECT_EQ(sentPaths(), QStringList({file("a.jpg", false), file("x.raf", false), file("b.raf", false),
                                      file("c.jpg", false), file("e.jpg", false), file("e.raf", false),
                                      file("f.jpg", false), file("g.jpg", false)}));
  EXPECT_EQ(fake.requests("POST", "api/macos/trash").back().headers.value("content-type"), "application/json");
  EXPECT_EQ(trashIds(*store), QStringList({"c", "d", "e", "f"}));
  EXPECT_EQ(store->selectedIDs(), (QSet<QString>{"c", "f"}));
  EXPECT_EQ(store->totalStacks(), 4);
  EXPECT_EQ(store->libraryTotalStacks(), 104);
  EXPECT_EQ(store->totalFiles(), 6);  // a.jpg, x.raf, b.raf, g.jpg
  // Each moved file is freed once: the shared RAW, and b's RAW that is its display file.
  EXPECT_DOUBLE_EQ(store->totalSizeMB(), 100 - 2 - 30 - 1 - 1);
  EXPECT_FALSE(store->hasMore());
  EXPECT_GE(reloads.count(), 1);
  EXPECT_EQ(fake.count("GET", "api/gallery"), galleryRequests + 1);  // the list is refreshed behind
  ASSERT_TRUE(store->feedback());
  EXPECT_EQ(store->feedback()->kind, Kind::warning);
  EXPECT_EQ(store->feedback()->text, "已移走 3 组，1 个文件失败。c.jpg：权限不足");

  // The snapshot holds what is left.
  NativeGalleryStore next(QUrl(QStringLiteral("http://127.0.0.1:1")), clock);
  EXPECT_EQ(trashIds(next), QStringList({"c", "d", "e", "f"}));
}

// The last scene run's "已识别 N 张" follows the library: a classified photo moved to the Trash
// is no longer counted; an unclassified one changes nothing.
TEST_F(NativeGalleryStoreTrashTest, TheSceneRunsTallyFollowsTheLibrary) {
  QJsonArray stacks;
  for (const char* id : {"a", "b", "c", "d", "e", "f"}) {
    stacks.append(GalleryJson::stack({.id = id, .path = file(QString(id) + ".jpg"), .fileSize = 1'048'576,
                                      .more = {{"category", QStringLiteral("静物与日常")}}}));
  }
  stacks.append(GalleryJson::stack(
      {.id = "u", .path = file("u.jpg"), .fileSize = 1'048'576, .more = {{"category", QStringLiteral("未分类")}}}));
  const auto store = loadedStore(stacks, 7, 7, 7);
  fake.on("POST", "api/ai/apple_refresh", {200, R"({"status":"starting","total":7})"});
  fake.on("GET", "api/ai/apple_refresh/status", {200, R"({"status":"done","percent":100,"updated":6,"offline":0})"});
  store->startAISceneRefresh();
  ASSERT_TRUE(runUntil([&] { return clock.sleepers() > 0; }));
  clock.advance(650ms);
  ASSERT_TRUE(runUntil([&] { return !store->isAISceneRunning(); }));
  settle(*store);
  ASSERT_EQ(store->aiSceneMessage(), "已识别 6 张");

  const auto moveAway = [&](const QStringList& ids) {
    std::vector<GalleryStack> chosen;
    QStringList paths;
    for (const GalleryStack& stack : store->stacks()) {
      if (ids.contains(stack.stackId)) {
        chosen.push_back(stack);
        paths << stack.filePath();
      }
    }
    fake.on("POST", "api/macos/trash", GalleryJson::reply(trashReply(paths)));
    store->trashImmediately(chosen);
    settle(*store);
  };
  moveAway({"u"});
  EXPECT_EQ(store->aiSceneMessage(), "已识别 6 张");
  moveAway({"a"});
  EXPECT_EQ(store->aiSceneMessage(), "已识别 5 张");
  EXPECT_EQ(store->aiSceneUpdated(), 5);
  // Under five the run's own wording for a small tally.
  moveAway({"b", "c"});
  EXPECT_EQ(store->aiSceneMessage(), "本机可读取的未分类照片已检查完");
}

TEST_F(NativeGalleryStoreTrashTest, TotalsNeverGoBelowZero) {
  // The page counted fewer stacks and files than the list holds.
  const auto store = loadedStore(QJsonArray{stack("a", file("a.jpg"), 1'048'576, file("a.raf"), 20),
                                            stack("b", file("b.jpg"), 1'048'576)},
                                 1, 1, 5);
  fake.on("POST", "api/macos/trash",
          {200, GalleryJson::compact(trashReply({file("a.jpg", false), file("a.raf", false), file("b.jpg", false)}))});
  store->requestTrash(store->stacks());
  EXPECT_EQ(store->trashConfirmationMessage(),
            "将 3 个文件（同组的 RAW / JPEG 会一起处理） 移到系统回收站。照片仍可从回收站恢复，但 Orvane 中的索引会立即移除。");
  store->confirmTrash();
  settle(*store);
  EXPECT_TRUE(store->stacks().empty());
  EXPECT_EQ(store->totalStacks(), 0);
  EXPECT_EQ(store->libraryTotalStacks(), 99);
  EXPECT_EQ(store->totalFiles(), 0);
  EXPECT_EQ(store->totalSizeMB(), 0);
  EXPECT_FALSE(QFile::exists(snapshotPath()));  // nothing left to show next time
  ASSERT_TRUE(store->feedback());
  EXPECT_EQ(store->feedback()->kind, Kind::success);
  EXPECT_EQ(store->feedback()->text, "已移到回收站：2 组 · 3 个文件");
}

TEST_F(NativeGalleryStoreTrashTest, FailuresLeaveTheListAsItWas) {
  struct Case {
    const char* name;
    FakeService::Reply reply;
    QString text;
  };
  const QString a = file("a.jpg", false);
  const Case cases[] = {
      {"status", {500, R"({"detail":"boom"})"}, "移到回收站失败：本地服务返回 500，请稍后重试。"},
      {"reply without failed_files", {200, R"({"trashed_count":0,"trashed_files":[]})"},
       "移到回收站失败：图库加载失败：未能读取数据，因为它的格式不正确。"},
      {"failure without a path", {200, R"({"trashed_count":0,"trashed_files":[],"failed_files":[{"error":"x"}]})"},
       "移到回收站失败：图库加载失败：未能读取数据，因为它的格式不正确。"},
      {"nothing moved, one failure", {200, GalleryJson::compact(trashReply({}, {{a, "只读文件夹"}}))}, "移到回收站失败：a.jpg：只读文件夹"},
      {"nothing moved, no reason", {200, GalleryJson::compact(trashReply({}))}, "移到回收站失败：没有文件被移走"},
      // The RAW twin alone: the stack stays.
      {"only the RAW twin", {200, GalleryJson::compact(trashReply({file("a.raf", false)}))}, "移到回收站失败：没有文件被移走"},
  };
  const auto store = loadedStore(QJsonArray{stack("a", a, 1, file("a.raf"), 1)}, 1, 2, 2);
  file("a.jpg");
  for (const Case& c : cases) {
    fake.on("POST", "api/macos/trash", c.reply);
    store->trashImmediately(store->stacks());
    settle(*store);
    EXPECT_EQ(trashIds(*store), QStringList({"a"})) << c.name;
    EXPECT_EQ(store->totalFiles(), 2) << c.name;
    ASSERT_TRUE(store->feedback()) << c.name;
    EXPECT_EQ(store->feedback()->kind, Kind::error) << c.name;
    EXPECT_EQ(store->feedback()->text, c.text) << c.name;
  }

  // None of the files exists: nothing is sent.
  QFile::remove(real() + "/a.jpg");
  QFile::remove(real() + "/a.raf");
  const int sent = fake.count("POST", "api/macos/trash");
  QSignalSpy trashing(store.get(), &NativeGalleryStore::isTrashingChanged);
  store->trashImmediately(store->stacks());
  ASSERT_TRUE(runUntilIdle());
  EXPECT_EQ(fake.count("POST", "api/macos/trash"), sent);
  EXPECT_EQ(trashing.count(), 0);
  EXPECT_EQ(store->feedback()->text, "无法访问所选文件，请检查它们与所在文件夹的读写权限。");
}

TEST_F(NativeGalleryStoreTrashTest, BannerLifetimes) {
  NativeGalleryStore store(fake.baseUrl(), clock);
  store.notify(Kind::success, "一");
  clock.advance(2s);
  store.notify(Kind::info, "二");  // replaces the first within its time
  clock.advance(1600ms);             // the first banner's time is up, not the second's
  ASSERT_TRUE(store.feedback());
  EXPECT_EQ(store.feedback()->text, "二");
  clock.advance(1900ms);
  EXPECT_FALSE(store.feedback());

  store.notifyLaunchFailure("无法打开");
  ASSERT_TRUE(store.feedback());
  EXPECT_EQ(store.feedback()->kind, Kind::error);
  clock.advance(5900ms);
  EXPECT_TRUE(store.feedback());
  clock.advance(100ms);
  EXPECT_FALSE(store.feedback());

  // Each banner is a new one, also with the same text.
  store.notify(Kind::warning, "三");
  const QUuid first = store.feedback()->id;
  store.notify(Kind::warning, "三");
  EXPECT_NE(store.feedback()->id, first);
}

TEST_F(NativeGalleryStoreTrashTest, NormalizedPaths) {
  file("here.jpg");
  ASSERT_TRUE(QFile::link(real() + "/here.jpg", real() + "/alias.jpg"));
  struct Case {
    QString path;
    QString expected;
  };
  const Case cases[] = {
      {"", ""},
      {linked() + "/here.jpg", real() + "/here.jpg"},
      {real() + "/alias.jpg", real() + "/here.jpg"},
      // Gone after the move: the folder is resolved, the name kept.
      {linked() + "/moved.jpg", real() + "/moved.jpg"},
      {linked() + "/gone/deeper/moved.jpg", real() + "/gone/deeper/moved.jpg"},
      {linked() + "/./sub/../moved.jpg", real() + "/moved.jpg"},
  };
  for (const Case& c : cases) EXPECT_EQ(NativeGalleryStore::normalizedPath(c.path), c.expected) << c.path.toStdString();
}

}  // namespace
