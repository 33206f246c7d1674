#include "map/ArchivePhotoStackPreview.h"
#include "map/MapTripArchiveRules.h"
#include "map/MapTripArchiveSheet.h"

#include "design/Appearance.h"

#include "EventLoop.h"
#include "FakeService.h"
#include "MapCurationTestDays.h"

#include <gtest/gtest.h>

#include <QLabel>

using namespace curationtest;

namespace {

// A day of `photos` photos, `km` north of Shanghai.
MapDay mapDay(const QString& id, double km, int photos = 1) {
  MapDay d;
  d.id = id;
  d.date = QDateTime(QDate::fromString(id, "yyyy-MM-dd"), QTime(0, 0), Qt::LocalTime).toUTC();
  d.center = {maptest::kShanghaiLat + km / maptest::kKmPerDegree, maptest::kShanghaiLon};
  for (int i = 0; i < photos; ++i) {
    MapPhotoPoint p;
    p.filePath = "/p/" + id + "-" + QString::number(i) + ".jpg";
    d.photos.push_back(p);
  }
  return d;
}

MapTripArchiveTrip trip(const QString& start, const QString& end, qint64 located = 1) {
  MapTripArchiveTrip t;
  t.id = "trip-" + start;
  t.title = "T";
  t.start = start;
  t.end = end;
  t.peakDay = start;
  t.peakCount = 1;
  t.locatedDayCount = located;
  t.category = QString("街景");
  return t;
}

}  // namespace

TEST(MapTripArchiveRulesTest, FarNeighboursSplitATripNewestPartFirst) {
  MapTripArchive archive;
  archive.trips = {trip("2024-05-01", "2024-05-04")};
  // A→B and B→C under 300 km each though A→C is over: one trip.
  std::vector<MapDay> days{mapDay("2024-05-03", 500), mapDay("2024-05-02", 250), mapDay("2024-05-01", 0)};
  EXPECT_EQ(MapTripArchiveRules::displayTrips(archive, days).size(), 1u);
  // A jump of 301 km: two parts, the later one first.
  days = {mapDay("2024-05-04", 601, 3), mapDay("2024-05-03", 300, 2), mapDay("2024-05-01", 0)};
  const auto parts = MapTripArchiveRules::displayTrips(archive, days);
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0].id, "trip-2024-05-01-geo-0");
  EXPECT_EQ(parts[0].title, t("05.04"));
  EXPECT_EQ(parts[0].photoCount, 3);
  EXPECT_EQ(parts[1].id, "trip-2024-05-01-geo-1");
  EXPECT_EQ(parts[1].title, t("05.01–05.03"));
  EXPECT_EQ(parts[1].peakDay, "2024-05-03");
  EXPECT_EQ(parts[1].category, QString("街景"));
  // One map day in range: never split.
  EXPECT_EQ(MapTripArchiveRules::displayTrips(archive, {mapDay("2024-05-02", 0)}).size(), 1u);
}

