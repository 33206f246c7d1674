/*
 * Fills the small disk that holds a service's data, starts a scan of 3000 photos and checks that
 * the scan waits, says so, and finishes once room is freed. Progress is polled as JSON over HTTP,
 * and the service's log is read at the end. The photos lie outside the small disk, so only the
 * service's own writes run out of room.
 */
#include "MediaFixtures.h"
#include "SmallDiskService.h"

#include "EventLoop.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace std::chrono_literals;

// Any failure gives an empty object, whose fields read as false, 0 or empty text.
QJsonObject getJson(SmallDiskService& service, const char* path) {
  const auto res = service.client()->Get(path);
  return res && res->status == 200 ? QJsonDocument::fromJson(QByteArray::fromStdString(res->body)).object() : QJsonObject();
}

QJsonObject runningScan(SmallDiskService& service) {
  for (const auto& job : getJson(service, "/api/gallery/progress")["jobs"].toArray()) {
    if (job.toObject()["kind"] == "scan") return job.toObject();
  }
  return {};
}

// The service's data folder lies on a disk of 16 MB that the test fills and frees.
class FullDiskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping here also skips the test body, so no service is started.
    if (!SmallDiskService::available()) GTEST_SKIP() << "this machine makes no user namespaces, so no disk of the test's own";
    ASSERT_TRUE(service.start()) << service.output().toStdString();
  }

  // Declared before the service, which takes its path from it and is destroyed first.
  QTemporaryDir tmp;
  SmallDiskService service{tmp.path() + "/core", 16};
};

TEST_F(FullDiskTest, AScanWaitsForRoomAndGoesOnWhereItStopped) {
  const QString library = tmp.path() + "/library";
  const QByteArray photo = fixtures::jpeg(16, 16);
  // A hundred photos to a folder: p2999.jpg lands in folder 29.
  for (int i = 0; i < 3000; ++i) ASSERT_TRUE(fixtures::writeFile(library + QStringLiteral("/%1/p%2.jpg").arg(i / 100).arg(i), photo));
  ASSERT_TRUE(service.fillDisk(256 * 1024));

  const std::string body = QJsonDocument(QJsonObject{{"scan_mode", "custom"}, {"folder_path", library}}).toJson().toStdString();
  const auto started = service.client()->Post("/api/scan/start", body, "application/json");
  ASSERT_TRUE(started);
  ASSERT_EQ(started->status, 200) << started->body;

  // It says why it waits, waits, and goes on once there is room.
  ASSERT_TRUE(runUntil([&] { return runningScan(service)["disk_full"].toBool(); }, 60s)) << service.output().toStdString();
  // Waiting for room is a state of a running job, not a failure.
  EXPECT_EQ(runningScan(service)["status"], "running");
  EXPECT_FALSE(runningScan(service)["message"].toString().isEmpty());

  service.freeDisk();
  ASSERT_TRUE(runUntil([&] { return !getJson(service, "/api/gallery/progress")["scanning"].toBool(); }, 120s));
  // The ended scan is looked up under "last_jobs", by kind.
  const QJsonObject scan = getJson(service, "/api/gallery/progress")["last_jobs"].toObject()["scan"].toObject();
  EXPECT_EQ(scan["status"], "done") << QJsonDocument(scan).toJson().toStdString();
  // The full count shows that the wait neither dropped a photo nor counted one twice.
  EXPECT_EQ(scan["summary"].toObject()["added"].toInt(), 3000);
  EXPECT_EQ(getJson(service, "/api/watcher/status")["last_scan"].toObject()["status"], "done");

  const QString log = service.output();
  EXPECT_TRUE(log.contains("scan waits for disk space")) << log.toStdString();
  EXPECT_TRUE(log.contains("ended: ") && log.contains("\"too_long_paths\":0")) << log.toStdString();
}

}  // namespace
