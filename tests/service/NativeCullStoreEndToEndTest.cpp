/*
 * Drives NativeCullStore against a live service process over a folder of generated photos, from
 * preview through session creation, reopening and deletion to image fetching and error texts. The
 * fixture starts the service and writes the photos first; each test then builds its own store on
 * the service's base URL. Store calls are awaited before their state is read, except the overview
 * load, which is polled through overviewLoading(). Decisions are written straight into the
 * service's database, and the store picks them up when it loads the session again.
 */
#include "Database.h"

#include "core/Paths.h"
#include "core/ServiceHttp.h"
#include "cull/NativeCullStore.h"

#include "CoreServiceProcess.h"
#include "EventLoop.h"
#include "ManualClock.h"
#include "MediaFixtures.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QNetworkAccessManager>

#include <gtest/gtest.h>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

using namespace std::chrono_literals;
using fixtures::Exif;

// The cull store against a real orvane-core over a generated shooting folder.
class NativeCullStoreEndToEndTest : public ::testing::Test {
 protected:
  // The data folder is emptied before the service starts, since a session left in it would break
  // the first test's check that sessions() is empty.
  void SetUp() override {
    QDir(service.dataDir()).removeRecursively();
    ASSERT_TRUE(service.start()) << service.output().toStdString();
    // Chinese characters, a space and a plus sign in the name mean that a request encoding the
    // path wrongly would not find the folder. The default session name is built from it too.
    root = Paths::home() + "/Pictures/婚礼 2024+";
    // Files left from an earlier test would change the photo counts.
    QDir(root).removeRecursively();
    // Three bursts of two frames; the middle one in RAW+JPEG; then a photo without EXIF.
    for (int burst = 0; burst < 3; ++burst) {
      for (int frame = 0; frame < 2; ++frame) {
        // Burst 1, frame 0 gives "2024:09:14 11:00:00" and IMG_10. Frames lie one second apart and
        // bursts one hour apart, which is what makes three groups of two.
        const QString time = QString("2024:09:14 1%1:00:0%2").arg(burst).arg(frame);
        const QString name = QString("IMG_%1%2").arg(burst).arg(frame);
        const QByteArray bytes = fixtures::jpeg(200, 150, Exif{time, "EOS R5"});
        ASSERT_TRUE(fixtures::writeFile(path(name + ".JPG"), bytes));
        // The CR3 holds the same JPEG bytes under the same base name, so it pairs with its JPG:
        // the day still counts 6 photos, 2 of them with a RAW.
        if (burst == 1) {
          ASSERT_TRUE(fixtures::writeFile(path(name + ".CR3"), bytes));
        }
      }
    }
    // The space, "+", "&" and "#" all have a meaning in URLs, so this photo can be fetched only if
    // its path is encoded properly.
    ASSERT_TRUE(fixtures::writeJpeg(path("a+b c&d#.jpg"), 60, 40));
  }
  // The network manager is shared between tests, while the service process belongs to one fixture.
  // Dropping the cached connections keeps the next test from reusing one to a service that has
  // ended.
  void TearDown() override { ServiceHttp::network().clearConnectionCache(); }

  QString path(const QString& name) const { return root + "/" + name; }
  // Marks photos reviewed directly in the service's database.
  void decide(const QString& sessionId, const QStringList& paths, const char* flag) {
    // A second connection to the file the running service has open; it closes when this method
    // returns.
    orvane::Database db((service.dataDir() + "/index.sqlite").toStdString());
    db.write([&](orvane::Connection& c) {
      auto st = c.prepare(
          "INSERT INTO cull_decisions (session_id, path, flag, rating, color, updated_at) VALUES (?, ?, ?, 0, '', "
          "'x')");
      for (const QString& p : paths) {
        // SQLite refuses new bindings on a statement that has run until it is reset.
        st.reset();
        st.bind(1, sessionId.toStdString()).bind(2, p.toStdString()).bind(3, flag).run();
      }
    });
  }

  CoreServiceProcess service;
  ManualClock clock;
  QString root;
};

