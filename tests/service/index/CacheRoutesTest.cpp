/*
 * Runs a real service process and checks over HTTP that its database revision grows when photos
 * are indexed, and that the revision guard accepts only the current one. A scan adds each photo;
 * the test then reads the revision and has the guard judge it, through NativeColdCache and once as
 * a raw reply. The order matters: a revision is read only after its scan has ended, so that it
 * stands still while it is compared.
 */
#include "core/NativeColdCache.h"
#include "core/ServiceHttp.h"

#include "CoreServiceProcess.h"
#include "EventLoop.h"

#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// googletest builds a new fixture for each test, so the revisions of one test come from its own
// service process. A fatal failure in SetUp keeps the test body from running.
class CacheRoutesTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(service.start()) << service.output().toStdString(); }

  // Writes a small photo into folder and indexes the folder with a scan; returns when the
  // scan is over, false when it did not start or end in time.
  bool addPhotoAndScan(const QString& folder, const QString& name, Qt::GlobalColor colour) {
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(colour);
    if (!image.save(folder + QLatin1Char('/') + name, "JPEG")) return false;
    const QJsonObject body{{"scan_mode", "custom"}, {"folder_path", folder}};
    if (await(ServiceHttp::postJson(ServiceHttp::endpoint(service.baseUrl(), "api/scan/start"), body, 12s)).status != 200) {
      return false;
    }
    // The pauses alone add up to 30 s (300 times 100 ms); slow replies, each up to 3 s, come on
    // top.
    for (int i = 0; i < 300; ++i) {
      const HttpReply progress =
          await(ServiceHttp::get(ServiceHttp::endpoint(service.baseUrl(), "api/gallery/progress"), 3s));
      // A missing or non-boolean "scanning" counts as true, so a failed or odd reply means another
      // round, not the end of the scan.
      if (progress.isOk() && !QJsonDocument::fromJson(progress.body).object().value("scanning").toBool(true)) return true;
      runFor(100ms);
    }
    return false;
  }
  HttpReply postGuard(const QByteArray& body) {
    QJsonParseError error{};
    const QJsonObject object = QJsonDocument::fromJson(body, &error).object();
    return await(ServiceHttp::postJson(ServiceHttp::endpoint(service.baseUrl(), "api/cache/revision-guard"), object, 5s));
  }

  CoreServiceProcess service;
};

TEST_F(CacheRoutesTest, GuardRefusesAfterANewPhotoWasIndexed) {
  const HttpReply state =
      await(ServiceHttp::get(ServiceHttp::endpoint(service.baseUrl(), "api/cache/revision-state"), 5s));
  ASSERT_EQ(state.status, 200);
  const QJsonObject object = QJsonDocument::fromJson(state.body).object();
  // The state must hold numbers even before the first scan.
  ASSERT_TRUE(object.value("db_revision").isDouble());
  ASSERT_TRUE(object.value("change_seq").isDouble());

  QTemporaryDir library;
  ASSERT_TRUE(addPhotoAndScan(library.path(), "a.jpg", Qt::red));
  const auto shown = await(NativeColdCache::fetchCurrentRevision(service.baseUrl()));
  ASSERT_TRUE(shown);
  ASSERT_GE(*shown, 1);
  EXPECT_EQ(await(NativeColdCache::verifyRevisionGuard(service.baseUrl(), *shown)),
            (NativeColdCache::GuardVerdict{true, *shown}));

  ASSERT_TRUE(addPhotoAndScan(library.path(), "b.jpg", Qt::blue));
  const auto live = await(NativeColdCache::fetchCurrentRevision(service.baseUrl()));
  ASSERT_TRUE(live);
  // Only growth is checked, as one scan may raise the revision by more than one.
  EXPECT_GT(*live, *shown);
  // The verdict carries the live revision, not the one asked about: with 3 shown and 5 live,
  // asking with 3 gives {false, 5}.
  EXPECT_EQ(await(NativeColdCache::verifyRevisionGuard(service.baseUrl(), *shown)),
            (NativeColdCache::GuardVerdict{false, *live}));
  EXPECT_EQ(await(NativeColdCache::verifyRevisionGuard(service.baseUrl(), *live)),
            (NativeColdCache::GuardVerdict{true, *live}));

  // A refusal is still a 200; "ok" tells it apart. Comparing whole objects also fails on an extra
  // field.
  const HttpReply reply = postGuard(QByteArray("{\"expected_db_revision\": ") + QByteArray::number(*shown) + "}");
  ASSERT_EQ(reply.status, 200);
  EXPECT_EQ(QJsonDocument::fromJson(reply.body).object(),
            QJsonObject({{"ok", false}, {"expected", *shown}, {"current_db_revision", *live}}));
}

TEST_F(CacheRoutesTest, GuardWithoutAnIntegerRevisionIsABadRequest) {
  // A missing field, a number sent as text and a fraction.
  for (const QByteArray& body : {QByteArray("{}"), QByteArray(R"({"expected_db_revision": "3"})"),
                                QByteArray(R"({"expected_db_revision": 2.5})")}) {
    const HttpReply reply = postGuard(body);
    EXPECT_EQ(reply.status, 400) << body.constData();
    EXPECT_TRUE(QJsonDocument::fromJson(reply.body).object().value("detail").isString());
  }
}

}  // namespace
