#include "gallery/NativeGalleryStore.h"

#include "core/Json.h"
#include "core/Paths.h"
#include "core/Settings.h"

#include "ManualClock.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>

namespace {

const QUrl kNoService(QStringLiteral("http://127.0.0.1:1"));

class NativeGalleryStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    for (const QString& key : {NativeGalleryStore::kPhotographyOnlyKey, NativeGalleryStore::kRawOnlyKey,
                               NativeGalleryStore::kGridColumnsKey, NativeGalleryStore::kAspectFillModeKey}) {
      Settings::shared().remove(key);
    }
    QDir().mkpath(Paths::dataDir());
    QFile::remove(snapshotPath());
  }

  static QString snapshotPath() { return Paths::dataDir() + QStringLiteral("/native-gallery-snapshot.json"); }

  static QJsonObject stackObject(int i) {
    return QJsonObject{{"stackId", QStringLiteral("s%1").arg(i)},
                       {"displayPhoto", QJsonObject{{"filePath", QStringLiteral("/p/%1.jpg").arg(i)},
                                                    {"fileName", QStringLiteral("%1.jpg").arg(i)}}},
                       {"hasRaw", false}};
  }
  // A snapshot file the store accepts, saved `age` before the clock's now.
  QJsonObject snapshotObject(int stacks = 3, qint64 totalStacks = 10, std::chrono::seconds age = std::chrono::hours(1)) {
    QJsonArray list;
    for (int i = 0; i < stacks; ++i) list.append(stackObject(i));
    return QJsonObject{
        {"stacks", list},
        {"facets", QJsonObject{{"categories", QJsonObject{{"未分类", 12}, {"风景", 3}}}, {"sources", QJsonObject{{"相机", 9}}}}},
        {"totalStacks", totalStacks},
        {"libraryTotalStacks", 2000},
        {"totalFiles", 2500},
        {"totalSizeMB", 1536.5},
        {"aiPending", 7},
        {"query", ""},
        {"filterMode", "timeline"},
        {"cameraFilter", "ALL"},
        {"sourceFilter", "ALL"},
        {"categoryFilter", "ALL"},
        {"yearFilter", "2024"},
        {"monthFilter", "ALL"},
        {"photographyOnly", false},
        {"rawOnly", false},
        {"photographyHiddenStacks", 4},
        {"savedAt", json::toReferenceSeconds(clock.wallNow().addSecs(-age.count()))},
        {"filterVersion", 6},
    };
  }
  static void writeSnapshot(const QByteArray& bytes) {
    QFile file(snapshotPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }
  static void writeSnapshot(const QJsonObject& object) { writeSnapshot(QJsonDocument(object).toJson()); }
  std::unique_ptr<NativeGalleryStore> makeStore() { return std::make_unique<NativeGalleryStore>(kNoService, clock); }

  ManualClock clock;
};

TEST_F(NativeGalleryStoreTest, PreferencesWithoutUserDefaults) {
  const auto store = makeStore();
  EXPECT_FALSE(store->photographyOnly());
  EXPECT_FALSE(store->rawOnly());
  EXPECT_EQ(store->gridColumns(), 7);
  EXPECT_TRUE(store->aspectFillMode());
  EXPECT_EQ(store->filterMode(), GalleryFilterMode::camera);
  EXPECT_EQ(store->cameraFilter(), "ALL");
  EXPECT_EQ(store->monthFilter(), "ALL");
  EXPECT_FALSE(store->isShowingSnapshot());
  EXPECT_EQ(store->baseUrl(), kNoService);
}

TEST_F(NativeGalleryStoreTest, StoredPreferencesAtCreation) {
  struct Case {
    QVariant columns;
    qint64 expected;
  };
  const Case cases[] = {{3, 7}, {11, 7}, {4, 4}, {10, 10}, {8, 8}, {QStringLiteral("wide"), 7}};
  for (const Case& c : cases) {
    Settings::shared().setValue(NativeGalleryStore::kGridColumnsKey, c.columns);
    EXPECT_EQ(makeStore()->gridColumns(), c.expected) << c.columns.toString().toStdString();
  }
  Settings::shared().setValue(NativeGalleryStore::kAspectFillModeKey, false);
  Settings::shared().setValue(NativeGalleryStore::kPhotographyOnlyKey, true);
  Settings::shared().setValue(NativeGalleryStore::kRawOnlyKey, true);
  const auto store = makeStore();
  EXPECT_FALSE(store->aspectFillMode());
  EXPECT_TRUE(store->photographyOnly());
  EXPECT_TRUE(store->rawOnly());
}

