/*
 * Drives the map's HTTP routes against generated photos and checks the feed with its trip archive
 * and stats, two background readings, the import of photo library positions, and the archive's
 * covers. Each test lays out files first and calls scan() before it asks the service, since the
 * routes answer from the index. The background readings are started by a POST and awaited through
 * finished() on their own field of the stats, and only then are results read. Counts in one reply
 * are checked against the others, so a change to the shared trip photos shifts many numbers at
 * once.
 */
#include "index/Database.h"
#include "index/Revision.h"
// vips pulls in GLib, whose structs have a member named like Qt's "signals" keyword.
#undef signals
#include "scene/SceneClassifier.h"
// Headers already read will not define the keyword again, so it is put back by hand for later ones
// that declare signals.
#define signals Q_SIGNALS

#include "map/MapDateParser.h"

#include "MapServiceFixture.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QSet>

#include <utime.h>

namespace {

using namespace std::chrono_literals;

using MapRoutesTest = MapServiceFixture;

// Keeps the feed's order and any duplicates, so comparing the result with a list checks the
// sorting too.
QStringList names(const MapPhotosPayload& payload) {
  QStringList list;
  for (const MapPhotoPoint& p : payload.photos) list << p.fileName;
  return list;
}

TEST_F(MapRoutesTest, FeedOfLocatedPhotosNewestFirstWithTheTripArchive) {
  writeTrips();
  // The temporary array lives until the end of this statement, long enough for the call that takes
  // its pointer.
  photo("Trips/null-island.jpg", QStringLiteral("2024:05:02 11:00:00"), std::array{0.0, 0.0}.data());
  scan();

  const auto payload = photos();
  ASSERT_TRUE(payload);
  // Located photos only: not the one without GPS, nor the camera's 0°, 0°.
  ASSERT_EQ(payload->photos.size(), 14u);
  EXPECT_EQ(payload->count, 14);
  // Newest first as the gallery orders: a photo without capture time by its file's time.
  EXPECT_EQ(names(*payload).mid(0, 3), (QStringList{"no-time.jpg", "DSC0013.jpg", "DSC0012.jpg"}));
  QSet<QString> paths;
  for (const MapPhotoPoint& p : payload->photos) {
    paths.insert(p.filePath);
    EXPECT_EQ(p.captureDate.has_value(), p.fileName != "no-time.jpg") << p.fileName.toStdString();
    EXPECT_EQ(p.semanticCategory, "未分类");
    EXPECT_EQ(p.sourceVolume, "本机");
    EXPECT_EQ(p.width, 64);
  }
  // The set drops duplicates, so 14 paths from 14 points means that no photo came twice.
  EXPECT_EQ(paths.size(), 14);
  const MapPhotoPoint& kyoto = payload->photos[1];
  EXPECT_NEAR(kyoto.latitude, kKyoto[0], 1e-6);
  EXPECT_NEAR(kyoto.longitude, kKyoto[1], 1e-6);
  EXPECT_EQ(kyoto.captureDate, MapDateParser::date(QStringLiteral("2024:07:11 10:00:00")));

  ASSERT_TRUE(payload->archive);
  const MapTripArchive& archive = *payload->archive;
  EXPECT_EQ(archive.tripCount, 2);
  // The archive counts photos without a position too: 14 located, one without GPS and one at 0°,
  // 0° make 16. By trip, 10 in May, 3 loose and 1 undated leave 2 for July.
  EXPECT_EQ(archive.totalPhotos, 16);
  // Three days in May, two in July and the two loose days.
  EXPECT_EQ(archive.totalDays, 7);
  EXPECT_EQ(archive.locatedDays, 7);
  EXPECT_EQ(archive.looseDayCount, 2);  // Beijing, 1,000 km on, and the lone June day
  EXPECT_EQ(archive.loosePhotoCount, 3);
  EXPECT_EQ(archive.undatedPhotoCount, 1);
  ASSERT_EQ(archive.trips.size(), 2u);
  const MapTripArchiveTrip& may = archive.trips[1];
  EXPECT_EQ(archive.trips[0].start, "2024-07-10");
  EXPECT_EQ(may.id, "trip-2024-05-01");
  EXPECT_EQ(may.title, "05.01–05.03");
  EXPECT_EQ(may.end, "2024-05-03");
  EXPECT_EQ(may.dayCount, 3);
  EXPECT_EQ(may.photoCount, 10);  // with the photo without GPS and the one at 0°, 0°
  EXPECT_EQ(may.peakDay, "2024-05-02");
  // Three photos from writeTrips() and the one at 0°, 0° added above, which makes this the peak
  // day.
  EXPECT_EQ(may.peakCount, 4);
  EXPECT_NEAR(may.latitude.value_or(0), kShanghai[0], 1e-6);
  EXPECT_FALSE(may.category);

  ASSERT_TRUE(payload->stats);
  EXPECT_EQ(payload->stats->totalPhotos, 16);
  EXPECT_EQ(payload->stats->geotagged, 14);
  EXPECT_EQ(payload->stats->pending, 2);  // not located, position not read yet
  // Only located photos wait for the AI reading, so this is 14 and not 16.
  EXPECT_EQ(payload->stats->aiPending, 14);
  // No backfill has been started yet, so there is no progress to report.
  EXPECT_FALSE(payload->stats->gpsIndex);
  EXPECT_EQ(stats(), payload->stats);

  const auto newest = photos(2);
  ASSERT_TRUE(newest);
  EXPECT_EQ(names(*newest), (QStringList{"no-time.jpg", "DSC0013.jpg"}));
  // The limit cuts the list of photos only; the archive still describes the whole library.
  EXPECT_EQ(newest->archive, payload->archive);

  // Text as it may come out of a file's metadata: quotes, control characters, broken UTF-8.
  {
    orvane::Database db((service.dataDir() + "/index.sqlite").toStdString());
    db.write([&](orvane::Connection& c) {
      // The byte 0xff can't occur in valid UTF-8, and the space after it ends the hex escape. The
      // reply must still be JSON that decodes, with U+FFFD in the byte's place.
      c.prepare("UPDATE files SET camera_model = ? WHERE name = 'DSC0013.jpg'").bind(1, "Cam \"X\"\\\t\xff 相机").run();
      // This write goes past the service, so the revision is raised along with it to mark the gps
      // data as changed.
      orvane::Revision::bump(c, {"gps"});
    });
  }
  const auto edited = photos(2);
  ASSERT_TRUE(edited);
  EXPECT_EQ(edited->photos[1].cameraModel, QStringLiteral("Cam \"X\"\\\t\uFFFD 相机"));
}

TEST_F(MapRoutesTest, BackfillReadsXmpAndSidecarsWithProgress) {
  const QString time = QStringLiteral("2024:05:01 09:00:00");
  photo("Geo/IMG_1.JPG", time);
  ASSERT_TRUE(fixtures::writeFile(path("Geo/IMG_1.xmp"), fixtures::xmpPosition(31.2304, 121.4737)));
  photo("Geo/IMG_2.JPG", time);
  // The sidecar's name may replace the photo's extension, as for IMG_1, or follow it, as here.
  // Both numbers are negative, so a lost sign for south or west would show.
  ASSERT_TRUE(fixtures::writeFile(path("Geo/IMG_2.JPG.xmp"), fixtures::xmpPosition(-33.8688, -70.6693)));
  // A RAW twin geotagged in its own sidecar: the display JPEG takes the position.
  photo("Geo/IMG_3.JPG", time);
  // JPEG bytes under a RAW name are enough here, because the position comes from the sidecar
  // alone.
  ASSERT_TRUE(fixtures::writeFile(path("Geo/IMG_3.CR2"), fixtures::jpeg(64, 48, fixtures::Exif{time})));
  ASSERT_TRUE(fixtures::writeFile(path("Geo/IMG_3.CR2.xmp"), fixtures::xmpPosition(35.0116, 135.7681)));
  ASSERT_TRUE(fixtures::writeFile(path("Geo/IMG_4.JPG"), fixtures::jpegWithXmpPosition(64, 48, {time}, 39.9042, 116.4074)));
  photo("Geo/IMG_5.JPG", time);
  // A sidecar that can't be parsed must not stop the run: the photo counts as processed but not as
  // found, hence 5 and 4 below, with no error.
  ASSERT_TRUE(fixtures::writeFile(path("Geo/IMG_5.xmp"), "<not xmp>"));
  scan();
  // The scan alone does not take up these positions: all five photos wait and the feed is empty.
  ASSERT_EQ(stats()->pending, 5);
  ASSERT_EQ(photos()->photos.size(), 0u);

  const HttpReply started = post("api/map/backfill");
  ASSERT_EQ(started.status, 200);
  const auto reply = json::decode<MapBackfillPayload>(started.body);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, "started");
  const auto progress = finished(&MapStats::gpsIndex);
  ASSERT_TRUE(progress);
  EXPECT_EQ(progress->total, 5);
  EXPECT_EQ(progress->processed, 5);
  EXPECT_EQ(progress->found, 4);
  EXPECT_TRUE(progress->startedAt && progress->finishedAt);
  EXPECT_FALSE(progress->error);

