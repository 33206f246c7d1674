#include "EventLoop.h"
#include "platform/InotifyTreeWatcher.h"
#include "platform/MountTable.h"
#include "platform/VolumeMonitor.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/mount.h>

using namespace std::chrono_literals;
using Flag = FileEventStream::Flag;

namespace {

void touch(const QString& path) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
  file.write("x");
}

// Collects what a stream delivers, with the time of each callback.
struct Recorder {
  explicit Recorder(FileEventStream& stream) {
    QObject::connect(&stream, &FileEventStream::eventsArrived, &context,
                     [this](const QStringList& paths, const QList<quint32>& flags) {
                       callbacks.append(clock.elapsed());
                       for (qsizetype i = 0; i < paths.size(); ++i) events.append({paths[i], flags[i]});
                     });
    clock.start();
  }
  bool saw(const QString& path, quint32 flags = 0) const {
    return std::any_of(events.begin(), events.end(), [&](const auto& e) { return e.first == path && e.second == flags; });
  }
  bool waitFor(const QString& path, quint32 flags = 0) {
    return runUntil([&] { return saw(path, flags); }, 30s);
  }
  QObject context;
  QElapsedTimer clock;
  QList<qint64> callbacks;
  QList<std::pair<QString, quint32>> events;
};

class InotifyTreeWatcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = tmp.path() + "/root";
    ASSERT_TRUE(QDir().mkpath(root + "/existing/deep"));
  }
  QTemporaryDir tmp;
  QString root;
};

TEST_F(InotifyTreeWatcherTest, FollowsTheTreeThroughCreatesMovesAndDeletes) {
  InotifyTreeWatcher stream({root}, 50ms);
  Recorder rec(stream);
  ASSERT_TRUE(stream.start());

  // Files deep in the tree that was there at the start.
  touch(root + "/existing/deep/a.jpg");
  ASSERT_TRUE(rec.waitFor(root + "/existing/deep/a.jpg"));

  // A new folder is reported as a folder and watched at once.
  ASSERT_TRUE(QDir().mkpath(root + "/new/inner"));
  ASSERT_TRUE(rec.waitFor(root + "/new", Flag::ItemIsDir));
  // root, existing, existing/deep, new, new/inner
  ASSERT_TRUE(runUntil([&] { return stream.watchCount() == 5; }));
  touch(root + "/new/inner/b.jpg");
  ASSERT_TRUE(rec.waitFor(root + "/new/inner/b.jpg"));

  // A moved folder reports both names, and later events carry the new path.
  ASSERT_TRUE(QDir().rename(root + "/existing", root + "/renamed"));
  ASSERT_TRUE(rec.waitFor(root + "/existing", Flag::ItemIsDir));
  ASSERT_TRUE(rec.waitFor(root + "/renamed", Flag::ItemIsDir));
  touch(root + "/renamed/deep/c.jpg");
  ASSERT_TRUE(rec.waitFor(root + "/renamed/deep/c.jpg"));

  // A folder moved in from outside gets watches; one moved out loses them.
  ASSERT_TRUE(QDir().mkpath(tmp.path() + "/outside/sub"));
  ASSERT_TRUE(QDir().rename(tmp.path() + "/outside", root + "/moved-in"));
  ASSERT_TRUE(rec.waitFor(root + "/moved-in", Flag::ItemIsDir));
  touch(root + "/moved-in/sub/d.jpg");
  ASSERT_TRUE(rec.waitFor(root + "/moved-in/sub/d.jpg"));
  ASSERT_TRUE(QDir().rename(root + "/renamed", tmp.path() + "/gone"));
  ASSERT_TRUE(rec.waitFor(root + "/renamed", Flag::ItemIsDir));
  // root, new, new/inner, moved-in, moved-in/sub: the moved-out folders are let go
  ASSERT_TRUE(runUntil([&] { return stream.watchCount() == 5; }));
  touch(tmp.path() + "/gone/deep/e.jpg");

  // Deletes of files and folders.
  QFile::remove(root + "/new/inner/b.jpg");
  ASSERT_TRUE(rec.waitFor(root + "/new/inner/b.jpg"));
  ASSERT_TRUE(QDir(root + "/new").removeRecursively());
  ASSERT_TRUE(rec.waitFor(root + "/new", Flag::ItemIsDir));
  // The kernel keeps one queue in order: once a later file is seen, anything from the folder
  // moved out would have come before it.
  touch(root + "/last.jpg");
  ASSERT_TRUE(rec.waitFor(root + "/last.jpg"));
  for (const auto& [path, flags] : rec.events) EXPECT_FALSE(path.contains("/gone/")) << path.toStdString();
  EXPECT_EQ(stream.watchCount(), 3);  // root, moved-in, moved-in/sub
}

