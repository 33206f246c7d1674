#include "platform/VolumePaths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(VolumePathsTest, VolumeOfTellsTheDriveByThePathShape) {
  qputenv("USER", "ana");
  struct Case {
    const char* path;
    const char* mountPoint;  // empty: no volume
  } cases[] = {
      {"/media/ana/Backup/DCIM/a.jpg", "/media/ana/Backup"},
      {"/media/QA-Backup/DCIM/a.jpg", "/media/QA-Backup"},
      {"/run/media/ana/Card/a.jpg", "/run/media/ana/Card"},
      {"/mnt/photos/a.jpg", "/mnt/photos"},
      {"/Volumes/Backup/DCIM/a.jpg", "/Volumes/Backup"},
      {"/Volumes/", ""},
      {"/Volumes", ""},
      {"/home/ana/Pictures/a.jpg", ""},
      {"/run/media/ana", ""},
  };
  for (const Case& c : cases) {
    const auto volume = VolumePaths::volumeOf(QString::fromUtf8(c.path));
    EXPECT_EQ(volume ? volume->mountPoint : QString(), QString::fromUtf8(c.mountPoint)) << c.path;
  }
  EXPECT_EQ(VolumePaths::volumeOf("/media/ana/Backup/a.jpg")->name, "Backup");
}

TEST(VolumePathsTest, AFileOnAMountedVolumeIsReachableEvenWhenGoneAndAnUnmountedOneNeverIs) {
  QTemporaryDir home;
  const QString present = home.filePath("a.jpg");
  QFile file(present);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  const QStringList mounts{"/", "/media/Backup"};
  EXPECT_TRUE(VolumePaths::isReachable("/media/Backup/DCIM/gone.jpg", mounts));
  EXPECT_FALSE(VolumePaths::isReachable("/media/Unplugged/DCIM/a.jpg", mounts));
  EXPECT_EQ(VolumePaths::offlineVolumeName("/media/Unplugged/DCIM/a.jpg", mounts), std::optional<QString>("Unplugged"));
  EXPECT_EQ(VolumePaths::offlineVolumeName("/media/Backup/DCIM/gone.jpg", mounts), std::nullopt);
  EXPECT_TRUE(VolumePaths::isReachable(present, mounts));
  EXPECT_FALSE(VolumePaths::isReachable(home.filePath("missing.jpg"), mounts));
  EXPECT_EQ(VolumePaths::offlineVolumeName(home.filePath("missing.jpg"), mounts), std::nullopt);
  EXPECT_FALSE(VolumePaths::isReachable("/Volumes/Backup/DCIM/a.jpg", mounts));
  EXPECT_FALSE(VolumePaths::isReachable("", mounts));
}
