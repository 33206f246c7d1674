#include "RootViewFixture.h"

#include "shell/NativeRootHandlers.h"

#include "platform/VolumeMonitor.h"

#include <QDir>

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

// Real mounts, in a mount namespace of this process alone so no other program sees them:
// made before main, while the process has one thread. /mnt becomes an empty tmpfs here.
const bool kPrivateMounts = [] {
  if (geteuid() != 0 || unshare(CLONE_NEWNS) != 0) return false;
  if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  return mount("orvane-test", "/mnt", "tmpfs", 0, "size=1m") == 0;
}();

class VolumeDuringStartupTest : public RootViewFixture {};

TEST_F(VolumeDuringStartupTest, ACardPluggedInWhileTheServiceStartsIsReportedOnceItIsReady) {
  if (!kPrivateMounts) GTEST_SKIP() << "needs root to mount in a private namespace";
  const QString card = QStringLiteral("/mnt/ORVANE_CARD");
  ASSERT_TRUE(QDir().mkpath(card));
  VolumeMonitor monitor;
  volumeSource = &monitor;
  NativeRootView& view = makeRoot();
  ASSERT_FALSE(engine->phase().isReady());

  ASSERT_EQ(mount("card", card.toUtf8().constData(), "tmpfs", 0, "size=1m"), 0);
  ASSERT_TRUE(runUntil([&] { return view.handlers().pendingVolumes().size() == 1; }));
  EXPECT_TRUE(volumeCalls.empty());

  showReady();
  ASSERT_TRUE(runUntil([&] { return !volumeCalls.empty(); }));
  EXPECT_EQ(volumeCalls[0].who, "watcher");
  EXPECT_TRUE(volumeCalls[0].mounted);
  EXPECT_EQ(volumeCalls[0].name, "ORVANE_CARD");
  EXPECT_EQ(volumeCalls[0].path, card);

  // Pulled out while ready: reported at once.
  volumeCalls.clear();
  ASSERT_EQ(umount(card.toUtf8().constData()), 0);
  ASSERT_TRUE(runUntil([&] { return !volumeCalls.empty(); }));
  EXPECT_EQ(volumeCalls[0].who, "watcher");
  EXPECT_FALSE(volumeCalls[0].mounted);
  EXPECT_EQ(volumeCalls[0].path, card);
}

}  // namespace
