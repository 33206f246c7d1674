/*
 * Drives the cull widgets over a store that talks to a separately started service, so a click is
 * followed all the way to the sidecar files and the Trash. The fixture writes the shooting day and
 * opens a session on it; each case then builds the views it needs on that one store, which carries
 * the current photo and the decisions between them. Saves, image loading and hand-off run
 * asynchronously, so the cases wait for the matching state before they check a result. The last
 * case only takes pictures and is skipped unless a folder is given.
 */
#include "core/Paths.h"
#include "core/ServiceHttp.h"
#include "design/Appearance.h"
#include "cull/CullCompareView.h"
#include "cull/CullHandoffSheet.h"
#include "cull/CullLoupeView.h"
#include "cull/CullPhotoMenu.h"
#include "cull/CullRedesignedInspector.h"
#include "cull/CullShortcutSettings.h"
#include "cull/CullZoomSheet.h"
#include "cull/NativeCullStore.h"

#include "CoreServiceProcess.h"
#include "EventLoop.h"
#include "ManualClock.h"
#include "MediaFixtures.h"
#include "QStringPrinter.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using fixtures::Exif;

// The cull views over a real orvane-core and a generated shooting day: two bursts, the
// second in RAW+JPEG.
class CullViewsEndToEndTest : public ::testing::Test {
 protected:
  // The data folder is emptied before the service starts, so no session from an earlier case is
  // found. The store follows, then the photos, and the session last, because creating it reads the
  // folder.
  void SetUp() override {
    QDir(service.dataDir()).removeRecursively();
    ASSERT_TRUE(service.start()) << service.output().toStdString();
    storeOwner = std::make_unique<NativeCullStore>(service.baseUrl(), clock);
    root = Paths::home() + "/Pictures/Views";
    QDir(root).removeRecursively();
    for (int burst = 0; burst < 2; ++burst) {
      for (int frame = 0; frame < 3; ++frame) {
        // Burst and frame make up both name and time: burst 1, frame 2 is IMG_12, taken at
        // 11:00:02. An hour parts the bursts and a second the frames, which gives two groups of
        // three.
        const QString name = QString("IMG_%1%2").arg(burst).arg(frame);
        const QByteArray bytes =
            fixtures::jpeg(2400, 1600, Exif{QString("2024:09:14 1%1:00:0%2").arg(burst).arg(frame), "EOS R5"});
        ASSERT_TRUE(fixtures::writeFile(root + "/" + name + ".JPG", bytes));
        if (burst == 1) {
          ASSERT_TRUE(fixtures::writeFile(root + "/" + name + ".CR3", bytes));
        }
      }
    }
    await(store().createSession(root, "2024-09-14", ""));
    ASSERT_TRUE(store().current()) << store().errorMessage().value_or("").toStdString();
  }
  // The network manager is shared between the cases while each case starts its own service, so
  // connections to this one are dropped here.
  void TearDown() override { ServiceHttp::network().clearConnectionCache(); }

  CoreServiceProcess service;
  ManualClock clock;
  // Made once the service listens: its address holds the port.
  std::unique_ptr<NativeCullStore> storeOwner;
  // Valid only once SetUp has created the store.
  NativeCullStore& store() { return *storeOwner; }
  CullShortcutSettings shortcuts;
  QString root;
};

TEST_F(CullViewsEndToEndTest, ZoomShowsTheOriginalAtItsPixelSize) {
  CullZoomSheet sheet(store());
  ASSERT_TRUE(runUntil([&] { return !sheet.loading(); }, 30s));
  EXPECT_FALSE(sheet.failure());
  EXPECT_FALSE(sheet.usedPreview());
  // The size is that of the original and is already known while only a part of the image may have
  // been loaded.
  EXPECT_EQ(sheet.imagePixelSize(), QSize(2400, 1600));
  // The part in view comes first; the whole original follows for panning.
  EXPECT_TRUE(runUntil([&] { return sheet.image().size() == QSize(2400, 1600); }, 30s));
  EXPECT_FALSE(sheet.usedPreview());
}

