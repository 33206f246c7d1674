// Renders the decorative pieces in both appearances to <build>/design-gallery/effects-*.png
// for a visual check; the photo folders show real thumbnails through the thumbnail loader.

#include "EventLoop.h"
#include "FakeService.h"
#include "ManualClock.h"
#include "DesignCanvas.h"
#include "design/Appearance.h"
#include "design/DS.h"
#include "design/DSBorderBeamOverlay.h"
#include "design/DSFluidOrbView.h"
#include "design/DSFolderPalette.h"
#include "design/DSInlineAIStatusPill.h"
#include "design/DSInlineConfirmButton.h"
#include "design/DSOdometerCounter.h"
#include "design/DSPhotoFluidBackdropView.h"
#include "design/DSPhotoFolderView.h"
#include "design/DSShutterSparkBurstView.h"
#include "design/DSSilkRibbonTexture.h"
#include "design/DSStaticGrainOverlay.h"
#include "design/DSSurfaceFrame.h"
#include "design/DSThemePreviewSelector.h"
#include "photolibrary/PhotoLibraryImageProvider.h"
#include "thumbnails/ThumbnailLoader.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace std::chrono_literals;

namespace {

// A photo-like picture: a sky over a landscape in the given colours.
QByteArray photo(QColor sky, QColor ground) {
  // The JPEG comes out at 360 by 240 and differs from photo to photo only in its two colours, so
  // each thumbnail can be recognised in the finished picture.
  QImage image(360, 240, QImage::Format_RGB32);
  QPainter p(&image);
  QLinearGradient g(0, 0, 0, 240);
  g.setColorAt(0, sky.lighter(130));
  g.setColorAt(0.55, sky);
  // The stops at 0.55 and 0.56 sit about 2 px apart (y 132 and 134.4 of 240), which turns the
  // gradient into a sharp horizon instead of a blend.
  g.setColorAt(0.56, ground);
  g.setColorAt(1, ground.darker(140));
  p.fillRect(image.rect(), g);
  p.setBrush(QColor(255, 236, 200));
  p.setPen(Qt::NoPen);
  p.drawEllipse(QPointF(260, 70), 26, 26);
  // Painting ends before the image is encoded, so the painter no longer holds the image when save
  // reads it.
  p.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG", 90);
  return bytes;
}

// Answers every request with no data, so a picture that appears in these tests must have come from
// the fake service.
class NoPhotoLibrary final : public PhotoLibraryImageProvider {
 public:
  std::optional<QByteArray> jpegData(const QString&, int) override { return std::nullopt; }
};

// The order matters: SetUpTestSuite pairs path i with picture i. The plus sign in the second path
// is a character that form-style query decoding would turn into a space.
QStringList photos() {
  return {QStringLiteral("/photos/2024/lake.jpg"), QStringLiteral("/photos/2024/dusk+1.jpg"),
          QStringLiteral("/photos/2024/shore.jpg")};
}

// The service and loader are made once for the suite and shared by its tests. The two accessors
// are public because folderView, a free function, needs them; they are usable only between
// SetUpTestSuite and TearDownTestSuite.
class DesignEffectsGallery : public ::testing::Test {
 public:
  static ThumbnailLoader* loader() { return loader_; }
  static QUrl baseUrl() { return service_->baseUrl(); }

 protected:
  static void SetUpTestSuite() {
    service_ = new FakeService;
    // Each photo its own picture, by the path it is asked for, whatever order the loads go in.
    const std::vector<FakeService::Reply> pictures{
        {200, photo(QColor(80, 140, 220), QColor(70, 120, 60)), 0ms, "image/jpeg"},
        {200, photo(QColor(240, 150, 90), QColor(90, 60, 50)), 0ms, "image/jpeg"},
        {200, photo(QColor(150, 200, 210), QColor(200, 180, 140)), 0ms, "image/jpeg"}};
    const QStringList paths = photos();
    for (qsizetype i = 0; i < paths.size(); ++i) {
      service_->onQuery("GET", "api/thumbnail", {{"path", paths[i]}}, pictures[size_t(i)]);
    }
    // The endpoint also gets a reply that names no path, using the third picture.
    service_->on("GET", "api/thumbnail", pictures.back());
    // The directory, clock and photo library are static members, so they outlive the loader, which
    // TearDownTestSuite deletes.
    loader_ = new ThumbnailLoader(dir_.filePath(QStringLiteral("thumbs")), clock_, photoLibrary_);
  }
  static void TearDownTestSuite() {
    // The loader goes before the service whose address its requests use.
    delete loader_;
    delete service_;
  }
  // The appearance is shared by the whole process, so a mode set by one test would otherwise carry
  // over into the next.
  void TearDown() override { Appearance::shared().setMode(QStringLiteral("system")); }

