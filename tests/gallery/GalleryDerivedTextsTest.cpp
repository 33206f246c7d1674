#include "gallery/GalleryStack.h"

#include <gtest/gtest.h>

namespace {

GalleryPhoto photo(const QString& path = QStringLiteral("/p/a.jpg")) { return GalleryPhoto{path, path.section('/', -1)}; }

TEST(GalleryDerivedTexts, PixelText) {
  struct Case {
    std::optional<qint64> width, height;
    const char* text;
  };
  const Case cases[] = {{6000, 4000, "6000 × 4000"}, {1, 1, "1 × 1"},           {0, 4000, "—"},
                        {6000, std::nullopt, "—"},   {std::nullopt, 3, "—"},    {-5, 3, "—"}};
  for (const Case& c : cases) {
    GalleryPhoto p = photo();
    p.width = c.width;
    p.height = c.height;
    EXPECT_EQ(p.pixelText(), QString::fromUtf8(c.text));
  }
}

TEST(GalleryDerivedTexts, FileSizeText) {
  struct Case {
    std::optional<qint64> bytes;
    const char* text;
  };
  const Case cases[] = {
      {std::nullopt, "—"},       {0, "—"},
      {-1, "—"},                 {1, "0.0 MB"},        {49152, "0.0 MB"},  {104858, "0.1 MB"},
      {1048575, "1.0 MB"},
      {1048576, "1.0 MB"},       {1101004, "1.0 MB"}, {1101005, "1.1 MB"},
      {1073741823, "1024.0 MB"},  // compared unrounded: still below 1024 MB
      {1073741824, "1.0 GB"},    {5368709120, "5.0 GB"},
  };
  for (const Case& c : cases) {
    GalleryPhoto p = photo();
    p.fileSize = c.bytes;
    EXPECT_EQ(p.fileSizeText(), QString::fromUtf8(c.text)) << c.bytes.value_or(-99);
  }
}

TEST(GalleryDerivedTexts, CaptureText) {
  struct Case {
    std::optional<QString> time;
    QString text;
  };
  const Case cases[] = {{std::nullopt, "时间未知"},
                        {QString(), "时间未知"},
                        {QStringLiteral("未知"), "时间未知"},
                        {QStringLiteral("拍摄时间未知"), "时间未知"},
                        // shown as the service wrote it, EXIF's colons included
                        {QStringLiteral("2024:05:01 08:30:00"), "2024:05:01 08:30:00"},
                        {QStringLiteral("2024:05:01 08:30:00.150"), "2024:05:01 08:30:00.150"},
                        {QStringLiteral(" 2024 "), " 2024 "}};
  for (const Case& c : cases) {
    GalleryPhoto p = photo();
    p.captureTime = c.time;
    EXPECT_EQ(p.captureText(), c.text);
  }
}

TEST(GalleryDerivedTexts, VideoAndDuration) {
  GalleryPhoto p = photo(QStringLiteral("/p/clip.MP4"));
  EXPECT_TRUE(p.isVideo());  // no media type: the extension decides
  p.durationSec = 65;
  EXPECT_EQ(p.durationText(), QStringLiteral("1:05"));
  GalleryPhoto still = photo();
  EXPECT_FALSE(still.isVideo());
  EXPECT_EQ(still.durationText(), std::nullopt);
}

TEST(GalleryDerivedTexts, LivePhotoAndBadge) {
  struct Case {
    const char* name;
    std::optional<QString> mediaType;
    QString path;
    std::optional<double> duration;
    std::optional<QString> pairPath;
    std::optional<bool> isLivePhoto;
    std::optional<QString> videoPath;
    bool hasLivePhoto;
    std::optional<QString> badge;
  };
  const Case cases[] = {
      {"video by media type", "VIDEO", "/p/a.jpg", 65.0, std::nullopt, std::nullopt, std::nullopt, false, "▶ 1:05"},
      {"video without duration", std::nullopt, "/p/a.mov", std::nullopt, std::nullopt, std::nullopt, std::nullopt,
       false, "▶ 视频"},
      {"live photo", std::nullopt, "/p/a.heic", std::nullopt, std::nullopt, true, "/p/a.mov", true, "实况"},
      // An empty video path is no live photo; the display photo's pairing decides.
      {"empty video path, paired", std::nullopt, "/p/a.heic", std::nullopt, "/p/b.mov", true, "", false, "实况"},
      {"empty video path, unpaired", std::nullopt, "/p/a.heic", std::nullopt, std::nullopt, true, "", false,
       std::nullopt},
      {"not marked live", std::nullopt, "/p/a.heic", std::nullopt, std::nullopt, false, "/p/a.mov", false,
       std::nullopt},
      {"blank pairing", std::nullopt, "/p/a.heic", std::nullopt, " \n", std::nullopt, std::nullopt, false,
       std::nullopt},
      {"still", std::nullopt, "/p/a.jpg", std::nullopt, std::nullopt, std::nullopt, std::nullopt, false, std::nullopt},
  };
  for (const Case& c : cases) {
    GalleryStack stack{"s", photo(c.path), false};
    stack.displayPhoto.mediaType = c.mediaType;
    stack.displayPhoto.durationSec = c.duration;
    stack.displayPhoto.livePhotoPairPath = c.pairPath;
    stack.isLivePhoto = c.isLivePhoto;
    stack.livePhotoVideoPath = c.videoPath;
    EXPECT_EQ(stack.hasLivePhoto(), c.hasLivePhoto) << c.name;
    EXPECT_EQ(stack.mediaBadgeText(), c.badge) << c.name;
  }
}

TEST(GalleryDerivedTexts, StackIdentity) {
  const GalleryStack stack{"s9", photo(QStringLiteral("/p/x.jpg")), false};
  EXPECT_EQ(stack.id(), "s9");
  EXPECT_EQ(stack.filePath(), "/p/x.jpg");
  EXPECT_EQ(stack.fileName(), "x.jpg");
  EXPECT_EQ(stack.displayPhoto.id(), "/p/x.jpg");
}

}  // namespace
