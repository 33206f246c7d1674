#include "cull/CullOriginalReader.h"
#include "cull/CullSession.h"

#include "CullJson.h"
#include "CullPhotoFiles.h"

#include "core/Json.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

CullSession sessionOver(const QString& folder, const QStringList& paths, bool raw = false) {
  QJsonArray photos;
  for (const QString& path : paths) {
    QJsonObject photo = culljson::photo(path);
    photo["is_raw"] = raw;
    photos.append(photo);
  }
  QJsonObject session = culljson::session("s", QJsonArray{culljson::group("g", photos)});
  session["folder_path"] = folder;
  return *json::decode<CullSession>(culljson::bytes(session));
}

TEST(CullOriginalReaderTest, ReadsOnlyListedJpegFilesReallyInsideTheSessionFolder) {
  QTemporaryDir root;
  const QString shoot = root.path() + "/shoot";
  QDir().mkpath(shoot + "/day2");
  QDir().mkpath(root.path() + "/shoot2");
  for (const char* name : {"shoot/a.jpg", "shoot/day2/b.jpg", "shoot2/c.jpg", "outside.jpg"}) {
    ASSERT_TRUE(cullfiles::writePatternJpeg(root.path() + "/" + QString(name), {64, 48}));
  }
  QFile::link(root.path() + "/outside.jpg", shoot + "/link.jpg");
  QFile::link(root.path() + "/shoot", root.path() + "/shoot-link");

  const struct {
    const char* path;      // under the temporary root
    const char* listed;    // the session lists this path instead, when set
    const char* folder;    // the session's folder, under the root
    bool raw;
    bool read;
  } cases[] = {
      {"shoot/a.jpg", nullptr, "shoot", false, true},
      {"shoot/day2/b.jpg", nullptr, "shoot", false, true},
      {"shoot/a.jpg", nullptr, "shoot-link", false, true},     // the folder is compared as it really is
      {"shoot/link.jpg", nullptr, "shoot", false, false},      // a link out of the folder
      {"shoot2/c.jpg", nullptr, "shoot", false, false},        // a sibling sharing the folder's name as a prefix
      {"shoot/../outside.jpg", nullptr, "shoot", false, false},
      {"shoot/missing.jpg", nullptr, "shoot", false, false},
      {"shoot/a.jpg", "shoot/day2/b.jpg", "shoot", false, false},  // not one of the session's photos
      {"shoot/a.jpg", nullptr, "shoot", true, false},          // a RAW file is the service's to develop
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const QString path = root.path() + "/" + c.path;
    const QString listed = c.listed ? root.path() + "/" + c.listed : path;
    const CullSession session = sessionOver(root.path() + "/" + c.folder, {listed}, c.raw);
    CullPhoto photo = session.groups[0].photos[0];
    photo.path = path;
    EXPECT_EQ(CullOriginalReader::localFile(session, photo).has_value(), c.read);
  }
}

TEST(CullOriginalReaderTest, CentredPartMatchesTheWholeHoweverThePhotoIsTurned) {
  // Margins stay equal on both sides, so the part is centred in the stored picture too.
  EXPECT_EQ(CullOriginalReader::centredRect({6000, 4000}, {1296, 913}), QRect(2352, 1543, 1296, 914));
  EXPECT_EQ(CullOriginalReader::centredRect({1001, 667}, {300, 200}), QRect(350, 233, 301, 201));
  EXPECT_EQ(CullOriginalReader::centredRect({640, 480}, {1296, 913}), QRect(0, 0, 640, 480));

  QTemporaryDir dir;
  for (int orientation : {1, 3, 6, 8}) {
    SCOPED_TRACE(orientation);
    const QString file = dir.path() + QString("/o%1.jpg").arg(orientation);
    const QSize upright(1001, 667);
    ASSERT_TRUE(cullfiles::writePatternJpeg(file, upright, orientation));
    ASSERT_EQ(CullOriginalReader::jpegSize(file), upright);
    const QImage whole = CullOriginalReader::whole(file);
    ASSERT_EQ(whole.size(), upright);
    const CullOriginalReader::Region part = CullOriginalReader::centre(file, upright, {300, 200});
    ASSERT_EQ(part.rect, QRect(350, 233, 301, 201));
    ASSERT_EQ(part.image.size(), part.rect.size());
    // The same pixels as the whole picture at that place; a pixel off would differ widely.
    EXPECT_LT(cullfiles::meanDifference(part.image, whole.copy(part.rect)), 4.0);
    EXPECT_GT(cullfiles::meanDifference(part.image, whole.copy(part.rect.translated(1, 0))), 20.0);
  }

  // Not a JPEG, or no image at all: nothing to read here.
  const QString png = dir.path() + "/p.jpg";
  QImage(32, 32, QImage::Format_RGB32).save(png, "PNG");
  EXPECT_FALSE(CullOriginalReader::jpegSize(png));
  const QString junk = dir.path() + "/j.jpg";
  QFile out(junk);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write("not a picture");
  out.close();
  EXPECT_FALSE(CullOriginalReader::jpegSize(junk));
  EXPECT_TRUE(CullOriginalReader::centre(junk, {1001, 667}, {300, 200}).rect.isEmpty());
  EXPECT_TRUE(CullOriginalReader::whole(junk).isNull());
}

}  // namespace
