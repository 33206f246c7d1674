#include "BookFixtures.h"

#include "portfoliobook/PortfolioExportRun.h"

#include <QDir>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QDateTime kStart(QDate(2025, 3, 1), QTime(8, 15, 30));

PortfolioBookSpec bookIn(const QString& photos, int count) {
  QDir().mkpath(photos);
  PortfolioBookSpec spec = BookFixtures::book(count, LayoutDirection::whitespace);
  spec.title = QStringLiteral("Orvane 精选画册");
  for (PortfolioWork& w : spec.works) {
    w.path = QDir(photos).filePath(QStringLiteral("IMG_%1.jpg").arg(w.order));
    w.id = w.path;
    QImage image(w.pixelWidth / 20, w.pixelHeight / 20, QImage::Format_RGB32);
    image.fill(QColor::fromHsv(w.order * 50 % 360, 90, 180));
    image.save(w.path, "JPEG");
    w.pixelWidth = image.width();
    w.pixelHeight = image.height();
  }
  return spec;
}

QStringList entries(const QString& dir) {
  return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

}  // namespace

TEST(PortfolioExportRun, Slugs) {
  struct Case {
    const char* title;
    const char* slug;
  };
  for (const Case& c : {Case{"Orvane 精选画册", "orvane-精选画册"}, Case{"Hello -- World!", "hello-world"},
                        Case{"!!!", ""}, Case{"🌊🌲", ""}, Case{"Café  Noir", "café-noir"}}) {
    EXPECT_EQ(PortfolioExportRun::slugified(QString::fromUtf8(c.title)), QString::fromUtf8(c.slug)) << c.title;
  }
  const QString longSlug = PortfolioExportRun::slugified(QString(300, QChar(u'长')));
  EXPECT_LE(longSlug.toUtf8().size(), 150);
  EXPECT_EQ(longSlug, QString(50, QChar(u'长')));
}

TEST(PortfolioExportRun, DeliversOneFolderWithProgressThatEndsWhenDone) {
  QTemporaryDir dir;
  const QString root = dir.filePath(QStringLiteral("Portfolios"));
  QDir().mkpath(root);
  const PortfolioBookSpec spec = bookIn(dir.filePath(QStringLiteral("photos")), 4);
  std::vector<ExportStatus> seen;
  std::atomic<bool> cancelled{false};
  const PortfolioExportRun run(spec, root, kStart);
  const ExportStatus end = run.run(cancelled, [&](const ExportStatus& s) { seen.push_back(s); });
  ASSERT_EQ(end.phase, ExportStatus::Phase::done) << end.message.toStdString();
  EXPECT_EQ(end.folder, QDir(root).filePath(QStringLiteral("orvane-精选画册-20250301-081530")));
  EXPECT_EQ(entries(root), QStringList{QStringLiteral("orvane-精选画册-20250301-081530")});
  EXPECT_EQ(entries(end.folder), (QStringList{QStringLiteral("assets"), QStringLiteral("book.json"),
                                              QStringLiteral("book.pdf"), QStringLiteral("preview")}));
  EXPECT_TRUE(QFile::exists(QDir(end.folder).filePath(QStringLiteral("preview/index.html"))));
  const QString book = BookFixtures::readText(QDir(end.folder).filePath(QStringLiteral("book.json")));
  EXPECT_FALSE(book.contains(QStringLiteral(".tmp-")));
  // The dividers (pages 5 and 8) over backgrounds derived from their sections' first photos,
  // named relative to the folder; the preview carries copies.
  EXPECT_EQ(entries(QDir(end.folder).filePath(QStringLiteral("assets"))),
            (QStringList{QStringLiteral("bg_p5.jpg"), QStringLiteral("bg_p8.jpg")}));
  EXPECT_TRUE(book.contains(QStringLiteral("\"assets\\/bg_p5.jpg\""))) << book.left(400).toStdString();
  EXPECT_TRUE(QFile::exists(QDir(end.folder).filePath(QStringLiteral("preview/assets/bg_p5.jpg"))));

  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(seen.front().phase, ExportStatus::Phase::preparing);
  EXPECT_EQ(seen.front().progress, 0.05);
  for (size_t i = 1; i < seen.size(); ++i) {
    EXPECT_GE(seen[i].progress, seen[i - 1].progress) << i;
    if (i + 1 < seen.size()) {
      EXPECT_LT(seen[i].progress, 1.0) << "1.0 only once delivered";
    }
  }
  EXPECT_EQ(seen.back(), end);
  EXPECT_EQ(seen[seen.size() - 2].phase, ExportStatus::Phase::writing);

  // The same title in the same second: the second run fails at the move and leaves its log.
  const ExportStatus again = PortfolioExportRun(spec, root, kStart).run(cancelled, {});
  EXPECT_EQ(again.phase, ExportStatus::Phase::failed);
  EXPECT_TRUE(again.message.startsWith(QStringLiteral("导出目录已存在："))) << again.message.toStdString();
  EXPECT_EQ(entries(root), (QStringList{QStringLiteral("orvane-精选画册-20250301-081530"),
                                        QStringLiteral("orvane-精选画册-20250301-081530.export.log")}));
}

