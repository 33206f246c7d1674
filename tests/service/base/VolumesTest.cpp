#include "base/Volumes.h"

#include "MountInfoCases.h"

#include <QTemporaryDir>

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace {

std::vector<std::string> mountPointsOf(const QTemporaryDir& tmp, const std::string& table) {
  const std::string path = tmp.filePath("mountinfo").toStdString();
  std::ofstream(path) << table;
  orvane::Volumes::setSources({.mountInfo = path, .sysDevBlock = tmp.filePath("none").toStdString()});
  std::vector<std::string> points = orvane::Volumes::mountPoints();
  orvane::Volumes::setSources({});
  return points;
}

// Which mounts are the user's volumes (and so can appear as a drive or a card).
TEST(VolumesTest, OnlyWholeFileSystemsOfTheUsersAreVolumes) {
  QTemporaryDir tmp;
  ASSERT_TRUE(tmp.isValid());
  std::string table = std::string(MountInfoCases::kRootLine) + "\n";
  for (const auto& c : MountInfoCases::kCases) table += std::string(c.line) + "\n";
  const std::vector<std::string> points = mountPointsOf(tmp, table);
  for (const auto& c : MountInfoCases::kCases) {
    const std::string point = orvane::Volumes::parseMountLine(c.line).mountPath;
    ASSERT_FALSE(point.empty()) << c.line;
    EXPECT_EQ(std::count(points.begin(), points.end(), point), c.listed ? 1 : 0) << c.line;
  }
  EXPECT_TRUE(mountPointsOf(tmp, MountInfoCases::kHiddenVolume).empty());
}

// The system's mount points are kept between calls: a mount and an unmount made after they
// were first read show in the next call. Run in a child with a mount namespace of its own
// (which takes the right to mount; skipped without it).
TEST(VolumesTest, TheSystemsMountPointsFollowAMountAndAnUnmount) {
  const std::string point = "/mnt/orvane-volumes-test-" + std::to_string(::getpid());
  const auto holds = [&] {
    const auto points = orvane::Volumes::mountPoints();
    return std::find(points.begin(), points.end(), point) != points.end();
  };
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // 2: no right to mount here; 1: a step went wrong; 0: the points followed.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) ::_exit(2);
    std::error_code error;
    std::filesystem::create_directories(point, error);
    if (error || holds()) ::_exit(1);
    if (::mount("tmpfs", point.c_str(), "tmpfs", 0, "size=1m") != 0) ::_exit(2);
    const bool mounted = holds();
    const bool unmounted = ::umount(point.c_str()) == 0 && !holds();
    std::filesystem::remove(point, error);
    ::_exit(mounted && unmounted ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "no right to mount here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
