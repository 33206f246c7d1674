#pragma once

#include "core/Json.h"
#include "core/ServiceHttp.h"
#include "map/MapBackfillPayload.h"
#include "map/MapPhotosPayload.h"
#include "map/MapStats.h"

#include "CoreServiceProcess.h"
#include "EventLoop.h"
#include "MediaFixtures.h"
#include "QStringPrinter.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// A real orvane-core over a generated library, for the map's routes and its store.
class MapServiceFixture : public ::testing::Test {
 protected:
  static constexpr double kShanghai[2] = {31.2304, 121.4737};
  static constexpr double kBeijing[2] = {39.9042, 116.4074};
  static constexpr double kKyoto[2] = {35.0116, 135.7681};

  void SetUp() override {
    QDir(service.dataDir()).removeRecursively();  // each test starts from an empty index
    ASSERT_TRUE(service.start()) << service.output().toStdString();
    root = tmp.path() + "/Library";
  }
  void TearDown() override { ServiceHttp::network().clearConnectionCache(); }

  QString path(const QString& relative) const { return root + "/" + relative; }
  // A small JPEG taken at `time` ("yyyy:MM:dd HH:mm:ss", or none), at `where` when given.
  void photo(const QString& relative, std::optional<QString> time, const double* where = nullptr) {
    fixtures::Exif exif{time, QStringLiteral("ILCE-7M4")};
    if (where) {
      exif.latitude = where[0];
      exif.longitude = where[1];
    }
    ASSERT_TRUE(fixtures::writeJpeg(path(relative), 64, 48, exif));
  }
  // Three days in Shanghai, a day in Beijing, a lone day in June and two in Kyoto: two trips.
  // One photo has no position, one has no capture time.
  void writeTrips() {
    const std::pair<const char*, const double*> shots[] = {
        {"2024:05:01 09:00:00", kShanghai}, {"2024:05:01 12:00:00", kShanghai}, {"2024:05:01 16:00:00", kShanghai},
        {"2024:05:02 09:00:00", kShanghai}, {"2024:05:02 13:00:00", kShanghai}, {"2024:05:03 09:00:00", kShanghai},
        {"2024:05:03 11:00:00", kShanghai}, {"2024:05:03 15:00:00", kShanghai}, {"2024:05:04 10:00:00", kBeijing},
        {"2024:05:04 14:00:00", kBeijing},  {"2024:06:15 10:00:00", kShanghai}, {"2024:07:10 09:00:00", kKyoto},
        {"2024:07:11 10:00:00", kKyoto}};
    int n = 0;
    for (const auto& [time, where] : shots) photo(QStringLiteral("Trips/DSC%1.jpg").arg(++n, 4, 10, QLatin1Char('0')), QString::fromLatin1(time), where);
    photo("Trips/no-gps.jpg", QStringLiteral("2024:05:02 10:00:00"));
    photo("Trips/no-time.jpg", std::nullopt, kShanghai);
  }

  HttpReply get(const QString& endpoint, const ServiceHttp::Query& query = {}) {
    return await(ServiceHttp::get(ServiceHttp::endpoint(service.baseUrl(), endpoint, query), std::chrono::seconds(20)));
  }
  HttpReply post(const QString& endpoint, const QJsonObject& body) {
    return await(ServiceHttp::postJson(ServiceHttp::endpoint(service.baseUrl(), endpoint), body, std::chrono::seconds(20)));
  }
  HttpReply post(const QString& endpoint) {
    return await(ServiceHttp::postEmpty(ServiceHttp::endpoint(service.baseUrl(), endpoint), std::chrono::seconds(20)));
  }
  void scan() {
    const QJsonObject body{{"scan_mode", "custom"}, {"folder_path", root}, {"include_caches", false},
                           {"include_disk_images", false}};
    ASSERT_EQ(post("api/scan/start", body).status, 200);
    ASSERT_TRUE(runUntil(
        [&] {
          const HttpReply reply = get("api/gallery/progress");
          return reply.status == 200 && !QJsonDocument::fromJson(reply.body).object().value("scanning").toBool();
        },
        std::chrono::seconds(60)));
  }
  std::optional<MapStats> stats() {
    const HttpReply reply = get("api/map/stats");
    return reply.status == 200 ? json::decode<MapStats>(reply.body) : std::nullopt;
  }
  std::optional<MapPhotosPayload> photos(int limit = 30000) {
    const HttpReply reply = get("api/map/photos", {{"limit", QString::number(limit)}});
    return reply.status == 200 ? json::decode<MapPhotosPayload>(reply.body) : std::nullopt;
  }
  // Waits until the job the getter reads has run and ended; its last progress.
  std::optional<MapGpsIndexProgress> finished(std::optional<MapGpsIndexProgress> MapStats::*job) {
    std::optional<MapGpsIndexProgress> last;
    runUntil(
        [&] {
          const auto s = stats();
          last = s ? (*s).*job : std::nullopt;
          return last && !last->running;
        },
        std::chrono::seconds(60));
    return last;
  }

  CoreServiceProcess service;
  QTemporaryDir tmp;
  QString root;
};

// The position an independent reader finds in a file: exiftool's numeric GPS values.
inline std::optional<std::pair<double, double>> exiftoolPosition(const QString& file) {
  QProcess exiftool;
  exiftool.start("exiftool", {"-n", "-s3", "-GPSLatitude", "-GPSLongitude", file});
  if (!exiftool.waitForFinished(20000)) return std::nullopt;
  const QStringList lines = QString::fromUtf8(exiftool.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
  if (lines.size() != 2) return std::nullopt;
  return std::pair(lines[0].toDouble(), lines[1].toDouble());
}

