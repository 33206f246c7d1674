#include "WatcherTestFixture.h"

#include "core/Paths.h"
#include "core/WatcherEventFilter.h"

#include <QSet>

#include <unistd.h>

using namespace std::chrono_literals;

namespace {

using Flag = FileEventStream::Flag;

TEST(WatcherEventFilter, IgnoredPlacesAndNames) {
  const WatcherEventFilter filter = WatcherEventFilter::standard();
  const QString uid = QString::number(::getuid());
  struct Case {
    QString path;
    bool ignored;
  };
  const Case cases[] = {
      {"/p/IMG_0001.JPG", false},
      {"/p/IMG_0001.TMP", false},  // the suffix test is case-sensitive
      {"/p/.DS_Store", true},
      {"/p/._IMG_0001.JPG", true},
      {"/p/IMG_0001.JPG.tmp", true},
      {"/p/.hidden", true},
      {"/p/IMG_0001_exiftool_tmp", true},
      {"/p/.thumbs/IMG.JPG", false},  // only the last component counts as hidden
      {"/Users/x/Library/Caches/a.jpg", true},
      {"/p/Photos Library.photoslibrary/originals/a.heic", true},
      {"/p/repo/.git/objects/a", true},
      {"/p/Node_Modules/x/a.png", true},
      {"/Users/x/Library/Application Support/Orvane/a.jpg", true},
      {"/media/u/CARD/.Trash-" + uid + "/files/IMG_1.JPG", true},
      {"/media/u/CARD/.Trash/" + uid + "/files/IMG_1.JPG", true},
      {Paths::home() + "/.local/share/Trash/files/IMG_1.JPG", true},
      {Paths::dataDir() + "/native-thumbnails/ab.jpg", true},
      {Paths::serviceDataDir() + "/thumbs/ab.jpg", true},
      {Paths::logDir() + "/OrvaneNative.log", true},
      {Paths::cacheDir() + "/x.jpg", true},
      {"/p/Trash-notes/IMG.JPG", false},
      {"/p/dir/", false},  // an empty last component passes
  };
  for (const Case& c : cases) EXPECT_EQ(filter.ignores(c.path), c.ignored) << c.path.toStdString();
}

TEST(WatcherEventFilter, IgnoresTheSystemPhotoLibraryWhereverItLives) {
  qputenv("ORVANE_PHOTOS_LIBRARY", "/data/Shared Photos");
  const WatcherEventFilter moved = WatcherEventFilter::standard();
  qunsetenv("ORVANE_PHOTOS_LIBRARY");
  EXPECT_TRUE(moved.ignores("/data/Shared Photos/originals/A/B/IMG_1.JPG"));
  EXPECT_FALSE(moved.ignores("/data/Shared Photos 2/IMG_1.JPG"));
  EXPECT_TRUE(WatcherEventFilter::standard().ignores(Paths::home() + "/Pictures/Photos Library.photoslibrary/x.jpg"));
}

TEST(WatcherEventQueue, BatchLimits) {
  const auto names = [](int n, const char* prefix) {
    QStringList list;
    for (int i = 0; i < n; ++i) list << QStringLiteral("/%1/%2").arg(QLatin1String(prefix)).arg(i);
    return list;
  };
  struct Case {
    int paths, folders;
    bool dropped;
    QList<std::pair<int, int>> sizes;  // per batch
  };
  const Case cases[] = {
      {0, 0, true, {{0, 0}}},
      {400, 0, false, {{400, 0}}},
      {401, 41, true, {{400, 40}, {1, 1}}},
      {4000, 0, false, QList<std::pair<int, int>>(10, {400, 0})},
      {0, 40, false, {{0, 40}}},
      {3, 81, true, {{3, 40}, {0, 40}, {0, 1}}},
  };
  for (const Case& c : cases) {
    const QList<QJsonObject> bodies = WatcherEventQueue::batches(names(c.paths, "p"), names(c.folders, "d"), c.dropped);
    ASSERT_EQ(bodies.size(), c.sizes.size()) << c.paths << "/" << c.folders;
    QStringList all;
    for (qsizetype i = 0; i < bodies.size(); ++i) {
      EXPECT_EQ(bodies[i]["paths"].toArray().size(), c.sizes[i].first);
      EXPECT_EQ(bodies[i]["rescan_dirs"].toArray().size(), c.sizes[i].second);
      EXPECT_EQ(bodies[i]["dropped"].toBool(), c.dropped && i == bodies.size() - 1);
      for (const auto& p : bodies[i]["paths"].toArray()) all << p.toString();
    }
    EXPECT_EQ(all, names(c.paths, "p"));
  }
}

class NativeFileWatcherEventsTest : public WatcherFixture {
 protected:
  void SetUp() override {
    WatcherFixture::SetUp();
    startAndSettle();
  }
  QJsonObject batch(int index) const { return body("POST", "api/watcher/events", index); }
  // n changed files and m folders under the root, sent in one callback and flushed after
  // the debounce.
  void sendAndFlush(int n, int m = 0) {
    QStringList paths;
    QList<quint32> flags;
    for (int i = 0; i < n; ++i) paths << root + QStringLiteral("/%1.jpg").arg(i);
    flags.fill(0, n);
    for (int i = 0; i < m; ++i) paths << root + QStringLiteral("/dir%1").arg(i);
    flags.append(QList<quint32>(m, Flag::ItemIsDir));
    source.send(paths, flags);
    drainEvents();
    clock.advance(1150ms);
  }
  static QSet<QString> strings(const QJsonValue& array) {
    QSet<QString> set;
    for (const auto& v : array.toArray()) set.insert(v.toString());
    return set;
  }
};

TEST_F(NativeFileWatcherEventsTest, SortsEventsByFlags) {
  source.send({root + "/a.jpg", root + "/a.jpg", root + "/sub", root + "/deep", root + "/.DS_Store", root + "/b.jpg",
               root + "/vol"},
              {0, 0, Flag::ItemIsDir, Flag::MustScanSubDirs, 0, Flag::KernelDropped | Flag::ItemIsDir, Flag::Mount});
  drainEvents();
  clock.advance(1149ms);
  EXPECT_EQ(count("POST", "api/watcher/events"), 0);
  clock.advance(1ms);
  ASSERT_TRUE(waitFor("POST", "api/watcher/events", 1));
  const QJsonObject sent = batch(0);
  EXPECT_EQ(strings(sent["paths"]), QSet<QString>{root + "/a.jpg"});
  EXPECT_EQ(strings(sent["rescan_dirs"]), (QSet<QString>{root + "/sub", root + "/deep"}));
  EXPECT_TRUE(sent["dropped"].toBool());
  // A complete delivery starts a settle check.
  settle(1);
}

TEST_F(NativeFileWatcherEventsTest, DebounceAndBurst) {
  // A short burst: flushed 1.15 s after its last callback; ignored events do not move it.
  source.sendFiles({root + "/1.jpg"});
  drainEvents();
  clock.advance(700ms);
  source.sendFiles({root + "/2.jpg"});
  drainEvents();
  clock.advance(700ms);
  source.sendFiles({root + "/x.tmp"});
  drainEvents();
  clock.advance(449ms);
  EXPECT_EQ(count("POST", "api/watcher/events"), 0);
  clock.advance(1ms);
  ASSERT_TRUE(waitFor("POST", "api/watcher/events", 1));
  EXPECT_EQ(strings(batch(0)["paths"]), (QSet<QString>{root + "/1.jpg", root + "/2.jpg"}));

  // Steady callbacks every 0.75 s: the first one at least 2.8 s into the burst (3.0 s)
  // brings the flush to 0.15 s after it.
  for (int i = 0; i <= 4; ++i) {
    source.sendFiles({root + QStringLiteral("/burst%1.jpg").arg(i)});
    drainEvents();
    if (i < 4) clock.advance(750ms);
  }
  EXPECT_EQ(count("POST", "api/watcher/events"), 1);
  clock.advance(149ms);
  EXPECT_EQ(count("POST", "api/watcher/events"), 1);
  clock.advance(1ms);
  ASSERT_TRUE(waitFor("POST", "api/watcher/events", 2));
  EXPECT_EQ(batch(1)["paths"].toArray().size(), 5);
}

TEST_F(NativeFileWatcherEventsTest, OversizedFlushSendsOnlyTheDroppedMark) {
  const QJsonObject onlyDropped{{"paths", QJsonArray{}}, {"rescan_dirs", QJsonArray{}}, {"dropped", true}};
  struct Case {
    int files, folders, requests;
    bool dropped;
  };
  // Exactly 4000 files or 200 folders still go out as they are.
  const Case cases[] = {{4001, 0, 1, true}, {0, 201, 1, true}, {4000, 0, 10, false}, {0, 200, 5, false}};
  int sent = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.files << " files, " << c.folders << " folders");
    sendAndFlush(c.files, c.folders);
    ASSERT_TRUE(waitFor("POST", "api/watcher/events", sent + c.requests));
    service.awaitAskedSoFar();
    ASSERT_EQ(count("POST", "api/watcher/events"), sent + c.requests);
    if (c.dropped) {
      EXPECT_EQ(batch(sent), onlyDropped);
    } else {
      for (int i = sent; i < sent + c.requests; ++i) EXPECT_FALSE(batch(i)["dropped"].toBool());
    }
    sent += c.requests;
    // The settle check of each delivery, so the next flush starts from quiet.
    settle(1);
  }
}

