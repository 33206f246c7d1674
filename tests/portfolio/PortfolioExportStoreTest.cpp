#include "EventLoop.h"
#include "portfolio/PortfolioExportStore.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

PortfolioBookSpec bookIn(const QString& photos, int count) {
  QDir().mkpath(photos);
  std::vector<PortfolioWork> works;
  for (int i = 0; i < count; ++i) {
    PortfolioWork w;
    w.path = QDir(photos).filePath(QStringLiteral("IMG_%1.jpg").arg(i));
    w.id = w.path;
    w.order = i;
    w.isCover = i == 0;
    QImage image(300 + 100 * (i % 3), 300, QImage::Format_RGB32);
    image.fill(QColor::fromHsv(i * 40 % 360, 90, 180));
    image.save(w.path, "JPEG");
    w.pixelWidth = image.width();
    w.pixelHeight = image.height();
    works.push_back(std::move(w));
  }
  return PortfolioBookSpec::make(QStringLiteral("夏"), {}, QStringLiteral("林岚"), {}, QStringLiteral("2024"),
                                 {210, 260, 3, 150}, LayoutDirection::editorial, BackgroundMode::colorField, 0.5,
                                 std::move(works), 16);
}

}  // namespace

TEST(PortfolioExportStore, RunsToDoneAndIgnoresAStartWhileActive) {
  QTemporaryDir dir;
  PortfolioExportStore store(dir.filePath(QStringLiteral("Portfolios")));
  QDir().mkpath(store.root());
  const PortfolioBookSpec spec = bookIn(dir.filePath(QStringLiteral("photos")), 6);
  std::vector<double> progress;
  QObject::connect(&store, &PortfolioExportStore::changed, [&] { progress.push_back(store.progress()); });
  store.start(spec);
  EXPECT_EQ(store.stateName(), QStringLiteral("preparing"));
  EXPECT_EQ(store.progress(), 0.0);
  store.start(spec);  // running and not cancelled: nothing happens
  ASSERT_TRUE(runUntil([&] { return !store.isActive(); }, std::chrono::seconds(60)));
  EXPECT_EQ(store.stateName(), QStringLiteral("done")) << store.error().toStdString();
  EXPECT_TRUE(QFileInfo(store.outputPath()).isDir());
  EXPECT_EQ(QDir(store.root()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 1);
  EXPECT_EQ(progress.back(), 1.0);
  EXPECT_TRUE(store.lastSpec().has_value());
}

TEST(PortfolioExportStore, CancelThenStartAtOnceLosesNoCancel) {
  QTemporaryDir dir;
  PortfolioExportStore store(dir.filePath(QStringLiteral("Portfolios")));
  QDir().mkpath(store.root());
  PortfolioBookSpec first = bookIn(dir.filePath(QStringLiteral("photos")), 12);
  PortfolioBookSpec second = first;
  second.title = QStringLiteral("秋");
  store.start(first);
  store.cancel();
  store.start(second);
  EXPECT_EQ(store.stateName(), QStringLiteral("preparing"));
  ASSERT_TRUE(runUntil([&] { return !store.isActive(); }, std::chrono::seconds(60)));
  EXPECT_EQ(store.stateName(), QStringLiteral("done")) << store.error().toStdString();
  EXPECT_TRUE(store.outputPath().contains(QStringLiteral("秋")));
  // The first run left only its log; its folder was never delivered.
  const QStringList entries = QDir(store.root()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
  EXPECT_EQ(entries.filter(QStringLiteral("夏")).size(), 1) << entries.join(u',').toStdString();
  EXPECT_TRUE(entries.filter(QStringLiteral("夏")).front().endsWith(QStringLiteral(".export.log")));
}
