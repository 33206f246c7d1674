#include "gallery/NativeVideoQuickLookPlayer.h"
#include "gallery/QuickLookVideoPlayerHolder.h"

#include "EventLoop.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMediaPlayer>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

#include <algorithm>

using namespace std::chrono_literals;

// Real clips through Qt Multimedia: an H.264 .mp4 made by ffmpeg.
class NativeVideoQuickLookPlayerTest : public ::testing::Test {
 protected:
  QString clip(const QString& name, double seconds) {
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty()) {
      ADD_FAILURE() << "ffmpeg is missing (scripts/setup installs it)";
      return {};
    }
    const QString path = dir.filePath(name);
    QProcess p;
    p.start(ffmpeg, {"-loglevel", "error", "-y", "-f", "lavfi", "-i",
                     QStringLiteral("testsrc=duration=%1:size=160x120:rate=25").arg(seconds), "-c:v", "libx264",
                     "-pix_fmt", "yuv420p", path});
    EXPECT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return path;
  }
  // Cut off before its index: readable, but the player gives up on it.
  QString damagedClip(const QString& name) {
    const QString path = clip(name, 2);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadWrite));
    EXPECT_TRUE(file.resize(file.size() / 3));
    return path;
  }
  // Shows the player on a video, as quick look does.
  NativeVideoQuickLookPlayer& open(const QString& path, bool live, QuickLookImage::Source still = {}) {
    player = std::make_unique<NativeVideoQuickLookPlayer>(
        still ? still : [](QUrl) -> QCoro::Task<QImage> { co_return QImage(); });
    player->resize(480, 360);
    player->setVideo(QUrl::fromLocalFile(path), QUrl("http://127.0.0.1:1/api/thumbnail?path=x&size=2400"), live,
                     QStringLiteral("IMG_1.HEIC"));
    player->show();
    return *player;
  }

  // The warm-up runs once a program. Run with the program's other tests, a test of it runs again
  // alone, in a child of its own, and passes on that child's result; true then.
  static bool ranInAProgramOfItsOwn() {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = std::string(test->test_suite_name()) + "." + test->name();
    if (GTEST_FLAG_GET(filter) == name) return false;
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QString::fromStdString("--gtest_filter=" + name)});
    EXPECT_TRUE(child.waitForFinished(120000));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << child.readAll().toStdString();
    return true;
  }

  QTemporaryDir dir;
  std::unique_ptr<NativeVideoQuickLookPlayer> player;
};

TEST_F(NativeVideoQuickLookPlayerTest, AVideoWaitsForPlayThenStopsOnItsLastFrame) {
  const QString path = clip("clip.mp4", 1);
  NativeVideoQuickLookPlayer& p = open(path, false);
  QuickLookVideoPlayerHolder& h = p.holder();
  EXPECT_FALSE(p.isShowingFallback());
  EXPECT_EQ(p.captionName().text(), "clip.mp4");
  ASSERT_TRUE(runUntil([&] { return h.status() == QuickLookVideoPlayerHolder::Status::loaded; }));
  // A video waits for its play control, on its first frame: by the time that frame has come,
  // one that played by itself would be playing.
  ASSERT_TRUE(runUntil([&] { return !h.frame().isNull(); }));
  drainEvents();
  EXPECT_FALSE(h.isPlaying());
  EXPECT_EQ(h.position(), 0);

  QElapsedTimer started;
  started.start();
  p.playButton().click();
  ASSERT_TRUE(runUntil([&] { return !h.frame().isNull() && h.position() > 0; }));
  RecordProperty("playbackStartMs", int(started.elapsed()));

  // Loading the same file again keeps the position and the playing.
  const qint64 before = h.position();
  p.setVideo(QUrl::fromLocalFile(path), {}, false, QStringLiteral("clip.mp4"));
  EXPECT_TRUE(h.isPlaying());
  EXPECT_GE(h.position(), before);

  ASSERT_TRUE(runUntil([&] { return h.isAtEnd(); }, 10s));
  ASSERT_TRUE(runUntil([&] { return !h.isPlaying(); }));
  drainEvents();
  EXPECT_FALSE(h.frame().isNull());  // the last frame stays
  EXPECT_EQ(p.timeLabel().text(), "0:01 / 0:01");
}

