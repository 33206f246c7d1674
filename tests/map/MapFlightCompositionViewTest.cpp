// The fly-in's picture and its overlay: the waiting globe with the country named, one flight per
// entry into flying, a replay that shows the stills which came during the first flight, the
// chrome's fade, "跳过", and the intro played over a map.

#include "EventLoop.h"

#include "map/MapFlightCompositionView.h"
#include "map/MapFlightSnapshotService.h"
#include "map/MapGlobeIntro.h"
#include "map/MapGlobeOverlay.h"
#include "map/MapGlobePictures.h"
#include "map/MapStageStill.h"

#include "MapCanvasTestSupport.h"

#include "mapcanvas/GlobeRenderer.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <numbers>

using namespace std::chrono_literals;

namespace {

std::vector<MapFlightStill> stillsFor(double finalAltitude) {
  std::vector<MapFlightStill> stills;
  for (double altitude : MapFlightTimeline::ladder(finalAltitude)) {
    QImage image(160, 120, QImage::Format_RGB32);
    image.fill(QColor::fromHsv(int(std::log(altitude) * 20) % 360, 200, 200));
    stills.push_back({altitude, image});
  }
  return stills;
}

}  // namespace

TEST(MapFlightComposition, WaitsWithTheGlobeAndNamesTheCountryWhereItLies) {
  MapFlightCompositionView view;
  view.resize(800, 600);
  view.configure(MapGlobePhase::idle, std::nullopt, 35.0116, 135.7681, {}, 2600);
  EXPECT_EQ(view.countryName(), "日本");
  const MapFlightTimeline::Sample s = view.currentSample();
  EXPECT_DOUBLE_EQ(s.starOpacity, 0.42);
  EXPECT_DOUBLE_EQ(s.globeScale, 1.02);
  EXPECT_DOUBLE_EQ(s.countryOpacity, 1);
  // Japan's anchor (37° N, 138° E) seen on the globe facing Kyoto: a little north-east of the middle.
  const double r = 0.94 * 600 / 2, k = std::numbers::pi / 180;
  const double x = r * std::cos(37 * k) * std::sin((138 - 135.7681) * k);
  const double y = r * (std::sin(37 * k) * std::cos(35.0116 * k) - std::cos(37 * k) * std::sin(35.0116 * k) * std::cos((138 - 135.7681) * k));
  EXPECT_NEAR(view.countryPosition().x(), 400 + x, 1e-6);
  EXPECT_NEAR(view.countryPosition().y(), 300 - y, 1e-6);
  const QImage frame = view.grab().toImage();
  EXPECT_EQ(frame.pixelColor(2, 2).value() < 80, true);  // the night sky at the corner
  EXPECT_GT(frame.pixelColor(400, 300).saturation(), 30);  // the globe in the middle

  // A place no region names: no label.
  view.configure(MapGlobePhase::idle, std::nullopt, 48.8566, 2.3522, {}, 2600);
  EXPECT_TRUE(view.countryName().isEmpty());
  EXPECT_EQ(MapFlightCompositionView::drawStars(QSize(0, 0)).size(), QSize(1, 1));
  EXPECT_EQ(MapFlightCompositionView::drawStars(QSize(300, 200)), MapFlightCompositionView::drawStars(QSize(300, 200)));
}

