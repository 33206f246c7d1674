/*
 * Checks the route timeline widget through its visible state: the status line without days, the
 * play button, the day chips with their selection, and chips updated in place. Days come from
 * photo points run through an empty snapshot, so the map code builds their ids and stops. State
 * goes in through setters and is read back, while signal spies catch what the user picks.
 */
#include "MapCanvasTestSupport.h"

#include "map/MapDayBuilder.h"
#include "map/MapDayChip.h"
#include "map/MapPhotoSnapshot.h"
#include "map/MapRouteTimeline.h"

#include <QLocale>
#include <QAbstractButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using maptest::photoAt;

namespace {
// The last argument moves on by 24 * 60 for each day index, so days(3) gives three separate days.
// Photos within a day differ by 1 there and by 0.001 degrees of latitude, about 111 m.
std::vector<MapDay> days(int count, int photosPerDay = 2) {
  std::vector<MapPhotoPoint> points;
  for (int d = 0; d < count; ++d) {
    for (int i = 0; i < photosPerDay; ++i) {
      points.push_back(photoAt(QString("/t/%1-%2.jpg").arg(d).arg(i), 31.2 + i * 0.001, 121.4, d * 24 * 60 + i));
    }
  }
  return MapPhotoSnapshot::empty().updating(points, MapTripArchive::empty()).days;
}
}  // namespace

TEST(MapRouteTimeline, StatusWhileThereAreNoDays) {
  MapRouteTimeline timeline;
  timeline.setLoading(true);
  EXPECT_EQ(timeline.statusSymbol(), "hourglass");
  EXPECT_EQ(timeline.statusText(), "正在读取拍摄路线…");
  EXPECT_TRUE(timeline.showsStatusSymbol());  // drawn, not only named
  EXPECT_TRUE(timeline.countText().startsWith("0 天"));
  EXPECT_FALSE(timeline.playEnabled());
  timeline.setLoading(false);
  EXPECT_EQ(timeline.statusSymbol(), "mappin.slash");
  EXPECT_EQ(timeline.statusText(), "读取到 GPS 后，这里会按拍摄日显示路线。");
  // Days while loading: chips, no status line.
  timeline.setDays(days(3));
  timeline.setLoading(true);
  EXPECT_EQ(timeline.chips().size(), 3u);
  EXPECT_TRUE(timeline.statusText().isEmpty());
  EXPECT_FALSE(timeline.showsStatusSymbol());
  EXPECT_EQ(timeline.playSymbol(), "play.fill");
  timeline.setPlaying(true);
  EXPECT_EQ(timeline.playText(), "停止");
  EXPECT_EQ(timeline.playSymbol(), "stop.fill");
  timeline.setPlaying(false);
  EXPECT_EQ(timeline.playText(), "回览");
  // Playback not there yet: off, saying why.
  timeline.setPlaybackAvailable(false, "稍后提供");
  EXPECT_FALSE(timeline.playEnabled());
  // Being enabled takes days as well as playback: the button was off at the start, when the
  // timeline had no days.
  timeline.setPlaybackAvailable(true);
  EXPECT_TRUE(timeline.playEnabled());
}

TEST(MapRouteTimeline, ChipsSelectAndCount) {
  // A fixed locale makes the comma expected in "1,234 天" independent of the machine; the end of
  // the test goes back to the system locale.
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  MapRouteTimeline timeline;
  const auto all = days(3);
  timeline.setDays(all);
  timeline.resize(900, 140);
  timeline.show();
  QSignalSpy picked(&timeline, &MapRouteTimeline::selectDay);
  QSignalSpy world(&timeline, &MapRouteTimeline::selectAll);
  QTest::mouseClick(timeline.chips()[1], Qt::LeftButton);
  ASSERT_EQ(picked.size(), 1);
  EXPECT_EQ(picked.front().front().toString(), all[1].id);
  // The test plays the owner's part: the click reported the day's id, and handing that id back
  // sets the highlight.
  timeline.setSelectedDayID(all[1].id);
  EXPECT_TRUE(timeline.chips()[1]->isSelected());
  EXPECT_FALSE(timeline.chips()[0]->isSelected());
  // An id that no day has leaves no chip selected, the earlier one included.
  timeline.setSelectedDayID(QString("1999-01-01"));
  EXPECT_FALSE(std::any_of(timeline.chips().begin(), timeline.chips().end(), [](MapDayChip* c) { return c->isSelected(); }));
  const auto buttons = timeline.findChildren<QAbstractButton*>();
  for (QAbstractButton* b : buttons) {
    if (b->text() == "世界全图") b->click();
  }
  EXPECT_EQ(world.size(), 1);
  // Chip counts are plain; the header's count of days is grouped.
  MapDay crowded = all.front();
  crowded.photos.resize(1234, crowded.photos.front());
  MapDayChip chip(crowded);
  EXPECT_TRUE(chip.detailText().startsWith("1234 张 · "));
  std::vector<MapDay> many(1234, all.front());
  // Copies of one day share its id, so each gets its own to count as a separate day.
  for (size_t i = 0; i < many.size(); ++i) many[i].id = QString("d%1").arg(i);
  timeline.setDays(many);
  EXPECT_TRUE(timeline.countText().startsWith("1,234 天")) << timeline.countText().toStdString();
  QLocale::setDefault(QLocale::system());
}

// The same days in a newer snapshot: each chip shows its day as it is now, the same chip kept.
TEST(MapRouteTimeline, ChipsFollowTheirDaysContent) {
  MapRouteTimeline timeline;
  std::vector<MapDay> shown = days(2);
  timeline.setDays(shown);
  MapDayChip* first = timeline.chips()[0];
  EXPECT_TRUE(first->detailText().startsWith("2 张 · "));
  MapDay grown = shown[0];
  grown.photos.push_back(grown.photos.front());
  grown.sceneLabel = QStringLiteral("夜景");
  grown.cover = grown.photos.back();
  grown.cover->filePath = QStringLiteral("/t/new-cover.jpg");
  shown[0] = grown;
  timeline.setDays(shown);
  // This must stop the test on failure: had the chip been replaced, first could dangle, and the
  // lines below read through it.
  ASSERT_EQ(timeline.chips()[0], first);
  EXPECT_EQ(first->detailText(), QString("3 张 · %1 段 · 夜景").arg(grown.stops.size()));
  EXPECT_EQ(first->coverPath(), "/t/new-cover.jpg");
}
