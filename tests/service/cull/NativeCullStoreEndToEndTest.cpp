/*
 * Runs the cull store, without any view, against a separately started service over a generated
 * folder. The cases follow a session through its life: preview, creation, decisions with undo and
 * redo, analysis, Trash, hand-off, reset and deletion. They compare the store's own state and
 * messages with what the service kept and with the files on disk. Some store calls are awaited
 * directly, while others return at once and are followed by waiting for a busy flag to clear.
 * Message texts are compared word for word, so rewording one means changing it here too.
 */
#include "index/Database.h"

#include "core/Paths.h"
#include "core/ServiceHttp.h"
#include "cull/NativeCullStore.h"

#include "CoreServiceProcess.h"
#include "EventLoop.h"
#include "ManualClock.h"
#include "MediaFixtures.h"
#include "QStringPrinter.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QNetworkAccessManager>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using fixtures::Exif;

// The cull store against a real orvane-core over a generated shooting folder.
class NativeCullStoreEndToEndTest : public ::testing::Test {
 protected:
  // Old data goes before the service starts, old photos before new ones are written, so each case
  // begins with no sessions and the same seven photos.
  void SetUp() override {
    QDir(service.dataDir()).removeRecursively();
    ASSERT_TRUE(service.start()) << service.output().toStdString();
    // Chinese characters, a space and a plus sign in the folder name put the encoding of paths to
    // the test in every request.
    root = Paths::home() + "/Pictures/婚礼 2024+";
    QDir(root).removeRecursively();
    // Three bursts of two frames; the middle one in RAW+JPEG; then a photo without EXIF.
    for (int burst = 0; burst < 3; ++burst) {
      for (int frame = 0; frame < 2; ++frame) {
        const QString time = QString("2024:09:14 1%1:00:0%2").arg(burst).arg(frame);
        const QString name = QString("IMG_%1%2").arg(burst).arg(frame);
        const QByteArray bytes = fixtures::jpeg(200, 150, Exif{time, "EOS R5"});
        ASSERT_TRUE(fixtures::writeFile(path(name + ".JPG"), bytes));
        // Just the second burst gets twins, so the folder holds two RAW files, IMG_10.CR3 and
        // IMG_11.CR3.
        if (burst == 1) {
          ASSERT_TRUE(fixtures::writeFile(path(name + ".CR3"), bytes));
        }
      }
    }
    // Without EXIF it has no capture time and falls on the day the file is written, which makes a
    // second day in the preview.
    ASSERT_TRUE(fixtures::writeJpeg(path("a+b c&d#.jpg"), 60, 40));
  }
  // Each case has its own service, so connections kept by the shared network manager are dropped
  // with it.
  void TearDown() override { ServiceHttp::network().clearConnectionCache(); }