TEST_F(NativeFileWatcherEventsTest, FailedBatchIsRequeuedAsDropped) {
  service.onSequence("POST", "api/watcher/events", {{500, "{}"}, {500, "{}"}, {500, "{}"}, {200, "{}"}});
  sendAndFlush(401);
  ASSERT_TRUE(waitFor("POST", "api/watcher/events", 1));
  for (int attempt = 2; attempt <= 3; ++attempt) {
    // The pause starts when the failed reply is read.
    ASSERT_TRUE(runUntil([&] { return clock.sleepers() == 1; }));
    clock.advance(999ms);
    EXPECT_EQ(count("POST", "api/watcher/events"), attempt - 1);
    clock.advance(1ms);
    ASSERT_TRUE(waitFor("POST", "api/watcher/events", attempt));
  }
  ASSERT_TRUE(runUntil([&] { return clock.sleepers() == 1; }));
  // The second batch of the failed flush is never sent; 2 s later the mark goes out.
  clock.advance(1999ms);
  EXPECT_EQ(count("POST", "api/watcher/events"), 3);
  clock.advance(1ms);
  ASSERT_TRUE(waitFor("POST", "api/watcher/events", 4));
  service.awaitAskedSoFar();
  EXPECT_EQ(count("POST", "api/watcher/events"), 4);
  EXPECT_EQ(batch(3), (QJsonObject{{"paths", QJsonArray{}}, {"rescan_dirs", QJsonArray{}}, {"dropped", true}}));
  EXPECT_EQ(count("GET", "api/watcher/status"), 0);
}

TEST_F(NativeFileWatcherEventsTest, RootListChangesRebuildTheStream) {
  EXPECT_EQ(source.created.size(), 1);
  const QString more = tmp.path() + "/more";
  QDir().mkpath(more);
  setRoots({root, more});
  watcher->reloadRootsAndReconcile();
  ASSERT_TRUE(runUntil([&] { return source.created.size() == 2; }));
  EXPECT_EQ(source.created.last(), (QStringList{root, more}));
}

}  // namespace