TEST_F(NativeGalleryStoreTest, GridColumnsAreClampedAndStored) {
  const auto store = makeStore();
  struct Case {
    qint64 assigned;
    std::vector<qint64> observed;  // what observers see, in order
  };
  const Case cases[] = {{2, {2, 4}}, {15, {15, 10}}, {6, {6}}, {6, {6}}, {4, {4}}, {10, {10}}};
  for (const Case& c : cases) {
    std::vector<qint64> observed;
    const auto connection = QObject::connect(store.get(), &NativeGalleryStore::gridColumnsChanged,
                                             [&] { observed.push_back(store->gridColumns()); });
    Settings::shared().remove(NativeGalleryStore::kGridColumnsKey);
    store->setGridColumns(c.assigned);
    QObject::disconnect(connection);
    EXPECT_EQ(observed, c.observed) << c.assigned;
    EXPECT_EQ(Settings::shared().intValue(NativeGalleryStore::kGridColumnsKey, -1), c.observed.back());
  }
}

TEST_F(NativeGalleryStoreTest, AspectFillAndBatchSelection) {
  const auto store = makeStore();
  store->setAspectFillMode(false);
  EXPECT_FALSE(Settings::shared().boolValue(NativeGalleryStore::kAspectFillModeKey, true));
  QSignalSpy aspect(store.get(), &NativeGalleryStore::aspectFillModeChanged);
  store->setAspectFillMode(true);
  store->setAspectFillMode(true);  // every assignment is published and stored
  EXPECT_EQ(aspect.count(), 2);
  EXPECT_TRUE(Settings::shared().boolValue(NativeGalleryStore::kAspectFillModeKey, false));
  EXPECT_TRUE(makeStore()->aspectFillMode());

  QSignalSpy selection(store.get(), &NativeGalleryStore::selectedIDsChanged);
  store->setIsBatchSelecting(true);
  EXPECT_EQ(selection.count(), 0);
  store->setIsBatchSelecting(false);
  store->setIsBatchSelecting(false);
  EXPECT_EQ(selection.count(), 2);
  EXPECT_TRUE(store->selectedIDs().isEmpty());
}

TEST_F(NativeGalleryStoreTest, SnapshotAcceptanceTable) {
  struct Case {
    const char* name;
    std::function<void(QJsonObject&)> edit;
    bool photographyOnly = false;
    bool rawOnly = false;
    bool accepted = true;
  };
  const auto age = [this](qint64 seconds) {
    return [this, seconds](QJsonObject& o) {
      o["savedAt"] = json::toReferenceSeconds(clock.wallNow().addSecs(-seconds));
    };
  };
  const Case cases[] = {
      {"as saved", [](QJsonObject&) {}},
      {"version 5", [](QJsonObject& o) { o["filterVersion"] = 5; }, false, false, false},
      {"no version", [](QJsonObject& o) { o.remove("filterVersion"); }, false, false, false},
      {"no stacks", [](QJsonObject& o) { o["stacks"] = QJsonArray(); }, false, false, false},
      {"photographs only, switch off", [](QJsonObject& o) { o["photographyOnly"] = true; }, false, false, false},
      {"photographs only, switch on", [](QJsonObject& o) { o["photographyOnly"] = true; }, true, false, true},
      {"switch absent, switch off", [](QJsonObject& o) { o.remove("photographyOnly"); }, false, false, true},
      {"switch absent, switch on", [](QJsonObject& o) { o.remove("photographyOnly"); }, true, false, false},
      {"raw only differs", [](QJsonObject&) {}, false, true, false},
      {"raw only on both", [](QJsonObject& o) { o["rawOnly"] = true; }, false, true, true},
      {"29 days 23:59:59 old", age(2591999)},
      {"30 days old", age(2592000), false, false, false},
      {"from the future", age(-3600)},
      {"unknown mode", [](QJsonObject& o) { o["filterMode"] = "people"; }, false, false, false},
      {"stack without id",
       [](QJsonObject& o) {
         QJsonArray stacks = o["stacks"].toArray();
         QJsonObject first = stacks[0].toObject();
         first.remove("stackId");
         stacks[0] = first;
         o["stacks"] = stacks;
       },
       false, false, false},
      {"switch as text", [](QJsonObject& o) { o["rawOnly"] = "false"; }, false, false, false},
      {"no facets", [](QJsonObject& o) { o.remove("facets"); }, false, false, false},
      {"empty facets", [](QJsonObject& o) { o["facets"] = QJsonObject(); }},
      {"size under the service's key", [](QJsonObject& o) { o["totalSizeMb"] = o.take("totalSizeMB"); }, false, false,
       false},
  };
  for (const Case& c : cases) {
    QJsonObject object = snapshotObject();
    c.edit(object);
    writeSnapshot(object);
    Settings::shared().setValue(NativeGalleryStore::kPhotographyOnlyKey, c.photographyOnly);
    Settings::shared().setValue(NativeGalleryStore::kRawOnlyKey, c.rawOnly);
    const auto store = makeStore();
    EXPECT_EQ(store->isShowingSnapshot(), c.accepted) << c.name;
    EXPECT_EQ(store->stacks().size(), c.accepted ? 3u : 0u) << c.name;
    EXPECT_EQ(store->snapshotSavedAt().has_value(), c.accepted) << c.name;
    EXPECT_TRUE(QFile::exists(snapshotPath())) << c.name;  // a refused file stays until the next save
  }
  writeSnapshot(QByteArray("{\"stacks\": ["));
  EXPECT_FALSE(makeStore()->isShowingSnapshot());
}