  static inline QTemporaryDir dir_;
  static inline ManualClock clock_;
  static inline NoPhotoLibrary photoLibrary_;
  static inline FakeService* service_ = nullptr;
  static inline ThumbnailLoader* loader_ = nullptr;
};

// A folder whose cards load through the suite's loader, in place of the program's shared one,
// from the fake service.
DSPhotoFolderView* folderView(const QStringList& paths, QSizeF size = {176, 120}) {
  // Dereferences the suite's service through baseUrl(), so it can be called only once the suite is
  // set up.
  auto* folder = new DSPhotoFolderView(paths, size);
  folder->setThumbnailSource(DesignEffectsGallery::loader(), DesignEffectsGallery::baseUrl());
  return folder;
}

// The mode is part of the file name, so the light and dark pictures don't overwrite each other,
// for example effects-controls-dark.png. A failed ASSERT here returns from this helper only; the
// calling test is marked failed but runs on.
void save(QWidget* widget, const QString& name, const char* mode) {
  const QImage image = widget->grab().toImage();
  const QString file = QStringLiteral("%1/effects-%2-%3.png").arg(galleryDir(), name, QString::fromLatin1(mode));
  ASSERT_TRUE(image.save(file)) << file.toStdString();
}

}  // namespace

TEST_F(DesignEffectsGallery, ControlsAndSelector) {
  for (const char* mode : {"light", "dark"}) {
    // The mode is set before the canvas is built, so the widgets are created under the appearance
    // they are pictured in.
    Appearance::shared().setMode(QString::fromLatin1(mode));
    DSInlineConfirmButton* armed = nullptr;
    auto host = canvas([&](QVBoxLayout* v) {
      auto* counter = new DSOdometerCounter(1234);
      row(v, 16, {new DSFluidOrbView(22), new DSFluidOrbView(15, false), new DSFluidOrbView(40), counter});
      row(v, 16, {new DSInlineAIStatusPill(QStringLiteral("正在识别场景"), 0.426, true),
              new DSInlineAIStatusPill(QStringLiteral("场景识别已暂停"), 0.426, false)});
      armed = new DSInlineConfirmButton(QStringLiteral("删除"), QStringLiteral("确认删除"));
      row(v, 16, {new DSInlineConfirmButton(QStringLiteral("移到回收站"), QStringLiteral("确认")), armed});
      // Only the second button is clicked, so the picture shows the resting and the armed form
      // side by side.
      QTest::mouseClick(armed, Qt::LeftButton, {}, armed->mainButtonRect().center().toPoint());
      auto* selector = new DSThemePreviewSelector;
      // The selection is the same in both pictures, whatever appearance the loop is rendering.
      selector->setMode(QStringLiteral("dark"));
      v->addWidget(selector);
    });
    // The arming comes to rest.
    ASSERT_TRUE(armed);
    // isArmed alone can hold while the button is still moving; waiting for isSettled as well keeps
    // a half-finished transition out of the picture.
    ASSERT_TRUE(runUntil([&] { return armed->isArmed() && armed->isSettled(); }));
    save(host.get(), QStringLiteral("controls"), mode);
  }
}

TEST_F(DesignEffectsGallery, PhotoFoldersWithRealThumbnails) {
  for (const char* mode : {"light", "dark"}) {
    Appearance::shared().setMode(QString::fromLatin1(mode));
    DSPhotoFolderView* withPhotos = nullptr;
    DSPhotoFolderView* open = nullptr;
    auto host = canvas(
        [&](QVBoxLayout* v) {
          withPhotos = folderView(photos());
          withPhotos->setBadgeText(QStringLiteral("128 张"));
          withPhotos->setSubBadgeText(QStringLiteral("2024-06"));
          withPhotos->setFolderPalette(DSFolderPalette::forSeed(QStringLiteral("DCIM")));
          open = folderView(photos());
          open->setOpen(true);
          open->setBadgeText(QStringLiteral("旅行"));
          // An empty seed with the amber preference set gives AmberGlass.
          open->setFolderPalette(DSFolderPalette::forSeed(QString(), true));
          // With 64 px of width this one falls below the 80 px limit and takes the small form; its
          // empty path list gives it no photos to load.
          auto* small = folderView({}, {64, 46});
          small->setFolderPalette(DSFolderPalette::SageMist);
          row(v, 8, {withPhotos, open, small});
          QList<QWidget*> palettes;
          for (const DSFolderPalette palette : DSFolderPalette::allCases()) {
            auto* folder = folderView({}, {96, 66});
            folder->setFolderPalette(palette);
            folder->setBadgeText(QStringLiteral("空"));
            palettes.push_back(folder);
          }
          auto* h = row(v, 4, {});
          // Index count() - 1 is that of the row's last item, so each folder goes in just before
          // it: that item stays last and the folders keep the order of allCases.
          for (QWidget* w : palettes) h->insertWidget(h->count() - 1, w);
        },
        720);
    // The wait covers three leaf images in each of two folders as well as the opening.
    ASSERT_TRUE(runUntil([&] {
      for (int i = 0; i < 3; ++i)
        if (withPhotos->leafImage(i).isNull() || open->leafImage(i).isNull()) return false;
      // The first test rejects an unfinished opening, the second an overshoot: a progress of 1.02
      // passes the first and fails the second.
      return open->openProgress() > 0.999 && std::abs(open->openProgress() - 1) < 1e-3;
    }, 10s));
    drainEvents();
    save(host.get(), QStringLiteral("folders"), mode);

    // The front card shows its photo: its middle is photo colour, not the white card.
    const QImage image = withPhotos->grab().toImage();
    const QRectF f = withPhotos->folderRect();
    // The sample lies on the vertical centre line, a fifth of the way down the folder. Widget
    // coordinates serve directly as image pixels, which holds for a grab at device pixel ratio 1.
    const QColor middle = image.pixelColor(QPointF(f.center().x(), f.top() + 0.2 * f.height()).toPoint());
    // A white card has 255 in its lowest channel and fails; a photo colour such as (150, 200, 210)
    // has 150 and passes.
    EXPECT_LT(std::min({middle.red(), middle.green(), middle.blue()}), 200) << middle.name().toStdString();
  }
}

