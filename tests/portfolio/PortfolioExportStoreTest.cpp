#include "CoreServiceProcess.h"
#include "EventLoop.h"
#include "portfolio/PortfolioExportStore.h"

#include <QDir>
#include <QFile>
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

// A RAW in the book and no service to develop it: the export says so and leaves only its log.
TEST(PortfolioExportStore, RawPhotosWithTheServiceAwayFailWithAReason) {
  QTemporaryDir dir;
  PortfolioExportStore store(dir.filePath(QStringLiteral("Portfolios")));
  QDir().mkpath(store.root());
  PortfolioBookSpec spec = bookIn(dir.filePath(QStringLiteral("photos")), 3);
  spec.works[2].path = dir.filePath(QStringLiteral("photos/DSC_0002.ARW"));
  QFile raw(spec.works[2].path);
  ASSERT_TRUE(raw.open(QIODevice::WriteOnly));
  raw.write(QByteArray(2048, '\x22'));
  raw.close();
  store.start(spec, QUrl(QStringLiteral("http://127.0.0.1:%1").arg(CoreServiceProcess::freePort())));
  ASSERT_TRUE(runUntil([&] { return !store.isActive(); }, std::chrono::seconds(60)));
  EXPECT_EQ(store.stateName(), QStringLiteral("failed"));
  EXPECT_EQ(store.error(), QStringLiteral("照片引擎未连接，RAW / HEIF 照片无法排版，请稍后重试"));
  const QStringList left = QDir(store.root()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
  ASSERT_EQ(left.size(), 1) << left.join(u',').toStdString();
  EXPECT_TRUE(left.front().endsWith(QStringLiteral(".export.log")));
}