  const auto after = stats();
  EXPECT_EQ(after->pending, 0);  // the photo without any position was read too
  EXPECT_EQ(after->geotagged, 4);
  const auto payload = photos();
  ASSERT_EQ(payload->photos.size(), 4u);
  QMap<QString, std::pair<double, double>> found;
  for (const MapPhotoPoint& p : payload->photos) found[p.fileName] = {p.latitude, p.longitude};
  EXPECT_NEAR(found["IMG_1.JPG"].first, 31.2304, 1e-6);
  EXPECT_NEAR(found["IMG_2.JPG"].second, -70.6693, 1e-6);
  EXPECT_NEAR(found["IMG_3.JPG"].first, 35.0116, 1e-6);
  EXPECT_NEAR(found["IMG_4.JPG"].second, 116.4074, 1e-6);

  // Nothing waits: no second run.
  EXPECT_EQ(json::decode<MapBackfillPayload>(post("api/map/backfill").body)->status, "idle");
  // A photo that changes is read again.
  ASSERT_TRUE(fixtures::writeFile(path("Geo/IMG_5.xmp"), fixtures::xmpPosition(22.3193, 114.1694)));
  photo("Geo/IMG_5.JPG", QStringLiteral("2024:05:01 09:00:01"));
  // The file time is set five seconds ahead, so the next scan sees a change even if both writes
  // fall within the same second.
  const utimbuf later{QDateTime::currentSecsSinceEpoch() + 5, QDateTime::currentSecsSinceEpoch() + 5};
  ASSERT_EQ(::utime(path("Geo/IMG_5.JPG").toUtf8().constData(), &later), 0);
  scan();
  EXPECT_EQ(stats()->pending, 1);
  EXPECT_EQ(json::decode<MapBackfillPayload>(post("api/map/backfill").body)->status, "started");
  EXPECT_EQ(finished(&MapStats::gpsIndex)->found, 1);
  EXPECT_EQ(stats()->geotagged, 5);
}