TEST_F(InotifyTreeWatcherTest, LatencyCoalescesCallbacks) {
  {
    // The first event after a quiet spell comes at once: with an hour's latency it still arrives.
    InotifyTreeWatcher stream({root}, 1h);
    Recorder rec(stream);
    ASSERT_TRUE(stream.start());
    touch(root + "/0.jpg");
    EXPECT_TRUE(rec.waitFor(root + "/0.jpg")) << "the first event after a quiet spell comes at once";
  }
  // Later ones wait out the window, together.
  InotifyTreeWatcher stream({root}, 2s);
  Recorder rec(stream);
  ASSERT_TRUE(stream.start());
  touch(root + "/1.jpg");
  ASSERT_TRUE(rec.waitFor(root + "/1.jpg"));
  touch(root + "/2.jpg");
  runFor(100ms);  // pacing: the second event comes a while into the window, as a burst goes
  touch(root + "/3.jpg");
  ASSERT_TRUE(rec.waitFor(root + "/3.jpg"));
  ASSERT_EQ(rec.callbacks.size(), 2);
  EXPECT_GE(rec.callbacks[1] - rec.callbacks[0], 1990);
  EXPECT_TRUE(rec.saw(root + "/2.jpg"));
}

TEST_F(InotifyTreeWatcherTest, OverflowAndUnwatchableFoldersAskForRescans) {
  {
    // Room for two watches: the third folder is reported for scanning instead.
    InotifyTreeWatcher stream({root}, 10ms, 2);
    Recorder rec(stream);
    ASSERT_TRUE(stream.start());
    ASSERT_TRUE(rec.waitFor(root + "/existing/deep", Flag::MustScanSubDirs));
    ASSERT_TRUE(QDir().mkpath(root + "/late"));
    ASSERT_TRUE(rec.waitFor(root + "/late", Flag::MustScanSubDirs));
  }
  // More events than the kernel queue holds, while nobody reads.
  InotifyTreeWatcher stream({root}, 10ms);
  Recorder rec(stream);
  ASSERT_TRUE(stream.start());
  QFile limitFile("/proc/sys/fs/inotify/max_queued_events");
  ASSERT_TRUE(limitFile.open(QIODevice::ReadOnly));
  const int limit = limitFile.readAll().trimmed().toInt();
  for (int i = 0; i <= limit; ++i) {
    QFile file(root + QStringLiteral("/f%1").arg(i));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  ASSERT_TRUE(rec.waitFor(root, Flag::KernelDropped | Flag::MustScanSubDirs));
}

// Shares and user-space file systems are told apart from local disks, card readers included.
TEST(MountTable, NetworkFileSystems) {
  const QByteArray table =
      "22 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw\n"
      "40 22 8:17 / /media/u/CARD rw shared:5 - vfat /dev/sdb1 rw\n"
      "41 22 8:33 / /media/u/NTFS rw - fuseblk /dev/sdc1 rw\n"
      "50 22 0:50 / /mnt/nas rw,relatime shared:9 - nfs4 nas:/photos rw\n"
      "51 22 0:51 / /home/u/Share\\040Two rw - cifs //nas/two rw\n"
      "52 22 0:52 / /run/user/1000/gvfs rw,nosuid - fuse.gvfsd-fuse gvfsd-fuse rw\n"
      "garbage\n";
  EXPECT_EQ(MountTable::fileSystemOf("50 22 0:50 / /mnt/nas rw,relatime shared:9 - nfs4 nas:/photos rw"), "nfs4");
  EXPECT_EQ(MountTable::fileSystemOf("garbage"), "");
  const QList<QByteArray> points = MountTable::networkMountPoints(table);
  EXPECT_EQ(points, (QList<QByteArray>{"/mnt/nas", "/home/u/Share Two", "/run/user/1000/gvfs"}));
  for (const auto& [path, remote] : std::vector<std::pair<QByteArray, bool>>{
           {"/mnt/nas/2024/a.jpg", true},
           {"/mnt/nas", true},
           {"/home/u/Share Two/b.jpg", true},
           {"/run/user/1000/gvfs/smb-share:server=x/c.jpg", true},
           {"/mnt/nasty/a.jpg", false},
           {"/media/u/CARD/DCIM/d.jpg", false},
           {"/media/u/NTFS/e.jpg", false},
           {"/home/u/Pictures/f.jpg", false},
       }) {
    EXPECT_EQ(MountTable::liesUnder(path, points), remote) << path.constData();
  }
}

TEST(MountTable, MountPointField) {
  EXPECT_EQ(MountTable::mountPointOf("36 35 98:0 /mnt1 /mnt/parent rw,noatime master:1 - ext3 /dev/root rw"),
            "/mnt/parent");
  EXPECT_EQ(MountTable::mountPointOf("40 35 8:1 / /media/u/MY\\040CARD rw - vfat /dev/sdb1 rw"), "/media/u/MY CARD");
  EXPECT_EQ(MountTable::mountPointOf("garbage"), "");
  EXPECT_TRUE(MountTable::mountPoints().contains("/"));
  EXPECT_TRUE(VolumeMonitor::isUserVolume("/mnt/card"));
  EXPECT_TRUE(VolumeMonitor::isUserVolume("/run/media/u/CARD"));
  EXPECT_FALSE(VolumeMonitor::isUserVolume("/mnt"));
  EXPECT_FALSE(VolumeMonitor::isUserVolume("/home/u/mnt/card"));
}

// Needs the right to mount; skipped where that is not given.
TEST(VolumeMonitor, ReportsMountAndUnmountUnderMnt) {
  const QString point = QStringLiteral("/mnt/orvane-test-%1").arg(QCoreApplication::applicationPid());
  if (!QDir().mkpath(point)) GTEST_SKIP() << "cannot create " << point.toStdString();
  VolumeMonitor monitor;
  // Only this test's volume: others may come and go under /mnt meanwhile.
  QList<std::tuple<bool, QString, QString>> seen;
  QObject::connect(&monitor, &VolumeEvents::mounted, [&](const QString& n, const QString& p) {
    if (p == point) seen.append({true, n, p});
  });
  QObject::connect(&monitor, &VolumeEvents::unmounted, [&](const QString& n, const QString& p) {
    if (p == point) seen.append({false, n, p});
  });
  InotifyTreeWatcher stream({"/mnt"}, 10ms);
  Recorder rec(stream);
  ASSERT_TRUE(stream.start());
  if (::mount("tmpfs", point.toUtf8().constData(), "tmpfs", 0, "size=1m") != 0) {
    QDir().rmdir(point);
    GTEST_SKIP() << "mounting is not permitted here";
  }
  const QString name = QFileInfo(point).fileName();
  EXPECT_TRUE(runUntil([&] { return !seen.isEmpty(); }));
  EXPECT_TRUE(rec.waitFor(point, Flag::Mount));
  // The mounted tree is watched, not the folder it covers: written again until its watch is in place.
  EXPECT_TRUE(runUntil([&] {
    touch(point + "/on-volume.jpg");
    return rec.saw(point + "/on-volume.jpg");
  }, 5s));
  ASSERT_EQ(::umount(point.toUtf8().constData()), 0);
  EXPECT_TRUE(runUntil([&] { return seen.size() == 2; }));
  EXPECT_TRUE(rec.waitFor(point, Flag::Unmount));
  QDir().rmdir(point);
  ASSERT_EQ(seen.size(), 2);
  EXPECT_EQ(seen[0], std::make_tuple(true, name, point));
  EXPECT_EQ(seen[1], std::make_tuple(false, name, point));
}

}  // namespace
