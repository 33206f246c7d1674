#include "core/ServiceHttp.h"

#include "CoreServiceProcess.h"
#include "EventLoop.h"
#include "MediaFixtures.h"
#include "OldCameraFixtures.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

namespace {

using namespace std::chrono_literals;
using namespace oldcameras;

// "yyyy:MM:dd HH:mm:ss" whichever way the index spells its times.
QString exifSpelling(QString time) {
  time = time.left(19);
  if (time.size() == 19) {
    time[4] = time[7] = ':';
    time[10] = ' ';
  }
  return time;
}

// A scanned shoebox of old camera files, each with the scan's file time: a real service files
// them under the day they were shot, not the month they were copied.
TEST(OldCameraTimesEndToEnd, OldCameraFilesAreFiledUnderTheDayTheyWereShot) {
  CoreServiceProcess service;
  QDir(service.dataDir()).removeRecursively();
  ASSERT_TRUE(service.start()) << service.output().toStdString();
  QTemporaryDir tmp;
  const QString root = tmp.path() + "/旧相机";
  const std::map<QString, std::pair<std::string, std::string>> files{
      {"P1010001.JPG", {olympusJpeg(kOlympusSeconds), kOlympusTime}},
      {"IMG_0042.JPG", {canonJpeg(kCanonSeconds), kCanonTime}},
      {"RCNX0007.JPG", {reconyxJpeg(Reconyx::HyperFire), kReconyxTime}},
  };
  const QDateTime scanned(QDate(2024, 3, 5), QTime(10, 0));
  for (const auto& [name, file] : files) {
    ASSERT_TRUE(fixtures::writeFile(root + "/" + name, QByteArray::fromStdString(file.first)));
    QFile f(root + "/" + name);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(scanned, QFileDevice::FileModificationTime));
  }
  ASSERT_TRUE(service.scanFolder(root)) << service.output().toStdString();

  const HttpReply reply = await(ServiceHttp::get(
      ServiceHttp::endpoint(service.baseUrl(), "api/gallery", {{"limit", "50"}, {"offset", "0"}, {"online_only", "1"}}),
      8s));
  ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
  std::map<QString, QJsonObject> photos;
  for (const QJsonValue& stack : QJsonDocument::fromJson(reply.body).object().value("stacks").toArray()) {
    const QJsonObject photo = stack.toObject().value("display_photo").toObject();
    photos[photo.value("file_name").toString()] = photo;
  }
  ASSERT_EQ(photos.size(), files.size()) << reply.body.toStdString();
  for (const auto& [name, file] : files) {
    SCOPED_TRACE(name.toStdString());
    const QJsonObject photo = photos[name];
    EXPECT_EQ(exifSpelling(photo.value("capture_time").toString()).toStdString(), file.second);
    EXPECT_TRUE(photo.value("capture_month").toString().startsWith(QString::fromStdString(file.second.substr(0, 4))))
        << photo.value("capture_month").toString().toStdString();
  }
}

}  // namespace
