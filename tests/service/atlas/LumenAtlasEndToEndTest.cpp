#include "atlas/NativeLumenAtlasStore.h"

#include "core/NativeEngine.h"
#include "core/Paths.h"
#include "core/ServiceHttp.h"
#include "gallery/NativeGalleryStore.h"

#include "CoreServiceProcess.h"
#include "EventLoop.h"
#include "MediaFixtures.h"
#include "QStringPrinter.h"
#include "TestEngine.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QNetworkAccessManager>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using fixtures::Exif;

// The yearbook over a real orvane-core and a scanned library of three cameras over two
// years, with photos that carry no EXIF at all.
class LumenAtlasEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QFile::remove(Paths::dataDir() + "/native-gallery-snapshot.json");
    QDir(service.dataDir()).removeRecursively();
    ASSERT_TRUE(service.start()) << service.output().toStdString();
    root = Paths::home() + "/Pictures";
    QDir(root).removeRecursively();
    const auto shoot = [this](const QString& name, const QString& date, const char* model) {
      ASSERT_TRUE(fixtures::writeJpeg(root + "/" + name, 120, 80, Exif{date, QString::fromLatin1(model)}));
    };
    for (int i = 0; i < 3; ++i) shoot(QStringLiteral("Fuji/F%1.jpg").arg(i), QStringLiteral("2023:05:0%1 10:00:00").arg(i + 1), "X-T5");
    for (int i = 0; i < 2; ++i) shoot(QStringLiteral("Canon/C%1.jpg").arg(i), QStringLiteral("2024:02:01 09:00:00"), "Canon EOS R5");
    shoot(QStringLiteral("Phone/P0.jpg"), QStringLiteral("2024:03:03 12:00:00"), "iPhone 15 Pro");
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(fixtures::writeJpeg(root + QStringLiteral("/Plain/N%1.jpg").arg(i), 60, 60));
    ASSERT_TRUE(service.scanFolder(root));
  }
  void TearDown() override { ServiceHttp::network().clearConnectionCache(); }

  CoreServiceProcess service;
  QString root;
  QTemporaryDir logs;
};

TEST_F(LumenAtlasEndToEndTest, ArcsComeFromTheLibraryAndTheirFilmFromTheService) {
  NativeEngine engine(engineOptionsOver(service.baseUrl(), logs.path()));
  engine.start();
  ASSERT_TRUE(runUntil([&] { return engine.phase().isReady() && !engine.stats().sources.isEmpty(); }, 20s));

  // Before the gallery has loaded anything the arcs are the engine's sources, and each arc's
  // film comes from the service filtered by that source.
  NativeGalleryStore unloaded(service.baseUrl());
  NativeLumenAtlasStore early(engine, unloaded);
  early.setDimension(LumenDimension::camera);
  ASSERT_TRUE(early.distribution().fromSources);
  ASSERT_FALSE(early.segments().empty());
  for (const LumenSegment& arc : early.segments()) {
    early.clickSegment(arc.id);
    ASSERT_TRUE(runUntil([&] { return !early.filmStacks().empty() && early.filmStacks().front().source == arc.id; }, 10s))
        << arc.id.toStdString();
    for (const GalleryStack& stack : early.filmStacks()) EXPECT_EQ(stack.source, arc.id);
  }

  NativeGalleryStore gallery(service.baseUrl());
  gallery.reload();
  ASSERT_TRUE(runUntil([&] { return !gallery.isLoading() && gallery.facets().cameras.has_value(); }, 20s));
  NativeLumenAtlasStore store(engine, gallery);
  store.setDimension(LumenDimension::camera);
  const auto segments = store.segments();
  ASSERT_EQ(segments.size(), 3u);
  EXPECT_EQ(segments[0].id, QStringLiteral("X-T5"));
  EXPECT_EQ(segments[0].count, 3);
  EXPECT_EQ(segments[1].id, QStringLiteral("Canon EOS R5"));
  EXPECT_EQ(segments[2].id, QStringLiteral("iPhone 15 Pro"));
  for (const LumenSegment& arc : segments) {
    store.clickSegment(arc.id);
    ASSERT_TRUE(runUntil([&] { return !store.filmStacks().empty() && store.filmStacks().front().camera == arc.id; }, 10s))
        << arc.id.toStdString();
    EXPECT_EQ(static_cast<qint64>(store.filmStacks().size()), arc.count);
    for (const GalleryStack& stack : store.filmStacks()) EXPECT_EQ(stack.camera, arc.id);
  }

  store.setDimension(LumenDimension::year);
  QStringList years;
  for (const LumenSegment& arc : store.segments()) years << arc.id;
  EXPECT_TRUE(years.contains(QStringLiteral("2023")));
  EXPECT_TRUE(years.contains(QStringLiteral("2024")));

  // The poster's film is the service's own thumbnails.
  store.setDimension(LumenDimension::camera);
  ASSERT_TRUE(runUntil([&] { return store.filmStacks().size() == 3; }, 10s));
  ASSERT_TRUE(runUntil([&] { return !store.heroImage().isNull(); }, 10s));
  const std::optional<QByteArray> png = await(store.renderPoster(false));
  ASSERT_TRUE(png);
  EXPECT_EQ(QImage::fromData(*png, "PNG").size(), QSize(1200, 1600));
}

}  // namespace
