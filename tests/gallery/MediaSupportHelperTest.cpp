/*
 * Checks the rules behind the badge on a photo or video: whether an item is a video, how its
 * length is written, which text the badge gets and how large the paired file is. The rules are
 * static functions, mostly tested by tables in which std::nullopt stands for "unknown" on the way
 * in and "show nothing" on the way out. The pill widget tested last displays a finished text and
 * hides itself when that text is empty.
 */
#include "gallery/MediaBadgePillView.h"
#include "gallery/MediaSupportHelper.h"

#include <QFile>
#include <QLabel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>

// Either sign is enough: the type VIDEO wins over a .jpg name, and a .mp4 name wins over the type
// photo. Case does not matter, and a name without a dot, such as "/a/mov", has no extension.
TEST(MediaSupportHelper, IsVideoTable) {
  struct Case {
    std::optional<QString> mediaType;
    const char* path;
    bool video;
  };
  const Case cases[] = {
      {QStringLiteral("VIDEO"), "/a/b.jpg", true},
      {std::nullopt, "/a/b.MOV", true},
      {std::nullopt, "/a/b.m4v", true},
      {QStringLiteral("photo"), "/a/b.mp4", true},
      {std::nullopt, "/a.mov/b", false},   // a dot in a folder name is not an extension
      {std::nullopt, "/a/b.jpg", false},
      {std::nullopt, "/a/mov", false},
  };
  for (const auto& c : cases) EXPECT_EQ(MediaSupportHelper::isVideo(c.mediaType, c.path), c.video) << c.path;
}

// The seconds are rounded before they are split into hours, minutes and seconds: 3599.5 becomes
// 3600 and so 1:00:00, not 59:60. Hours appear from 3600 s on, and minutes are then padded to two
// digits. NaN compares false with everything, so a plain test for "not above 0" would let it
// through.
TEST(MediaSupportHelper, DurationTable) {
  struct Case {
    std::optional<double> seconds;
    std::optional<QString> text;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt},
      {0.0, std::nullopt},
      {-3.0, std::nullopt},
      {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
      {std::numeric_limits<double>::infinity(), std::nullopt},
      {0.2, QStringLiteral("0:01")},  // rounds to 0, raised to 1 s
      {1.0, QStringLiteral("0:01")},
      {1.5, QStringLiteral("0:02")},  // halves away from zero
      {65.0, QStringLiteral("1:05")},
      {3599.0, QStringLiteral("59:59")},
      {3599.5, QStringLiteral("1:00:00")},
      {3600.0, QStringLiteral("1:00:00")},
      {36000.0 + 61, QStringLiteral("10:01:01")},
  };
  for (const auto& c : cases) EXPECT_EQ(MediaSupportHelper::formatDuration(c.seconds), c.text);
}

TEST(MediaSupportHelper, BadgeTable) {
  using MSH = MediaSupportHelper;
  EXPECT_EQ(MSH::badgeText(std::nullopt, "/v.mov", 65.0, std::nullopt), QStringLiteral("▶ 1:05"));
  // A video of unknown length still gets a badge, with a word in place of the time.
  EXPECT_EQ(MSH::badgeText(std::nullopt, "/v.mov", std::nullopt, std::nullopt), QStringLiteral("▶ 视频"));
  // For a video the paired path is ignored; for a still photo it is what makes the badge.
  EXPECT_EQ(MSH::badgeText(std::nullopt, "/v.mov", 3.0, QStringLiteral("/v.jpg")), QStringLiteral("▶ 0:03"));
  EXPECT_EQ(MSH::badgeText(std::nullopt, "/p.heic", std::nullopt, QStringLiteral("/p.mov")), QStringLiteral("实况"));
  // A paired path of nothing but white space counts as no pair.
  EXPECT_EQ(MSH::badgeText(std::nullopt, "/p.heic", std::nullopt, QStringLiteral(" \n")), std::nullopt);
  EXPECT_EQ(MSH::badgeText(std::nullopt, "/p.heic", std::nullopt, std::nullopt), std::nullopt);
}

TEST(MediaSupportHelper, PairedFileSizeReadsTheFileSystem) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("IMG_1.MOV"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QByteArray(1234, 'x'));
  // Closing flushes the buffered bytes; before that the size on disk could fall short of 1234.
  file.close();
  EXPECT_EQ(MediaSupportHelper::pairedFileSizeBytes(path), 1234);
  EXPECT_EQ(MediaSupportHelper::pairedFileSizeBytes(std::nullopt), std::nullopt);
  EXPECT_EQ(MediaSupportHelper::pairedFileSizeBytes(QString()), std::nullopt);
  EXPECT_EQ(MediaSupportHelper::pairedFileSizeBytes(dir.filePath(QStringLiteral("gone.mov"))), std::nullopt);
  EXPECT_EQ(MediaSupportHelper::pairedFileSizeBytes(dir.path()), std::nullopt);  // a folder has no file size
}

TEST(MediaBadgePillView, ShowsOnlyWithATextAndLetsClicksThrough) {
  MediaBadgePillView pill;
  EXPECT_TRUE(pill.isHidden());
  // The mouse attribute lets clicks reach the widget under the pill.
  EXPECT_TRUE(pill.testAttribute(Qt::WA_TransparentForMouseEvents));
  pill.apply(QStringLiteral("▶ 1:15"));
  EXPECT_FALSE(pill.isHidden());
  EXPECT_EQ(pill.label().text(), QStringLiteral("▶ 1:15"));
  EXPECT_EQ(pill.toolTip(), QStringLiteral("▶ 1:15"));  // the text when no tip is given
  pill.apply(QStringLiteral("实况"), QStringLiteral("已配对实况视频"));
  EXPECT_EQ(pill.toolTip(), QStringLiteral("已配对实况视频"));
  // Without a text the tip is dropped as well, even though one is passed.
  pill.apply(QString(), QStringLiteral("tip"));
  EXPECT_TRUE(pill.isHidden());
  EXPECT_TRUE(pill.label().text().isEmpty());
  EXPECT_TRUE(pill.toolTip().isEmpty());
}
