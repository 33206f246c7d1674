#include "map/MapAIDayCuratorSection.h"
#include "map/MapDayBuilder.h"
#include "map/MapPathFacts.h"
#include "map/MapRouteInspector.h"
#include "map/MapRoutePhotoGrid.h"

#include "EventLoop.h"
#include "MapTestPoints.h"

#include <QLayout>
#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QMouseEvent>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>
#include <QUuid>

#include <gtest/gtest.h>

namespace {

using maptest::P;

// Three stops 2 km apart: 09:00, then 20 min after the first ends, then 19 min 59 s after the second.
MapDay threeStops() {
  const std::vector<MapPhotoPoint> points = maptest::points({
      {"a1.jpg", 0, 3600},
      {"a2.jpg", 0, 3700},
      {"b1.jpg", 2, 3700 + 1200},
      {"c1.jpg", 4, 3700 + 1200 + 1199},
  });
  return MapDayBuilder::days(points).front();
}

TEST(MapRouteInspector, SelectedDayListsStopsGapsAndPhotos) {
  MapRouteInspector inspector;
  inspector.resize(372, 900);
  inspector.show();
  MapRouteInspector::Inputs in;
  in.selectedDay = threeStops();
  ASSERT_EQ(in.selectedDay->stops.size(), 3u);
  in.tripStopPlaces = {std::nullopt, QString(""), QString("外滩")};
  in.tripStopTags = {{"江景", "夜色", "人群", "灯光", "桥"}};
  in.placeName = "上海市";
  in.selectedPhoto = in.selectedDay->photos[2];
  inspector.setInputs(in);
  EXPECT_TRUE(inspector.showsDay());
  // The first stop without a place shows its scene; an empty place shows an empty title.
  const QStringList titles = inspector.stopRowTitles();
  ASSERT_EQ(titles.size(), 3);
  EXPECT_EQ(titles[0], in.selectedDay->stops[0].sceneLabel);
  EXPECT_EQ(titles[1], "");
  EXPECT_EQ(titles[2], "外滩");
  EXPECT_EQ(inspector.stopRowTagLines(), (QStringList{"江景 · 夜色 · 人群", "", ""}));
  EXPECT_EQ(inspector.gapTexts(), QStringList{"隔了 20 分钟"});  // 1200 s shows, 1199 s does not
  EXPECT_EQ(inspector.hairlineCount(), 2);
  EXPECT_EQ(inspector.stopsCountText(), "3 段");
  EXPECT_EQ(inspector.photosCountText(), "4 张");
  const QStringList metrics = inspector.metricTexts();
  ASSERT_EQ(metrics.size(), 6);
  EXPECT_EQ(metrics[1], "地点");
  EXPECT_EQ(metrics[2], "3");
  EXPECT_EQ(metrics[3], "停留");
  EXPECT_EQ(metrics[5], "移动");
  EXPECT_FALSE(inspector.headerPlaceText().isEmpty());
  // The selected photo's cell is bordered; a photo of another day borders none.
  EXPECT_EQ(inspector.photoGrid().selectedIndex(), 2);
  in.selectedPhoto = maptest::point({"elsewhere.jpg", 0, 10});
  inspector.setInputs(in);
  EXPECT_EQ(inspector.photoGrid().selectedIndex(), -1);
  // A click on a cell selects its photo.
  std::optional<QString> picked;
  inspector.onSelectPhoto = [&](const MapPhotoPoint& p) { picked = p.fileName; };
  drainEvents();
  QTest::mouseClick(&inspector.photoGrid(), Qt::LeftButton, {}, inspector.photoGrid().cellRect(1).center());
  EXPECT_EQ(picked, "a2.jpg");

  // A new snapshot changes the day at equal counts (its last stop a second later): it is drawn again.
  in.selectedDay = MapDayBuilder::days(maptest::points({
                                           {"a1.jpg", 0, 3600},
                                           {"a2.jpg", 0, 3700},
                                           {"b1.jpg", 2, 3700 + 1200},
                                           {"c1.jpg", 4, 3700 + 1200 + 1200},
                                       }))
                       .front();
  in.daysRevision = QUuid::createUuid();
  inspector.setInputs(in);
  EXPECT_EQ(inspector.gapTexts(), (QStringList{"隔了 20 分钟", "隔了 20 分钟"}));
}

TEST(MapRouteInspector, DayPlaceAndHeaderPlaceRules) {
  using I = MapRouteInspector;
  EXPECT_EQ(I::dayPlace({std::nullopt, QString(" \t "), QString(" 西湖")}, QString("杭州")), QString(" 西湖"));
  EXPECT_EQ(I::dayPlace({QString("  "), std::nullopt}, QString("杭州")), QString("杭州"));
  EXPECT_EQ(I::dayPlace({QString("\n")}, std::nullopt), QString("\n"));  // line breaks are not blank
  MapPathFacts facts;
  MapPathWaypoint a, b, c;
  a.place = "A";
  a.count = 500;
  b.place = "B";
  b.dwellSeconds = 600;
  b.count = 1;  // weight 1201 beats 500
  c.place = "C";
  c.dwellSeconds = 600;
  c.count = 1;  // equal to B: the earlier wins
  facts.waypoints = {a, b, c};
  EXPECT_EQ(I::headerPlace(facts, QString("day")), QString("B"));
  EXPECT_EQ(I::headerPlace(MapPathFacts{}, QString("day")), QString("day"));
  MapDayStop early, late;
  late.startDate = maptest::at(100);
  early.endDate = maptest::at(50);
  EXPECT_EQ(I::gap(early, late), 50);
  EXPECT_EQ(I::gap(late, early), 0);  // negative counts as 0
  MapDayStop undated;
  EXPECT_FALSE(I::showsGap(early, undated));  // no start date: never a gap row
}

TEST(MapRouteInspector, AllDaysCardsAndEmptyNotice) {
  MapRouteInspector inspector;
  inspector.resize(372, 900);
  inspector.setInputs({});
  EXPECT_FALSE(inspector.showsDay());
  EXPECT_TRUE(inspector.showsEmptyNotice());
  EXPECT_FALSE(inspector.overviewShown());

  std::vector<P> list;
  for (int i = 0; i < 1234; ++i) list.push_back({QString("p%1.jpg").arg(i), 0, double(i)});
  list.push_back({"next.jpg", 0, 86400.0});
  MapRouteInspector::Inputs in;
  in.days = MapDayBuilder::days(maptest::points(list));
  ASSERT_EQ(in.days.size(), 2u);
  in.dayPlaceNames = {{in.days[0].id, "苏州"}};
  inspector.setInputs(in);
  EXPECT_FALSE(inspector.showsEmptyNotice());
  EXPECT_TRUE(inspector.overviewShown());
  const QStringList titles = inspector.dayCardTitles();
  ASSERT_EQ(titles.size(), 2);
  EXPECT_EQ(titles[0], in.days[0].dateLabel() + " 苏州");
  EXPECT_EQ(titles[1], in.days[1].dateLabel());  // no place entry: the date alone
  EXPECT_TRUE(inspector.dayCardSummaries()[1].startsWith("1234 张 · "));
  std::optional<QString> chosen;
  inspector.onSelectDay = [&](const MapDay& d) { chosen = d.id; };
  inspector.show();
  QApplication::processEvents();
  auto cards = inspector.findChildren<QWidget*>("map.inspector.dayCard");
  ASSERT_EQ(cards.size(), 2);
  QTest::mouseClick(cards[1], Qt::LeftButton);
  EXPECT_EQ(chosen, in.days[1].id);
}

TEST(MapRouteInspector, LargeDayMakesOnlyTheCellsInView) {
  std::vector<P> list;
  for (int i = 0; i < 500; ++i) list.push_back({QString("p%1.jpg").arg(i), i * 0.01, double(i) * 30});
  MapRouteInspector::Inputs in;
  in.selectedDay = MapDayBuilder::days(maptest::points(list)).front();
  QScrollArea area;
  area.setWidgetResizable(true);
  auto* inspector = new MapRouteInspector;
  area.setWidget(inspector);
  area.resize(372, 800);
  area.show();
  inspector->setInputs(in);
  drainEvents();  // the cells in view are made on a zero-time timer after layout
  EXPECT_EQ(inspector->photoGrid().photos().size(), 500u);
  EXPECT_LT(inspector->photoGrid().madeCells(), 60);
}

}  // namespace

