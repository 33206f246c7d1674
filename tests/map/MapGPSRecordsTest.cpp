// The GPS studio's records: how capture times are read and shown, where a cluster's files lie,
// the anchors' ids and the confidence's colour.
#include "design/DS.h"
#include "map/GPSDateParser.h"
#include "map/MissingGPSRecords.h"

#include "QStringPrinter.h"

#include <gtest/gtest.h>

namespace gps_records {

// The expected value is built from a date and a time alone, which Qt takes as local time. So the
// trailing Z in one case shifts nothing: 14:25:09Z has to come back as 14:25:09 on the local
// clock, whatever zone the test runs in.
TEST(GPSDateParser, ReadsTheFourShapesAsLocalWallTime) {
  const QDateTime expected(QDate(2024, 5, 3), QTime(14, 25, 9));
  struct Case {
    QString text;
    std::optional<QDateTime> date;
  };
  // The date separators may be dashes or colons, seconds may be missing and then count as 0, and
  // outer white space is ignored. A date without a time, an empty text and a month 13 give no
  // value instead of a guessed one.
  const Case cases[] = {
      {"2024-05-03 14:25:09", expected},
      {"2024:05:03 14:25:09", expected},
      {"2024-05-03 14:25", QDateTime(QDate(2024, 5, 3), QTime(14, 25))},
      {"2024-05-03T14:25:09Z", expected},  // cut to its first 19 characters
      {"  2024-05-03 14:25:09\n", expected},
      {"2024-05-03", std::nullopt},
      {"", std::nullopt},
      {"2024-13-03 14:25:09", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<QDateTime> got = GPSDateParser::parse(c.text);
    EXPECT_EQ(got.has_value(), c.date.has_value()) << c.text.toStdString();
    // Compared only when both sides hold a value; a difference in presence has already failed
    // above, and an empty optional must not be dereferenced.
    if (got && c.date) { EXPECT_EQ(*got, *c.date) << c.text.toStdString(); }
  }
}

TEST(MissingGPSRecords, ShortTimesDatesAndHoverHelp) {
  EXPECT_EQ(MapGPSSources::shortTime("2024-05-03 14:25:09"), "14:25");
  EXPECT_EQ(MapGPSSources::shortTime("2024-05-03"), "2024-05-03");  // under 16 characters: whole
  // A full day drops its year and joins month and day with a dot; a text without a day comes back
  // unchanged.
  EXPECT_EQ((MissingGPSDaySummary{"2024-05-03"}.shortDate()), "05.03");
  EXPECT_EQ((MissingGPSDaySummary{"2024-05"}.shortDate()), "2024-05");
  MissingGPSPhotoItem local{"/Users/me/Pictures/Trip/IMG_0001.JPG", "IMG_0001.JPG"};
  // A file on disk shows its name and then its folder, without repeating the name; a library item
  // has no folder to show, so its title stands alone.
  EXPECT_EQ(local.hoverHelpText(), "IMG_0001.JPG\n/Users/me/Pictures/Trip");
  MissingGPSPhotoItem library{"phasset://ABC/L0/001", "系统相册 #1"};
  EXPECT_EQ(library.hoverHelpText(), "系统相册 #1");
  EXPECT_EQ(library.assetID(), "ABC/L0/001");
  EXPECT_TRUE(local.assetID().isEmpty());
  // Whole degrees keep one decimal in an anchor's id.
  GPSAnchorPoint anchor{"/a.jpg", "a.jpg", "", {31, 121.5}};
  EXPECT_TRUE(anchor.id().endsWith("-31.0-121.5")) << anchor.id().toStdString();
}

TEST(MissingGPSRecords, SourceLocationSummaryTellsWhereTheFilesLie) {
  struct Case {
    QStringList paths;
    std::optional<GPSSourceLocationSummary> summary;
  };
  // A volume's label joins its name to the file's own folder, so
  // /Volumes/X/DCIM/100CANON/IMG_1.CR3 gives "X / 100CANON", and a file at the root gives just
  // "X". The user's name under /media and /run/media is skipped, while /mnt holds the volume
  // directly. Such a root counts only at the start of the path: /home/me/media/Trip is a plain
  // folder. The note is "RAW" when every file is raw and "含 RAW" when only some are.
  const Case cases[] = {
      {{"/Users/me/A/1.jpg", "/Users/me/A/2.jpg"}, GPSSourceLocationSummary{"folder", "A", std::nullopt}},
      {{"/Users/me/A/1.jpg", "/Users/me/B/2.CR3"}, GPSSourceLocationSummary{"folder", "A 等 2 处", "含 RAW"}},
      {{"/Volumes/X/DCIM/100CANON/IMG_1.CR3"}, GPSSourceLocationSummary{"externaldrive", "X / 100CANON", "RAW"}},
      {{"/Volumes/X/a.jpg"}, GPSSourceLocationSummary{"externaldrive", "X", std::nullopt}},
      // Linux mount roots are volumes too.
      {{"/media/me/CARD/DCIM/100CANON/IMG_1.CR3"}, GPSSourceLocationSummary{"externaldrive", "CARD / 100CANON", "RAW"}},
      {{"/run/media/me/CARD/DCIM/100CANON/IMG_1.JPG"}, GPSSourceLocationSummary{"externaldrive", "CARD / 100CANON", std::nullopt}},
      {{"/mnt/CARD/DCIM/100CANON/IMG_1.JPG"}, GPSSourceLocationSummary{"externaldrive", "CARD / 100CANON", std::nullopt}},
      {{"/media/me/CARD/a.jpg", "/mnt/CARD/b.jpg"}, GPSSourceLocationSummary{"externaldrive", "CARD", std::nullopt}},
      {{"/home/me/media/Trip/a.jpg"}, GPSSourceLocationSummary{"folder", "Trip", std::nullopt}},
      {{}, std::nullopt},
  };
  for (const Case& c : cases) {
    MissingGPSCluster cluster;
    cluster.filePaths = c.paths;
    EXPECT_EQ(cluster.sourceLocationSummary(), c.summary) << c.paths.join(',').toStdString();
  }
  // The photos' paths when the cluster lists none; never for the system photo library.
  MissingGPSCluster fromPhotos;
  fromPhotos.photos = {{"/Users/me/Trip/a.jpg", "a.jpg"}};
  ASSERT_TRUE(fromPhotos.sourceLocationSummary());
  EXPECT_EQ(fromPhotos.sourceLocationSummary()->label, "Trip");
  // Only the source changes here; the photo and its path stay, so the source alone decides that
  // there is no summary.
  fromPhotos.source = MapGPSSource::system;
  EXPECT_FALSE(fromPhotos.sourceLocationSummary());
}

TEST(MissingGPSRecords, ConfidenceTitlesAndColours) {
  struct Case {
    QString confidence;
    QString title;
    QColor light;
  };
  // The match is case-sensitive: "HIGH" falls through to the manual title and grey, just as an
  // empty confidence does.
  const Case cases[] = {
      {"high", "高置信推断", DS::Color::success.resolve(false)},
      {"medium", "AI 路线关联", DS::Color::accent.resolve(false)},
      {"low", "范围参考", QColor::fromRgbF(0.22f, 0.50f, 0.86f)},
      {"HIGH", "手动选点", DS::System::secondaryLabel.resolve(false)},
      {"", "手动选点", DS::System::secondaryLabel.resolve(false)},
  };
  for (const Case& c : cases) {
    MissingGPSCluster cluster;
    cluster.confidence = c.confidence;
    EXPECT_EQ(cluster.confidenceTitle(), c.title) << c.confidence.toStdString();
    EXPECT_EQ(cluster.confidenceColor().resolve(false), c.light) << c.confidence.toStdString();
  }
}

TEST(MissingGPSRecords, PhotosMadeFromPathsTakeTheClustersDayAndCamera) {
  // The reply lists paths but neither photos nor a source, so one photo per path has to be made
  // and the source falls back to local.
  const auto reply = MissingGPSReply::parse(
      R"({"clusters":[{"id":"a","date":"2024-05-02","camera_model":"ILCE-7M4","all_file_paths":["/p/1.jpg","/p/2.jpg"]}]})");
  ASSERT_TRUE(reply);
  ASSERT_EQ(reply->clusters.size(), 1u);
  ASSERT_EQ(reply->clusters[0].photos.size(), 2u);
  // The cluster knows only its day, so the capture time carries no clock time: shortTime shows
  // such a text whole and GPSDateParser gives no value for it.
  EXPECT_EQ(reply->clusters[0].photos[1].captureTime, "2024-05-02");
  EXPECT_EQ(reply->clusters[0].photos[1].cameraModel, "ILCE-7M4");
  EXPECT_EQ(reply->clusters[0].source, MapGPSSource::local);
}

}  // namespace gps_records