TEST_F(CullViewsEndToEndTest, DecideInTheInspectorHandOffAndTrashFromTheLoupe) {
  CullLoupeView loupe(store(), shortcuts);
  loupe.resize(1400, 860);
  loupe.show();
  QApplication::processEvents();
  CullRedesignedInspector& inspector = *loupe.inspector();
  // Events are processed first so that the inspector has laid out its targets for the current
  // photo. The ASSERT leaves only this lambda: after a missing target the test itself goes on.
  auto click = [&](const QString& id) {
    QApplication::processEvents();
    const CullHitMap::Hit* hit = inspector.hits().find(id);
    ASSERT_TRUE(hit) << id.toStdString();
    QTest::mouseClick(&inspector, Qt::LeftButton, {}, hit->rect.center().toPoint());
  };
  const QString kept = store().currentPhoto()->path;
  // A RAW + JPEG pair shares "name.xmp"; a lone still's sidecar names its extension.
  const auto sidecarOf = [&](const QString& photo) {
    // IMG_10.JPG with a CR3 beside it gives IMG_10.xmp; IMG_00.JPG alone gives IMG_00.JPG.xmp.
    for (const CullPhoto& p : store().allPhotos()) {
      if (p.path == photo && !p.rawPath.isEmpty()) return QFileInfo(photo).path() + "/" + QFileInfo(photo).completeBaseName() + ".xmp";
    }
    return photo + ".xmp";
  };
  click("tile:pick");
  click("star:4");
  click("swatch:green");
  store().stepPhoto(1);
  const QString rejected = store().currentPhoto()->path;
  click("tile:reject");
  // Both photos' decisions must have been saved before the hand-off sheet is opened on them.
  ASSERT_TRUE(runUntil([&] { return !store().isSaving(); }, 20s));

  CullHandoffSheet sheet(store());
  sheet.show();
  ASSERT_TRUE(sheet.startButton()->isEnabled());
  QTest::mouseClick(sheet.startButton(), Qt::LeftButton);
  ASSERT_TRUE(runUntil([&] { return sheet.body() == "report"; }, 30s)) << store().errorMessage().value_or("").toStdString();
  EXPECT_TRUE(store().handoffReport()->isClean());
  EXPECT_EQ(store().handoffReport()->selected, 1);
  EXPECT_EQ(store().handoffReport()->rejected, 1);
  EXPECT_TRUE(store().current()->isHandedOff());
  QFile sidecar(sidecarOf(kept));
  ASSERT_TRUE(sidecar.open(QIODevice::ReadOnly)) << sidecar.fileName().toStdString();
  const QByteArray xmp = sidecar.readAll();
  // XMP may write a simple property as an attribute or as an element, so either form is accepted.
  EXPECT_TRUE(xmp.contains("Rating=\"4\"") || xmp.contains("<xmp:Rating>4</xmp:Rating>")) << xmp.toStdString();
  // The reject carries the red label the sheet promises.
  QFile rejectedSidecar(sidecarOf(rejected));
  ASSERT_TRUE(rejectedSidecar.open(QIODevice::ReadOnly)) << rejectedSidecar.fileName().toStdString();
  const QByteArray rejectedXmp = rejectedSidecar.readAll();
  EXPECT_TRUE(rejectedXmp.contains("Label=\"Red\"") || rejectedXmp.contains("<xmp:Label>Red</xmp:Label>")) << rejectedXmp.toStdString();

  // The loupe's context menu asks for the Trash; confirming moves the photo there.
  store().focusPhotoInSession(*store().current()->groups[0].photo(rejected));
  QMenu* menu = CullPhotoMenu::build(store(), *store().currentPhoto(), &loupe);
  // Found by object name, so the check does not depend on the menu's wording.
  QAction* trash = menu->findChild<QAction*>("trash");
  ASSERT_TRUE(trash);
  trash->trigger();
  // Triggering the action only records a request; the file is moved after confirmTrash().
  ASSERT_TRUE(store().pendingTrash());
  store().confirmTrash();
  ASSERT_TRUE(runUntil([&] { return !store().isTrashing(); }, 30s));
  const QString trashFolder = qEnvironmentVariable("XDG_DATA_HOME") + "/Trash";
  EXPECT_TRUE(QFile::exists(trashFolder + "/files/" + QFileInfo(rejected).fileName()));
  EXPECT_FALSE(QFile::exists(rejected));
  // The selection moved on to a photo that still exists.
  ASSERT_TRUE(store().currentPhoto());
  EXPECT_NE(store().currentPhoto()->path, rejected);
  delete menu;
}

// Pictures of the views for looking at by hand: ORVANE_SNAPSHOT_DIR=<folder>.
TEST_F(CullViewsEndToEndTest, Snapshots) {
  const QString out = qEnvironmentVariable("ORVANE_SNAPSHOT_DIR");
  if (out.isEmpty()) GTEST_SKIP() << "ORVANE_SNAPSHOT_DIR not set";
  // Pictures only, checking nothing: the pauses let images and fades finish for the eye.
  QDir().mkpath(out);
  // Gives the current photo a flag, stars and a colour, so the pictures show them.
  store().setFlag("pick");
  store().setRating(3);
  store().setColor("purple");
  for (const QString mode : {"light", "dark"}) {
    // The setting is shared by the whole program and dark comes last, so the zoom and hand-off
    // pictures below are dark.
    Appearance::shared().setMode(mode);
    {
      CullLoupeView loupe(store(), shortcuts);
      loupe.resize(1440, 900);
      loupe.show();
      // The result is not checked: if the image does not come within 20 s, the picture is taken
      // anyway.
      runUntil([&] { return loupe.imageShown(); }, 20s);
      runFor(800ms);
      loupe.grab().save(out + "/loupe-" + mode + ".png");
    }
    {
      CullCompareView compare(store(), shortcuts);
      compare.resize(1440, 900);
      compare.show();
      runFor(1500ms);
      compare.grab().save(out + "/compare-" + mode + ".png");
    }
  }
  CullZoomSheet zoom(store());
  zoom.show();
  runUntil([&] { return !zoom.loading(); }, 20s);
  runFor(300ms);
  zoom.grab().save(out + "/zoom.png");
  CullHandoffSheet sheet(store());
  sheet.show();
  runFor(300ms);
  sheet.grab().save(out + "/handoff-form.png");
  // Starts a real hand-off, after which the sheet shows its report, so the form has to be grabbed
  // before this click.
  QTest::mouseClick(sheet.startButton(), Qt::LeftButton);
  runUntil([&] { return sheet.body() == "report"; }, 20s);
  runFor(300ms);
  sheet.grab().save(out + "/handoff-report.png");
}

}  // namespace
