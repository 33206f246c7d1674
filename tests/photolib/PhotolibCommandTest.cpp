/*
 * Runs the photo library's command line tool with whole argument lists and checks its exit code,
 * its output and the library it leaves behind. The codes expected here are 0 for success, 1 for a
 * well-formed request that fails and 2 for arguments the tool does not accept. Most calls go
 * through run(), which checks the code and hands back the output, so the identifier printed by an
 * import can be passed straight to the next command. Calls that need an environment of their own
 * use command() directly.
 */
#include "LibraryFixture.h"

#include "photolib/LibraryLocation.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace photolib;
using fixtures::Exif;

namespace {

class PhotolibCommandTest : public LibraryFixture {
 protected:
  // A wrong exit code is recorded with both output streams, and the test goes on. Trimming drops
  // the final newline, so the result compares equal to a bare identifier or path.
  QString run(const QStringList& arguments, int expected = 0) {
    QString output;
    QString errors;
    EXPECT_EQ(command(arguments, &output, &errors), expected)
        << arguments.join(' ').toStdString() << ": " << errors.toStdString() << output.toStdString();
    // Each run overwrites this, so a test has to look at it before its next run.
    lastErrors = errors;
    return output.trimmed();
  }
  // Extra arguments follow the fixed ones: list({"--trashed"}) runs "list --json --trashed".
  QJsonArray list(const QStringList& extra = {}) {
    return QJsonDocument::fromJson(run(QStringList{"list", "--json"} + extra).toUtf8()).array();
  }
  QString lastErrors;
};

// Another application adds three photos and a live photo; the listing shows them whole.
TEST_F(PhotolibCommandTest, ImportsPhotosAndALivePhotoThatTheListingShowsWhole) {
  // This photo brings its date and coordinates in its Exif data; the next one has neither and gets
  // both from the command line.
  const QString placed = photo("IMG_0001.JPG", 120, 90, Exif{"2023:05:01 08:00:00", {}, {}, 35.6586, 139.7454});
  const QString plain = photo("IMG_0002.JPG", 100, 50);
  const QString shot = photo("Screenshot 1.jpg", 60, 120);
  const QString still = photo("IMG_0003.JPG", 80, 60, Exif{"2023:05:02 18:45:10"});
  const QString motion = video("IMG_0003.MOV", 1.0, 64, 48);

  EXPECT_EQ(run({"init"}), libraryPath);
  // A braced list is evaluated from left to right, so the imports run in this order and ids[i]
  // belongs to assets[i] below.
  const QStringList ids{run({"import", placed}),
                        run({"import", plain, "--location", "31.2304,121.4737", "--date", "2024-05-01T10:00:00"}),
                        run({"import", shot, "--favorite", "--subtype", "screenshot", "--name", "shot.jpg"}),
                        run({"import", still, "--paired", motion})};
  const QJsonArray assets = list();
  ASSERT_EQ(assets.size(), 4);
  for (int i = 0; i < 4; ++i) {
    const QJsonObject asset = assets[i].toObject();
    EXPECT_EQ(asset["localIdentifier"].toString(), ids[i]);
    EXPECT_EQ(asset["mediaType"].toString(), "image");
    EXPECT_TRUE(asset["creationDate"].isString()) << i;
  }
  // QDateTime compares instants, so the listing may write a date with another offset and still
  // match the local times below.
  const auto date = [&](int i) { return QDateTime::fromString(assets[i]["creationDate"].toString(), Qt::ISODate); };
  EXPECT_EQ(date(0), QDateTime(QDate(2023, 5, 1), QTime(8, 0), Qt::LocalTime));
  EXPECT_EQ(date(1), QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::LocalTime));
  // Exif keeps coordinates as fractions of degrees, minutes and seconds, so they come back
  // rounded. Those given on the command line are compared exactly.
  EXPECT_NEAR(assets[0]["location"]["latitude"].toDouble(), 35.6586, 1e-4);
  EXPECT_NEAR(assets[0]["location"]["longitude"].toDouble(), 139.7454, 1e-4);
  EXPECT_EQ(assets[1]["location"].toObject(), (QJsonObject{{"latitude", 31.2304}, {"longitude", 121.4737}}));
  EXPECT_TRUE(assets[2]["location"].isNull());
  EXPECT_TRUE(assets[2]["isFavorite"].toBool());
  EXPECT_EQ(assets[2]["mediaSubtypes"].toArray(), QJsonArray{"screenshot"});
  EXPECT_EQ(assets[2]["resources"][0]["originalFilename"].toString(), "shot.jpg");
  EXPECT_EQ(assets[3]["mediaSubtypes"].toArray(), QJsonArray{"live"});
  EXPECT_EQ(date(3), QDateTime(QDate(2023, 5, 2), QTime(18, 45, 10), Qt::LocalTime));
  const QJsonArray pair = assets[3]["resources"].toArray();
  ASSERT_EQ(pair.size(), 2);
  // Comparing the whole object makes an extra or absent key fail too. The byte size must be that
  // of the imported source file.
  EXPECT_EQ(pair[0].toObject(), (QJsonObject{{"type", "photo"}, {"originalFilename", "IMG_0003.JPG"}, {"pixelWidth", 80},
                                             {"pixelHeight", 60}, {"uti", "public.jpeg"},
                                             {"byteSize", QFileInfo(still).size()}}));
  EXPECT_EQ(pair[1]["type"].toString(), "pairedVideo");
  EXPECT_EQ(pair[1]["pixelWidth"].toInt(), 64);
  // Three single photos and the live photo's two resources make five files for four assets.
  EXPECT_EQ(run({"verify"}), "clean: 4 assets, 5 files");
}

