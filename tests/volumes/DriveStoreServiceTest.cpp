#include "volumes/NativeDriveStore.h"

#include "base/Volumes.h"
#include "core/Clock.h"

#include "EventLoop.h"
#include "InProcessService.h"
#include "MediaFixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// The store against the real service routes, over a mount table of the test's own that
// lists a card at <tmp>/media/T7 with a UUID: what the service writes, the store reads.
TEST(DriveStoreServiceTest, TheStoreReadsTheServicesOverviewSavesARoleAndVerifies) {
  QTemporaryDir tmp;
  const QString root = tmp.path();
  const QString volume = root + "/media/T7";
  ASSERT_TRUE(fixtures::writeJpeg(volume + "/DCIM/IMG_1.JPG", 32, 24));
  ASSERT_TRUE(fixtures::writeJpeg(root + "/home/Pictures/Trip/IMG_1.JPG", 32, 24));
  ASSERT_TRUE(QDir().mkpath(root + "/by-uuid"));
  ASSERT_TRUE(QFile::link("/dev/fake-sdb1", root + "/by-uuid/ABCD-0001"));
  ASSERT_TRUE(fixtures::writeFile(root + "/mountinfo", "90 28 8:17 / " + volume.toUtf8() +
                                                           " rw - exfat /dev/fake-sdb1 rw\n"));
  orvane::Volumes::setSources({.mountInfo = (root + "/mountinfo").toStdString(),
                               .sysDevBlock = (root + "/sys").toStdString(),
                               .byUuid = (root + "/by-uuid").toStdString(),
                               .userFolders = {(root + "/media/").toStdString()}});
  ASSERT_TRUE(QDir().mkpath(root + "/service"));
  {
    InProcessService service(root + "/service");
    ASSERT_TRUE(service.start());
    NativeDriveStore store(service.url({}), Clock::system());
    store.setTabVisible(true);

    await(store.load());
    ASSERT_TRUE(store.overview()) << store.loadError().value_or("").toStdString();
    ASSERT_EQ(store.connectedVolumes().size(), 1u);
    DriveVolume t7 = store.connectedVolumes().front();
    EXPECT_EQ(t7.volumeUuid, "ABCD-0001");
    EXPECT_EQ(t7.subtitle(), "ExFAT");
    EXPECT_EQ(t7.indexedPhotos, 0);

    // A scan of the card through the store, to its final steps.
    store.scan(t7);
    ASSERT_TRUE(runUntil([&] { return !store.scanningVolumeId() && store.connectedVolumes().front().indexedPhotos == 1; },
                         20s));

    await(store.saveRole(DriveRole::archiveBackup, store.connectedVolumes().front()));
    EXPECT_FALSE(store.roleSaveError());
    EXPECT_EQ(store.connectedVolumes().front().role, DriveRole::archiveBackup);

    // The scan's end verifies the newly indexed card.
    ASSERT_TRUE(runUntil([&] { return !store.isVerifying() && store.summary().hashedPhotos == 1; }, 20s))
        << store.isVerifying() << " " << store.summary().hashedPhotos << " " << store.verifyMessage().toStdString();
    EXPECT_EQ(store.connectedVolumes().front().uniqueGroups, 1);
  }
  orvane::Volumes::setSources({});
}

}  // namespace
