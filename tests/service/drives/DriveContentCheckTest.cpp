#include "core/Paths.h"
#include "core/ServiceHttp.h"

#include "CoreServiceProcess.h"
#include "EventLoop.h"
#include "MediaFixtures.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <sys/stat.h>

namespace {

using namespace std::chrono_literals;

// A real service over photos of this computer, checked again and again while one photo's
// bytes change behind the index's back (same size, same modification time), as a failing
// disk does it.
class DriveContentCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QDir(service.dataDir()).removeRecursively();
    ASSERT_TRUE(service.start()) << service.output().toStdString();
    folder = Paths::home() + "/Pictures/ContentCheck";
    QDir(folder).removeRecursively();
    for (int i = 0; i < 3; ++i) {
      ASSERT_TRUE(fixtures::writeFile(folder + QStringLiteral("/IMG_%1.JPG").arg(i), fixtures::jpeg(40 + i, 30)));
    }
    damaged = folder + "/IMG_1.JPG";
    QFile file(damaged);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    original = file.readAll();
    ASSERT_TRUE(service.scanFolder(folder)) << service.output().toStdString();
  }
  void TearDown() override { QDir(folder).removeRecursively(); }

  // Writes bytes of the file's own size in place and sets its modification time back.
  void overwriteKeepingTime(const QByteArray& bytes) {
    struct stat before {};
    ASSERT_EQ(::stat(damaged.toUtf8().constData(), &before), 0);
    ASSERT_EQ(bytes.size(), before.st_size);
    QFile file(damaged);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_EQ(file.write(bytes), bytes.size());
    file.close();
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, damaged.toUtf8().constData(), times, 0), 0);
  }
  QByteArray flipped() const {
    QByteArray bytes = original;
    bytes[bytes.size() - 3] = char(bytes[bytes.size() - 3] ^ 0x5a);
    return bytes;
  }
  QJsonObject check() {
    const HttpReply start = await(ServiceHttp::postEmpty(ServiceHttp::endpoint(service.baseUrl(), "api/drives/verify"), 20s));
    EXPECT_EQ(start.status, 200) << start.body.toStdString();
    QJsonObject status;
    EXPECT_TRUE(runUntil([&] {
      const HttpReply reply = await(ServiceHttp::get(ServiceHttp::endpoint(service.baseUrl(), "api/drives/verify/status"), 10s));
      status = QJsonDocument::fromJson(reply.body).object();
      return reply.status == 200 && !status.value("running").toBool(true);
    }, 30s));
    return status;
  }

  QByteArray held() const {
    QFile file(damaged);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  QJsonObject post(const QString& route, const QJsonObject& body) {
    const HttpReply reply = await(ServiceHttp::postJson(ServiceHttp::endpoint(service.baseUrl(), route), body, 30s));
    EXPECT_EQ(reply.status, 200) << route.toStdString() << ": " << reply.body.toStdString();
    return QJsonDocument::fromJson(reply.body).object();
  }
  QJsonObject timeEdit(const QString& file) {
    const QJsonObject body{{"paths", QJsonArray{file}}, {"mode", "offset"}, {"days", 0},
                           {"hours", 1}, {"minutes", 0}, {"seconds", 0}};
    const QString id = post("api/photos/time/apply", body).value("job_id").toString();
    const QUrl job = ServiceHttp::endpoint(service.baseUrl(), "api/photos/time/job/" + id);
    QJsonObject reading;
    EXPECT_TRUE(runUntil([&] {
      const HttpReply reply = await(ServiceHttp::get(job, 10s));
      reading = QJsonDocument::fromJson(reply.body).object();
      return reading.value("status").toString() == "done";
    }, 30s)) << QJsonDocument(reading).toJson().toStdString();
    return reading;
  }

  CoreServiceProcess service;
  QString folder, damaged;
  QByteArray original;
  QString gpsOp, timeOp;
};