TEST_F(NativeCullStoreEndToEndTest, PreviewCreateLoadAndDelete) {
  NativeCullStore store(service.baseUrl(), clock);
  store.loadOverviewIfNeeded();
  ASSERT_TRUE(runUntil([&] { return !store.overviewLoading(); }, 20s));
  EXPECT_TRUE(store.loadedOverview());
  EXPECT_TRUE(store.sessions().empty());
  EXPECT_FALSE(store.errorMessage());

  await(store.previewFolder(root));
  ASSERT_TRUE(store.preview()) << store.errorMessage().value_or("").toStdString();
  // An ASSERT, because the next lines index into the list.
  ASSERT_EQ(store.preview()->scenes.size(), 2u);  // the photo without EXIF lies on the day it was written
  const CullScene& day = store.preview()->scenes[0];
  EXPECT_EQ(day.date, "2024-09-14");
  EXPECT_EQ(day.photoCount, 6);
  EXPECT_EQ(day.rawCount, 2);
  EXPECT_EQ(day.groupCount, 3);

  // The date limits the session to that day, which leaves out the photo without EXIF, and the
  // empty name asks for the default of folder name and date.
  await(store.createSession(root, day.date, ""));
  ASSERT_TRUE(store.current()) << store.errorMessage().value_or("").toStdString();
  // Copied, because closeSession() empties current() while the ids and paths are still needed
  // below.
  const CullSession created = *store.current();
  EXPECT_EQ(created.name, "婚礼 2024+ · 2024-09-14");
  ASSERT_EQ(created.groups.size(), 3u);
  EXPECT_EQ(created.groups[1].photos[0].rawPath, path("IMG_10.CR3"));
  EXPECT_EQ(created.groups[1].rawCount, 2);
  EXPECT_EQ(store.selectedGroupID(), created.groups[0].id);
  EXPECT_EQ(store.feedback()->text, "已创建选片会话：婚礼 2024+ · 2024-09-14");
  ASSERT_EQ(store.sessions().size(), 1u);  // the overview was reloaded
  EXPECT_EQ(store.sessions()[0].photoCount, 6);

  // Reopened after the first two groups were decided, it starts at the third.
  decide(created.id, {path("IMG_00.JPG"), path("IMG_10.JPG")}, "pick");
  store.closeSession();
  EXPECT_FALSE(store.current());
  await(store.loadSession(created.id));
  ASSERT_TRUE(store.current());
  // One decided frame settles a group here: IMG_01 and IMG_11 have no decision, yet the selection
  // skips both of their groups and lands on the third.
  EXPECT_EQ(store.selectedGroupID(), created.groups[2].id);
  EXPECT_EQ(store.currentPhotoPath(), created.groups[2].bestPath);
  EXPECT_EQ(store.current()->summary.picked, 2);
  EXPECT_EQ(store.mode(), CullViewMode::loupe);

  await(store.deleteSession(created.id));
  EXPECT_FALSE(store.current());
  EXPECT_TRUE(store.sessions().empty());
  EXPECT_EQ(store.feedback()->text, "已删除这个选片会话（原片未动）");
  EXPECT_TRUE(QFile::exists(path("IMG_10.CR3")));
}

TEST_F(NativeCullStoreEndToEndTest, EveryPhotoDecodesAndReachesItsFullImage) {
  NativeCullStore store(service.baseUrl(), clock);
  // With an empty date the session spans every day: six burst photos and the one without EXIF make
  // seven.
  await(store.createSession(root, "", "全部"));
  ASSERT_TRUE(store.current()) << store.errorMessage().value_or("").toStdString();
  const std::vector<CullPhoto> photos = store.allPhotos();
  ASSERT_EQ(photos.size(), 7u);
  const CullPhoto& plain = photos.back();
  EXPECT_EQ(plain.fileName, "a+b c&d#.jpg");
  // The day the file was written places this photo in a preview scene but is not presented as its
  // capture time.
  EXPECT_TRUE(plain.captureTime.isEmpty());
  EXPECT_EQ(plain.captureText(), "未知时间");
  EXPECT_EQ(plain.aiVerdict(), CullAIVerdict::unanalyzed);
  const HttpReply image = await(ServiceHttp::get(store.fullPhotoURL(plain.path), 20s));
  ASSERT_EQ(image.status, 200);
  // The size identifies the picture, as the burst photos are 200 by 150.
  EXPECT_EQ(QImage::fromData(image.body).size(), QSize(60, 40));
  const HttpReply thumb = await(ServiceHttp::get(store.thumbnailURL(path("IMG_00.JPG"), 64), 20s));
  EXPECT_EQ(thumb.status, 200);  // a session's photo, although the library does not hold it
}

TEST_F(NativeCullStoreEndToEndTest, ServiceRefusalsReadAsFriendlyTexts) {
  NativeCullStore store(service.baseUrl(), clock);
  // This folder exists but lies outside the permitted places, hence 403; the missing one below
  // lies under the home folder and gets 404.
  await(store.createSession("/etc", "", ""));
  EXPECT_EQ(store.errorMessage(), "只能从个人文件夹、外接磁盘或图库文件夹里选片。（403）");
  await(store.previewFolder(root + "/missing"));
  EXPECT_EQ(store.errorMessage(), "文件夹不存在。（404）");
  await(store.loadSession("cs_0000"));
  EXPECT_EQ(store.errorMessage(), "找不到这个选片会话。（404）");
  await(store.loadSession("../overview"));  // the id stays one path segment
  // Had the id been split at its slash, the request could have reached another endpoint and been
  // answered. The generic text differs from the one for an unknown session above.
  EXPECT_EQ(store.errorMessage(), "本地服务返回 404");
  EXPECT_FALSE(store.current());

  // Comes last, as the calls above need a service that answers. This store has not loaded an
  // overview yet, so the next call really sends a request, and loading has to end although nobody
  // replies.
  service.stop();
  store.loadOverviewIfNeeded();
  ASSERT_TRUE(runUntil([&] { return !store.overviewLoading(); }, 20s));
  EXPECT_EQ(store.errorMessage(), "未能连接到服务器。");
  EXPECT_FALSE(store.loadedOverview());
}

}  // namespace