TEST(PortfolioExportRun, CancelLeavesOnlyTheLog) {
  QTemporaryDir dir;
  const QString root = dir.filePath(QStringLiteral("Portfolios"));
  QDir().mkpath(root);
  const PortfolioBookSpec spec = bookIn(dir.filePath(QStringLiteral("photos")), 8);
  std::atomic<bool> cancelled{false};
  // The cancel arrives while the PDF is being written, at its second page.
  const ExportStatus end = PortfolioExportRun(spec, root, kStart).run(cancelled, [&](const ExportStatus& s) {
    if (s.phase == ExportStatus::Phase::rendering && s.page == 2) cancelled = true;
  });
  EXPECT_EQ(end.phase, ExportStatus::Phase::failed);
  EXPECT_EQ(end.message, QStringLiteral("任务已取消"));
  EXPECT_EQ(entries(root), QStringList{QStringLiteral("orvane-精选画册-20250301-081530.export.log")});
  EXPECT_TRUE(BookFixtures::readText(QDir(root).filePath(entries(root).front()))
                  .contains(QRegularExpression(QStringLiteral(
                      "^\\[\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ\\] 导出失败：任务已取消\\n$"))));
}

TEST(PortfolioExportRun, FailuresAndVanishedPhotos) {
  QTemporaryDir dir;
  // A root that cannot hold folders (a file in its place): a clean failure, nothing half made.
  const QString blocked = dir.filePath(QStringLiteral("blocked"));
  QFile(blocked).open(QIODevice::WriteOnly);
  std::atomic<bool> cancelled{false};
  const PortfolioBookSpec spec = bookIn(dir.filePath(QStringLiteral("photos")), 3);
  const ExportStatus noRoot = PortfolioExportRun(spec, blocked, kStart).run(cancelled, {});
  EXPECT_EQ(noRoot.phase, ExportStatus::Phase::failed);
  EXPECT_TRUE(noRoot.message.startsWith(QStringLiteral("无法创建导出目录："))) << noRoot.message.toStdString();

  // No works: refused with its reason, only the log.
  const QString root = dir.filePath(QStringLiteral("Portfolios"));
  QDir().mkpath(root);
  PortfolioBookSpec empty = spec;
  empty.works.clear();
  const ExportStatus refused = PortfolioExportRun(empty, root, kStart).run(cancelled, {});
  EXPECT_EQ(refused.message, QStringLiteral("画册里没有作品"));
  EXPECT_EQ(entries(root).size(), 1);
  QDir(root).removeRecursively();
  QDir().mkpath(root);

  // A photo gone since the hand-off: the book is made, the page and the folder's log name it.
  PortfolioBookSpec gone = spec;
  QFile::remove(gone.works[1].path);
  const ExportStatus end = PortfolioExportRun(gone, root, kStart).run(cancelled, {});
  ASSERT_EQ(end.phase, ExportStatus::Phase::done) << end.message.toStdString();
  EXPECT_TRUE(BookFixtures::readText(QDir(end.folder).filePath(QStringLiteral("export.log"))).contains(gone.works[1].path));
  EXPECT_TRUE(BookFixtures::readText(QDir(end.folder).filePath(QStringLiteral("book.json")))
                  .contains(QStringLiteral("照片无法读取，已用占位：")));
}

