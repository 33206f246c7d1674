/*
 * Drives the atlas store without any widgets, against a fake service and a clock moved by hand. A
 * test loads the gallery with chosen stacks and facets, picks a dimension or an arc, and then
 * checks which stacks fill the film sheet and which requests were sent. An arc with loaded stacks
 * is served from memory, one without asks the service, and a failed or empty answer falls back to
 * the gallery's own stacks. The gallery and the film sheet use the same endpoint, so loadGallery()
 * clears the request log before the store is tested. Hover, the timed banner and the poster export
 * are covered too.
 */
#include "atlas/NativeLumenAtlasStore.h"

#include "core/NativeEngine.h"
#include "core/Paths.h"
#include "gallery/NativeGalleryStore.h"
#include "thumbnails/ThumbnailLoader.h"

#include "AtlasHarness.h"
#include "EventLoop.h"
#include "FakeService.h"
#include "GalleryJson.h"
#include "ManualClock.h"
#include "QStringPrinter.h"
#include "Settle.h"
#include "TestEngine.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using namespace std::chrono_literals;

QJsonObject facets(const QJsonObject& cameras, const QJsonObject& sources = {}) {
  QJsonObject f{{"years", QJsonObject{{"2023", 2}, {"2024", 2}}}, {"categories", QJsonObject{{"风景", 4}}}};
  // An empty set leaves its key out instead of sending an empty object; without cameras the store
  // has to build the camera dimension from sources.
  if (!cameras.isEmpty()) f["cameras"] = cameras;
  if (!sources.isEmpty()) f["sources"] = sources;
  return f;
}

// Four loaded stacks: two of each camera, the first pair from 2024.
QJsonArray loadedStacks(bool withCameras = true) {
  return GalleryJson::stacks("s", 0, 4, [withCameras](GalleryJson::Stack& s, int i) {
    s.more["category"] = "风景";
    s.more["source"] = "相机";
    if (withCameras) s.more["camera"] = i < 2 ? "Canon EOS R5" : "X-T5";
    // The month's first four characters are what ties a stack to its year arc: "2024-01" belongs
    // to 2024, "2023-07" to 2023.
    s.displayMore["capture_month"] = i < 2 ? "2024-01" : "2023-07";
  });
}

class NativeLumenAtlasStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    service.on("GET", "api/thumbnail", {200, AtlasHarness::jpeg(QColor(200, 30, 30)), 0ms, "image/jpeg"});
  }
  void loadGallery(const QJsonArray& stacks, const QJsonObject& facetSet) {
    service.on("GET", "api/gallery",
               GalleryJson::reply(GalleryJson::page(stacks, stacks.size(), {{"facets", facetSet}, {"total_files", 4}})));
    gallery.reload();
    // The size alone could match stacks from an earlier load, so the end of loading is awaited as
    // well.
    ASSERT_TRUE(runUntil([&] { return !gallery.isLoading() && gallery.stacks().size() == size_t(stacks.size()); }));
    // Drops the gallery's own request, which would otherwise be counted by filmRequests().
    service.clearRequests();
  }
  std::vector<FakeService::Request> filmRequests() const { return service.requests("GET", "api/gallery"); }
  static QStringList ids(const std::vector<GalleryStack>& stacks) {
    QStringList list;
    for (const auto& s : stacks) list << s.stackId;
    return list;
  }

  AtlasHarness harness;
  // These references point into harness, so it has to be declared above them.
  FakeService& service = harness.service;
  NativeEngine& engine = harness.engine;
  NativeGalleryStore& gallery = harness.gallery;
  // Stands still until a test advances it, so pulse and banner times are exact and need no real
  // waiting.
  ManualClock clock;
  NativeLumenAtlasStore store{engine, gallery, clock};
};

