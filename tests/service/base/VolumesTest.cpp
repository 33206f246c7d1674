#include "base/Volumes.h"

#include "MountInfoCases.h"

#include <QTemporaryDir>

#include <algorithm>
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

}  // namespace