  QString path(const QString& name) const { return root + "/" + name; }
  // Marks photos reviewed directly in the service's database.
  void decide(const QString& sessionId, const QStringList& paths, const char* flag) {
    // Opens the database file a second time while the service is running. The store learns nothing
    // of these rows until it loads the session again.
    orvane::Database db((service.dataDir() + "/index.sqlite").toStdString());
    db.write([&](orvane::Connection& c) {
      auto st = c.prepare(
          "INSERT INTO cull_decisions (session_id, path, flag, rating, color, updated_at) VALUES (?, ?, ?, 0, '', "
          "'x')");
      for (const QString& p : paths) {
        // One prepared statement serves all paths; it has to be reset before new values are bound.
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
  // The load was only started above, so wait for it to end, whether it succeeds or fails.
  ASSERT_TRUE(runUntil([&] { return !store.overviewLoading(); }, 20s));
  EXPECT_TRUE(store.loadedOverview());
  EXPECT_TRUE(store.sessions().empty());
  EXPECT_FALSE(store.errorMessage());

  await(store.previewFolder(root));
  ASSERT_TRUE(store.preview()) << store.errorMessage().value_or("").toStdString();
  ASSERT_EQ(store.preview()->scenes.size(), 2u);  // the photo without EXIF lies on the day it was written
  const CullScene& day = store.preview()->scenes[0];
  EXPECT_EQ(day.date, "2024-09-14");
  EXPECT_EQ(day.photoCount, 6);
  EXPECT_EQ(day.rawCount, 2);
  // The pairs count as one photo each: three bursts of two give six photos in three groups.
  EXPECT_EQ(day.groupCount, 3);

  await(store.createSession(root, day.date, ""));
  ASSERT_TRUE(store.current()) << store.errorMessage().value_or("").toStdString();
  // A copy, because the ids and paths are still needed after the session has been closed and
  // deleted in the store.
  const CullSession created = *store.current();
  // No name was given, so folder name and day make one.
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
  // Closing first makes the load below start from nothing, so the decisions it shows come from the
  // service.
  store.closeSession();
  EXPECT_FALSE(store.current());
  await(store.loadSession(created.id));
  ASSERT_TRUE(store.current());
  // Each of the first two groups has one decided photo out of two, and that is enough for them to
  // be passed over.
  EXPECT_EQ(store.selectedGroupID(), created.groups[2].id);
  // Within the group the selection goes to its best photo, not simply to the first one.
  EXPECT_EQ(store.currentPhotoPath(), created.groups[2].bestPath);
  EXPECT_EQ(store.current()->summary.picked, 2);
  EXPECT_EQ(store.mode(), CullViewMode::loupe);

  await(store.deleteSession(created.id));
  EXPECT_FALSE(store.current());
  EXPECT_TRUE(store.sessions().empty());
  EXPECT_EQ(store.feedback()->text, "已删除这个选片会话（原片未动）");
  // Deleting a session leaves the photos and their RAW twins on the disk.
  EXPECT_TRUE(QFile::exists(path("IMG_10.CR3")));
}

TEST_F(NativeCullStoreEndToEndTest, EveryPhotoDecodesAndReachesItsFullImage) {
  NativeCullStore store(service.baseUrl(), clock);
  // An empty date takes both days: six photos of the bursts plus the one without EXIF.
  await(store.createSession(root, "", "全部"));
  ASSERT_TRUE(store.current()) << store.errorMessage().value_or("").toStdString();
  const std::vector<CullPhoto> photos = store.allPhotos();
  ASSERT_EQ(photos.size(), 7u);
  // Last because its day, the day of the test run, comes after the shooting day.
  const CullPhoto& plain = photos.back();
  EXPECT_EQ(plain.fileName, "a+b c&d#.jpg");
  EXPECT_TRUE(plain.captureTime.isEmpty());
  EXPECT_EQ(plain.captureText(), "未知时间");
  EXPECT_EQ(plain.aiVerdict(), CullAIVerdict::unanalyzed);
  const HttpReply image = await(ServiceHttp::get(store.fullPhotoURL(plain.path), 20s));
  ASSERT_EQ(image.status, 200);
  // The full size shows that the right file came back although its name holds +, & and #.
  EXPECT_EQ(QImage::fromData(image.body).size(), QSize(60, 40));
  const HttpReply thumb = await(ServiceHttp::get(store.thumbnailURL(path("IMG_00.JPG"), 64), 20s));
  EXPECT_EQ(thumb.status, 200);  // a session's photo, although the library does not hold it
}

TEST_F(NativeCullStoreEndToEndTest, ServiceRefusalsReadAsFriendlyTexts) {
  NativeCullStore store(service.baseUrl(), clock);
  // Each refusal replaces the message of the one before, so every text is checked right after its
  // call.
  await(store.createSession("/etc", "", ""));
  EXPECT_EQ(store.errorMessage(), "只能从个人文件夹、外接磁盘或图库文件夹里选片。（403）");
  await(store.previewFolder(root + "/missing"));
  EXPECT_EQ(store.errorMessage(), "文件夹不存在。（404）");
  await(store.loadSession("cs_0000"));
  EXPECT_EQ(store.errorMessage(), "找不到这个选片会话。（404）");
  await(store.loadSession("../overview"));  // the id stays one path segment
  // Had the dots been resolved, the overview route would have answered. The general text, unlike
  // the one for an unknown session, shows that this request did not get as far as a session
  // lookup.
  EXPECT_EQ(store.errorMessage(), "本地服务返回 404");
  EXPECT_FALSE(store.current());

  // With the service gone there is no status to report, so the message carries no number and the
  // overview still counts as not loaded.
  service.stop();
  store.loadOverviewIfNeeded();
  ASSERT_TRUE(runUntil([&] { return !store.overviewLoading(); }, 20s));
  EXPECT_EQ(store.errorMessage(), "未能连接到服务器。");
  EXPECT_FALSE(store.loadedOverview());
}

TEST_F(NativeCullStoreEndToEndTest, QuickDecisionsUndoAndRedoReachTheService) {
  NativeCullStore store(service.baseUrl(), clock);
  await(store.createSession(root, "2024-09-14", "决定"));
  ASSERT_TRUE(store.current()) << store.errorMessage().value_or("").toStdString();
  const QString id = store.current()->id;
  // Reads through a second store, so the answer is what the service kept and not the first store's
  // local state. A rating of -1 marks a photo that was not found.
  const auto stored = [&](const QString& photo) {
    NativeCullStore reader(service.baseUrl(), clock);
    await(reader.loadSession(id));
    for (const CullPhoto& p : reader.allPhotos()) {
      if (p.path == photo) return std::tuple(p.flag, p.rating, p.color);
    }
    return std::tuple(QString(), qint64(-1), QString());
  };

  // Three decisions at once, on two photos; each saved behind the one before.
  store.selectPhoto(store.current()->groups[0].photos[0]);
  store.setFlag("pick");
  store.setRating(4);
  store.stepPhoto(1);
  store.setColor("blue");
  // The setters return before anything is saved; the local change shows at once and the saving
  // goes on behind it.
  EXPECT_TRUE(store.isSaving());
  ASSERT_TRUE(runUntil([&] { return !store.isSaving(); }, 20s));
  EXPECT_FALSE(store.errorMessage()) << store.errorMessage()->toStdString();
  EXPECT_EQ(stored(path("IMG_00.JPG")), std::tuple(QString("pick"), qint64(4), QString()));
  EXPECT_EQ(stored(path("IMG_01.JPG")), std::tuple(QString("none"), qint64(0), QString("blue")));

  // Undo goes backwards across photos: the first takes the blue from IMG_01, the second the four
  // stars from IMG_00. The pick, made earliest, stays.
  store.undo();
  store.undo();
  ASSERT_TRUE(runUntil([&] { return !store.isSaving(); }, 20s));
  EXPECT_EQ(stored(path("IMG_00.JPG")), std::tuple(QString("pick"), qint64(0), QString()));
  EXPECT_EQ(stored(path("IMG_01.JPG")), std::tuple(QString("none"), qint64(0), QString()));
  // Brings back the decision undone last, the four stars; the blue would need a second redo.
  store.redo();
  ASSERT_TRUE(runUntil([&] { return !store.isSaving(); }, 20s));
  EXPECT_EQ(stored(path("IMG_00.JPG")), std::tuple(QString("pick"), qint64(4), QString()));

  // A colour the service refuses reports the failed save; the local decision stays.
  store.setColor("orange");
  // Saving also ends when it fails, so the wait does not tell success from refusal; the feedback
  // and the error message do.
  ASSERT_TRUE(runUntil([&] { return !store.isSaving(); }, 20s));
  EXPECT_EQ(store.feedback()->text, "这次修改没有保存成功");
  EXPECT_TRUE(store.errorMessage()->endsWith("（400）")) << store.errorMessage()->toStdString();
}

TEST_F(NativeCullStoreEndToEndTest, TrashAnalysisHandoffAndResetThroughTheService) {
  NativeCullStore store(service.baseUrl(), clock);
  await(store.createSession(root, "2024-09-14", "交接"));
  ASSERT_TRUE(store.current()) << store.errorMessage().value_or("").toStdString();
  const QString trash = qEnvironmentVariable("XDG_DATA_HOME") + "/Trash";

  // The RAW + JPEG pair goes to the Trash together, and the session follows.
  const CullPhoto pair = store.current()->groups[1].photos[0];
  // Only asks: the files stay where they are until the request is confirmed.
  store.requestTrash(pair);
  ASSERT_TRUE(store.pendingTrash());
  EXPECT_EQ(store.pendingTrash()->paths, (QStringList{path("IMG_10.JPG"), path("IMG_10.CR3")}));
  store.confirmTrash();
  ASSERT_TRUE(runUntil([&] { return !store.isTrashing(); }, 30s));
  EXPECT_FALSE(QFile::exists(path("IMG_10.CR3")));
  EXPECT_TRUE(QFile::exists(trash + "/files/IMG_10.CR3"));
  // The Trash keeps a .trashinfo file beside each trashed file, recording where it came from.
  EXPECT_TRUE(QFile::exists(trash + "/info/IMG_10.CR3.trashinfo"));
  EXPECT_TRUE(QFile::exists(trash + "/files/IMG_10.JPG"));
  EXPECT_EQ(store.current()->summary.photoCount, 5);
  // IMG_11 is left, so the group stays in the session with one photo.
  EXPECT_EQ(store.current()->groups[1].photos.size(), 1u);

  // Analysis of the current group.
  store.openGroup(store.current()->groups[0]);
  await(store.analyzeCurrentGroup());
  EXPECT_FALSE(store.isAnalyzing());
  ASSERT_TRUE(store.currentGroup()->analysis) << store.errorMessage().value_or("").toStdString();
  // The frames are nearly alike, so the text is checked only up to "IMG_0" and either frame may be
  // the candidate.
  EXPECT_TRUE(store.feedback()->text.startsWith("技术候选：IMG_0"));

  // A decision made just before the hand-off is in the sidecar.
  store.selectPhoto(store.current()->groups[0].photos[1]);
  store.setRating(3);
  // Called without waiting for the rating to be saved, so the hand-off itself must let pending
  // decisions through first.
  await(store.handoff(true));
  ASSERT_TRUE(store.handoffReport()) << store.errorMessage().value_or("").toStdString();
  // Only IMG_01 was decided, so it alone gets a sidecar.
  EXPECT_EQ(store.handoffReport()->xmpFiles, 1);
  EXPECT_EQ(store.feedback()->text, "已交接：0 张保留 · 1 个 XMP") << "a rated photo is not a pick";
  EXPECT_TRUE(store.current()->isHandedOff());
  QFile sidecar(path("IMG_01.JPG.xmp"));  // a lone JPEG's sidecar names its extension
  ASSERT_TRUE(sidecar.open(QIODevice::ReadOnly));
  EXPECT_TRUE(sidecar.readAll().contains("xmp:Rating=\"3\""));
  ASSERT_EQ(store.sessions().size(), 1u);
  EXPECT_EQ(store.sessions()[0].status, "handoff");

  // Takes back the decisions, the report and the undo history together, so no undo can bring back
  // a decision from before the reset.
  await(store.resetSession());
  EXPECT_EQ(store.current()->summary.reviewed, 0);
  EXPECT_FALSE(store.handoffReport());
  EXPECT_FALSE(store.canUndo());
}

// The sheet says kept photos get their rating written: one kept with P alone gets a sidecar
// a RAW editor filters by (one star), not only a line in selected.txt.
TEST_F(NativeCullStoreEndToEndTest, APhotoKeptWithoutStarsGetsItsSidecar) {
  NativeCullStore store(service.baseUrl(), clock);
  await(store.createSession(root, "2024-09-14", "只保留"));
  ASSERT_TRUE(store.current()) << store.errorMessage().value_or("").toStdString();
  // The second group is the RAW+JPEG burst, where a pair shares one sidecar.
  store.openGroup(store.current()->groups[1]);
  store.selectPhoto(store.current()->groups[1].photos[0]);  // the RAW + JPEG pair IMG_10
  store.setFlag("pick");
  await(store.handoff(true));
  ASSERT_TRUE(store.handoffReport()) << store.errorMessage().value_or("").toStdString();
  EXPECT_EQ(store.handoffReport()->selected, 1);
  EXPECT_EQ(store.handoffReport()->xmpFiles, 1);
  // Unlike the rated photo in the case above, a pick counts as kept, so both numbers are 1.
  EXPECT_EQ(store.feedback()->text, "已交接：1 张保留 · 1 个 XMP");
  QFile sidecar(path("IMG_10.xmp"));  // the pair's shared sidecar
  ASSERT_TRUE(sidecar.open(QIODevice::ReadOnly));
  // No stars were given, so the one star comes from the pick alone.
  EXPECT_TRUE(sidecar.readAll().contains("xmp:Rating=\"1\""));
  EXPECT_FALSE(QFile::exists(path("IMG_11.xmp")));  // undecided: nothing
  EXPECT_FALSE(QFile::exists(path("IMG_11.JPG.xmp")));
}

}  // namespace