TEST_F(NativeVideoQuickLookPlayerTest, ALivePhotosMotionPlaysByItselfAndGoesOfflineWhenItsFileGoes) {
  const QString path = clip("IMG_1.MOV", 1);
  NativeVideoQuickLookPlayer& p = open(path, true, [](QUrl) -> QCoro::Task<QImage> {
    co_await QCoro::sleepFor(80ms);  // a still that takes a while to come
    QImage still(4, 3, QImage::Format_RGB32);
    still.fill(Qt::green);
    co_return still;
  });
  ASSERT_TRUE(runUntil([&] { return p.holder().isPlaying(); }));

  ASSERT_TRUE(QFile::rename(path, path + ".moved"));
  QElapsedTimer timer;
  timer.start();
  p.refresh();
  // Qt's GStreamer backend takes up to a second to stop a playing file (a known limit).
  RecordProperty("stopWhilePlayingMs", int(timer.elapsed()));
  EXPECT_TRUE(p.isShowingFallback());
  EXPECT_EQ(p.message().text(), "实况配对视频当前离线或不可读，仅保留静态预览");
  EXPECT_EQ(p.pathLabel().text(), path);
  EXPECT_FALSE(p.holder().hasItem());
  EXPECT_TRUE(p.fallbackStill().isNull());  // the still is not waited for: it comes later
  ASSERT_TRUE(runUntil([&] { return !p.fallbackStill().isNull(); }));

  // Back in place: the next look plays again.
  ASSERT_TRUE(QFile::rename(path + ".moved", path));
  p.refresh();
  EXPECT_FALSE(p.isShowingFallback());
  EXPECT_TRUE(p.holder().hasItem());
}

TEST_F(NativeVideoQuickLookPlayerTest, AMissingOrDamagedVideoShowsItsPathAndStaysResponsive) {
  NativeVideoQuickLookPlayer& gone = open(dir.filePath("gone.mp4"), false);
  EXPECT_TRUE(gone.isShowingFallback());
  EXPECT_EQ(gone.message().text(), "原视频文件当前离线或无读取权限，无法播放");
  EXPECT_EQ(gone.pathLabel().text(), dir.filePath("gone.mp4"));
  EXPECT_TRUE(gone.fallbackStill().isNull());  // a plain video has no still of its own

  const QString path = damagedClip("cut.mp4");
  NativeVideoQuickLookPlayer& cut = open(path, false);
  ASSERT_TRUE(runUntil([&] { return cut.isShowingFallback(); }, 20s));
  EXPECT_EQ(cut.message().text(), "原视频文件已损坏或编码不受支持，无法播放");
  EXPECT_EQ(cut.pathLabel().text(), path);
}

// Under load GStreamer's report on a damaged file is now and then lost: the view does not
// wait for it for ever.
TEST_F(NativeVideoQuickLookPlayerTest, ADamagedVideoWhoseFailureIsNeverReportedStillShowsItsMessage) {
  const QString path = damagedClip("lost.mp4");
  NativeVideoQuickLookPlayer& p = open(path, false);
  auto* shared = QCoreApplication::instance()->findChild<QMediaPlayer*>();
  ASSERT_NE(shared, nullptr);
  {
    // Held back until the player has its error; within the stall limit, as the report may
    // also be lost for real.
    const QSignalBlocker lost(shared);
    runUntil([&] { return shared->error() != QMediaPlayer::NoError; }, 3s);
  }
  EXPECT_FALSE(p.isShowingFallback());
  ASSERT_TRUE(runUntil([&] { return p.isShowingFallback(); }, 20s));
  EXPECT_EQ(p.message().text(), "原视频文件已损坏或编码不受支持，无法播放");
}

// A view that is slow to take a frame (a long paint, a busy window) loses that frame, never
// the stream: the player's frame handler only keeps the frame.
TEST_F(NativeVideoQuickLookPlayerTest, ASlowFrameDoesNotEndTheStream) {
  const QString path = clip("slow.mp4", 1);
  NativeVideoQuickLookPlayer& p = open(path, true);
  bool slept = false;
  QObject::connect(&p.holder(), &QuickLookVideoPlayerHolder::frameChanged, &p, [&] {
    if (slept || p.holder().frame().isNull()) return;
    slept = true;
    QThread::msleep(450);  // longer than the player waits for a frame to be taken
  });
  int failures = 0;  // the view's second try would hide one
  QObject::connect(&p.holder(), &QuickLookVideoPlayerHolder::failed, &p, [&] { ++failures; });
  ASSERT_TRUE(runUntil([&] { return p.holder().isAtEnd() || p.isShowingFallback(); }, 10s));
  EXPECT_TRUE(slept);
  EXPECT_EQ(failures, 0);
  EXPECT_FALSE(p.isShowingFallback());
  EXPECT_TRUE(p.holder().isAtEnd());
}