TEST_F(PhotolibCommandTest, ChangesAssetsAndTheProgramsAccess) {
  const QString id = run({"import", photo("a.jpg", 40, 30)});
  // The latitude starts with a dash and must still be read as a value, not as an option.
  run({"set-location", id, "-12.5", "45.25"});
  run({"favorite", id, "on"});
  QJsonObject shown = QJsonDocument::fromJson(run({"show", id}).toUtf8()).object();
  EXPECT_EQ(shown["location"].toObject(), (QJsonObject{{"latitude", -12.5}, {"longitude", 45.25}}));
  EXPECT_TRUE(shown["isFavorite"].toBool());
  EXPECT_TRUE(QFile::exists(shown["resources"][0]["path"].toString()));
  // The cleared location is checked only after the asset has been deleted and recovered, so the
  // round trip must not bring the old one back.
  run({"set-location", id, "none"});
  run({"delete", id});
  EXPECT_TRUE(list().isEmpty());
  EXPECT_EQ(list({"--trashed"}).at(0)["localIdentifier"].toString(), id);
  run({"recover", id});
  EXPECT_TRUE(list().at(0)["location"].isNull());

  // The second identifier belongs to no asset imported here, yet it is stored and printed back as
  // given.
  run({"access", "set", "limited", "--limited", id, "X/L0/001"});
  EXPECT_EQ(run({"access", "get"}), "limited\n" + id + "\nX/L0/001");
  EXPECT_EQ(AccessStore(accessFile).grant(PhotoLibrary::kApplicationId),
            (AccessGrant{AuthorizationStatus::Limited, {id, "X/L0/001"}}));
  run({"access", "set", "denied"});
  EXPECT_EQ(open(false)->authorizationStatus(), AuthorizationStatus::Denied);
  EXPECT_TRUE(run({"info"}).contains("access of org.orvane.native: denied"));
}

TEST_F(PhotolibCommandTest, FaultsNeedTheirSwitchAndVerifyFindsDamage) {
  const QString a = photo("a.jpg", 40, 30);
  run({"fault", "set", "--fail-name", "a*"}, 1);
  EXPECT_TRUE(lastErrors.contains("ORVANE_PHOTOS_FAULTS is not set"));

  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(LibraryLocation::kFaultsVariable, dir.filePath("faults.json"));
  QString errors;
  // The pattern has a capital A and the file is a.jpg, so names match regardless of case. The
  // error is given as domain:code and reported as "(domain code)".
  EXPECT_EQ(command({"fault", "set", "--fail-name", "A*", "--error", "NSCocoaErrorDomain:640"}, nullptr, nullptr, env), 0);
  EXPECT_EQ(command({"import", a}, nullptr, &errors, env), 1);
  EXPECT_TRUE(errors.contains("(NSCocoaErrorDomain 640)")) << errors.toStdString();
  // The fault outlives the command that set it, so it has to be cleared before the same import can
  // succeed.
  EXPECT_EQ(command({"fault", "clear"}, nullptr, nullptr, env), 0);
  EXPECT_EQ(command({"import", a}, nullptr, nullptr, env), 0);

  const QString b = run({"import", photo("b.jpg", 40, 30)});
  const QString c = run({"import", photo("c.jpg", 40, 30)});
  const auto kept = [&](const QString& id) {
    return QJsonDocument::fromJson(run({"show", id}).toUtf8()).object()["resources"][0]["path"].toString();
  };
  QFile::remove(kept(b));
  QFile damaged(kept(c));
  ASSERT_TRUE(damaged.open(QIODevice::ReadWrite));
  // ReadWrite keeps the content, where WriteOnly alone would truncate it. Four bytes change and
  // the size stays the same, so a check of sizes would not notice.
  damaged.seek(10);
  damaged.write("XXXX");
  damaged.close();
  ASSERT_TRUE(fixtures::writeFile(libraryPath + "/originals/0/stray.jpg", "x"));
  const QString report = run({"verify"}, 1);
  EXPECT_TRUE(report.contains("missing: originals/")) << report.toStdString();
  EXPECT_TRUE(report.contains("damaged: originals/"));
  EXPECT_TRUE(report.contains("orphan: originals/0/stray.jpg"));
  // The three assets are a.jpg, imported once the fault was cleared, b.jpg and c.jpg. The import
  // that failed added none.
  EXPECT_TRUE(report.endsWith("problems found: 3 assets, 3 files"));
}

TEST_F(PhotolibCommandTest, RefusesWhatItDoesNotUnderstand) {
  run({"info"}, 1);  // no library yet, and info makes none
  EXPECT_FALSE(QFile::exists(libraryPath));
  // There is no library and no asset X at this point, yet each of these must end with 2: the
  // arguments are judged first. Latitude 91 lies just beyond the limit of 90.
  for (const QStringList& arguments : {QStringList{}, QStringList{"frobnicate"}, QStringList{"import"},
                                       QStringList{"favorite", "X", "maybe"}, QStringList{"set-location", "X", "91", "0"},
                                       QStringList{"list", "--media", "audio"}, QStringList{"access", "set", "sometimes"}}) {
    run(arguments, 2);
  }
  run({"import", sources + "/missing.jpg"}, 1);
  EXPECT_TRUE(lastErrors.contains("(NSCocoaErrorDomain 4)")) << lastErrors.toStdString();
}

}  // namespace