TEST_F(NativeGalleryStoreTest, RestoredSnapshotFillsTheState) {
  QJsonObject object = snapshotObject(120, 5000);
  object["query"] = "猫";
  object["photographyHiddenStacks"] = QJsonValue();  // null: absent
  writeSnapshot(object);
  auto store = makeStore();
  ASSERT_TRUE(store->isShowingSnapshot());
  EXPECT_EQ(store->stacks().size(), 120u);
  EXPECT_EQ(store->stacks()[5].stackId, "s5");
  EXPECT_EQ(store->totalStacks(), 5000);
  EXPECT_EQ(store->libraryTotalStacks(), 2000);
  EXPECT_EQ(store->totalFiles(), 2500);
  EXPECT_EQ(store->totalSizeMB(), 1536.5);
  EXPECT_EQ(store->aiPending(), 7);
  EXPECT_EQ(store->photographyHiddenStacks(), 0);
  EXPECT_EQ(store->query(), "猫");
  EXPECT_EQ(store->filterMode(), GalleryFilterMode::timeline);
  EXPECT_EQ(store->yearFilter(), "2024");
  EXPECT_EQ(store->sourceFilter(), "ALL");
  EXPECT_TRUE(store->hasMore());
  EXPECT_EQ(store->unclassifiedCount(), 12);
  ASSERT_TRUE(store->snapshotSavedAt());
  EXPECT_LE(std::abs(store->snapshotSavedAt()->msecsTo(clock.wallNow().addSecs(-3600))), 1);
  EXPECT_FALSE(store->isLoading());
  EXPECT_FALSE(store->errorMessage());

  const NativeStats stats = store->snapshotStats();
  EXPECT_EQ(stats, (NativeStats{2500, 2000, 1536.5, 7, {{"相机", 9}}, {{"未分类", 12}, {"风景", 3}}}));

  writeSnapshot(snapshotObject(40, 40));
  store = makeStore();
  ASSERT_TRUE(store->isShowingSnapshot());
  EXPECT_FALSE(store->hasMore());
  EXPECT_EQ(store->photographyHiddenStacks(), 4);
}

TEST_F(NativeGalleryStoreTest, SnapshotWrittenByOneRunIsRestoredByTheNext) {
  QJsonObject object = snapshotObject(3, 10);
  QJsonArray stacks = object["stacks"].toArray();
  QJsonObject rich = stacks[1].toObject();
  rich["rawInfo"] = QJsonObject{{"filePath", "/p/1.raf"}, {"fileSizeMb", 50.5}};
  rich["isLivePhoto"] = true;
  QJsonObject photo = rich["displayPhoto"].toObject();
  photo["isRaw"] = 0;
  photo["mtime"] = 1714552200.75;
  photo["captureTime"] = "2024:05:01 08:30:00";
  rich["displayPhoto"] = photo;
  stacks[1] = rich;
  object["stacks"] = stacks;
  writeSnapshot(object);
  const auto first = makeStore();
  ASSERT_TRUE(first->isShowingSnapshot());

  clock.advance(std::chrono::minutes(5));
  QSignalSpy savedAt(first.get(), &NativeGalleryStore::snapshotSavedAtChanged);
  first->saveSnapshot();
  EXPECT_EQ(savedAt.count(), 1);
  ASSERT_TRUE(first->snapshotSavedAt());
  EXPECT_EQ(*first->snapshotSavedAt(), clock.wallNow());

  QFile file(snapshotPath());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray text = file.readAll();
  file.close();
  EXPECT_FALSE(text.contains('\n'));
  EXPECT_FALSE(text.contains("null"));
  const QJsonObject saved = QJsonDocument::fromJson(text).object();
  EXPECT_EQ(saved.value("filterVersion").toInteger(), 6);
  EXPECT_TRUE(saved.value("photographyOnly").isBool());
  EXPECT_TRUE(saved.value("rawOnly").isBool());
  EXPECT_EQ(saved.value("photographyHiddenStacks").toInteger(-1), 4);
  EXPECT_EQ(saved.value("totalSizeMB").toDouble(), 1536.5);
  EXPECT_FALSE(saved.contains("totalSizeMb"));
  EXPECT_EQ(saved.value("filterMode").toString(), "timeline");
  EXPECT_NEAR(saved.value("savedAt").toDouble(), json::toReferenceSeconds(clock.wallNow()), 0.001);

  // The next start, with no core service to ask.
  const auto next = makeStore();
  ASSERT_TRUE(next->isShowingSnapshot());
  EXPECT_EQ(next->stacks(), first->stacks());
  EXPECT_EQ(next->facets(), first->facets());
  EXPECT_EQ(next->totalStacks(), 10);
  EXPECT_EQ(next->yearFilter(), "2024");
  EXPECT_EQ(next->snapshotSavedAt(), first->snapshotSavedAt());
}