// RAW and HEIF photos come with the pixels the core service developed: the run asks for them at
// the size it prints them, and lays them out from them.
TEST(PortfolioExportRun, PhotosTheProgramCannotReadComeFromTheirRenditions) {
  QTemporaryDir dir;
  const QString root = dir.filePath(QStringLiteral("Portfolios"));
  QDir().mkpath(root);
  PortfolioBookSpec spec = bookIn(dir.filePath(QStringLiteral("photos")), 4);
  // A RAW: bytes no reader of the program knows, at a camera's size.
  PortfolioWork& raw = spec.works[1];
  raw.path = dir.filePath(QStringLiteral("photos/DSC_0001.NEF"));
  raw.id = raw.path;
  raw.pixelWidth = 6000;
  raw.pixelHeight = 4000;
  QFile nef(raw.path);
  ASSERT_TRUE(nef.open(QIODevice::WriteOnly));
  nef.write(QByteArray("II*\0") + QByteArray(4096, '\x11'));
  nef.close();

  const QHash<QString, int> wanted = PortfolioExportRun::renditionsWanted(spec);
  ASSERT_EQ(wanted.keys(), QStringList{raw.path}) << "the JPEGs are read here";
  EXPECT_GE(wanted.value(raw.path), 1600);
  EXPECT_LE(wanted.value(raw.path), 6000);

  std::atomic<bool> cancelled{false};
  const ExportStatus without = PortfolioExportRun(spec, root, kStart).run(cancelled, {});
  ASSERT_EQ(without.phase, ExportStatus::Phase::done) << without.message.toStdString();
  EXPECT_TRUE(BookFixtures::readText(QDir(without.folder).filePath(QStringLiteral("book.json")))
                  .contains(QStringLiteral("照片无法读取，已用占位：")));

  // The rendition: what the service would send, upright, at the asked size.
  const QString developed = dir.filePath(QStringLiteral("developed.jpg"));
  QImage picture(1800, 1200, QImage::Format_RGB32);
  picture.fill(QColor(200, 60, 40));
  ASSERT_TRUE(picture.save(developed, "JPEG", 90));
  const ExportStatus with =
      PortfolioExportRun(spec, root, kStart.addSecs(1), {{raw.path, developed}}).run(cancelled, {});
  ASSERT_EQ(with.phase, ExportStatus::Phase::done) << with.message.toStdString();
  const QString book = BookFixtures::readText(QDir(with.folder).filePath(QStringLiteral("book.json")));
  EXPECT_FALSE(book.contains(QStringLiteral("照片无法读取"))) << "every plate has its photo";
  EXPECT_FALSE(book.contains(QStringLiteral("developed.jpg"))) << "the book names the original";
  const QString preview = QDir(with.folder).filePath(QStringLiteral("preview/assets"));
  const QStringList shown = QDir(preview).entryList({QStringLiteral("DSC_0001_*.jpg")});
  ASSERT_EQ(shown.size(), 1) << entries(preview).join(u',').toStdString();
  const QImage asset(QDir(preview).filePath(shown.front()));
  EXPECT_NEAR(asset.pixelColor(asset.width() / 2, asset.height() / 2).red(), 200, 8);
}
