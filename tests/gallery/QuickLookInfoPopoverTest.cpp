#include "gallery/QuickLookInfoPopover.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
using Rows = std::vector<std::pair<QString, QString>>;

GalleryStack stack(const QString& path) {
  GalleryStack s;
  s.stackId = path;
  s.displayPhoto.filePath = path;
  s.displayPhoto.fileName = path.section('/', -1);
  return s;
}
}  // namespace

TEST(QuickLookInfoPopover, RowsOfAPhotoAVideoAndALivePhoto) {
  GalleryStack photo = stack("/lib/IMG_1.JPG");
  photo.displayPhoto.width = 4000;
  photo.displayPhoto.height = 3000;
  photo.displayPhoto.fileSize = 5242880;
  photo.displayPhoto.captureTime = QStringLiteral("2024:05:01 10:00:00");
  photo.camera = QStringLiteral("X-T5");  // no model on the photo: the stack's camera
  photo.source = QString();               // empty is shown as it is; only absence falls back
  EXPECT_EQ(QuickLookInfoPopover::rows(photo),
            Rows({{"尺寸", "4000 × 3000"}, {"大小", "5.0 MB"}, {"拍摄时间", "2024:05:01 10:00:00"},
                  {"设备", "X-T5"}, {"来源", ""}, {"场景", "—"}}));

  GalleryStack video = stack("/lib/clip.mp4");
  video.displayPhoto.fileSize = 2147483648;
  video.isLivePhoto = true;  // a video never shows a live row
  video.livePhotoVideoPath = QStringLiteral("/lib/other.mov");
  EXPECT_EQ(QuickLookInfoPopover::rows(video),
            Rows({{"尺寸", "—"}, {"大小", "2.0 GB"}, {"类型", "视频"}, {"拍摄时间", "时间未知"},
                  {"设备", "未知设备"}, {"来源", "—"}, {"场景", "—"}}));
  video.displayPhoto.durationSec = 75;
  EXPECT_EQ(QuickLookInfoPopover::rows(video)[3], std::make_pair(QString("时长"), QString("1:15")));

  QTemporaryDir dir;
  const QString pair = dir.filePath("IMG_2.MOV");
  QFile file(pair);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  GalleryStack live = stack(dir.filePath("IMG_2.HEIC"));
  live.isLivePhoto = true;
  live.livePhotoVideoPath = pair;
  EXPECT_EQ(QuickLookInfoPopover::rows(live)[2], std::make_pair(QString("实况"), QString("已配对 (IMG_2.MOV)")));
  QFile::remove(pair);  // the drive was ejected
  EXPECT_EQ(QuickLookInfoPopover::rows(live)[2], std::make_pair(QString("实况"), QString("配对视频当前离线")));
}