TEST(MapTripArchiveRulesTest, TextsCoversPlacesAndTheDayToOpen) {
  MapTripArchiveTrip t0 = trip("2024-05-01", "2024-05-03");
  EXPECT_EQ(MapTripArchiveRules::rangeLabel(t0), "2024.05.01 – 2024.05.03");
  t0.end = t0.start;
  EXPECT_EQ(MapTripArchiveRules::rangeLabel(t0), "2024.05.01");
  t0.start = "bad";
  EXPECT_EQ(MapTripArchiveRules::rangeLabel(t0), "T");
  MapTripArchiveTrip t1 = trip("2024-05-01", "2024-05-03");
  t1.peakCount = 1234;
  EXPECT_EQ(MapTripArchiveRules::peakLabel(t1), "05.01" + t(" 最密 ") + QLocale().toString(1234) + t(" 张"));
  t1.peakDay = "x";
  EXPECT_EQ(MapTripArchiveRules::peakLabel(t1), "x");

  // One map photo, then the service's covers that differ from it.
  const MapTripArchiveTrip t2 = trip("2024-05-01", "2024-05-03");
  const std::vector<MapDay> days{mapDay("2024-05-02", 0), mapDay("2024-06-01", 0)};
  const QMap<QString, QStringList> covers{{"2024-05-01", {"/p/2024-05-02-0.jpg", "/c/a.jpg", "/c/b.jpg", "/c/c.jpg"}}};
  EXPECT_EQ(MapTripArchiveRules::photoPaths(t2, days, covers), (QStringList{"/p/2024-05-02-0.jpg", "/c/a.jpg", "/c/b.jpg"}));
  EXPECT_EQ(MapTripArchiveRules::photoPaths(t2, {}, {{"2024-05-03", {"/c/z.jpg"}}}), QStringList{"/c/z.jpg"});

  // The map day in range opens; a geocoded place wins over day names; two names at most.
  EXPECT_EQ(MapTripArchiveRules::matchingMapDay(t2, days)->id, "2024-05-02");
  EXPECT_FALSE(MapTripArchiveRules::matchingMapDay(trip("2023-01-01", "2023-01-02"), days));
  const std::vector<MapDay> three{mapDay("2024-05-03", 0), mapDay("2024-05-02", 0), mapDay("2024-05-01", 0)};
  const QHash<QString, QString> names{{"2024-05-03", t("外滩")}, {"2024-05-02", t("豫园")}, {"2024-05-01", t("武康路")}};
  EXPECT_EQ(MapTripArchiveRules::placeLabel(t2, three, names, {}), t("外滩 · 豫园"));
  EXPECT_EQ(MapTripArchiveRules::placeLabel(t2, three, names, {{t2.id, t("上海")}}), t("上海"));
  EXPECT_FALSE(MapTripArchiveRules::placeLabel(t2, three, {}, {}));
}

TEST(MapTripArchiveRulesTest, PlaceBadgesDropSceneWordsAndCutLongNames) {
  const MapTripArchiveTrip trip3 = trip("2024-05-01", "2024-05-03");
  const std::vector<MapDay> three{mapDay("2024-05-03", 0), mapDay("2024-05-02", 0), mapDay("2024-05-01", 0)};
  struct Case {
    std::vector<const char*> names;  // newest day first; nullptr: no name
    std::optional<const char*> badge;
  };
  const std::vector<Case> cases{
      // Scene words and the separators they leave go; the same place twice counts once.
      {{"  外滩 · 城市与建筑 ", "城市与建筑 | 外滩", "豫园"}, "外滩 · 豫园"},
      {{"风光与自然", "夜景与微光、", "武康路"}, "武康路"},
      // 15 characters or more are cut to 13 and "…"; 14 stand.
      {{"一二三四五六七八九十甲乙丙丁戊", "一二三四五六七八九十甲乙丙丁", nullptr},
       "一二三四五六七八九十甲乙丙… · 一二三四五六七八九十甲乙丙丁"},
      // Nothing left of any name: no badge.
      {{"美食与探店", " - ", nullptr}, std::nullopt},
  };
  for (const Case& c : cases) {
    QHash<QString, QString> names;
    for (size_t i = 0; i < c.names.size(); ++i) {
      if (c.names[i]) names.insert(three[i].id, t(c.names[i]));
    }
    const auto badge = MapTripArchiveRules::placeLabel(trip3, three, names, {});
    if (c.badge) {
      EXPECT_EQ(badge, t(*c.badge)) << *c.badge;
    } else {
      EXPECT_FALSE(badge) << badge->toStdString();
    }
  }
}

