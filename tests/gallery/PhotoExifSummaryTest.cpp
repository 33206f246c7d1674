/*
 * Checks how raw photo readings become the short texts of a summary, first on the formatting
 * functions alone and then on whole files. Tables of inputs and expected texts pin the rounding
 * and the absent cases. The file tests then save small JPEGs, set their Exif block through exiv2
 * and compare what is read back. Unreadable paths must give an empty summary instead of an error.
 */
#include "gallery/PhotoExifSummary.h"

#include "EventLoop.h"

#include <QColorSpace>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <exiv2/exiv2.hpp>

#include <gtest/gtest.h>

#include <functional>

namespace {

using Readings = PhotoExifSummary::Readings;

TEST(PhotoExifSummaryTest, FormattingRules) {
  using Text = std::optional<QString>;
  // The 35mm equivalent wins over the optical length, so 50 with 35 gives "50mm". A zero counts as
  // absent: 0 with 23.5 falls back to "23.5mm", and an optical 0 alone gives no text. The
  // equivalent is rounded to whole millimetres, 27.5 becoming "28mm".
  const struct {
    std::optional<double> in35, optical;
    Text text;
  } focal[] = {{50, 35, "50mm"}, {0, 23.5, "23.5mm"}, {{}, 50.0, "50mm"}, {27.5, {}, "28mm"}, {{}, 0, {}}, {{}, {}, {}}};
  for (const auto& c : focal) EXPECT_EQ(PhotoExifSummary::focalText(c.in35, c.optical), c.text);

  const std::pair<std::optional<double>, Text> aperture[] = {{2.8, "f/2.8"}, {8, "f/8"}, {1.4, "f/1.4"}, {0, {}}};
  for (const auto& [v, t] : aperture) EXPECT_EQ(PhotoExifSummary::apertureText(v), t);

  // Below one second the text is a rounded reciprocal: 1 / 0.8 is 1.25, hence "1/1s". From one
  // second up it is in seconds: 1.02 is near enough to read "1s", while 1.97 keeps its decimal as
  // "2.0s". Zero and negative times give no text.
  const std::pair<std::optional<double>, Text> shutter[] = {
      {1.0 / 250, "1/250s"}, {1.0 / 3, "1/3s"}, {0.8, "1/1s"}, {1, "1s"},   {1.02, "1s"},
      {2.5, "2.5s"},         {30, "30s"},       {1.97, "2.0s"}, {0, {}},     {-1, {}}};
  for (const auto& [v, t] : shutter) EXPECT_EQ(PhotoExifSummary::shutterText(v), t) << *v;

  // Of several ISO values the first is shown.
  EXPECT_EQ(PhotoExifSummary::isoText(std::vector<double>{100, 200}), "ISO 100");
  EXPECT_EQ(PhotoExifSummary::isoText(std::vector<double>{}), std::nullopt);

  // A bias that would round to 0.0 is left out, on either side of zero; others carry their sign
  // and one decimal.
  const std::pair<std::optional<double>, Text> bias[] = {{0, {}},          {0.04, {}},         {-0.04, {}},
                                                          {0.33, "+0.3 EV"}, {-1, "-1.0 EV"}, {0.7, "+0.7 EV"}};
  for (const auto& [v, t] : bias) EXPECT_EQ(PhotoExifSummary::biasText(v), t) << *v;

  // Lens: trimmed; blank is absent; the aux lens stands in for a missing one.
  EXPECT_EQ(PhotoExifSummary::fromReadings({.lensModel = "  XF23mmF1.4 R \n"}).lensModel, "XF23mmF1.4 R");
  EXPECT_EQ(PhotoExifSummary::fromReadings({.lensModel = "   "}).lensModel, std::nullopt);
  EXPECT_EQ(PhotoExifSummary::fromReadings({.auxLensModel = "EF 50mm f/1.8"}).lensModel, "EF 50mm f/1.8");

  // Bias and profile alone are no optical specs.
  EXPECT_FALSE(PhotoExifSummary::fromReadings({.exposureBias = 1, .profileName = "Display P3"}).hasOpticalSpecs());
  EXPECT_TRUE(PhotoExifSummary::fromReadings({.lensModel = "L"}).hasOpticalSpecs());
}

// Files as cameras write them: a JPEG with its Exif block set through exiv2.
class PhotoExifFilesTest : public ::testing::Test {
 protected:
  // The callback edits a copy of the Exif data, so the copy has to be set on the file again before
  // the metadata is written. Reading first loads what the saved JPEG already holds, the colour
  // profile included, so that the rewrite keeps it.
  QString photo(const QString& name, const std::function<void(Exiv2::ExifData&)>& exif,
                const QColorSpace& space = QColorSpace()) {
    const QString path = dir.filePath(name);
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    // The default colour space is invalid, so a photo gets a profile only when the test passes
    // one.
    if (space.isValid()) image.setColorSpace(space);
    EXPECT_TRUE(image.save(path, "JPEG"));
    auto file = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
    file->readMetadata();
    Exiv2::ExifData data = file->exifData();
    exif(data);
    file->setExifData(data);
    file->writeMetadata();
    return path;
  }
  // Each test gets a fixture and directory of its own, so file names may repeat between tests.
  QTemporaryDir dir;
};

TEST_F(PhotoExifFilesTest, ReadsTheShotFromRealFiles) {
  const struct {
    const char* name;
    std::function<void(Exiv2::ExifData&)> exif;
    PhotoExifSummary expected;
  } cases[] = {
      {"full.jpg",
       [](Exiv2::ExifData& d) {
         d["Exif.Photo.LensModel"] = "RF24-70mm F2.8 L IS USM";
         // Both focal lengths are present here, 50 and 35, and the expected text takes the
         // equivalent.
         d["Exif.Photo.FocalLengthIn35mmFilm"] = uint16_t(50);
         d["Exif.Photo.FocalLength"] = Exiv2::URational(35, 1);
         d["Exif.Photo.FNumber"] = Exiv2::URational(28, 10);
         d["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 250);
         d["Exif.Photo.ISOSpeedRatings"] = uint16_t(400);
         // The bias is a signed rational: -1/3 is about -0.33 and reads "-0.3 EV".
         d["Exif.Photo.ExposureBiasValue"] = Exiv2::Rational(-1, 3);
       },
       {.lensModel = "RF24-70mm F2.8 L IS USM", .focalLength = "50mm", .aperture = "f/2.8", .shutter = "1/250s",
        .iso = "ISO 400", .exposureBias = "-0.3 EV"}},
      {"optical.jpg",
       [](Exiv2::ExifData& d) {
         d["Exif.Photo.FocalLength"] = Exiv2::URational(235, 10);
         d["Exif.Photo.FNumber"] = Exiv2::URational(8, 1);
         d["Exif.Photo.ExposureTime"] = Exiv2::URational(5, 2);
         // A recorded bias of zero is expected to be absent from the summary, as if never written.
         d["Exif.Photo.ExposureBiasValue"] = Exiv2::Rational(0, 1);
       },
       {.focalLength = "23.5mm", .aperture = "f/8", .shutter = "2.5s"}},
      {"night.jpg",
       [](Exiv2::ExifData& d) {
         d["Exif.Photo.ExposureTime"] = Exiv2::URational(30, 1);
         d["Exif.Photo.ISOSpeedRatings"] = uint16_t(6400);
         d["Exif.Photo.ExposureBiasValue"] = Exiv2::Rational(2, 3);
       },
       {.shutter = "30s", .iso = "ISO 6400", .exposureBias = "+0.7 EV"}},
      {"bare.jpg", [](Exiv2::ExifData& d) { d["Exif.Image.Make"] = "Nobody"; }, {}},
  };
  // The last case has an Exif block without any shot settings, so it must equal a default summary.
  for (const auto& c : cases) {
    EXPECT_EQ(PhotoExifSummary::read(photo(c.name, c.exif)), c.expected) << c.name;
  }
  // On a worker thread, as the preview asks.
  EXPECT_EQ(await(PhotoExifSummary::load(dir.filePath("full.jpg"))).iso, "ISO 400");
}

TEST_F(PhotoExifFilesTest, NamesTheEmbeddedProfileAndSurvivesBadFiles) {
  const QString p3 = photo("p3.jpg", [](Exiv2::ExifData& d) { d["Exif.Photo.FNumber"] = Exiv2::URational(2, 1); },
                           QColorSpace::DisplayP3);
  const PhotoExifSummary summary = PhotoExifSummary::read(p3);
  EXPECT_EQ(summary.aperture, "f/2");
  // Stops the test here when there is no profile, since the next line dereferences the optional.
  ASSERT_TRUE(summary.colorProfile);
  EXPECT_FALSE(summary.colorProfile->isEmpty());

  QFile empty(dir.filePath("empty.jpg"));
  ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
  empty.close();
  QFile corrupt(dir.filePath("corrupt.jpg"));
  ASSERT_TRUE(corrupt.open(QIODevice::WriteOnly));
  corrupt.write(QByteArray::fromHex("ffd8ffe17fff457869660000") + "garbage");
  corrupt.close();
  // Covers a missing file, an empty one, a corrupt one, a malformed path, a null string and a
  // directory. As exiv2 reports errors by throwing, an exception that escaped would fail the test
  // too.
  for (const QString& path : {dir.filePath("gone.jpg"), dir.filePath("empty.jpg"), dir.filePath("corrupt.jpg"),
                              QString("not a path"), QString(), dir.path()}) {
    EXPECT_EQ(PhotoExifSummary::read(path), PhotoExifSummary()) << path.toStdString();
  }
}

}  // namespace