TEST_F(NativeLumenAtlasStoreTest, LoadedStacksOfTheArcFillTheSheetWithoutARequest) {
  loadGallery(loadedStacks(), facets({{"Canon EOS R5", 2}, {"X-T5", 2}}));
  store.setDimension(LumenDimension::camera);
  // Both cameras have 2 stacks; changing the dimension selects the first arc without a click.
  EXPECT_EQ(store.selectedSegmentId(), QStringLiteral("Canon EOS R5"));
  EXPECT_EQ(ids(store.filmStacks()), QStringList({"s0", "s1"}));
  store.clickSegment(QStringLiteral("X-T5"));
  EXPECT_EQ(ids(store.filmStacks()), QStringList({"s2", "s3"}));
  // One after one click: the selection made by setDimension() does not raise the token.
  EXPECT_EQ(store.sparkToken(), 1);
  EXPECT_TRUE(store.shutterPulse());
  // Advancing by exactly kPulse is enough to end the pulse.
  clock.advance(NativeLumenAtlasStore::kPulse);
  EXPECT_FALSE(store.shutterPulse());
  // Year arcs match the capture month's first four characters.
  store.setDimension(LumenDimension::year);
  // The years tie at 2 as well, and 2023 comes first; its stacks are the second pair.
  EXPECT_EQ(store.selectedSegmentId(), QStringLiteral("2023"));
  EXPECT_EQ(ids(store.filmStacks()), QStringList({"s2", "s3"}));
  // Lets pending work finish first, so that a request still on its way could not be missed by the
  // next check.
  ASSERT_TRUE(runUntilIdle());
  EXPECT_TRUE(filmRequests().empty());
  ASSERT_TRUE(runUntil([&] { return !store.heroImage().isNull(); }));
  // The last query parameter carries the size; 720 is the hero image's, which sets it apart from
  // the poster's 640.
  EXPECT_EQ(service.requests("GET", "api/thumbnail").back().query.back(), (std::pair<QString, QString>("size", "720")));
}

TEST_F(NativeLumenAtlasStoreTest, AnArcWithoutLoadedStacksAsksTheServiceAndFallsBackOnFailure) {
  // NIKON Z 8 has the highest count, 9, and so becomes the first arc, yet none of the four loaded
  // stacks is from it.
  loadGallery(loadedStacks(), facets({{"NIKON Z 8", 9}, {"Canon EOS R5", 2}, {"X-T5", 2}}));
  // Replaced only after the gallery has loaded, so the gallery keeps s0 to s3 while the film
  // request gets these twelve.
  service.on("GET", "api/gallery", GalleryJson::reply(GalleryJson::page(GalleryJson::stacks("z", 0, 12))));
  store.setDimension(LumenDimension::camera);
  // The reply holds 12 stacks, but the sheet keeps no more than the 10 it asked for.
  ASSERT_TRUE(runUntil([&] { return store.filmStacks().size() == 10; }));
  EXPECT_EQ(store.filmStacks().front().stackId, QStringLiteral("z0"));
  const auto sent = filmRequests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent.front().rawTarget, QByteArray("/api/gallery?limit=10&offset=0&camera=NIKON%20Z%208"));

  // An error body, then an empty page: the gallery's first loaded stacks stand in.
  for (const QByteArray& body : {QByteArray(R"({"detail":"boom"})"), GalleryJson::compact(GalleryJson::page({}))}) {
    // The body picks the status: the one with "detail" goes out as a 500, the empty page as a 200.
    service.on("GET", "api/gallery", {body.startsWith("{\"detail") ? 500 : 200, body});
    store.setDimension(LumenDimension::scene);
    store.clickSegment(QStringLiteral("missing"));
    ASSERT_TRUE(runUntil([&] { return ids(store.filmStacks()) == QStringList({"s0", "s1", "s2", "s3"}); }));
    // Back on cameras, NIKON Z 8 is first again and has nothing loaded, so it meets the same reply
    // and ends on the four loaded stacks.
    store.setDimension(LumenDimension::camera);
    ASSERT_TRUE(runUntil([&] { return store.filmStacks().size() == 4; }));
  }
}

