#include "media/MediaProbe.h"

#include "DngWriter.h"
#include "MediaFixtures.h"

#include <QTemporaryDir>

#include <atomic>
#include <thread>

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
      // A camera held upright stores the picture on its side and says so: reported upright.
      {"JPEG turned a quarter (6)", "turned6.jpg", fixtures::jpegTagged(600, 400, {{"Exif.Image.Orientation", "6"}}),
       MediaKind::Photo, 400, 600},
      {"JPEG turned a quarter (8)", "turned8.jpg", fixtures::jpegTagged(600, 400, {{"Exif.Image.Orientation", "8"}}),
       MediaKind::Photo, 400, 600},
      {"JPEG mirrored and turned (5)", "turned5.jpg",
       fixtures::jpegTagged(600, 400, {{"Exif.Image.Orientation", "5"}}), MediaKind::Photo, 400, 600},
      {"JPEG upside down (3) keeps its size", "turned3.jpg",
       fixtures::jpegTagged(600, 400, {{"Exif.Image.Orientation", "3"}}), MediaKind::Photo, 600, 400},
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

  // A RAW file by the RAW decoder: the sensor picture, not the preview in IFD 0; a large one
  // (past the size read whole) the decoder opens itself.
  struct Raw {
    const char* name;
    int width, height, orientation;
    std::int64_t shownWidth, shownHeight;
  };
  for (const Raw& r : {Raw{"a.dng", 96, 64, 1, 96, 64}, Raw{"turned.dng", 96, 64, 6, 64, 96},
                       Raw{"large.dng", 1200, 800, 6, 800, 1200}}) {
    SCOPED_TRACE(r.name);
    const std::string dng = dir.filePath(r.name).toStdString();
    ASSERT_TRUE(fixtures::writeDng(dng, r.width, r.height, r.orientation, fixtures::jpeg(32, 20).toStdString(), 32, 20));
    const auto raw = MediaProbe::probe(dng, MediaKind::Raw);
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->width, r.shownWidth);
    EXPECT_EQ(raw->height, r.shownHeight);
  }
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

// A capture time only in XMP beside an IFD0 modify time reads the same on every thread, every
// time, while the files bring a namespace the XMP toolkit has not seen yet.
TEST(MediaProbeReadingTest, XmpTimesReadTheSameOnManyThreads) {
  QTemporaryDir dir;
  constexpr int kRounds = 40;
  constexpr int kFiles = 24;
  constexpr int kThreads = 8;
  std::atomic<int> wrong{0};
  std::string sample;
  for (int round = 0; round < kRounds; ++round) {
    std::vector<std::string> paths;
    for (int i = 0; i < kFiles; ++i) {
      // Every file of a round names the same namespace, new to the process.
      const QByteArray ns = QByteArray::number(round);
      const QByteArray packet =
          "<?xpacket begin=\"\xef\xbb\xbf\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"
          "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
          "<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmlns:v" + ns +
          "=\"http://example.com/vendor" + ns + "/\" xmp:CreateDate=\"2013-09-23T10:09:46+02:00\" v" + ns +
          ":Note=\"x\"/></rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>";
      const QString path = dir.filePath(QStringLiteral("r%1-%2.jpg").arg(round).arg(i));
      ASSERT_TRUE(fixtures::writeFile(
          path, fixtures::jpegWithXmpPacket(32, 24, {{"Exif.Image.DateTime", "2014:09:22 08:00:00"}}, packet)));
      paths.push_back(path.toStdString());
    }
    std::vector<std::thread> threads;
    std::atomic<int> ready{0};
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        // All start at once, so the first readings of the new namespace overlap.
        ++ready;
        while (ready.load() < kThreads) std::this_thread::yield();
        for (int i = 0; i < kFiles; ++i) {
          const auto info = MediaProbe::probe(paths[(i + t * 3) % kFiles], MediaKind::Photo);
          if (!info || info->captureTime != std::optional<std::string>("2013:09:23 10:09:46")) ++wrong;
        }
      });
    }
    for (auto& thread : threads) thread.join();
  }
  EXPECT_EQ(wrong.load(), 0) << "of " << kRounds * kFiles * kThreads << " readings";
}

// A read that fails now and then, or an XMP decode that does, never trades the XMP capture
// time for the IFD0 modify time: the read is tried again, and when it fails twice the
// fallback looks at the XMP packet before the modify time.
TEST(MediaProbeReadingTest, AFailedReadKeepsTheXmpCaptureTime) {
  QTemporaryDir dir;
  const QByteArray packet =
      "<?xpacket begin=\"\xef\xbb\xbf\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"
      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
      "<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" "
      "xmp:CreateDate=\"2013-09-23T10:09:46+02:00\"/></rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>";
  const QString withXmp = dir.filePath("xmp.jpg");
  const QString plain = dir.filePath("plain.jpg");
  ASSERT_TRUE(fixtures::writeFile(
      withXmp, fixtures::jpegWithXmpPacket(32, 24, {{"Exif.Image.DateTime", "2014:09:22 08:00:00"}}, packet)));
  ASSERT_TRUE(fixtures::writeFile(plain, fixtures::jpegTagged(32, 24, {{"Exif.Image.DateTime", "2014:09:22 08:00:00"}})));
  struct Case {
    const char* name;
    QString path;
    int failingReads;
    int lostXmp;
    const char* expected;
  };
  const Case cases[] = {
      {"one failed read", withXmp, 1, 0, "2013:09:23 10:09:46"},
      {"two failed reads: the packet in the file", withXmp, 2, 0, "2013:09:23 10:09:46"},
      {"a failed XMP decode", withXmp, 0, 1, "2013:09:23 10:09:46"},
      {"no XMP, two failed reads: the modify time", plain, 2, 0, "2014:09:22 08:00:00"},
  };
  for (const auto& c : cases) {
    MediaProbe::injectFaultsForTest(c.failingReads, c.lostXmp);
    const auto info = MediaProbe::probe(c.path.toStdString(), MediaKind::Photo);
    MediaProbe::injectFaultsForTest(0, 0);
    ASSERT_TRUE(info) << c.name;
    EXPECT_EQ(info->captureTime, std::optional<std::string>(c.expected)) << c.name;
  }
}

}  // namespace
