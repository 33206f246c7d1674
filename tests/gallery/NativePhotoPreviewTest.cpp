#include "gallery/NativePhotoPreview.h"

#include "gallery/NativeVideoQuickLookPlayer.h"

#include "gallery/PreviewFilmstripView.h"
#include "gallery/PreviewHeaderTitle.h"
#include "gallery/PreviewInspectorView.h"
#include "gallery/PhotoRGBHistogramView.h"
#include "gallery/PreviewNavButton.h"
#include "gallery/StudioPreviewCanvas.h"
#include "design/DSPillButton.h"

#include "GalleryPageFixture.h"
#include "Settle.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

#include <qcoro/qcorotimer.h>

#include <map>

namespace {

// Pictures by file and size; the rest fail. Each may take a while.
struct FakeImages {
  struct Reply {
    QColor color;
    int delayMs = 0;
  };
  std::map<QString, Reply> replies;
  std::vector<QUrl> asked;
  size_t answered = 0;
  std::map<QString, QColor> cached;

  static QString key(const QUrl& url) {
    const QUrlQuery q(url);
    return q.queryItemValue("path", QUrl::FullyDecoded) + "@" + q.queryItemValue("size") + (q.hasQueryItem("rawfix") ? "+raw" : "");
  }
  QCoro::Task<QImage> load(QUrl url) {
    asked.push_back(url);
    const auto it = replies.find(key(url));
    if (it == replies.end()) {
      ++answered;
      co_return QImage();
    }
    const Reply reply = it->second;
    if (reply.delayMs > 0) {
      QCoro::Task<> waiting = QCoro::sleepFor(std::chrono::milliseconds(reply.delayMs));
      co_await std::move(waiting);
    }
    ++answered;
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(reply.color);
    co_return image;
  }
  QImage cachedImage(const QUrl& url) const {
    const auto it = cached.find(key(url));
    if (it == cached.end()) return {};
    QImage image(24, 18, QImage::Format_RGB32);
    image.fill(it->second);
    return image;
  }
  int count(const QString& k) const {
    return int(std::count_if(asked.begin(), asked.end(), [&](const QUrl& u) { return key(u) == k; }));
  }
};

QColor colorOf(const QImage& image) { return image.isNull() ? QColor() : image.pixelColor(0, 0); }

class NativePhotoPreviewTest : public GalleryPageFixture {
 protected:
  // A step's settling wait ends on its own timer: let it, so that no load is left suspended
  // when the test ends. The wait is due before a marker of its length started now.
  void TearDown() override {
    QObject marker;
    bool settled = false;
    QTimer::singleShot(NativePhotoPreview::kSettleMs, &marker, [&] { settled = true; });
    ASSERT_TRUE(runUntil([&] { return settled; }));
    settleLoads();
  }
  // Every picture asked for has come, and what it started has run.
  void settleLoads() {
    ASSERT_TRUE(runUntil([&] { return images.answered == images.asked.size(); }));
    ASSERT_TRUE(runUntilIdle());
  }

  NativePhotoPreview& open(int stackIndex, bool raw = false, int count = 6, int total = -1) {
    NativeGalleryStore& s = openStore(count, total);
    NativePhotoPreview::Loaders loaders;
    loaders.image = [this](QUrl url) { return images.load(std::move(url)); };
    loaders.cachedImage = [this](QUrl url) { return images.cachedImage(url); };
    loaders.status = [this](QUrl url) -> QCoro::Task<int> {
      const auto it = statuses.find(FakeImages::key(url));
      co_return it == statuses.end() ? 404 : it->second;
    };
    loaders.exif = [this](QString path) -> QCoro::Task<PhotoExifSummary> {
      exifAsked.push_back(path);
      co_return PhotoExifSummary{.lensModel = path};
    };
    NativePhotoPreview::Callbacks callbacks{
        .reveal = [this](const GalleryStack& st) { revealed << st.stackId; },
        .revealRaw = [this](const GalleryStack& st) { revealedRaw << st.stackId; },
        .trash = [this](const GalleryStack& st) { trashed << st.stackId; },
        .editTime = [this](const GalleryStack& st) { timeEdited << st.stackId; },
        .close = [this] { ++closes; },
        .keyGateOpen = [this] { return gateOpen; }};
    preview = std::make_unique<NativePhotoPreview>(s.stacks()[size_t(stackIndex)], s, raw, callbacks, loaders);
    preview->resize(1200, 800);
    preview->show();
    return *preview;
  }
  void settleAssets() {
    ASSERT_TRUE(runUntil([&] { return !preview->isLoadingImage() && !preview->histogramData().isEmpty(); }))
        << preview->assetIdentity().toStdString();
  }
  bool key(int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent event(QEvent::KeyPress, k, modifiers);
    return preview->handleKey(event);
  }