TEST_F(NativeLumenAtlasStoreTest, SourceArcsAskBySourceAndOnlyTheNewestAnswerLands) {
  // The loaded stacks all come from 相机, so 微信 and 截图 can only be filled by the service.
  loadGallery(loadedStacks(false), facets({}, {{"微信", 5}, {"相机", 4}, {"截图", 3}}));
  // Each source's arc is answered by what it asks: 微信's late, 截图's at once.
  auto late = GalleryJson::reply(GalleryJson::page(GalleryJson::stacks("wx", 0, 2)));
  late.delay = 300ms;
  service.onQuery("GET", "api/gallery", {{"source", "微信"}}, late);
  service.onQuery("GET", "api/gallery", {{"source", "截图"}},
                  GalleryJson::reply(GalleryJson::page(GalleryJson::stacks("shot", 0, 3))));
  store.setDimension(LumenDimension::camera);
  EXPECT_TRUE(store.distribution().fromSources);
  EXPECT_EQ(store.selectedSegmentId(), QStringLiteral("微信"));
  ASSERT_TRUE(runUntil([&] { return ids(store.filmStacks()) == QStringList({"wx0", "wx1"}); }));
  ASSERT_EQ(filmRequests().size(), 1u);
  EXPECT_EQ(filmRequests().front().rawTarget, QByteArray("/api/gallery?limit=10&offset=0&source=%E5%BE%AE%E4%BF%A1"));

  // 微信 asked again, and 截图 picked while that answer is on its way: the late one never lands.
  service.clearRequests();
  // Sends a new request for the selected arc even though the sheet already shows its stacks.
  store.refreshFilmStrip();
  store.clickSegment(QStringLiteral("截图"));
  const QStringList newest{"shot0", "shot1", "shot2"};
  ASSERT_TRUE(runUntil([&] { return ids(store.filmStacks()) == newest; }));
  ASSERT_TRUE(runUntilIdle());  // the late answer has come too
  EXPECT_EQ(ids(store.filmStacks()), newest);
  QStringList asked;
  for (const auto& r : filmRequests()) asked << QString::fromLatin1(r.rawTarget);
  // Sorted so that the check does not depend on the order in which the two requests were logged.
  asked.sort();
  EXPECT_EQ(asked, QStringList({"/api/gallery?limit=10&offset=0&source=%E5%BE%AE%E4%BF%A1",
                                "/api/gallery?limit=10&offset=0&source=%E6%88%AA%E5%9B%BE"}));

  // A dimension and back asks for the arc selected first again.
  service.clearRequests();
  // 2023 is filled from loaded stacks, so the single request counted below is the one for 微信.
  store.setDimension(LumenDimension::year);
  store.setDimension(LumenDimension::camera);
  EXPECT_EQ(store.selectedSegmentId(), QStringLiteral("微信"));
  ASSERT_TRUE(runUntil([&] { return ids(store.filmStacks()) == QStringList({"wx0", "wx1"}); }));
  EXPECT_EQ(filmRequests().size(), 1u);
}

TEST_F(NativeLumenAtlasStoreTest, AnEmptyLibraryAsksForAnythingAndShowsNothing) {
  service.on("GET", "api/gallery", GalleryJson::reply(GalleryJson::page({})));
  store.appear();
  EXPECT_TRUE(store.segments().empty());
  EXPECT_FALSE(store.selectedSegmentId());
  EXPECT_FALSE(store.activeSegment());
  ASSERT_TRUE(runUntil([&] { return !filmRequests().empty(); }));
  ASSERT_TRUE(runUntilIdle());
  // Without an arc the request carries no filter at all.
  EXPECT_EQ(filmRequests().front().rawTarget, QByteArray("/api/gallery?limit=10&offset=0"));
  EXPECT_TRUE(store.filmStacks().empty());
  EXPECT_TRUE(store.heroImage().isNull());
  EXPECT_EQ(store.telemetryCount(), 0);
}