TEST(MapFlightComposition, FliesOncePerEntryAndAReplayShowsStillsThatCameDuringTheFlight) {
  MapFlightCompositionView view;
  view.resize(640, 400);
  const std::vector<MapFlightStill> nine = stillsFor(2600);
  view.configure(MapGlobePhase::idle, std::nullopt, 35.0116, 135.7681, {}, 2600);
  // Flying with a start half a second ahead: every layer waits at its first value.
  view.configure(MapGlobePhase::flying, QDateTime::currentDateTimeUtc().addMSecs(500), 35.0116, 135.7681, {}, 2600);
  EXPECT_TRUE(view.isFlying());
  EXPECT_DOUBLE_EQ(view.currentSample().globeScale, 1.02);
  // The stills arrive mid-flight: remembered, no layers, the flight unchanged (the globe alone).
  view.configure(MapGlobePhase::flying, std::nullopt, 35.0116, 135.7681, nine, 2600);
  EXPECT_TRUE(view.layerAltitudes().empty());
  view.holdAt(0.6 * MapFlightTimeline::kDuration);
  EXPECT_NEAR(view.currentSample().globeOpacity, 0.75, 1e-9);
  // Back to idle with the same stills: their layers are built now, and the replay dissolves the
  // globe into them.
  view.holdAt(std::nullopt);
  view.configure(MapGlobePhase::idle, std::nullopt, 35.0116, 135.7681, nine, 2600);
  EXPECT_EQ(view.layerAltitudes().size(), 9u);
  EXPECT_DOUBLE_EQ(view.currentSample().globeScale, 1.02);
  view.configure(MapGlobePhase::flying, std::nullopt, 35.0116, 135.7681, nine, 2600);
  view.holdAt(0.6 * MapFlightTimeline::kDuration);
  const MapFlightTimeline::Sample mid = view.currentSample();
  EXPECT_NEAR(mid.globeOpacity, 0, 1e-9);
  double shown = 0;
  for (const auto& [h, opacity] : mid.stillOpacity) shown = std::max(shown, opacity);
  EXPECT_GT(shown, 0.99);
  const QImage frame = view.grab().toImage();
  EXPECT_EQ(qAlpha(frame.pixel(320, 200)), 255) << std::hex << frame.pixel(320, 200) << " " << frame.pixel(5, 5);  // a still fills the view
  // Flying again changes nothing; at the end the view is clear.
  view.configure(MapGlobePhase::flying, std::nullopt, 35.0116, 135.7681, {}, 2600);
  EXPECT_EQ(view.layerAltitudes().size(), 9u);
  view.holdAt(MapFlightTimeline::kDuration);
  EXPECT_TRUE(view.hasFinished());
  const QImage end = view.grab().toImage().convertToFormat(QImage::Format_ARGB32);
  int opaque = 0;
  for (int y = 0; y < end.height(); y += 7)
    for (int x = 0; x < end.width(); x += 7) opaque += qAlpha(end.pixel(x, y)) > 8;
  EXPECT_EQ(opaque, 0);
}

// Stills drawn from a tile server's tiles show its credit in the corner where the live map shows
// it, as strongly as they show; the offline map's stills show none. The still laid over the map
// on arrival carries it too.
TEST(MapFlightComposition, StillsOfATileServerShowItsCredit) {
  const QString credit = QStringLiteral("© Flat 贡献者");
  std::vector<MapFlightStill> credited = stillsFor(2600);
  for (MapFlightStill& still : credited) still.credit = credit;
  const auto corner = [](QWidget& widget) {
    const QImage frame = widget.grab().toImage();
    return frame.copy(frame.width() - 200, frame.height() - 40, 200, 40);
  };
  const auto flyTo = [](MapFlightCompositionView& view, const std::vector<MapFlightStill>& stills, double t) {
    view.resize(640, 400);
    view.configure(MapGlobePhase::idle, std::nullopt, 35.0116, 135.7681, stills, 2600);
    view.configure(MapGlobePhase::flying, std::nullopt, 35.0116, 135.7681, stills, 2600);
    view.holdAt(t * MapFlightTimeline::kDuration);
  };
  MapFlightCompositionView online, offline;
  flyTo(online, credited, 0.6);
  flyTo(offline, stillsFor(2600), 0.6);
  EXPECT_EQ(online.creditShown().first, credit);
  EXPECT_GT(online.creditShown().second, 0.99);
  EXPECT_TRUE(offline.creditShown().first.isEmpty());
  EXPECT_NE(corner(online), corner(offline));
  // The globe alone, before the stills: no credit; faded out at the end with the stills.
  online.holdAt(0);
  EXPECT_EQ(online.creditShown().second, 0);
  online.holdAt(MapFlightTimeline::kDuration);
  EXPECT_NEAR(online.creditShown().second, 0, 1e-9);

  QImage still(320, 200, QImage::Format_RGB32);
  still.fill(QColor(40, 90, 160));
  MapStageStill withCredit(QStringLiteral("withCredit")), without(QStringLiteral("without"));
  for (MapStageStill* cover : {&withCredit, &without}) {
    cover->resize(640, 400);
    cover->setOpacity(1);
  }
  withCredit.setImage(still, credit);
  without.setImage(still);
  EXPECT_EQ(withCredit.credit(), credit);
  EXPECT_NE(corner(withCredit), corner(without));
  withCredit.setImage({});
  EXPECT_TRUE(withCredit.credit().isEmpty()) << "the credit goes with its picture";
}