TEST_F(MapRoutesTest, AiReadingClassifiesAndMeasuresLocatedPhotos) {
  writeTrips();
  scan();
  ASSERT_EQ(stats()->aiPending, 14);
  ASSERT_EQ(post("api/map/ai-enrich").status, 200);
  const auto progress = finished(&MapStats::mapAi);
  ASSERT_TRUE(progress);
  EXPECT_EQ(progress->total, 14);
  EXPECT_EQ(progress->found, 14);
  EXPECT_EQ(stats()->aiPending, 0);

  orvane::SceneClassifier classifier;
  const auto payload = photos();
  for (const MapPhotoPoint& p : payload->photos) {
    ASSERT_TRUE(p.sharpnessScore) << p.fileName.toStdString();
    // The same classifier run directly on the file gives the expected category. A missing result
    // becomes "?", which fails the comparison unless the service says the same.
    const auto expected = classifier.classifyFile(p.filePath.toStdString(),
                                                  {p.fileName.toStdString(), "ILCE-7M4", "相机", p.width, p.height});
    EXPECT_EQ(p.semanticCategory, QString::fromStdString(expected.value_or("?")));
  }
  // The photo without a position is not the map's to read.
  const HttpReply gallery = get("api/search", {{"q", "no-gps"}, {"limit", "5"}});
  EXPECT_TRUE(gallery.body.contains("\"category\":\"未分类\""));
  EXPECT_EQ(json::decode<MapBackfillPayload>(post("api/map/ai-enrich").body)->status, "idle");
}

