#include "media/MediaProbe.h"

#include "DngWriter.h"
#include "MediaFixtures.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace orvane;
using fixtures::Tags;

// Which of a file's times becomes its capture time: an original time wherever it is, then a
// digitized one, and the modify time only when nothing else is there.
TEST(MediaProbeReadingTest, CaptureTimeComesFromTheBestSourceTheFileHolds) {
  struct Case {
    const char* name;
    Tags tags;
    std::optional<std::string> time;
    std::optional<int> subSecMs = std::nullopt;
  };
  const std::string modify = "2030:01:01 00:00:00";
  const std::vector<Case> cases{
      {"EXIF original, with its fraction, over everything",
       {{"Exif.Photo.DateTimeOriginal", "2021:05:04 10:11:12"},
        {"Exif.Photo.SubSecTimeOriginal", "25"},
        {"Exif.Photo.OffsetTimeOriginal", "+09:00"},
        {"Xmp.exif.DateTimeOriginal", "2019-01-01T00:00:00"},
        {"Exif.Image.DateTime", modify}},
       "2021:05:04 10:11:12",
       250},
      {"XMP-only original, zone dropped", {{"Xmp.exif.DateTimeOriginal", "2022-07-08T09:10:11+02:00"}},
       "2022:07:08 09:10:11"},
      {"XMP original in UTC keeps its wall clock, over a modify time",
       {{"Xmp.exif.DateTimeOriginal", "2022-07-08T21:10:11.5Z"}, {"Exif.Image.DateTime", modify}},
       "2022:07:08 21:10:11",
       500},
      {"digitized over XMP create date and modify time",
       {{"Exif.Photo.DateTimeDigitized", "2018:02:03 04:05:06"},
        {"Xmp.xmp.CreateDate", "2017-01-01T00:00:00"},
        {"Exif.Image.DateTime", modify}},
       "2018:02:03 04:05:06"},
      {"XMP create date without seconds", {{"Xmp.xmp.CreateDate", "2016-03-04T05:06+01:00"}, {"Exif.Image.DateTime", modify}},
       "2016:03:04 05:06:00"},
      {"photoshop date alone", {{"Xmp.photoshop.DateCreated", "2015-06-07"}}, "2015:06:07 00:00:00"},
      {"IPTC date and time", {{"Iptc.Application2.DateCreated", "2014-08-09"}, {"Iptc.Application2.TimeCreated", "10:20:30+02:00"}},
       "2014:08:09 10:20:30"},
      {"Pentax maker note date over the modify time",
       {{"Exif.Image.Make", "PENTAX Corporation"},
        {"Exif.Pentax.Date", "7 220 3 14"},
        {"Exif.Pentax.Time", "15 9 26"},
        {"Exif.Image.DateTime", modify}},
       "2012:03:14 15:09:26"},
      {"an empty original falls through to the modify time",
       {{"Exif.Photo.DateTimeOriginal", "    :  :     :  :  "}, {"Exif.Image.DateTime", "2010:10:10 10:10:10"}},
       "2010:10:10 10:10:10"},
      {"modify time only", {{"Exif.Image.DateTime", "2009/09/09 09:09:09"}}, "2009:09:09 09:09:09"},
      {"nothing", {{"Exif.Image.Model", "X"}}, std::nullopt},
  };
  QTemporaryDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = dir.filePath("photo.jpg");
    ASSERT_TRUE(fixtures::writeFile(path, fixtures::jpegTagged(64, 48, c.tags)));
    const auto info = MediaProbe::probe(path.toStdString(), MediaKind::Photo);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->captureTime, c.time);
    EXPECT_EQ(info->subSecMs, c.subSecMs);
  }
}

// The size is the picture's own, not EXIF's PixelXDimension, which an edit leaves behind.
TEST(MediaProbeReadingTest, PixelSizeComesFromThePictureItself) {
  QTemporaryDir dir;
  const Tags stale{{"Exif.Photo.PixelXDimension", "4032"}, {"Exif.Photo.PixelYDimension", "3024"}};
  struct Case {
    const char* name;
    QString file;
    QByteArray bytes;
    MediaKind kind;
    std::int64_t width, height;
  };
  std::vector<Case> cases{
      {"cropped JPEG", "crop.jpg", fixtures::jpegTagged(300, 120, stale), MediaKind::Photo, 300, 120},
  };
  const QByteArray heic = fixtures::heic(128, 64, 6, stale);
  if (!heic.isEmpty()) {
    // Turned by its container: shown upright as 64 × 128.
    cases.push_back({"turned HEIC", "turned.heic", heic, MediaKind::Photo, 64, 128});
    cases.push_back({"cropped HEIC", "crop.heic", fixtures::heic(96, 80, 1, stale), MediaKind::Photo, 96, 80});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(fixtures::writeFile(dir.filePath(c.file), c.bytes));
    const auto info = MediaProbe::probe(dir.filePath(c.file).toStdString(), c.kind);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->width, c.width);
    EXPECT_EQ(info->height, c.height);
  }
  EXPECT_FALSE(heic.isEmpty()) << "no HEVC encoder: the HEIC cases did not run";

  // A RAW file by the RAW decoder: the sensor picture, not the preview in IFD 0.
  const std::string dng = dir.filePath("a.dng").toStdString();
  ASSERT_TRUE(fixtures::writeDng(dng, 96, 64, 1, fixtures::jpeg(32, 20).toStdString(), 32, 20));
  const auto raw = MediaProbe::probe(dng, MediaKind::Raw);
  ASSERT_TRUE(raw);
  EXPECT_EQ(raw->width, 96);
  EXPECT_EQ(raw->height, 64);
}

TEST(MediaProbeReadingTest, XmpTimeTexts) {
  const std::vector<std::pair<const char*, std::optional<std::string>>> cases{
      {"2024-06-01T08:30:15+02:00", "2024:06:01 08:30:15"},
      {"2024-06-01T08:30:15.123Z", "2024:06:01 08:30:15"},
      {"2024-06-01T08:30-05:00", "2024:06:01 08:30:00"},
      {"2024-06-01", "2024:06:01 00:00:00"},
      {"2024-06", std::nullopt},
      {"2024-13-01", std::nullopt},
      {"2024-06-01X08:30", std::nullopt},
      {"junk", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(MediaProbe::normalizeXmpTime(text), expected) << text;
}

}  // namespace