TEST(MapFlightComposition, TheFlightEndsWithFinished) {
  MapFlightCompositionView view;
  view.resize(200, 150);
  QSignalSpy finished(&view, &MapFlightCompositionView::finished);
  view.configure(MapGlobePhase::idle, std::nullopt, 0, 0, {}, 2600);
  view.configure(MapGlobePhase::flying, std::nullopt, 0, 0, {}, 2600);
  ASSERT_TRUE(runUntil([&] { return finished.count() == 1; }));
  // Once it has finished no frame is due that could say it again.
  drainEvents();
  for (const QTimer* timer : view.findChildren<QTimer*>()) EXPECT_FALSE(timer->isActive());
  EXPECT_EQ(finished.count(), 1);
}

// The arrival flash is the ellipse inscribed in the view: as strong a tenth of the way to the
// side as a tenth of the way to the top, and nothing at the edges' middles or the corners.
TEST(MapFlightComposition, TheArrivalFlashIsTheEllipseInscribedInTheView) {
  MapFlightCompositionView view;
  view.resize(800, 400);
  view.configure(MapGlobePhase::idle, std::nullopt, 0, 0, {}, 2600);
  view.configure(MapGlobePhase::flying, std::nullopt, 0, 0, {}, 2600);
  view.holdAt(0.93 * MapFlightTimeline::kDuration);
  ASSERT_GT(view.currentSample().flashOpacity, 0.079);
  ASSERT_EQ(view.currentSample().globeOpacity, 0);
  QImage frame(view.size(), QImage::Format_RGBA64_Premultiplied);
  frame.fill(Qt::transparent);
  view.render(&frame);
  const double side = frame.pixelColor(400 + 40, 200).alphaF(), top = frame.pixelColor(400, 200 - 20).alphaF();
  ASSERT_GT(side, 0.01);
  EXPECT_NEAR(top / side, 1, 0.05) << top << " " << side;
  EXPECT_GT(frame.pixelColor(400, 200).alphaF(), side);
  for (const QPoint at : {QPoint(400, 0), QPoint(0, 200), QPoint(0, 0), QPoint(799, 399)}) {
    EXPECT_LT(frame.pixelColor(at).alphaF(), 0.001) << at.x() << "," << at.y();
  }
  view.holdAt(std::nullopt);
}

TEST(MapGlobeOverlay, ChromeFadesAfterTheFlightStartsAndSkipOnlyAsks) {
  MapGlobeOverlay overlay;
  overlay.resize(800, 500);
  overlay.configure(MapGlobePhase::idle, std::nullopt, QStringLiteral("京都 · 2024.05.01"), 35.0116, 135.7681, {}, 2600);
  EXPECT_EQ(overlay.targetLabel()->text(), "京都 · 2024.05.01");
  EXPECT_EQ(overlay.targetLabel()->textFormat(), Qt::PlainText);
  overlay.configure(MapGlobePhase::flying, std::nullopt, QStringLiteral("京都 · 2024.05.01"), 35.0116, 135.7681, {}, 2600);
  // Still whole 0.3 s in: a marker started after the flight began fires before the fade's delay.
  QObject marker;
  std::optional<double> opacityAtMarker;
  QTimer::singleShot(300ms, &marker, [&] { opacityAtMarker = overlay.chromeOpacity(); });
  ASSERT_TRUE(runUntil([&] { return opacityAtMarker.has_value(); }));
  EXPECT_DOUBLE_EQ(*opacityAtMarker, 1);
  ASSERT_TRUE(runUntil([&] { return overlay.chromeOpacity() == 0; }));
  overlay.configure(MapGlobePhase::idle, std::nullopt, QStringLiteral("京都 · 2024.05.01"), 35.0116, 135.7681, {}, 2600);
  EXPECT_DOUBLE_EQ(overlay.chromeOpacity(), 1);

  QSignalSpy skipped(&overlay, &MapGlobeOverlay::skipRequested);
  overlay.show();
  QTest::mouseClick(overlay.skipButton(), Qt::LeftButton);
  EXPECT_EQ(skipped.count(), 1);
  EXPECT_EQ(overlay.phase(), MapGlobePhase::idle);
  EXPECT_EQ(overlay.skipButton()->text(), "跳过");

  // A long name stays on one line, cut short before the capsule.
  overlay.configure(MapGlobePhase::idle, std::nullopt, QString(300, QChar(u'长')), 0, 0, {}, 2600);
  EXPECT_LT(overlay.targetLabel()->geometry().right(), overlay.skipButton()->x());
  EXPECT_TRUE(overlay.targetLabel()->text().endsWith(QChar(0x2026)));
}