TEST(MapRouteInspector, RebuildingLeavesOneHeaderAndSurvivesItsOwnButton) {
  MapRouteInspector inspector;
  inspector.resize(372, 900);
  inspector.show();
  MapRouteInspector::Inputs in;
  in.selectedDay = threeStops();
  // The play button's click rebuilds the inspector while the click is still being delivered.
  inspector.onPlay = [&] { inspector.setInputs(in); };
  inspector.setInputs(in);
  for (int i = 0; i < 3; ++i) {
    QApplication::processEvents();
    auto* play = inspector.findChild<QToolButton*>("map.inspector.play");
    ASSERT_NE(play, nullptr);
    QTest::mouseClick(play, Qt::LeftButton);
  }
  QApplication::processEvents();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(inspector.findChildren<QToolButton*>("map.inspector.play").size(), 1);
  EXPECT_EQ(inspector.stopRowTitles().size(), 3);
}

namespace {

// A full day: four stops with long place names and four tags each (seven themes), photos at
// dawn, by day, at golden hour and at night from three cameras with long names.
struct FullDay {
  MapDay day;
  std::vector<std::optional<QString>> places{QStringLiteral("上海市黄浦区外滩历史文化风貌区"), QStringLiteral("上海市黄浦区豫园商城"),
                                             QStringLiteral("上海市徐汇区武康路历史文化名街"), QStringLiteral("上海市浦东新区陆家嘴金融贸易区")};
  std::vector<QStringList> tags{{"江景", "建筑", "夜色", "人群"}, {"园林", "小吃", "灯笼", "庙会"},
                                {"梧桐", "洋房", "咖啡", "街拍"}, {"天际线", "观景台", "夜景", "车流"}};

