#include "platform/MountTable.h"

#include "MountInfoCases.h"

#include <gtest/gtest.h>

namespace {

// Which mounts are the user's volumes (and so can appear as a drive or a card).
TEST(MountTableTest, OnlyWholeFileSystemsOfTheUsersAreVolumes) {
  QByteArray table = QByteArray(MountInfoCases::kRootLine) + "\n";
  for (const auto& c : MountInfoCases::kCases) table += QByteArray(c.line) + "\n";
  const QStringList points = MountTable::userVolumePoints(table);
  const QList<QByteArray> external = MountTable::externalMountPoints(table);
  for (const auto& c : MountInfoCases::kCases) {
    const QString point = MountTable::mountPointOf(c.line);
    const bool network = point == "/mnt/share";  // external as a network share, whatever the rule
    EXPECT_EQ(points.count(point), c.listed ? 1 : 0) << c.line;
    EXPECT_EQ(external.count(point.toUtf8()), c.listed || network ? 1 : 0) << c.line;
  }
  EXPECT_TRUE(MountTable::userVolumePoints(MountInfoCases::kHiddenVolume).isEmpty());
}

}  // namespace