TEST_F(MapRoutesTest, PhotoLibraryLocationsFillPhotosWithoutPosition) {
  photo("Lib/IMG_0001.JPG", QStringLiteral("2024:05:01 09:00:00"));
  photo("Lib/IMG_0002.JPG", QStringLiteral("2024:05:01 10:00:00"));
  photo("Lib/IMG_0003.JPG", QStringLiteral("2024:05:01 11:00:00"), kKyoto);
  scan();
  // The names are in lower case while the files are in upper case, so a match has to ignore case.
  const auto point = [](const char* name, int w, int h, const char* date, double lat, double lon) {
    return QJsonObject{{"key", QStringLiteral("%1|%2|%3").arg(name).arg(w).arg(h)}, {"file_name", name}, {"width", w},
                       {"height", h}, {"date", date}, {"latitude", lat}, {"longitude", lon}};
  };
  const HttpReply reply = post(
      "api/map/apple-locations",
      QJsonObject{{"points", QJsonArray{point("img_0001.jpg", 48, 64, "2024-05-01", 31.2, 121.4),  // turned
                                        point("img_0002.jpg", 64, 48, "2024-05-02", 31.2, 121.4),  // another day
                                        point("img_0003.jpg", 64, 48, "", 40.0, 116.0),            // has GPS already
                                        point("img_9999.jpg", 64, 48, "", 40.0, 116.0)}}});
  ASSERT_EQ(reply.status, 200);
  // A point can match a photo without changing it, so matched exceeds updated. Only IMG_0001 gains
  // a position; IMG_0002 stays unlocated because its point carries another day.
  EXPECT_EQ(QJsonDocument::fromJson(reply.body).object(),
            (QJsonObject{{"scanned", 4}, {"matched_points", 2}, {"updated_photos", 1}, {"remaining_unlocated", 1}}));
  const auto payload = photos();
  ASSERT_EQ(names(*payload), (QStringList{"IMG_0003.JPG", "IMG_0001.JPG"}));
  EXPECT_NEAR(payload->photos[0].latitude, kKyoto[0], 1e-6);  // kept its own
  EXPECT_NEAR(payload->photos[1].latitude, 31.2, 1e-9);

  // An empty list is a valid request: nothing changes, and the count of unlocated photos is still
  // reported.
  EXPECT_EQ(QJsonDocument::fromJson(post("api/map/apple-locations", QJsonObject{{"points", QJsonArray{}}}).body).object(),
            (QJsonObject{{"scanned", 0}, {"matched_points", 0}, {"updated_photos", 0}, {"remaining_unlocated", 1}}));
  // The point is complete apart from its width, so only the fraction can cause the refusal.
  QJsonObject fractional = point("a", 1, 1, "", 1, 1);
  fractional["width"] = 1.5;
  for (const QJsonObject& bad : {QJsonObject{}, QJsonObject{{"points", 3}},
                                 QJsonObject{{"points", QJsonArray{QJsonObject{{"key", "k"}, {"file_name", "a"}}}}},
                                 QJsonObject{{"points", QJsonArray{fractional}}}}) {
    EXPECT_EQ(post("api/map/apple-locations", bad).status, 400);
  }

  // Written into the index like any other write: on record in the history, and undoable.
  const QJsonArray ops =
      QJsonDocument::fromJson(get("api/history/operations", {{"kind", "gps_edit"}, {"limit", "10"}}).body)["operations"].toArray();
  // The empty import and the refused requests leave no record.
  ASSERT_EQ(ops.size(), 1) << "one record for the import that changed a photo";
  const QJsonObject op = ops[0].toObject();
  EXPECT_EQ(op["succeeded"].toInt(), 1);
  EXPECT_TRUE(op["can_undo"].toBool());
  const QJsonObject entry =
      QJsonDocument::fromJson(get("api/history/operations/" + op["op_id"].toString(), {}).body)["entries"][0].toObject();
  EXPECT_TRUE(entry["file_path"].toString().endsWith("Lib/IMG_0001.JPG"));
  EXPECT_EQ(entry["write_mode"].toString(), "db_only");
  // The history holds the value as text; a JSON number would read as an empty string here, become
  // 0 and fail.
  EXPECT_NEAR(entry["changed_tags"]["latitude"].toString().toDouble(), 31.2, 1e-9);
  const HttpReply undone = post("api/history/operations/" + op["op_id"].toString() + "/undo");
  ASSERT_EQ(undone.status, 200) << undone.body.toStdString();
  EXPECT_EQ(QJsonDocument::fromJson(undone.body)["restored"].toInt(), 1);
  EXPECT_EQ(names(*photos()), QStringList{"IMG_0003.JPG"}) << "the position is taken back";
}

}  // namespace

TEST_F(MapRoutesTest, ArchiveCoversListEveryTripDayLocatedOrNot) {
  writeTrips();
  // Five more on 1 May: eight that day, six covers at most.
  for (int i = 0; i < 5; ++i) photo(QStringLiteral("Trips/extra/more%1.jpg").arg(i), QStringLiteral("2024:05:01 1%1:30:00").arg(i), kShanghai);
  scan();
  const HttpReply reply = get("api/map/archive-covers");
  ASSERT_EQ(reply.status, 200);
  // A missing member yields an empty object, which the check of the keys then catches. QJsonObject
  // lists its keys sorted, so the order in the reply does not matter.
  const QJsonObject covers = QJsonDocument::fromJson(reply.body).object().value("covers_by_date").toObject();
  // The days of the two trips only: not Beijing's loose day, nor June's.
  EXPECT_EQ(covers.keys(), (QStringList{"2024-05-01", "2024-05-02", "2024-05-03", "2024-07-10", "2024-07-11"}));
  EXPECT_EQ(covers.value("2024-05-01").toArray().size(), 6);
  // The day's photo without GPS is a cover like the others.
  QStringList second;
  for (const auto& value : covers.value("2024-05-02").toArray()) second << QFileInfo(value.toString()).fileName();
  EXPECT_TRUE(second.contains("no-gps.jpg")) << second.join(",").toStdString();
  // Three is below the limit of six, so the day's photos are all listed.
  EXPECT_EQ(second.size(), 3);
}