TEST_F(DriveContentCheckTest, AChangedFileIsNamedByEveryCheckUntilItIsRestoredOrARescanAcceptsIt) {
  QJsonObject status = check();
  EXPECT_EQ(status.value("mismatched").toInt(), 0);
  EXPECT_TRUE(status.value("message").toString().contains("内容与记录一致")) << status.value("message").toString().toStdString();

  overwriteKeepingTime(flipped());
  // Found, and found again: the digest on record stays the reference.
  for (int round = 0; round < 2; ++round) {
    status = check();
    EXPECT_EQ(status.value("mismatched").toInt(), 1) << "round " << round;
    EXPECT_EQ(status.value("mismatch_paths").toArray(), QJsonArray{damaged}) << "round " << round;
    EXPECT_TRUE(status.value("message").toString().contains("1 个内容与记录不符")) << status.value("message").toString().toStdString();
  }

  // The file back as it was: the next check finds it whole.
  overwriteKeepingTime(original);
  status = check();
  EXPECT_EQ(status.value("mismatched").toInt(), 0);
  EXPECT_TRUE(status.value("message").toString().contains("内容与记录一致"));

  // Changed again, then accepted by a scan of its folder: its new bytes are the reference.
  overwriteKeepingTime(flipped());
  EXPECT_EQ(check().value("mismatched").toInt(), 1);
  ASSERT_TRUE(service.scanFolder(folder)) << service.output().toStdString();
  for (int round = 0; round < 2; ++round) {
    status = check();
    EXPECT_EQ(status.value("mismatched").toInt(), 0) << "round " << round;
    EXPECT_TRUE(status.value("message").toString().contains("内容与记录一致")) << status.value("message").toString().toStdString();
  }
}

// Our own writers rewrite a photo in place: a GPS write keeps its modification time, a
// capture-time edit too, and their undos set it back. None of that is damage; nor is another
// program's edit, which brings a new modification time. Bytes changed under the same time are.
TEST_F(DriveContentCheckTest, OurOwnRewritesAndOtherProgramsEditsAreNotNamedDamageIs) {
  ASSERT_EQ(check().value("mismatched").toInt(), 0);
  const std::pair<const char*, std::function<void()>> rewrites[] = {
      {"GPS write", [&] {
         const QJsonObject done = post("api/map/assign-gps", {{"file_paths", QJsonArray{damaged}},
                                                              {"latitude", 35.0116},
                                                              {"longitude", 135.7681},
                                                              {"write_exif", true}});
         ASSERT_EQ(done.value("exif_updated").toInt(), 1) << QJsonDocument(done).toJson().toStdString();
         gpsOp = done.value("op_id").toString();
       }},
      {"its undo", [&] { EXPECT_EQ(post("api/history/operations/" + gpsOp + "/undo", {})["restored"].toInt(), 1); }},
      {"capture-time edit", [&] { timeOp = timeEdit(damaged).value("job_id").toString(); }},
      {"its undo", [&] { EXPECT_EQ(post("api/photos/time/undo/" + timeOp, {}).value("restored").toInt(), 1); }},
      {"another program's edit", [&] {
         ASSERT_TRUE(fixtures::writeFile(damaged, fixtures::jpeg(50, 30)));
         struct stat st {};
         ASSERT_EQ(::stat(damaged.toUtf8().constData(), &st), 0);
         const struct timespec times[2] = {st.st_atim, {st.st_mtim.tv_sec + 60, 0}};
         ASSERT_EQ(::utimensat(AT_FDCWD, damaged.toUtf8().constData(), times, 0), 0);
       }},
  };
  for (const auto& [what, rewrite] : rewrites) {
    const QByteArray was = held();
    rewrite();
    EXPECT_NE(held(), was) << what << " changed the bytes";
    for (int round = 0; round < 2; ++round) {
      const QJsonObject status = check();
      EXPECT_EQ(status.value("mismatched").toInt(), 0) << what << ", round " << round << ": "
                                                       << QJsonDocument(status).toJson().toStdString();
    }
  }

  // The bytes now on disk are the reference: a change under the same time is named, and again.
  original = held();
  overwriteKeepingTime(flipped());
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(check().value("mismatch_paths").toArray(), QJsonArray{damaged}) << "round " << round;
  }
}

}  // namespace