  FakeImages images;
  std::map<QString, int> statuses;  // the service's answer where no image came; 404 when not set
  std::vector<QString> exifAsked;
  QStringList revealed, revealedRaw, trashed, timeEdited;
  int closes = 0;
  bool gateOpen = true;
  std::unique_ptr<NativePhotoPreview> preview;
};

TEST_F(NativePhotoPreviewTest, OpensWithTheLargeImageExifAndHistogram) {
  images.cached["/lib/s1.jpg@480"] = Qt::gray;
  images.replies["/lib/s1.jpg@2400"] = {Qt::red, 40};
  NativePhotoPreview& p = open(1);
  // The grid's copy at once, marked as such, while the large one loads.
  EXPECT_EQ(colorOf(p.jpgImage()), QColor(Qt::gray));
  EXPECT_TRUE(p.canvas().usesFallback());
  EXPECT_TRUE(p.isLoadingImage());
  settleAssets();
  EXPECT_EQ(colorOf(p.jpgImage()), QColor(Qt::red));
  EXPECT_FALSE(p.canvas().usesFallback());
  EXPECT_EQ(p.exifSummary().lensModel, "/lib/s1.jpg");
  EXPECT_EQ(p.histogramData().red.size(), 64);
  EXPECT_DOUBLE_EQ(p.histogramData().red[63], 1.0);  // pure red
  EXPECT_EQ(p.inspector().pathText(), "/lib/s1.jpg");
  EXPECT_EQ(p.title().fileName(), "s1.jpg");
  EXPECT_FALSE(p.title().badge());
  EXPECT_FALSE(p.rawPill().isVisibleTo(&p));
  EXPECT_EQ(images.count("/lib/s1.jpg@480"), 0);
}

TEST_F(NativePhotoPreviewTest, FallsBackToTheSmallImageAndShowsTheHintWhenNothingLoads) {
  images.replies["/lib/s0.jpg@480"] = {Qt::blue};
  NativePhotoPreview& p = open(0);
  settleAssets();
  EXPECT_EQ(colorOf(p.jpgImage()), QColor(Qt::blue));
  EXPECT_TRUE(p.canvas().usesFallback());
  EXPECT_DOUBLE_EQ(p.histogramData().blue[63], 1.0);

  p.selectPreviewStack(store->stacks()[1]);  // nothing loads for s1
  ASSERT_TRUE(runUntil([&] { return !p.isLoadingImage(); }));
  EXPECT_TRUE(p.jpgImage().isNull());
  EXPECT_EQ(p.canvas().content(), StudioPreviewCanvas::Content::Failure);
  EXPECT_EQ(p.canvas().failureHint(), "文件可能已被移动或删除，无法读取原图");
  ASSERT_TRUE(runUntil([&] { return images.count("/lib/s1.jpg@480") == 1; }));
  // No picture, no histogram: the panel keeps its one text.
  EXPECT_TRUE(p.histogramData().red.isEmpty());

  // A file the service cannot decode says so.
  statuses["/lib/s2.jpg@2400"] = 415;
  p.selectPreviewStack(store->stacks()[2]);
  ASSERT_TRUE(runUntil([&] { return !p.isLoadingImage(); }));
  EXPECT_EQ(p.canvas().failureHint(), "这个文件无法解码，可能已损坏或不是受支持的格式");
  EXPECT_TRUE(p.histogramData().red.isEmpty());
}

// A video plays in the preview itself, and the inspector calls it a video, with its length,
// its time as people write it, its size and where it was shot.
TEST_F(NativePhotoPreviewTest, AVideoPlaysInPlaceWithTheRightLabels) {
  images.replies["/lib/s0.jpg@2400"] = {Qt::red};
  NativePhotoPreview& p = open(0);
  settleAssets();
  EXPECT_FALSE(p.videoPlayer());
  GalleryStack clip;
  clip.stackId = "clip";
  clip.displayPhoto.filePath = "/lib/clip.MP4";
  clip.displayPhoto.fileName = "clip.MP4";
  clip.displayPhoto.mediaType = "video";
  clip.displayPhoto.durationSec = 65;
  clip.displayPhoto.fileSize = 49152;
  clip.displayPhoto.captureTime = "2025:03:30 11:49:58";
  clip.displayPhoto.latitude = 31.2304;
  clip.displayPhoto.longitude = 121.4737;
  clip.source = "相机";
  p.selectPreviewStack(clip);
  ASSERT_TRUE(p.videoPlayer());
  EXPECT_TRUE(p.videoPlayer()->isVisibleTo(&p));
  EXPECT_EQ(p.videoPlayer()->videoURL(), QUrl::fromLocalFile("/lib/clip.MP4"));
  EXPECT_FALSE(p.canvas().isVisibleTo(&p));
  EXPECT_FALSE(p.zoomPill().isVisibleTo(&p));
  EXPECT_EQ(p.title().badge(), "▶ 1:05");
  const auto rows = PreviewInspectorView::captureRows(clip, false, false, {});
  auto value = [&](const QString& label) {
    for (const auto& row : rows) {
      if (row.label == label) return row.value;
    }
    return QString("(none)");
  };
  EXPECT_EQ(value("正在查看"), "视频");
  EXPECT_EQ(value("时长"), "1:05");
  EXPECT_EQ(value("拍摄时间"), "2025:03:30 11:49:58");
  EXPECT_EQ(value("拍摄位置"), "31.2304°N  121.4737°E");
  EXPECT_EQ(value("文件大小"), "0.0 MB");
  EXPECT_EQ(value("来源"), "相机");

  // Back on a photo, the player goes and the picture returns.
  p.selectPreviewStack(store->stacks()[1]);
  EXPECT_FALSE(p.videoPlayer()->isVisibleTo(&p));
  EXPECT_TRUE(p.canvas().isVisibleTo(&p));
  EXPECT_EQ(PreviewInspectorView::captureRows(store->stacks()[1], false, false, {})[0].value, "JPG 预览");
}

TEST_F(NativePhotoPreviewTest, RawIsAskedForOnlyWhenShownOrComparedWithRawFixLast) {
  images.replies["/lib/s2.jpg@2400"] = {Qt::green};
  images.replies["/lib/s2.ARW@2400+raw"] = {Qt::blue, 30};
  NativePhotoPreview& p = open(2);
  settleAssets();
  EXPECT_EQ(images.count("/lib/s2.ARW@2400+raw"), 0);
  EXPECT_EQ(p.title().badge(), "JPG + RAW");

  p.toggleRaw();
  EXPECT_EQ(p.activeFilePath(), "/lib/s2.ARW");
  EXPECT_EQ(p.title().fileName(), "s2.ARW");
  ASSERT_TRUE(runUntil([&] { return !p.rawImage().isNull(); }));
  const QUrl rawUrl = images.asked.back();
  const auto items = QUrlQuery(rawUrl).queryItems();
  ASSERT_EQ(items.size(), 3);
  EXPECT_EQ(items[2], std::make_pair(QString("rawfix"), QString("2")));
  EXPECT_EQ(exifAsked.back(), "/lib/s2.ARW");
  ASSERT_TRUE(runUntil([&] { return !p.histogramData().isEmpty() && p.histogramData().blue[63] == 1.0; }));

  // Comparing from the JPEG loads the RAW too, but the histogram stays on the JPEG.
  p.toggleRaw();
  p.toggleCompare();
  EXPECT_EQ(p.title().badge(), "JPG ⇄ RAW");
  ASSERT_TRUE(runUntil([&] { return !p.isLoadingImage() && !p.histogramData().isEmpty() && !p.rawImage().isNull(); }));
  ASSERT_TRUE(runUntil([&] { return p.histogramData().green[63] == 1.0; }));
  EXPECT_EQ(p.canvas().content(), StudioPreviewCanvas::Content::Comparison);
}

TEST_F(NativePhotoPreviewTest, AStackWhoseRawPathIsEmptyNeverAsksForRaw) {
  fake.on("GET", "api/gallery", GalleryJson::reply(GalleryJson::page(GalleryJson::stacks("e", 0, 2, [](auto& s, int) {
    s.rawInfo = {{"file_path", ""}, {"file_name", ""}};
    s.more = {{"has_raw", true}};
  }))));
  store = std::make_unique<NativeGalleryStore>(fake.baseUrl(), clock);
  store->reload();
  settle();
  ASSERT_TRUE(store->stacks()[0].hasRaw);
  images.replies["/lib/e0.jpg@2400"] = {Qt::red};
  preview = std::make_unique<NativePhotoPreview>(
      store->stacks()[0], *store, true, NativePhotoPreview::Callbacks{},
      NativePhotoPreview::Loaders{.image = [this](QUrl u) { return images.load(std::move(u)); },
                                  .cachedImage = [](QUrl) { return QImage(); },
                                  .exif = [this](QString path) -> QCoro::Task<PhotoExifSummary> {
                                    exifAsked.push_back(path);
                                    co_return PhotoExifSummary{};
                                  }});
  preview->show();
  ASSERT_TRUE(runUntil([&] { return !preview->isLoadingImage(); }));
  EXPECT_TRUE(preview->showingRaw());
  EXPECT_EQ(preview->activeFilePath(), "/lib/e0.jpg");
  EXPECT_EQ(preview->title().fileName(), "e0.jpg");
  EXPECT_EQ(exifAsked.back(), "/lib/e0.jpg");
  EXPECT_FALSE(preview->rawPreviewURL());
  for (const QUrl& u : images.asked) EXPECT_FALSE(QUrlQuery(u).hasQueryItem("rawfix"));
  // The histogram falls back to the JPEG.
  ASSERT_TRUE(runUntil([&] { return !preview->histogramData().isEmpty(); }));
  EXPECT_DOUBLE_EQ(preview->histogramData().red[63], 1.0);
}

TEST_F(NativePhotoPreviewTest, OnlyTheNewestLoadWrites) {
  // Stepping quickly: the slow first stack's results never land on the later one.
  images.replies["/lib/s0.jpg@2400"] = {Qt::red, 250};
  images.replies["/lib/s1.jpg@2400"] = {Qt::green, 250};
  images.replies["/lib/s3.jpg@2400"] = {Qt::blue, 10};
  NativePhotoPreview& p = open(0);
  p.navigatePreview(1);
  p.navigatePreview(2);
  EXPECT_EQ(p.currentStack().stackId, "s3");
  settleAssets();
  settleLoads();  // the slow first stack's picture too
  EXPECT_EQ(colorOf(p.jpgImage()), QColor(Qt::blue));
  EXPECT_DOUBLE_EQ(p.histogramData().blue[63], 1.0);
  // Stacks passed by before they settled are not asked for at all.
  EXPECT_EQ(images.count("/lib/s1.jpg@2400"), 0);

  // The same stack, RAW switched on and off quickly: the slow RAW load of the first switch
  // must not write its image or histogram after the second.
  images.replies["/lib/s5.jpg@2400"] = {Qt::green};
  images.replies["/lib/s5.ARW@2400+raw"] = {Qt::magenta, 200};
  p.selectPreviewStack(store->stacks()[5]);
  settleAssets();
  p.toggleRaw();
  ASSERT_TRUE(runUntil([&] { return images.count("/lib/s5.ARW@2400+raw") == 1; }));  // the RAW load is under way
  p.toggleRaw();
  ASSERT_TRUE(runUntil([&] { return !p.isLoadingImage(); }));
  settleLoads();
  EXPECT_TRUE(p.rawImage().isNull());
  EXPECT_DOUBLE_EQ(p.histogramData().green[63], 1.0);
  EXPECT_EQ(p.canvas().content(), StudioPreviewCanvas::Content::Single);
}

TEST_F(NativePhotoPreviewTest, NavigationStopsAtTheEndsAndPagesNearTheEnd) {
  NativePhotoPreview& p = open(0, false, 10, 40);
  EXPECT_FALSE(p.previousButton().isEnabled());
  EXPECT_TRUE(p.nextButton().isEnabled());
  EXPECT_TRUE(key(Qt::Key_Left));
  EXPECT_EQ(p.currentStack().stackId, "s0");
  EXPECT_TRUE(key(Qt::Key_Down));
  EXPECT_EQ(p.currentStack().stackId, "s1");
  EXPECT_EQ(fake.count("GET", "api/gallery"), 1);
  fake.on("GET", "api/gallery", GalleryJson::reply(GalleryJson::page(GalleryJson::stacks("s", 10, 10), 40)));
  p.navigatePreview(1);  // s2: within eight of the end
  ASSERT_TRUE(runUntil([&] { return store->stacks().size() == 20; }));
  p.navigatePreview(100);
  EXPECT_EQ(p.currentStack().stackId, "s19");
  EXPECT_FALSE(p.filmstrip().isHidden());
  EXPECT_EQ(p.filmstrip().currentStackID(), "s19");

  // Choosing the current stack changes nothing; another resets RAW, comparison and zoom.
  p.toggleZoom();
  ASSERT_EQ(p.zoomScale(), 2.0);
  p.selectPreviewStack(p.currentStack());
  EXPECT_EQ(p.zoomScale(), 2.0);
  p.selectPreviewStack(store->stacks()[2]);
  EXPECT_EQ(p.zoomScale(), 1.0);
  EXPECT_EQ(p.canvas().zoomScale(), 1.0);
  EXPECT_TRUE(p.histogramData().isEmpty());
}

TEST_F(NativePhotoPreviewTest, KeyGateZAndS) {
  NativePhotoPreview& p = open(2);
  EXPECT_TRUE(p.hasKeyMonitor());
  EXPECT_TRUE(key(Qt::Key_Z));
  EXPECT_EQ(p.zoomScale(), 2.0);
  EXPECT_EQ(p.zoomPill().text(), "适应");
  EXPECT_TRUE(key(Qt::Key_Z));
  EXPECT_EQ(p.zoomScale(), 1.0);
  EXPECT_EQ(p.zoomPill().text(), "放大 200%");
  // After the canvas's own double-click set 200 %, Z returns to fit.
  p.canvas().setImages(QImage(40, 30, QImage::Format_RGB32), {});
  QTest::mouseDClick(&p.canvas(), Qt::LeftButton, {}, p.canvas().rect().center());
  EXPECT_EQ(p.zoomScale(), 2.0);
  EXPECT_TRUE(key(Qt::Key_Z));
  EXPECT_EQ(p.zoomScale(), 1.0);

  // Comparing: Z is consumed and changes nothing; starting a comparison resets the zoom.
  p.toggleZoom();
  p.toggleCompare();
  EXPECT_EQ(p.zoomScale(), 1.0);
  EXPECT_TRUE(p.zoomPill().isHidden());
  EXPECT_TRUE(key(Qt::Key_Z));
  EXPECT_EQ(p.zoomScale(), 1.0);
  p.toggleCompare();

  // Modifiers, the gate and a text field let keys pass.
  for (Qt::KeyboardModifiers m : {Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier, Qt::MetaModifier,
                                  Qt::KeypadModifier}) {
    EXPECT_FALSE(key(Qt::Key_Z, m)) << int(m);
  }
  gateOpen = false;
  EXPECT_FALSE(key(Qt::Key_Z));
  EXPECT_FALSE(key(Qt::Key_Right));
  gateOpen = true;
  QLineEdit field;
  field.show();
  field.activateWindow();
  field.setFocus();
  ASSERT_TRUE(runUntil([&] { return QApplication::focusWidget() == &field; }));
  EXPECT_FALSE(key(Qt::Key_Z));
  field.hide();
  ASSERT_TRUE(runUntil([&] { return QApplication::focusWidget() != &field; }));
  EXPECT_EQ(p.zoomScale(), 1.0);

  // S passes outside batch selection and toggles the stack inside it.
  EXPECT_TRUE(p.selectPill().isHidden());
  EXPECT_FALSE(key(Qt::Key_S));
  store->setIsBatchSelecting(true);
  EXPECT_FALSE(p.selectPill().isHidden());
  EXPECT_EQ(p.selectPill().text(), "选择");
  EXPECT_TRUE(key(Qt::Key_S));
  EXPECT_TRUE(store->selectedIDs().contains("s2"));
  EXPECT_EQ(p.selectPill().text(), "已选 1");
  EXPECT_TRUE(key(Qt::Key_S));
  EXPECT_FALSE(store->selectedIDs().contains("s2"));

  p.hide();
  EXPECT_FALSE(p.hasKeyMonitor());
}

TEST_F(NativePhotoPreviewTest, ContextMenuHintsAndCallbacksFollowTheCurrentStack) {
  NativePhotoPreview& p = open(1);
  std::unique_ptr<QMenu> menu(p.buildContextMenu());
  EXPECT_FALSE(menu->findChild<QAction*>("revealRaw"));
  p.navigatePreview(1);  // s2 has RAW
  menu.reset(p.buildContextMenu());
  ASSERT_TRUE(menu->findChild<QAction*>("revealRaw"));
  menu->findChild<QAction*>("revealRaw")->trigger();
  menu->findChild<QAction*>("reveal")->trigger();
  QAction* trash = menu->findChild<QAction*>("trash");
  EXPECT_TRUE(trash->isEnabled());
  trash->trigger();
  menu->findChild<QAction*>("editTime")->trigger();
  EXPECT_EQ(timeEdited, QStringList{"s2"});
  EXPECT_EQ(revealedRaw, QStringList{"s2"});
  EXPECT_EQ(revealed, QStringList{"s2"});
  EXPECT_EQ(trashed, QStringList{"s2"});
  p.closePill().click();
  EXPECT_EQ(closes, 1);

  // Hints, first match wins.
  p.toggleRaw();
  EXPECT_EQ(p.failureHint(), "RAW 原片暂时无法解码；可以返回 JPG 预览。");
  fake.on("GET", "api/gallery", {500, "{}"});
  store->reload();
  ASSERT_TRUE(runUntil([&] { return store->errorMessage().has_value(); }));
  EXPECT_EQ(p.failureHint(), "本地服务未连接，暂时无法加载原图");
}

TEST_F(NativePhotoPreviewTest, FilmstripShowsFromTwoStacksAndSelects) {
  NativePhotoPreview& one = open(0, false, 1);
  EXPECT_TRUE(one.filmstrip().isHidden());
  preview.reset();
  NativePhotoPreview& p = open(0, false, 30);
  PreviewFilmstripView& strip = p.filmstrip();
  EXPECT_FALSE(strip.isHidden());
  EXPECT_EQ(strip.tileRect(0).width(), PreviewFilmstripView::kCurrentTileWidth);
  EXPECT_EQ(strip.tileRect(1).width(), PreviewFilmstripView::kTileWidth);
  // Only tiles in view ask for their thumbnail, at 180 pixels.
  ASSERT_TRUE(runUntil([&] { return images.count("/lib/s0.jpg@180") == 1; }));
  EXPECT_EQ(images.count("/lib/s29.jpg@180"), 0);
  const QPointF tile = strip.tileRect(3).center() - QPointF(strip.scrollOffset(), 0);
  QTest::mouseClick(&strip, Qt::LeftButton, {}, tile.toPoint());
  EXPECT_EQ(p.currentStack().stackId, "s3");
  // The mark springs from the old tile to the new one: both between their widths at first.
  EXPECT_LT(strip.markProgress(), 1);
  EXPECT_LT(strip.tileRect(3).width(), PreviewFilmstripView::kCurrentTileWidth);
  EXPECT_GT(strip.tileRect(0).width(), PreviewFilmstripView::kTileWidth);
  ASSERT_TRUE(runUntil([&] { return strip.markProgress() == 1; }, std::chrono::milliseconds(2000)));
  EXPECT_EQ(strip.tileRect(3).width(), PreviewFilmstripView::kCurrentTileWidth);
  EXPECT_EQ(strip.tileRect(0).width(), PreviewFilmstripView::kTileWidth);
  // The new current tile is scrolled to the middle, and the old picture fades out.
  ASSERT_TRUE(runUntil([&] { return !p.isFadingStack(); }));
  p.selectPreviewStack(store->stacks()[20]);
  EXPECT_TRUE(strip.isScrollAnimating());
  EXPECT_TRUE(p.isFadingStack());
  ASSERT_TRUE(runUntil([&] { return !p.isFadingStack(); }, std::chrono::milliseconds(2000)));
  ASSERT_TRUE(runUntil([&] { return !strip.isScrollAnimating() && strip.markProgress() == 1; }));
  EXPECT_NEAR(strip.tileRect(20).center().x() - strip.scrollOffset(), strip.width() / 2.0, 1.0);
}

}  // namespace