  FullDay() {
    std::vector<P> photos;
    const double hours[] = {-2.5, -1, 2, 4, 9, 10, 11, 13.5};  // after 08:00
    for (int i = 0; i < 8; ++i) photos.push_back({QStringLiteral("p%1.jpg").arg(i), i * 1.5, hours[i] * 3600});
    std::vector<MapPhotoPoint> points = maptest::points(photos);
    const char* cameras[] = {"Hasselblad X2D 100C Edition", "FUJIFILM GFX100 II Medium Format", "SONY ILCE-7RM5 Alpha"};
    for (size_t i = 0; i < points.size(); ++i) points[i].cameraModel = QString::fromLatin1(cameras[i % 3]);
    day = MapDayBuilder::days(points).front();
  }
};

}  // namespace

// At the narrowest window the panel is 320 wide, else 368: the whole selected day lays itself
// out within it, its header's ▶ in view, nothing running past the right edge (a day of many
// themes, long places and long camera names pushed 全部天数, the style chips and ▶ out).
TEST(MapRouteInspector, AFullDayFitsThePanelWithItsPlayButtonInView) {
  FullDay full;
  ASSERT_GE(full.day.stops.size(), 4u);
  for (const int panelWidth : {320, 368}) {
    QScrollArea scroll;  // as the map page holds the inspector
    scroll.setFrameShape(QFrame::NoFrame);
    scroll.setWidgetResizable(true);
    scroll.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll.setFixedWidth(panelWidth);
    scroll.resize(panelWidth, 700);
    auto* curator = new MapAIDayCuratorSection;
    auto* inspector = new MapRouteInspector(nullptr, curator);
    scroll.setWidget(inspector);
    MapRouteInspector::Inputs in;
    in.selectedDay = full.day;
    in.tripStopPlaces = full.places;
    in.tripStopTags = full.tags;
    inspector->setInputs(in);
    MapAIDayCuratorSection::Inputs curated;
    curated.day = full.day;
    curated.stopPlaces = full.places;
    curated.stopTags = full.tags;
    curated.memory = MapPathFacts::make(full.day, std::nullopt, full.places, full.tags);
    curator->setInputs(curated);
    scroll.show();
    drainEvents();
    ASSERT_TRUE(curator->findChild<QWidget*>(QStringLiteral("map.curator.theme")));
    const QWidget* viewport = scroll.viewport();
    EXPECT_LE(inspector->layout()->minimumSize().width(), viewport->width()) << panelWidth;
    const auto shown = [&](const QWidget* w) { return QRect(w->mapTo(viewport, QPoint()), w->size()); };
    const auto* play = inspector->findChild<QToolButton*>(QStringLiteral("map.inspector.play"));
    ASSERT_NE(play, nullptr);
    EXPECT_TRUE(viewport->rect().contains(shown(play))) << panelWidth;
    for (const QWidget* w : inspector->findChildren<QWidget*>()) {
      if (!w->isVisible() || !(qobject_cast<const QLabel*>(w) || qobject_cast<const QAbstractButton*>(w))) continue;
      // The waypoint chips scroll sideways in a strip of their own.
      bool inStrip = false;
      for (const QWidget* up = w->parentWidget(); up && up != inspector; up = up->parentWidget()) {
        inStrip = inStrip || qobject_cast<const QAbstractScrollArea*>(up);
      }
      if (inStrip) continue;
      EXPECT_LE(shown(w).right(), viewport->width()) << panelWidth << " " << w->objectName().toStdString() << " "
                                                     << w->metaObject()->className();
    }
  }
}