TEST_F(NativeLumenAtlasStoreTest, HoverFollowsThePointerWhileTheSheetFollowsTheSelection) {
  loadGallery(loadedStacks(), facets({{"Canon EOS R5", 2}, {"X-T5", 2}}));
  store.setDimension(LumenDimension::camera);
  store.setHoveredSegment(QStringLiteral("X-T5"));
  EXPECT_EQ(store.activeSegment()->id, QStringLiteral("X-T5"));
  // activeSegment() follows the hover, while filmSegment() stays with the selected arc until a
  // click.
  EXPECT_EQ(store.filmSegment()->id, QStringLiteral("Canon EOS R5"));
  EXPECT_EQ(ids(store.filmStacks()), QStringList({"s0", "s1"}));
  store.leaveSegment(QStringLiteral("Canon EOS R5"));  // a stale leave keeps the newer hover
  EXPECT_EQ(store.hoveredSegmentId(), QStringLiteral("X-T5"));
  store.clickSegment(QStringLiteral("X-T5"), true);
  EXPECT_FALSE(store.hoveredSegmentId());
  // With the hover gone the count is that of the selected arc, 2 for X-T5.
  EXPECT_EQ(store.telemetryCount(), 2);
}

TEST_F(NativeLumenAtlasStoreTest, BannerLeavesAfterItsTimeUnlessANewerOneCame) {
  store.showExportBanner(QStringLiteral("a"));
  clock.advance(2000ms);
  store.showExportBanner(QStringLiteral("b"));
  clock.advance(1500ms);
  // At this point 3500 ms have passed since "a" but only 1500 ms since "b"; the first banner's
  // timeout must not take away the second.
  EXPECT_EQ(store.exportBanner(), QStringLiteral("b"));
  clock.advance(1900ms);
  // Now "b" itself has been up for 3400 ms.
  EXPECT_FALSE(store.exportBanner());
}

TEST_F(NativeLumenAtlasStoreTest, PosterRendersFromTheFilmAndWritesAtomically) {
  loadGallery(loadedStacks(), facets({{"Canon EOS R5", 2}, {"X-T5", 2}}));
  store.setDimension(LumenDimension::year);
  // The last part of the name is the title of the current dimension, here the year's.
  EXPECT_EQ(store.posterFileName(), QStringLiteral("Orvane-光影年鉴-时间年轮.png"));
  const std::optional<QByteArray> png = await(store.renderPoster(true));
  ASSERT_TRUE(png);
  // Rendering does not end the export: the flag stays up until finishPosterExport(), which leaves
  // the caller time to save the file.
  EXPECT_TRUE(store.isExportingPoster());
  const QImage poster = QImage::fromData(*png, "PNG");
  EXPECT_EQ(poster.size(), QSize(1200, 1600));
  int posterThumbs = 0;
  for (const auto& request : service.requests("GET", "api/thumbnail")) {
    if (request.query.back().second == "640") ++posterThumbs;
  }
  // One thumbnail for each stack of the 2023 arc, s2 and s3; hero requests have another size and
  // are not counted.
  EXPECT_EQ(posterThumbs, 2);
  store.finishPosterExport();
  EXPECT_FALSE(store.isExportingPoster());

  QTemporaryDir folder;
  const QString path = folder.filePath(store.posterFileName());
  // writePoster() returns an error text, or nothing when the file was written.
  EXPECT_FALSE(NativeLumenAtlasStore::writePoster(path, *png));
  EXPECT_EQ(QImage(path).size(), QSize(1200, 1600));
  QDir(folder.path()).mkdir("locked");
  // Without the write bit the folder can be entered but takes no new file. Root ignores this,
  // hence the geteuid() check below.
  QFile::setPermissions(folder.filePath("locked"), QFile::ReadOwner | QFile::ExeOwner);
  const auto error = NativeLumenAtlasStore::writePoster(folder.filePath("locked/p.png"), *png);
  if (::geteuid() != 0) {
    ASSERT_TRUE(error);
    EXPECT_FALSE(error->isEmpty());
    // A failed write must leave no partial file under the final name.
    EXPECT_FALSE(QFile::exists(folder.filePath("locked/p.png")));
  }
  // The target folder is not created on demand, so this fails for root too.
  EXPECT_TRUE(NativeLumenAtlasStore::writePoster(folder.filePath("missing/p.png"), *png));
}

}  // namespace
