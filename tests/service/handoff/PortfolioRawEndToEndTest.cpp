#include "core/Paths.h"
#include "core/ServiceHttp.h"
#include "portfolio/PortfolioExportForm.h"
#include "portfolio/PortfolioExportStore.h"

#include "CoreServiceProcess.h"
#include "DngWriter.h"
#include "EventLoop.h"
#include "MediaFixtures.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QNetworkAccessManager>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace std::chrono_literals;

QString readText(const QString& path) {
  QFile f(path);
  f.open(QIODevice::ReadOnly);
  return QString::fromUtf8(f.readAll());
}

// The preview's picture of a photo: its asset, named after the photo's file.
QImage previewOf(const QString& folder, const QString& stem) {
  const QDir assets(folder + QStringLiteral("/preview/assets"));
  const QStringList names = assets.entryList({stem + QStringLiteral("_*.jpg")});
  return names.size() == 1 ? QImage(assets.filePath(names.front())) : QImage();
}

}  // namespace

// A RAW shooter's book over a real orvane-core: the hand-off takes the RAW and HEIF photos, the
// service develops them, and the book prints them.
TEST(PortfolioRawEndToEnd, RawAndHeifPhotosArePrintedFromTheServicesDecode) {
  CoreServiceProcess service;
  QDir(service.dataDir()).removeRecursively();
  ASSERT_TRUE(service.start()) << service.output().toStdString();
  const QString root = Paths::home() + QStringLiteral("/Pictures/Book");
  QDir(root).removeRecursively();
  QDir().mkpath(root);
  QStringList handed;
  handed << root + QStringLiteral("/A.jpg");
  ASSERT_TRUE(fixtures::writeJpeg(handed.back(), 600, 400, {.dateTimeOriginal = QStringLiteral("2024:08:03 07:41:09")}));
  // A sensor picture that develops into a warm red, 300 × 200.
  handed << root + QStringLiteral("/B.dng");
  std::vector<uint8_t> rgb(300 * 200 * 3);
  for (size_t i = 0; i < rgb.size(); i += 3) {
    rgb[i] = 200;
    rgb[i + 1] = 60;
    rgb[i + 2] = 40;
  }
  ASSERT_TRUE(fixtures::writeBayerDng(QFile::encodeName(handed.back()).toStdString(), rgb.data(), 300, 200, 1));
  const QByteArray heic = fixtures::heic(320, 240, 1, {});
  if (!heic.isEmpty()) {
    handed << root + QStringLiteral("/C.heic");
    ASSERT_TRUE(fixtures::writeFile(handed.back(), heic));
  }
  ASSERT_TRUE(service.scanFolder(root));

  QTemporaryDir out;
  PortfolioExportStore store(out.filePath(QStringLiteral("Portfolios")));
  QDir().mkpath(store.root());
  PortfolioExportForm form({QUuid::createUuid(), HandoffSource::gallerySelection, HandoffTarget::portfolio,
                            static_cast<int>(handed.size()), {}, {}},
                           service.baseUrl(), store);
  await(form.resolveWorks(handed));
  ASSERT_FALSE(form.hasResolveError()) << form.resolveError().toStdString();
  ASSERT_EQ(form.works().size(), static_cast<size_t>(handed.size())) << form.excludedSummary().toStdString();
  EXPECT_EQ(form.works()[1].pixelWidth, 300);
  EXPECT_EQ(form.works()[1].pixelHeight, 200);

  form.startExport();
  ASSERT_TRUE(runUntil([&] { return !store.isActive(); }, 120s));
  ASSERT_EQ(store.stateName(), QStringLiteral("done")) << store.error().toStdString();
  const QString book = readText(store.outputPath() + QStringLiteral("/book.json"));
  EXPECT_FALSE(book.contains(QStringLiteral("照片无法读取"))) << "no plate is a placeholder";
  EXPECT_TRUE(book.contains(QStringLiteral("B.dng")));

  const QImage raw = previewOf(store.outputPath(), QStringLiteral("B"));
  ASSERT_FALSE(raw.isNull());
  const QColor developed = raw.pixelColor(raw.width() / 2, raw.height() / 2);
  EXPECT_GT(developed.red(), developed.green() + 80) << "the RAW's own colours";
  EXPECT_GT(developed.red(), developed.blue() + 80);
  if (!heic.isEmpty()) {
    EXPECT_FALSE(previewOf(store.outputPath(), QStringLiteral("C")).isNull());
  }
  ServiceHttp::network().clearConnectionCache();
}