TEST_F(NativeGalleryStoreTest, SavingAnEmptyGalleryDeletesTheFile) {
  QJsonObject refused = snapshotObject();
  refused["filterVersion"] = 5;
  writeSnapshot(refused);
  const auto store = makeStore();
  ASSERT_TRUE(store->stacks().empty());
  QSignalSpy savedAt(store.get(), &NativeGalleryStore::snapshotSavedAtChanged);
  store->saveSnapshot();
  EXPECT_FALSE(QFile::exists(snapshotPath()));
  EXPECT_FALSE(store->snapshotSavedAt());
  store->saveSnapshot();  // no file: nothing else changes
  EXPECT_FALSE(QFile::exists(snapshotPath()));
  EXPECT_EQ(savedAt.count(), 2);
}

TEST_F(NativeGalleryStoreTest, StatusText) {
  EXPECT_EQ(makeStore()->statusText(), "0 组");

  QJsonObject search = snapshotObject(3, 0);
  search["query"] = "猫";
  writeSnapshot(search);
  EXPECT_EQ(makeStore()->statusText(), "搜索到 0 组");

  search["totalStacks"] = 1234;
  writeSnapshot(search);
  EXPECT_EQ(makeStore()->statusText(), "搜索到 1,234 组");

  writeSnapshot(snapshotObject(120, 1234));
  EXPECT_EQ(makeStore()->statusText(), "已显示 120 / 1,234 组");

  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  EXPECT_EQ(makeStore()->statusText(), "已显示 120 / 1.234 组");
}

TEST_F(NativeGalleryStoreTest, UnclassifiedCountWithoutCategories) {
  QJsonObject object = snapshotObject();
  object["facets"] = QJsonObject{{"sources", QJsonObject{{"相机", 1}}}};
  writeSnapshot(object);
  const auto store = makeStore();
  ASSERT_TRUE(store->isShowingSnapshot());
  EXPECT_EQ(store->unclassifiedCount(), 0);
  EXPECT_TRUE(store->snapshotStats().categories.isEmpty());
}

TEST(NativeGalleryStoreTrashTexts, ConfirmationTable) {
  const auto stack = [](const QString& id, const QString& path, std::optional<QString> rawPath = std::nullopt) {
    GalleryStack s{id, GalleryPhoto{path, path.section('/', -1)}, rawPath.has_value()};
    if (rawPath) s.rawInfo = GalleryRawInfo{rawPath, std::nullopt, std::nullopt, std::nullopt};
    return s;
  };
  const QString tail = QStringLiteral(" 移到系统回收站。照片仍可从回收站恢复，但 Orvane 中的索引会立即移除。");
  struct Case {
    const char* name;
    std::vector<GalleryStack> pending;
    QString count;
  };
  const Case cases[] = {
      {"two plain stacks", {stack("a", "/p/a.jpg"), stack("b", "/p/b.jpg")}, "2 个文件"},
      {"one RAW twin", {stack("a", "/p/a.jpg", "/p/a.raf"), stack("b", "/p/b.jpg")},
       "3 个文件（同组的 RAW / JPEG 会一起处理）"},
      {"RAW path equal to the display path", {stack("a", "/p/a.raf", "/p/a.raf")}, "1 个文件"},
      {"empty RAW path", {stack("a", "/p/a.jpg", "")}, "1 个文件"},
      // Two stacks sharing one RAW file: counted once.
      {"shared RAW", {stack("a", "/p/a.jpg", "/p/x.raf"), stack("b", "/p/b.jpg", "/p/x.raf")},
       "3 个文件（同组的 RAW / JPEG 会一起处理）"},
      {"same display file twice", {stack("a", "/p/a.jpg"), stack("b", "/p/a.jpg")},
       "1 个文件（同组的 RAW / JPEG 会一起处理）"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NativeGalleryStore::trashConfirmationMessage(c.pending), "将 " + c.count + tail) << c.name;
  }
  EXPECT_EQ(NativeGalleryStore::trashConfirmationTitle(std::vector<GalleryStack>(1500, stack("a", "/p/a.jpg"))),
            "将 1500 组照片移到回收站？");
}

}  // namespace
