#include "map/MapGPSAssistStore.h"
#include "map/MapGPSClueRules.h"

#include "FakeService.h"
#include "MapServiceFixture.h"
#include "core/Settings.h"
#include "vision/OnlineLandmarkSources.h"

#include "map/MapGeometry.h"

#include <QFont>
#include <QImage>
#include <QPainter>

namespace {

using namespace std::chrono_literals;

MissingGPSCluster clusterBetweenAnchors() {
  MissingGPSCluster c;
  c.id = "local-2024-05-02-0";
  c.date = "2024-05-02";
  c.prevAnchor = GPSAnchorPoint{"/p/a.jpg", "a.jpg", "2024-05-02 09:00:00", {31.2304, 121.4737}};
  c.nextAnchor = GPSAnchorPoint{"/p/d.jpg", "d.jpg", "2024-05-02 11:00:00", {31.30, 121.60}};
  c.photos = {{"/p/b.jpg", "b.jpg", "2024-05-02 09:30:00"}};
  return c;
}

TEST(GPSClueRules, PercentsSignFilterAndVisualThresholds) {
  using R = MapGPSClueRules;
  EXPECT_EQ(R::toPercent(0.0f), 99);
  EXPECT_EQ(R::toPercent(0.575f), 50);
  EXPECT_EQ(R::toPercent(1.06f), 8);
  EXPECT_FALSE(R::toPercent(std::nullopt));
  EXPECT_EQ(R::filterLandmarkOCRStrings({" 上海博物馆 ", "A", "2024-05-02", "SONY α7", "ISO 200", "上海博物馆", "Harbor St"}),
            (QStringList{"上海博物馆", "Harbor St"}));

  const MissingGPSCluster c = clusterBetweenAnchors();
  const MissingGPSPhotoItem& photo = c.photos[0];
  // Earlier anchor far more alike (83 % against 48 %): its candidate, first and high, and the
  // automatic position.
  GPSClueEvidence evidence;
  evidence.prevDistance = 0.2f;
  evidence.nextDistance = 0.6f;
  auto out = R::compose(c, photo, 0.25, std::nullopt, evidence);
  ASSERT_EQ(out.analysis.candidates.size(), 1u);
  EXPECT_EQ(out.analysis.candidates[0].title, "对齐前序锚点 · 09:00");
  EXPECT_TRUE(out.analysis.candidates[0].isHighPriority);
  EXPECT_EQ(out.analysis.summary, "AI 已优先定位「对齐前序锚点 · 09:00」，可在左侧直接拖动大头针或点选下方地标");
  EXPECT_EQ(out.automatic, c.prevAnchor->coordinate);

  // Too close to call, a choice without priority, and too little alike.
  GPSClueEvidence close;
  close.prevDistance = 0.39f;  // 66 %
  close.nextDistance = 0.43f;  // 63 %: less than 6 points apart, neither qualifies
  EXPECT_TRUE(R::compose(c, photo, 0.25, std::nullopt, close).analysis.candidates.empty());
  GPSClueEvidence only68;
  only68.prevDistance = 0.368f;  // 68 %
  out = R::compose(c, photo, 0.25, std::nullopt, only68);
  ASSERT_EQ(out.analysis.candidates.size(), 1u);
  EXPECT_FALSE(out.analysis.candidates[0].isHighPriority) << "68 chooses but is not high";
  EXPECT_EQ(out.automatic, c.prevAnchor->coordinate);
  GPSClueEvidence only57;
  only57.prevDistance = 0.4945f;  // 57 %
  EXPECT_TRUE(R::compose(c, photo, 0.25, std::nullopt, only57).analysis.candidates.empty());

  // A road route puts its point first and the summary names it; a sign 40 km away or more is
  // left out, one nearer is a candidate.
  GPSClueEvidence road;
  road.roadRoute = std::vector<MapCoordinate>{{31.2304, 121.4737}, {31.2654, 121.5369}, {31.30, 121.60}};
  road.signPlaces = {{"上海博物馆", GPSGlobalPlaceResult{"x", "上海博物馆", {}, 31.228, 121.475, "离线地名"}},
                     {"杭州", GPSGlobalPlaceResult{"y", "杭州", {}, 30.27, 120.15, "离线地名"}}};
  out = R::compose(c, photo, 0.5, std::nullopt, road);
  ASSERT_EQ(out.analysis.candidates.size(), 2u);
  EXPECT_EQ(out.analysis.candidates[0].sourceLabel, "道路推算");
  EXPECT_EQ(out.analysis.candidates[1].title, "上海博物馆");
  EXPECT_TRUE(out.analysis.summary.startsWith("已沿前后锚点间 "));
  EXPECT_EQ(out.automatic, out.analysis.candidates[0].coordinate()) << "the road point is the automatic position";
}

// Landmarks of the region fill a list of fewer than 4 candidates: after the others, without a
// name already offered, never high, their distance from the working position in metres below
// 1 km; a list of 4 asks for none.
TEST(GPSClueRules, RegionalLandmarksFillAShortList) {
  using R = MapGPSClueRules;
  MissingGPSCluster c = clusterBetweenAnchors();
  const MapCoordinate base{31.2304, 121.4737};
  GPSClueEvidence evidence;
  evidence.signPlaces = {{"上海博物馆", GPSGlobalPlaceResult{"x", "上海博物馆", {}, 31.228, 121.475, "离线地名"}}};
  evidence.landmarks = {{"上海博物馆", "Wiki 实景地标", 31.228, 121.475, HandDrawnLandmarkKind::Tower, "Wikipedia"},
                        {"外滩", "Wiki 实景地标", 31.2400, 121.4900, HandDrawnLandmarkKind::Bridge, "Wikipedia"},
                        {"豫园", "OSM 地标", 31.2272, 121.4921, HandDrawnLandmarkKind::Pagoda, "OpenStreetMap"},
                        {"陆家嘴", "热门地标", 31.2397, 121.4998, HandDrawnLandmarkKind::Tower, "AppleMaps"},
                        {"世纪公园", "热门地标", 31.2165, 121.5509, HandDrawnLandmarkKind::ForestTrees, "AppleMaps"}};
  auto out = R::compose(c, c.photos[0], 0.25, base, evidence);
  const auto& list = out.analysis.candidates;
  ASSERT_EQ(list.size(), 5u) << "the sign, then landmarks up to the published five";
  EXPECT_EQ(list[0].sourceLabel, "招牌识别");
  EXPECT_EQ(list[1].id, "online-外滩-31240-121490");
  EXPECT_EQ(list[1].title, "外滩");
  EXPECT_EQ(list[1].sourceLabel, "周边地标");
  EXPECT_FALSE(list[1].isHighPriority);
  EXPECT_EQ(list[1].coordinate(), (MapCoordinate{31.2400, 121.4900}));
  EXPECT_EQ(list[1].subtitle, "距推断点 " + R::landmarkDistanceText(MapGeometry::distanceKm(base, {31.24, 121.49})) +
                                  " · Wiki 实景地标");
  EXPECT_EQ(list[4].title, "世纪公园");
  EXPECT_EQ(out.automaticName, "上海博物馆") << "a landmark never becomes the automatic position";

  EXPECT_EQ(R::landmarkDistanceText(0.9999), "999m");
  EXPECT_EQ(R::landmarkDistanceText(0.0), "0m");
  EXPECT_EQ(R::landmarkDistanceText(1.0), "1.0km");
  EXPECT_EQ(R::landmarkDistanceText(12.345), "12.3km");
  for (const auto& [spread, radius] : {std::pair(100.0, 1800.0), std::pair(2000.0, 3600.0), std::pair(9000.0, 8000.0)}) {
    c.radiusMeters = spread;
    EXPECT_EQ(R::landmarkRadiusMeters(c), radius) << spread;
  }

  // No working position: no landmarks, whatever was found.
  EXPECT_TRUE(R::compose(c, c.photos[0], 0.25, std::nullopt, evidence).analysis.candidates.empty());
}

using GPSCluesStoreTest = MapServiceFixture;

// The default lookup reads the sources of the settings: switched on with a loopback
// encyclopedia, a landmark of its answer becomes a candidate at its position; switched off
// (the default), nothing is asked and the list lacks landmarks.
TEST_F(GPSCluesStoreTest, RegionalLandmarksOnlyFromSourcesSwitchedOn) {
  photo("Day/a.jpg", QStringLiteral("2024:05:02 09:00:00"), kShanghai);
  photo("Day/b.jpg", QStringLiteral("2024:05:02 09:20:00"));
  photo("Day/c.jpg", QStringLiteral("2024:05:02 09:40:00"), kShanghai);
  scan();
  FakeService encyclopedia;
  encyclopedia.on("GET", "w/api.php",
                  {200, R"({"query":{"geosearch":[{"title":"外滩","lat":31.2400,"lon":121.4900}]}})"});
  const auto analyse = [&] {
    MapGPSAssistStore store(service.baseUrl());
    await(store.load());
    EXPECT_EQ(store.visibleClusters().size(), 1u);
    if (store.visibleClusters().empty()) return std::vector<GPSLandmarkCandidate>{};
    store.selectCluster(store.visibleClusters()[0].id);
    EXPECT_TRUE(runUntil([&] { return store.aiAnalysis().has_value() && !store.isAnalyzingAI(); }, 60s));
    return store.aiAnalysis() ? store.aiAnalysis()->candidates : std::vector<GPSLandmarkCandidate>{};
  };
  const auto landmark = [](const std::vector<GPSLandmarkCandidate>& list) {
    return std::find_if(list.begin(), list.end(), [](const auto& c) { return c.sourceLabel == "周边地标"; });
  };

  Settings::shared().setValue(OnlineLandmarkSources::kEncyclopediaZhKey, encyclopedia.baseUrl().toString());
  const auto off = analyse();
  EXPECT_EQ(landmark(off), off.end());
  EXPECT_TRUE(encyclopedia.requests().empty()) << "an address alone does not switch the lookup on";

  Settings::shared().setValue(OnlineLandmarkSources::kSwitchKey, true);
  const auto on = analyse();
  Settings::shared().remove(OnlineLandmarkSources::kSwitchKey);
  Settings::shared().remove(OnlineLandmarkSources::kEncyclopediaZhKey);
  const auto found = landmark(on);
  ASSERT_NE(found, on.end());
  EXPECT_EQ(found->title, "外滩");
  EXPECT_EQ(found->coordinate(), (MapCoordinate{31.2400, 121.4900}));
  ASSERT_FALSE(encyclopedia.requests().empty());
  EXPECT_TRUE(encyclopedia.requests()[0].rawTarget.contains("gsradius=1800&")) << "a tight cluster asks 1.8 km around";
}

// The real analysers: a photo of a sign is read by tesseract, the text found in the offline
// gazetteer near the anchors, and the place becomes a clue and the position; clicking a clue
// picks it for good.
TEST_F(GPSCluesStoreTest, ASignReadFromThePhotoBecomesAClue) {
  photo("Day/a.jpg", QStringLiteral("2024:05:02 09:00:00"), kShanghai);
  photo("Day/c.jpg", QStringLiteral("2024:05:02 09:40:00"), kShanghai);
  // The sign: black letters on white, with the capture time written by exiv2 afterwards.
  QImage sign(900, 300, QImage::Format_RGB32);
  sign.fill(Qt::white);
  {
    QPainter p(&sign);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(110);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(sign.rect(), Qt::AlignCenter, QStringLiteral("SHANGHAI"));
  }
  QDir().mkpath(path("Day"));
  ASSERT_TRUE(sign.save(path("Day/b.jpg"), "JPEG", 95));
  QProcess exiftool;
  exiftool.start("exiftool", {"-q", "-overwrite_original", "-DateTimeOriginal=2024:05:02 09:20:00", path("Day/b.jpg")});
  ASSERT_TRUE(exiftool.waitForFinished(20000));
  scan();

  MapGPSAssistStore store(service.baseUrl());
  await(store.load());
  ASSERT_EQ(store.visibleClusters().size(), 1u);
  store.selectCluster(store.visibleClusters()[0].id);
  ASSERT_TRUE(runUntil([&] { return store.aiAnalysis().has_value() && !store.isAnalyzingAI(); }, 60s));
  const GPSPhotoAIAnalysis& analysis = *store.aiAnalysis();
  EXPECT_TRUE(analysis.recognizedTexts.join(" ").contains("SHANGHAI", Qt::CaseInsensitive))
      << analysis.recognizedTexts.join("|").toStdString();
  const auto sign0 = std::find_if(analysis.candidates.begin(), analysis.candidates.end(),
                                  [](const auto& c) { return c.sourceLabel == "招牌识别"; });
  ASSERT_NE(sign0, analysis.candidates.end()) << analysis.summary.toStdString();
  EXPECT_EQ(sign0->title, "上海");
  EXPECT_EQ(store.pickedPlaceName(), "上海") << "the sign is the automatic position";

  GPSLandmarkCandidate chosen = *sign0;
  chosen.latitude += 0.01;
  store.applyLandmarkCandidate(chosen);
  EXPECT_TRUE(store.userManuallyPicked());
  EXPECT_EQ(store.pickedCoordinate(), chosen.coordinate());
}

}  // namespace