TEST(MapTripArchiveSheetTest, TotalsNoteCoversAndOpeningADay) {
  {
    MapTripArchiveSheet empty(MapTripArchive{}, 0, {}, {}, {});
    EXPECT_EQ(empty.metricTexts(), (QStringList{t("0段行程"), t("0个拍摄日"), t("0张照片"), t("0天有 GPS")}));
    EXPECT_FALSE(empty.missingGpsNote());
    EXPECT_EQ(empty.footerText(), t("另有 0 个零星拍摄日 · 0 张没有时间"));
  }
  FakeService fake;
  fake.on("GET", "api/map/archive-covers",
          {200, R"({"covers_by_date":{"2024-05-01":["/c/a.jpg","/c/b.jpg"],"2024-05-02":["/c/c.jpg"]}})"});
  MapTripArchive archive;
  archive.totalDays = 12;
  archive.locatedDays = 9;
  archive.tripCount = 2;
  archive.trips = {trip("2024-05-01", "2024-05-02"), trip("2024-04-01", "2024-04-03", 0)};
  std::optional<QString> opened;
  // The day's place comes as the map found it, with a scene word; the badge shows the place alone.
  const QHash<QString, QString> places{{"2024-05-02", t("外滩 · 城市与建筑")}};
  MapTripArchiveSheet sheet(archive, 1, {mapDay("2024-05-02", 0)}, places, [&](const MapDay& d) { opened = d.id; }, nullptr,
                            fake.baseUrl());
  ASSERT_FALSE(sheet.placeBadges().isEmpty());
  EXPECT_EQ(sheet.placeBadges().front(), t("外滩"));
  EXPECT_EQ(sheet.missingGpsNote(), t("另有 3 个拍摄日缺少 GPS，可在主界面点击「补全 GPS」快速补齐。"));
  sheet.show();
  ASSERT_TRUE(runUntil([&] { return sheet.coversByDate().size() == 2; }));
  const auto stacks = sheet.findChildren<ArchivePhotoStackPreview*>();
  ASSERT_EQ(stacks.size(), 2);
  const auto byPaths = [&](const QStringList& paths) {
    return std::any_of(stacks.begin(), stacks.end(), [&](auto* s) { return s->paths() == paths; });
  };
  EXPECT_TRUE(byPaths({"/p/2024-05-02-0.jpg", "/c/a.jpg", "/c/b.jpg"}));
  // The trip without GPS and without covers shows the empty folder.
  EXPECT_TRUE(std::any_of(stacks.begin(), stacks.end(), [](auto* s) { return s->showsFolder(); }));
  sheet.openOnMap("trip-2024-04-01");  // no route: nothing
  EXPECT_FALSE(opened);
  sheet.openOnMap("trip-2024-05-01");
  EXPECT_EQ(opened, "2024-05-02");
  EXPECT_FALSE(sheet.isVisible());
}

// Its colours are resolved as it is built: switched to dark while open, every text and fill is
// as in a sheet opened in dark (they stayed light-on-light after a switch back to light).
TEST(MapTripArchiveSheetTest, AnAppearanceSwitchRestylesTheOpenSheet) {
  MapTripArchive archive;
  archive.totalDays = 3;
  archive.locatedDays = 1;
  archive.tripCount = 1;
  archive.trips = {trip("2024-05-01", "2024-05-02")};
  const auto styles = [](const QWidget& sheet) {
    QStringList all;
    for (const QLabel* label : sheet.findChildren<QLabel*>()) all << label->text() + label->styleSheet();
    for (const QWidget* w : sheet.findChildren<QWidget*>(QStringLiteral("map.archive.metric"))) all << w->styleSheet();
    all.sort();
    return all;
  };
  Appearance::shared().setMode(QStringLiteral("light"));
  MapTripArchiveSheet sheet(archive, 1, {}, {}, {});
  const QStringList light = styles(sheet);
  Appearance::shared().setMode(QStringLiteral("dark"));
  MapTripArchiveSheet openedDark(archive, 1, {}, {}, {});
  EXPECT_NE(styles(sheet), light);
  EXPECT_EQ(styles(sheet), styles(openedDark));
  EXPECT_EQ(sheet.metricTexts(), openedDark.metricTexts());
  Appearance::shared().setMode(QStringLiteral("light"));
  EXPECT_EQ(styles(sheet), light);
}
