#include "map/MapPerf.h"

#include "EventLoop.h"

#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {
QStringList lines(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}
int matching(const QStringList& all, const QString& part) {
  return int(std::count_if(all.begin(), all.end(), [&](const QString& l) { return l.contains(part); }));
}
}  // namespace

TEST(MapPerf, OffWritesNothingAndCountsNothing) {
  QTemporaryDir dir;
  MapPerf::configureForTesting(false, dir.filePath("perf.log"));
  MapPerf::increment("cameraCalls");
  MapPerf::recordSync(500'000);
  MapPerf::event("setCamera alt=1");
  EXPECT_FALSE(QFile::exists(dir.filePath("perf.log")));
  EXPECT_EQ(MapPerf::dump(),
            "snapshot sync=0 sig=0 add=0 remove=0 overlay=0 select=0 camera=0 stalls=0 syncAvgUs=0 syncMaxUs=0");
}

TEST(MapPerf, SlowSyncsAndEveryTenthSnapshot) {
  QTemporaryDir dir;
  const QString log = dir.filePath("perf.log");
  MapPerf::configureForTesting(true, log);
  MapPerf::recordSync(200'000);
  EXPECT_FALSE(QFile::exists(log));
  MapPerf::recordSync(200'001);
  EXPECT_EQ(matching(lines(log), " sync slow 200001us"), 1);
  for (int i = 0; i < 7; ++i) MapPerf::recordSync(10);
  EXPECT_EQ(matching(lines(log), "snapshot sync="), 0);  // nine so far
  MapPerf::recordSync(10);
  EXPECT_EQ(matching(lines(log), "snapshot sync=10 "), 1);
  MapPerf::increment("annotationAdds", 5);
  MapPerf::event("annotations diff remove=0 add=5");
  const QStringList all = lines(log);
  ASSERT_GE(all.size(), 4);
  EXPECT_TRUE(all[all.size() - 2].endsWith(" annotations diff remove=0 add=5"));
  EXPECT_TRUE(all.back().contains("add=5 remove=0"));
  EXPECT_TRUE(all.back().endsWith("syncAvgUs=40008 syncMaxUs=200001")) << all.back().toStdString();
  // Timestamps are ISO 8601 in UTC.
  EXPECT_TRUE(QDateTime::fromString(all.front().section(' ', 0, 0), Qt::ISODate).isValid());
}

TEST(MapPerf, WatchdogSeesAStuckMainThread) {
  QTemporaryDir dir;
  const QString log = dir.filePath("perf.log");
  MapPerf::configureForTesting(true, log);
  MapPerf::startWatchdog();
  MapPerf::startWatchdog();  // one watchdog
  const auto ticks = [] { return MapPerf::countForTesting("watchdogTicks"); };
  ASSERT_TRUE(runUntil([&] { return ticks() >= 2; }, std::chrono::seconds(10)));  // ticking, the loop answering
  const std::uint64_t before = MapPerf::countForTesting("stalls");  // a loaded machine may stall on its own
  QThread::msleep(600);  // the stuck main thread
  // Two ticks on, the watchdog has seen the loop answer again.
  const std::uint64_t ticksAfterBlock = ticks();
  ASSERT_TRUE(runUntil([&] { return ticks() >= ticksAfterBlock + 2; }, std::chrono::seconds(10)));
  const std::uint64_t stalls = MapPerf::countForTesting("stalls") - before;
  EXPECT_GE(stalls, 5u);  // every 50 ms tick from 0.2 s into the block on
  EXPECT_LE(stalls, 12u);
  EXPECT_EQ(matching(lines(log), "stall main-thread gap "), int(stalls + before));
  MapPerf::configureForTesting(false, log);
}