TEST(MapGlobePictures, OnePicturePerFourDecimalPlace) {
  MapGlobePictures::preload(12.34561, 56.7);
  const int drawn = MapGlobePictures::drawn();
  const QImage a = MapGlobePictures::image(12.34564, 56.7);
  if (mapcanvas::GlobeRenderer::sharedTexture()) {
    EXPECT_EQ(MapGlobePictures::drawn(), drawn);
  }
  EXPECT_EQ(a.size(), QSize(MapGlobePictures::kSide, MapGlobePictures::kSide));
  EXPECT_EQ(qAlpha(a.pixel(0, 0)), 0);
  EXPECT_EQ(qAlpha(a.pixel(MapGlobePictures::kSide / 2, MapGlobePictures::kSide / 2)), 255);
}

TEST(MapGlobeIntro, PlaysOverTheMapAndSkipEndsIt) {
  QTemporaryDir dir;
  QWidget map;
  map.resize(900, 600);
  map.show();
  MapGlobeIntro intro(&map, FlatTiles::cache(), dir.filePath("stills"));
  QSignalSpy phases(&intro, &MapGlobeIntro::phaseChanged);
  intro.play({35.0116, 135.7681}, 2600, QStringLiteral("京都"));
  ASSERT_NE(intro.overlay(), nullptr);
  EXPECT_TRUE(intro.overlay()->isVisible());
  EXPECT_EQ(intro.overlay()->geometry(), map.rect());
  EXPECT_EQ(intro.phase(), MapGlobePhase::idle);
  EXPECT_EQ(intro.overlay()->composition().countryName(), "日本");
  ASSERT_TRUE(runUntil([&] { return intro.phase() == MapGlobePhase::flying; }));
  map.resize(1000, 640);
  EXPECT_EQ(intro.overlay()->size(), QSize(1000, 640));
  QTest::mouseClick(intro.overlay()->skipButton(), Qt::LeftButton);
  EXPECT_EQ(intro.phase(), MapGlobePhase::hidden);
  EXPECT_FALSE(intro.overlay()->isVisible());
  // Anything the play left pending is due before a marker of its wait started now.
  QObject marker;
  bool markerFired = false;
  QTimer::singleShot(MapGlobeIntro::kWaitMs, &marker, [&] { markerFired = true; });
  ASSERT_TRUE(runUntil([&] { return markerFired; }));
  EXPECT_EQ(intro.phase(), MapGlobePhase::hidden);

  // Played to the end, the overlay goes by itself; the stills asked for are ready for the replay.
  intro.play({35.0116, 135.7681}, 2600, QStringLiteral("京都"));
  ASSERT_TRUE(runUntil([&] { return intro.phase() == MapGlobePhase::hidden; }));
  EXPECT_FALSE(intro.overlay()->isVisible());
  EXPECT_EQ(intro.stills().stills().size(), 9u);
  EXPECT_EQ(phases.count(), 6);  // idle, flying, hidden, twice
}