// One player serves every view: stopping pauses at once and lets go of the file a moment
// later; a second view's file takes the player over from the first.
TEST_F(NativeVideoQuickLookPlayerTest, StoppingLetsGoLaterAndASecondViewTakesThePlayerOver) {
  const QString first = clip("first.mp4", 3);
  const QString second = clip("second.mp4", 1);
  NativeVideoQuickLookPlayer& p = open(first, true);
  ASSERT_TRUE(runUntil([&] { return p.holder().isPlaying() && !p.holder().frame().isNull(); }));

  QElapsedTimer timer;
  timer.start();
  p.hide();
  RecordProperty("stopWhilePlayingMs", int(timer.elapsed()));
  EXPECT_FALSE(p.holder().hasItem());
  EXPECT_TRUE(p.holder().frame().isNull());
  EXPECT_TRUE(QuickLookVideoPlayerHolder::sharedPlayerHoldsAFile());  // paused, not yet let go
  ASSERT_TRUE(runUntil([&] { return !QuickLookVideoPlayerHolder::sharedPlayerHoldsAFile(); }));

  p.show();
  ASSERT_TRUE(runUntil([&] { return p.holder().isPlaying(); }));
  NativeVideoQuickLookPlayer other;
  other.resize(320, 240);
  other.setVideo(QUrl::fromLocalFile(second), {}, true, QStringLiteral("second.mp4"));
  other.show();
  EXPECT_FALSE(p.holder().hasItem());  // the first view shows nothing more
  ASSERT_TRUE(runUntil([&] { return other.holder().isAtEnd(); }, 10s));
  EXPECT_FALSE(other.holder().frame().isNull());
  EXPECT_FALSE(p.holder().isPlaying());
}

// The video's still stands in at once, until its own first frame is decoded; a new video
// starts on its own still, never on the last frame of the one before.
TEST_F(NativeVideoQuickLookPlayerTest, TheStillStandsInUntilTheFirstFrame) {
  const QString first = clip("first.mp4", 1);
  const QString second = clip("second.mp4", 1);
  const auto solid = [](QColor colour) {
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(colour);
    return image;
  };
  const QImage green = solid(Qt::green), blue = solid(Qt::blue);
  NativeVideoQuickLookPlayer& p = open(first, false, [&](QUrl url) -> QCoro::Task<QImage> {
    co_return url.query().contains("second") ? blue : green;
  });
  QuickLookVideoPlayerHolder& h = p.holder();
  EXPECT_EQ(p.shownPicture().cacheKey(), green.cacheKey());
  ASSERT_TRUE(runUntil([&] { return !h.frame().isNull(); }));
  EXPECT_EQ(p.shownPicture().cacheKey(), h.frame().cacheKey());

  p.setVideo(QUrl::fromLocalFile(second), QUrl("http://127.0.0.1:1/api/thumbnail?path=second&size=480"), false,
             QStringLiteral("second.mp4"));
  EXPECT_EQ(p.shownPicture().cacheKey(), blue.cacheKey());
  ASSERT_TRUE(runUntil([&] { return !h.frame().isNull(); }));
  EXPECT_EQ(p.shownPicture().cacheKey(), h.frame().cacheKey());
}

