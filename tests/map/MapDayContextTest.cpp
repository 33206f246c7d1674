#include "map/MapDayContext.h"

#include "ManualClock.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

void settle() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

QCoro::Task<std::optional<QString>> nameOf(double latitude, double) {
  if (latitude < 0) co_return std::nullopt;  // the sea: no name
  co_return QString("城市%1").arg(int(latitude));
}

std::vector<MapDay> days(int n) {
  std::vector<MapDay> list;
  for (int i = 0; i < n; ++i) {
    MapDay day;
    day.id = QString("2024-05-%1").arg(20 - i, 2, 10, QChar('0'));
    day.center = {double(i), 120};
    list.push_back(day);
  }
  return list;
}

TEST(MapDayContext, NamesTheNewestDaysOnceEach) {
  ManualClock clock;
  int asked = 0;
  MapDayContext context(
      [&](double lat, double lon) {
        ++asked;
        return nameOf(lat, lon);
      },
      clock);
  const std::vector<MapDay> list = days(9);
  context.geocodeIfNeeded(list, nullptr);
  context.geocodeIfNeeded(list, nullptr);  // already under way: not asked again
  for (int i = 0; i < 10; ++i) {
    settle();
    clock.advance(120ms);
  }
  EXPECT_EQ(asked, 6);
  EXPECT_EQ(context.placeNames().size(), 6);
  EXPECT_EQ(context.placeNames().value("2024-05-20"), "城市0");
  EXPECT_FALSE(context.placeNames().contains(list[6].id));
  // A selected older day is named on its own; a day without a name is asked again later.
  MapDay sea = list[8];
  sea.center.latitude = -10;
  context.geocodeIfNeeded(list, &list[7]);
  context.geocodeIfNeeded(list, &sea);
  for (int i = 0; i < 4; ++i) {
    settle();
    clock.advance(120ms);
  }
  EXPECT_EQ(asked, 8);
  EXPECT_TRUE(context.placeNames().contains(list[7].id));
  EXPECT_FALSE(context.placeNames().contains(sea.id));
  EXPECT_FALSE(context.isGeocoding(sea.id));
}

TEST(MapDayContext, ABurstOfSelectionsAsksOnce260msAfterTheLast) {
  ManualClock clock;
  MapDayContext context([](double lat, double lon) { return nameOf(lat, lon); }, clock);
  QStringList sent;
  for (const char* day : {"a", "b", "c"}) {
    context.scheduleTripSummary([&sent, day] { sent << day; });
    clock.advance(100ms);
    settle();
  }
  EXPECT_TRUE(sent.isEmpty());
  clock.advance(150ms);
  settle();
  EXPECT_TRUE(sent.isEmpty());  // 250 ms after the last
  clock.advance(10ms);
  settle();
  EXPECT_EQ(sent, QStringList{"c"});
  EXPECT_FALSE(context.isSummaryPending());
}

}  // namespace

// What a narrative is made from, one text: an unknown place and a missing best photo are "-",
// missing times "0.0", whole seconds end in ".0" and fractions stay as short as they read back.
TEST(MapDayContext, NarrativeSignature) {
  MapDay day;
  day.id = "2024-05-01";
  day.photos.resize(3);
  day.stops.resize(2);
  EXPECT_EQ(MapDayContext::narrativeSignature(day, std::nullopt), "v5|-|2024-05-01|3|2|0.0|0.0|-");
  EXPECT_EQ(MapDayContext::narrativeSignature(day, QString()), "v5|-|2024-05-01|3|2|0.0|0.0|-");
  day.startDate = QDateTime::fromSecsSinceEpoch(1714521600, Qt::UTC);
  day.endDate = QDateTime::fromMSecsSinceEpoch(1714525200500LL, Qt::UTC);
  day.bestPhoto = MapPhotoPoint();
  day.bestPhoto->filePath = "/p/a.jpg";
  EXPECT_EQ(MapDayContext::narrativeSignature(day, QString("杭州")),
            "v5|杭州|2024-05-01|3|2|1714521600.0|1714525200.5|/p/a.jpg");
  const struct {
    std::optional<double> seconds;
    const char* text;
  } times[] = {{std::nullopt, "0.0"}, {0.0, "0.0"}, {1.25, "1.25"}, {0.1, "0.1"}, {-2.0, "-2.0"}, {1714521600.123, "1714521600.123"}};
  for (const auto& t : times) EXPECT_EQ(MapDayContext::signatureSeconds(t.seconds), t.text) << t.text;
}
