#include "map/MapGPSAssistStore.h"
#include "map/MapGPSClueRules.h"

#include "MapServiceFixture.h"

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

using GPSCluesStoreTest = MapServiceFixture;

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
