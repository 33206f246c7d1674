/*
 * Checks the map's rules by calling them directly, with no service running: how photos group into
 * days and trips, how covers are ranked, how XMP positions are parsed and looked up, and how
 * sharpness is scored. The archive tests build photos in memory with shot() and compare the JSON
 * that comes back, while the sidecar checks write small files into a temporary directory. The
 * cover test hands in its own archive JSON, so it does not depend on how trips are built.
 */
#include "map/MapArchive.h"
#include "map/MapIndex.h"
#include "map/MapReadings.h"
#include "media/MediaProbe.h"

#include "MediaFixtures.h"

#include <QTemporaryDir>

#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <numbers>

namespace {

using orvane::ArchivePhoto;

// One degree along a circle 12742 km across, about 111.19 km. The 300 km limit is tested from 1 km
// either side, so this must agree closely with the distance the archive code computes.
constexpr double kKmPerDegree = 12742.0 * std::numbers::pi / 360.0;

// Places a photo `km` north of 31°, 121°. Staying on one meridian makes the distance between two
// shots the plain difference of their `km`: 299 and 600 lie 301 km apart. Passing nullopt leaves
// both coordinates empty, while omitting the argument means 0 km, which is a real position.
ArchivePhoto shot(const char* time, std::optional<double> km = 0, const char* category = "未分类") {
  ArchivePhoto p{std::string(time), std::nullopt, std::nullopt, category};
  if (km) {
    p.latitude = 31 + *km / kKmPerDegree;
    p.longitude = 121;
  }
  return p;
}

// Keeps the archive's own order, so comparing the vectors also checks that the newest trip comes
// first.
std::vector<std::string> tripRanges(const nlohmann::json& archive) {
  std::vector<std::string> ranges;
  for (const auto& t : archive["trips"]) ranges.push_back(t["start"].get<std::string>() + ".." + t["end"].get<std::string>());
  return ranges;
}

// From 1 to 4 May is three days and joins; from 4 to 8 May is four and splits. In the second case
// 299 km joins, the next step of 301 km splits, and 3 May, left alone, is no trip. In the third,
// 900 km between the first and last day does not split them, because the day between has no
// position to measure from.
TEST(MapArchiveTest, DaysJoinWithinThreeDaysAnd300Km) {
  const struct {
    const char* name;
    std::vector<ArchivePhoto> photos;
    std::vector<std::string> trips;
  } cases[] = {
      {"three days apart join, four do not",
       {shot("2024:05:01 09:00:00"), shot("2024:05:04 09:00:00"), shot("2024:05:08 09:00:00"), shot("2024:05:09 09:00:00")},
       {"2024-05-08..2024-05-09", "2024-05-01..2024-05-04"}},
      {"more than 300 km apart split",
       {shot("2024:05:01 09:00:00"), shot("2024:05:02 09:00:00", 299), shot("2024:05:03 09:00:00", 600)},
       {"2024-05-01..2024-05-02"}},
      {"a day without position joins on time alone",
       {shot("2024:05:01 09:00:00"), shot("2024:05:02 09:00:00", std::nullopt), shot("2024:05:03 09:00:00", 900)},
       {"2024-05-01..2024-05-03"}},
      {"across a year's end", {shot("2023:12:31 23:00:00"), shot("2024:01:02 01:00:00")}, {"2023-12-31..2024-01-02"}},
      {"one day is loose", {shot("2024:05:01 09:00:00"), shot("2024:05:01 18:00:00")}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(tripRanges(orvane::buildTripArchive(c.photos)), c.trips) << c.name;
}

TEST(MapArchiveTest, TripFiguresAndTotals) {
  // The photos arrive out of time order, so the figures cannot rest on input order. They make two
  // photos on each of 1, 2 and 3 May, one on 1 June and one without a time.
  const nlohmann::json archive = orvane::buildTripArchive(
      {shot("2024:05:02 10:00:00", std::nullopt, "风光与自然"), shot("2024:05:02 11:00:00", 5, "风光与自然"),
       shot("2024:05:01 09:00:00", 1, "城市与建筑"), shot("2024:05:01 10:00:00", 2), shot("2024:05:03 09:00:00", 3),
       shot("2024:05:03 10:00:00", 3), ArchivePhoto{std::nullopt, 31, 121, "未分类"}, shot("2024:06:01 09:00:00")});
  // The undated photo counts here: 6 in the trip, 1 loose and 1 undated.
  EXPECT_EQ(archive["total_photos"], 8);
  EXPECT_EQ(archive["total_days"], 4);
  // 2 May is located although one of its two photos has no position; one located photo is enough
  // for a day.
  EXPECT_EQ(archive["located_days"], 4);
  EXPECT_EQ(archive["trip_count"], 1);
  EXPECT_EQ(archive["loose_day_count"], 1);
  EXPECT_EQ(archive["loose_photo_count"], 1);
  EXPECT_EQ(archive["undated_photo_count"], 1);
  const nlohmann::json& trip = archive["trips"][0];
  EXPECT_EQ(trip["id"], "trip-2024-05-01");
  EXPECT_EQ(trip["title"], "05.01–05.03");
  EXPECT_EQ(trip["day_count"], 3);
  EXPECT_EQ(trip["photo_count"], 6);
  EXPECT_EQ(trip["located_day_count"], 3);
  EXPECT_EQ(trip["peak_day"], "2024-05-01");  // the earliest of the days with two photos
  EXPECT_EQ(trip["peak_count"], 2);
  EXPECT_NEAR(trip["latitude"].get<double>(), 31 + 1 / kKmPerDegree, 1e-12);  // the peak day's first located photo
  // Within the trip 未分类 has three photos and this category two, so the default label does not win
  // on numbers over a real category.
  EXPECT_EQ(trip["category"], "风光与自然");
  // No photos must still give an empty array rather than null, so a reader can loop over it.
  EXPECT_EQ(orvane::buildTripArchive({})["trips"], nlohmann::json::array());
}

TEST(MapReadingsTest, XmpCoordinatesAndSidecars) {
  using orvane::MediaProbe;
  // The accepted forms are degrees and minutes, degrees, minutes and seconds, or a signed decimal;
  // 31,13.824N is 31 + 13.824 / 60 = 31.2304. S and W negate, in either letter case. Without a
  // letter the comma form is refused, as are minutes of 60 or below 0.
  const struct {
    const char* text;
    bool latitude;
    std::optional<double> value;
  } coordinates[] = {{"31,13.824N", true, 31 + 13.824 / 60},
                     {"121,28,25.2E", false, 121 + 28.0 / 60 + 25.2 / 3600},
                     {"33,52.128S", true, -(33 + 52.128 / 60)},
                     {"70,40.158w", false, -(70 + 40.158 / 60)},
                     {"-12.5", true, -12.5},
                     {"31,13.8E", true, std::nullopt},  // a longitude's letter on a latitude
                     {"91,0N", true, std::nullopt},
                     {"31,60N", true, std::nullopt},
                     {"31,13", true, std::nullopt},
                     {"31,-1N", true, std::nullopt},
                     {"abc", true, std::nullopt},
                     {"", true, std::nullopt}};
  for (const auto& c : coordinates) {
    const auto parsed = MediaProbe::parseXmpCoordinate(c.text, c.latitude);
    // Stops on a mismatch, so inside the block below the expected value is known to be present
    // before it is dereferenced.
    ASSERT_EQ(parsed.has_value(), c.value.has_value()) << c.text;
    if (parsed) {
      EXPECT_NEAR(*parsed, *c.value, 1e-12) << c.text;
    }
  }

  // Sidecars in either RDF form and under any prefix of the EXIF namespace; nothing else.
  QTemporaryDir dir;
  const std::string photo = (dir.path() + "/a.jpg").toStdString();
  // Written without any EXIF argument, so the position found below has to come from a sidecar.
  ASSERT_TRUE(fixtures::writeJpeg(QString::fromStdString(photo), 16, 16));
  // Wraps a description in the XMP envelope and returns the file's path. It uses EXPECT because
  // gtest's ASSERT macros need a function returning void.
  const auto sidecar = [&](const char* name, const QByteArray& description) {
    const QByteArray xmp = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
                           "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">" +
                           description + "</rdf:RDF></x:xmpmeta>";
    const QString path = dir.path() + "/" + name;
    EXPECT_TRUE(fixtures::writeFile(path, xmp));
    return path.toStdString();
  };
  const std::string element = sidecar("element.xmp",
                                      "<rdf:Description xmlns:e=\"http://ns.adobe.com/exif/1.0/\"><e:GPSLatitude>"
                                      "31,13.8N</e:GPSLatitude><e:GPSLongitude>121,28.2E</e:GPSLongitude></rdf:Description>");
  // The familiar exif prefix is bound here to another namespace, so matching on the prefix instead
  // of the URI would wrongly yield 1°, 1°.
  const std::string foreign = sidecar("foreign.xmp",
                                      "<rdf:Description xmlns:exif=\"http://example.com/\" exif:GPSLatitude=\"1,0N\" "
                                      "exif:GPSLongitude=\"1,0E\"/>");
  const std::string broken = (dir.path() + "/broken.xmp").toStdString();
  // The tag is never closed, so this is not well-formed XML even though the attribute text looks
  // right.
  ASSERT_TRUE(fixtures::writeFile(QString::fromStdString(broken), "<x:xmpmeta exif:GPSLatitude=\"1,0N\""));
  const std::string attributes = (dir.path() + "/attributes.xmp").toStdString();
  ASSERT_TRUE(fixtures::writeFile(QString::fromStdString(attributes), fixtures::xmpPosition(-12.5, 130.25)));
  // The three unusable sidecars come first: an absent, foreign or malformed file must be passed
  // over, not end the search. The fourth gives 31 + 13.8 / 60 = 31.23 and 121 + 28.2 / 60 =
  // 121.47.
  const auto position = MediaProbe::readPosition(photo, {dir.path().toStdString() + "/missing.xmp", foreign, broken, element});
  ASSERT_TRUE(position);
  EXPECT_NEAR(position->latitude, 31.23, 1e-9);
  EXPECT_NEAR(position->longitude, 121.47, 1e-9);
  EXPECT_EQ(position->source, element);
  EXPECT_NEAR(MediaProbe::readPosition(photo, {attributes})->longitude, 130.25, 1e-6);
  EXPECT_FALSE(MediaProbe::readPosition(photo, {foreign, broken}));
  // A sidecar does not stand in for a photo that is gone.
  EXPECT_FALSE(MediaProbe::readPosition(photo + ".gone", {attributes}));

  // The order is the search order: names from the first path, lower-case extension before upper,
  // then the second path's full name. The stem /p/IMG_1 is shared by both paths and is listed just
  // once per case.
  EXPECT_EQ(orvane::map::sidecarsFor("/p/IMG_1.JPG", "/p/IMG_1.CR2"),
            (std::vector<std::string>{"/p/IMG_1.JPG.xmp", "/p/IMG_1.xmp", "/p/IMG_1.JPG.XMP", "/p/IMG_1.XMP",
                                      "/p/IMG_1.CR2.xmp", "/p/IMG_1.CR2.XMP"}));
  // The dot in the directory name must not be taken for the start of an extension, or the stem
  // would be cut to /p.
  EXPECT_EQ(orvane::map::sidecarsFor("/p.d/IMG", "").front(), "/p.d/IMG.xmp");
}

TEST(MapReadingsTest, SharpnessScore) {
  // Fine detail scores high, the same picture blurred low, a flat one 0.
  cv::Mat detail(480, 640, CV_8UC3);
  cv::randu(detail, cv::Scalar::all(0), cv::Scalar::all(255));
  cv::Mat blurred;
  // A zero kernel size makes OpenCV derive it from the sigma of 4.
  cv::GaussianBlur(detail, blurred, cv::Size(0, 0), 4);
  const double sharp = orvane::sharpnessScore(detail);
  const double soft = orvane::sharpnessScore(blurred);
  EXPECT_GT(sharp, 90);
  EXPECT_LT(soft, 20);
  EXPECT_EQ(orvane::sharpnessScore(cv::Mat(480, 640, CV_8UC3, cv::Scalar(90, 120, 200))), 0);
  EXPECT_LE(sharp, 100);
}

}  // namespace

// For 1 May the ARW comes last despite its score of 90, so the file type outranks sharpness. Among
// the others a score beats no score, which puts c.jpg third in spite of its 900, and the tie at 20
// goes to d.heic with 400 over 100.
TEST(MapArchiveTest, CoversPreferDevelopedSharpLargePhotosOfTripDays) {
  const nlohmann::json archive{{"trips", nlohmann::json::array({{{"start", "2024-05-01"}, {"end", "2024-05-02"}}})}};
  std::vector<orvane::CoverCandidate> candidates{
      {"/p/a.ARW", "2024:05:01 09:00:00", 90.0, 100},   {"/p/b.jpg", "2024:05:01 10:00:00", 20.0, 100},
      {"/p/c.jpg", "2024:05:01 11:00:00", std::nullopt, 900}, {"/p/d.heic", "2024:05:01 12:00:00", 20.0, 400},
      {"/p/e.jpg", "2024:05:02 09:00:00", std::nullopt, 10},  {"/p/loose.jpg", "2024:05:09 09:00:00", 99.0, 10},
      {"/p/undated.jpg", std::nullopt, 99.0, 10},
  };
  const nlohmann::json covers = orvane::buildArchiveCovers(archive, candidates)["covers_by_date"];
  // Just the two trip days get an entry; the photo of 9 May and the undated one are dropped
  // however sharp they are.
  EXPECT_EQ(covers.size(), 2u);
  EXPECT_EQ(covers["2024-05-01"], (nlohmann::json{"/p/d.heic", "/p/b.jpg", "/p/c.jpg", "/p/a.ARW"}));
  EXPECT_EQ(covers["2024-05-02"], (nlohmann::json{"/p/e.jpg"}));
  // No trips: nothing to cover, still a well-formed object.
  EXPECT_TRUE(orvane::buildArchiveCovers(nlohmann::json::object(), candidates)["covers_by_date"].is_object());
}