// A file opened ahead (the video next to the shown photo) is taken up by the view that shows
// it next, paused on its first frame; while a view plays nothing is opened ahead; a file no
// longer wanted ahead is let go.
TEST_F(NativeVideoQuickLookPlayerTest, AFileOpenedAheadIsTakenUpAndLetGoWhenNoLongerWanted) {
  const QUrl first = QUrl::fromLocalFile(clip("first.mp4", 2));
  const QUrl second = QUrl::fromLocalFile(clip("second.mp4", 1));
  QuickLookVideoPlayerHolder::openAhead(first);
  ASSERT_TRUE(runUntil([&] { return QuickLookVideoPlayerHolder::sharedPlayerSource() == first; }));
  // Paused on its first frame: the shared player has the file loaded.
  ASSERT_TRUE(runUntil([&] {
    const auto players = QCoreApplication::instance()->findChildren<QMediaPlayer*>(Qt::FindDirectChildrenOnly);
    return std::any_of(players.begin(), players.end(), [&](const QMediaPlayer* player) {
      return player->source() == first && (player->mediaStatus() == QMediaPlayer::LoadedMedia ||
                                           player->mediaStatus() == QMediaPlayer::BufferedMedia);
    });
  }));

  NativeVideoQuickLookPlayer& p = open(first.toLocalFile(), false);
  QuickLookVideoPlayerHolder& h = p.holder();
  EXPECT_TRUE(QuickLookVideoPlayerHolder::openedAhead().isEmpty());
  ASSERT_TRUE(runUntil([&] { return !h.frame().isNull() && h.status() == QuickLookVideoPlayerHolder::Status::loaded; }));
  EXPECT_FALSE(h.isPlaying());
  EXPECT_EQ(h.position(), 0);
  p.playButton().click();
  ASSERT_TRUE(runUntil([&] { return h.isPlaying() && h.position() > 0; }));

  QuickLookVideoPlayerHolder::openAhead(second);
  drainEvents();
  EXPECT_TRUE(h.isPlaying());
  EXPECT_EQ(QuickLookVideoPlayerHolder::sharedPlayerSource(), first);

  p.hide();
  QuickLookVideoPlayerHolder::openAhead(QUrl());
  ASSERT_TRUE(runUntil([&] { return !QuickLookVideoPlayerHolder::sharedPlayerHoldsAFile(); }));
}

// A view that asks for another file while one is still opening ahead, or while the warm-up
// clip opens, plays its own file.
TEST_F(NativeVideoQuickLookPlayerTest, AViewGetsItsOwnFileWhileAnotherOpensAhead) {
  const QUrl ahead = QUrl::fromLocalFile(clip("ahead.mp4", 1));
  const QString own = clip("own.mp4", 1);
  QuickLookVideoPlayerHolder::openAhead(ahead);
  NativeVideoQuickLookPlayer& p = open(own, true);
  ASSERT_TRUE(runUntil([&] { return p.holder().isAtEnd(); }, 10s));
  EXPECT_EQ(QuickLookVideoPlayerHolder::sharedPlayerSource(), QUrl::fromLocalFile(own));
  EXPECT_TRUE(QuickLookVideoPlayerHolder::openedAhead().isEmpty());
}

TEST_F(NativeVideoQuickLookPlayerTest, AViewGetsItsOwnFileWhileTheWarmUpRuns) {
  if (ranInAProgramOfItsOwn()) return;
  const QString own = clip("own.mp4", 1);
  QTemporaryDir temp;  // of this test alone: others warm up beside it
  qputenv("TMPDIR", temp.path().toUtf8());
  const auto warmClips = [&] {
    return QDir(temp.path()).entryList({QStringLiteral("orvane-warm-up-*")}, QDir::Files).size();
  };
  QuickLookVideoPlayerHolder::warmUp();
  qunsetenv("TMPDIR");
  EXPECT_EQ(warmClips(), 1);
  NativeVideoQuickLookPlayer& p = open(own, true);
  ASSERT_TRUE(runUntil([&] { return p.holder().isAtEnd(); }, 10s));
  EXPECT_EQ(QuickLookVideoPlayerHolder::sharedPlayerSource(), QUrl::fromLocalFile(own));
  EXPECT_TRUE(runUntil([&] { return warmClips() == 0; }));  // the clip is removed
}

// Alone, the warm-up runs its clip through and leaves the player empty, ready for a video;
// the view painted off screen beforehand loads nothing.
TEST_F(NativeVideoQuickLookPlayerTest, TheWarmUpLeavesThePlayerEmptyAndReady) {
  if (ranInAProgramOfItsOwn()) return;
  NativeVideoQuickLookPlayer::warmUp();
  EXPECT_FALSE(QuickLookVideoPlayerHolder::sharedPlayerHoldsAFile());
  QuickLookVideoPlayerHolder::warmUp();
  ASSERT_TRUE(QuickLookVideoPlayerHolder::sharedPlayerHoldsAFile());
  ASSERT_TRUE(runUntil([&] { return !QuickLookVideoPlayerHolder::sharedPlayerHoldsAFile(); }));
  NativeVideoQuickLookPlayer& p = open(clip("clip.mp4", 1), false);
  ASSERT_TRUE(runUntil([&] { return !p.holder().frame().isNull(); }));
  EXPECT_EQ(p.holder().position(), 0);
  EXPECT_FALSE(p.holder().isPlaying());
}