TEST_F(DesignEffectsGallery, BackdropBeamSparksAndGrain) {
  for (const char* mode : {"light", "dark"}) {
    Appearance::shared().setMode(QString::fromLatin1(mode));
    const bool light = qstrcmp(mode, "light") == 0;
    DSShutterSparkBurstView* sparks = nullptr;
    DSSurfaceFrame* card = nullptr;
    auto host = canvas(
        [&](QVBoxLayout* v) {
          auto* silk = new DSPhotoFluidBackdropView(true);
          silk->setFixedSize(320, 200);
          // The last two arguments are the light flag and whether the silk ribbons show, so one
          // backdrop is pictured with ribbons and the other without.
          silk->updateColors(light ? QColor(246, 240, 232) : QColor(18, 16, 20), QColor(236, 140, 80), QColor(90, 130, 210),
                             QColor(200, 110, 160), light, true);
          auto* plain = new DSPhotoFluidBackdropView(false);
          plain->setFixedSize(320, 200);
          plain->updateColors(light ? QColor(240, 242, 246) : QColor(14, 18, 24), QColor(80, 160, 200), QColor(40, 90, 120),
                              QColor(150, 200, 170), light, false);
          new DSStaticGrainOverlay(0.5, plain);  // strong, to be seen in the picture
          // The overlay is a child of the backdrop but in no layout, so it has to be given the
          // backdrop's 320 by 200 by hand.
          plain->findChild<DSStaticGrainOverlay*>()->resize(320, 200);
          row(v, 12, {silk, plain});

          card = new DSSurfaceFrame(DSSurface::heroCard());
          card->setFixedSize(300, 120);
          DSBorderBeamOverlay::install(card);
          sparks = new DSShutterSparkBurstView;
          sparks->setFixedSize(200, 120);
          row(v, 24, {card, sparks});
        },
        700);
    // The textures don't depend on the appearance, so one sheet is enough. Its width is 320 + 20 +
    // 320, with the second texture starting at 340.
    if (light) {  // the two silk textures as they are, on black
      QImage sheet(660, 320, QImage::Format_RGB32);
      sheet.fill(Qt::black);
      QPainter p(&sheet);
      p.drawImage(0, 0, DSSilkRibbonTexture::ribbonA());
      p.drawImage(340, 0, DSSilkRibbonTexture::ribbonB());
      p.end();
      ASSERT_TRUE(sheet.save(galleryDir() + QStringLiteral("/effects-silk-textures.png")));
    }
    // Triggered only after the canvas is built, because a burst on a view without a usable size is
    // dropped. Each pass makes a new view, so token 1 counts as new both times.
    sparks->setTriggerToken(1);
    runFor(120ms);  // the picture catches the sparks in flight: a moment of the burst, nothing awaited
    save(host.get(), QStringLiteral("backdrops"), mode);

    // The beam lights a stretch of the border, not all of it.
    const QImage beam = card->grab().toImage();
    // The inset of 24 px at each end keeps the samples off the rounded corners. A surface 300 px
    // wide leaves 252 columns, or 504 samples over the two rows, of which fewer than 252 may be
    // lit.
    const QRect edge = card->surfaceRect().toRect().adjusted(24, 1, -24, -2);
    int lit = 0;
    int total = 0;
    for (int x = edge.left(); x <= edge.right(); ++x) {
      for (int y : {edge.top(), edge.bottom()}) {
        const QColor c = beam.pixelColor(x, y);
        ++total;
        // Lit means clearly warm: (200, 120, 80) counts because 200 exceeds 80 + 40, while a
        // neutral grey has equal channels and does not.
        if (c.red() > c.blue() + 40) ++lit;
      }
    }
    EXPECT_GT(lit, 0);
    EXPECT_LT(lit, total / 2);
  }
}
