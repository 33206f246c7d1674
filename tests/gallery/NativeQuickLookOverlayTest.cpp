#include "gallery/NativeQuickLookOverlay.h"
#include "gallery/NativeVideoQuickLookPlayer.h"
#include "gallery/QuickLookVideoPlayerHolder.h"

#include "GalleryPageFixture.h"

#include "design/Appearance.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {
QImage solid(QColor colour) {
  QImage image(6, 4, QImage::Format_RGB32);
  image.fill(colour);
  return image;
}
}  // namespace

// Quick look over a store of six stacks: s0 a photo with a RAW twin, s1 a video (flagged live
// as well), s2 a live photo, s3 to s5 photos.
class NativeQuickLookOverlayTest : public GalleryPageFixture {
 protected:
  void open(QSize window = {1600, 900}, QString videoPath = QStringLiteral("/lib/clip.mp4")) {
    Settings::shared().setValue(Appearance::kReduceMotionKey, true);  // no entrance: the panel at rest
    const QJsonArray stacks = GalleryJson::stacks("s", 0, 6, [videoPath](GalleryJson::Stack& s, int i) {
      s.displayMore = {{"width", 6000}, {"height", 4000}};
      if (i == 0) s.rawInfo = {{"file_path", "/lib/s0.ARW"}, {"file_name", "s0.ARW"}};
      if (i == 1) {
        s.path = videoPath;
        s.displayMore = {{"media_type", "video"}, {"duration_sec", 75.2}};
        s.more = {{"is_live_photo", true}, {"live_photo_video_path", "/lib/x.mov"}};
      }
      if (i == 2) s.more = {{"is_live_photo", true}, {"live_photo_video_path", "/lib/s2.mov"}};
    });
    fake.on("GET", "api/gallery", GalleryJson::reply(GalleryJson::page(stacks, 6)));
    store = std::make_unique<NativeGalleryStore>(fake.baseUrl(), clock);
    store->reload();
    ASSERT_TRUE(runUntil([&] { return store->stacks().size() == 6; }));
    GalleryPhotoSurfaces::QuickLookActions actions;
    actions.close = [this] { ++closes; };
    overlay = std::make_unique<NativeQuickLookOverlay>(*store, actions, [this](QUrl url) -> QCoro::Task<QImage> {
      asked << url;
      co_return solid(Qt::red);
    });
    overlay->resize(window);
    overlay->show();
  }
  void TearDown() override { Settings::shared().remove(Appearance::kReduceMotionKey); }
  const GalleryStack& at(int i) const { return store->stacks()[size_t(i)]; }

  std::unique_ptr<NativeQuickLookOverlay> overlay;
  QList<QUrl> asked;
  int closes = 0;
};

TEST_F(NativeQuickLookOverlayTest, TheToolbarAndContentFollowTheStack) {
  open();
  NativeQuickLookOverlay& q = *overlay;
  q.showStack(at(0));
  EXPECT_EQ(q.titleLabel().toolTip(), "s0.jpg");
  EXPECT_TRUE(q.rawBadge().isVisible());
  drainEvents();
  EXPECT_EQ(q.titleLabel().text(), "s0.jpg");
  EXPECT_LE(q.rawBadge().x() - q.titleLabel().geometry().right(), 8);  // the badge follows the name
  EXPECT_FALSE(q.videoBadge().isVisible());
  EXPECT_FALSE(q.liveToggle().isVisible());
  EXPECT_FALSE(q.isShowingVideo());
  // The 480-px picture first, then the 2400-px one.
  ASSERT_TRUE(runUntil([&] { return asked.size() >= 2 && !q.image().image().isNull(); }));
  EXPECT_EQ(q.image().url(), store->thumbnailURL("/lib/s0.jpg", 2400));
  EXPECT_EQ(asked.indexOf(store->thumbnailURL("/lib/s0.jpg", 480)), 0);

  // A video shows its length and never the live toggle, even when flagged live.
  q.showStack(at(1));
  EXPECT_FALSE(q.rawBadge().isVisible());
  EXPECT_TRUE(q.videoBadge().isVisible());
  EXPECT_EQ(q.videoBadge().text(), "▶ 1:15");
  EXPECT_FALSE(q.liveToggle().isVisible());
  EXPECT_TRUE(q.isShowingVideo());
  EXPECT_FALSE(q.video().isLivePhoto());
  EXPECT_EQ(q.video().videoURL(), QUrl::fromLocalFile("/lib/clip.mp4"));

  // A live photo plays its motion on request; a step returns to the still.
  q.showStack(at(2));
  EXPECT_FALSE(q.isShowingVideo());
  ASSERT_TRUE(q.liveToggle().isVisible());
  EXPECT_EQ(q.liveToggle().text(), "播放实况");
  q.liveToggle().click();
  EXPECT_TRUE(q.isPlayingLiveVideo());
  EXPECT_EQ(q.liveToggle().text(), "静态原图");
  EXPECT_TRUE(q.isShowingVideo());
  EXPECT_TRUE(q.video().isLivePhoto());
  EXPECT_EQ(q.video().videoURL(), QUrl::fromLocalFile("/lib/s2.mov"));
  q.showStack(at(2));  // the same stack again keeps the motion
  EXPECT_TRUE(q.isPlayingLiveVideo());
  q.showStack(at(3));
  EXPECT_FALSE(q.isPlayingLiveVideo());
  EXPECT_FALSE(q.isShowingVideo());
}

TEST_F(NativeQuickLookOverlayTest, TheBatchToggleShowsInBatchSelectionAndTogglesTheStack) {
  open();
  NativeQuickLookOverlay& q = *overlay;
  q.showStack(at(3));
  EXPECT_FALSE(q.batchToggle().isVisible());
  store->setIsBatchSelecting(true);
  ASSERT_TRUE(q.batchToggle().isVisible());
  EXPECT_EQ(q.batchToggle().text(), "选择");
  EXPECT_EQ(q.batchToggle().toolTip(), "把当前照片加入批量选择（S）");
  store->toggleSelection(at(0).stackId);
  q.batchToggle().click();
  EXPECT_TRUE(store->selectedIDs().contains(at(3).stackId));
  EXPECT_EQ(q.batchToggle().text(), "已选 2");
  EXPECT_EQ(q.batchToggle().toolTip(), "从批量选择中移除当前照片（S）");
  q.batchToggle().click();
  EXPECT_FALSE(store->selectedIDs().contains(at(3).stackId));
}

TEST_F(NativeQuickLookOverlayTest, PanelSizeOpenButtonBackdropAndNeighbours) {
  open({800, 600});
  NativeQuickLookOverlay& q = *overlay;
  q.showStack(at(4));
  EXPECT_EQ(q.panel().geometry().size(), QSize(752, 548));
  EXPECT_FALSE(q.openButton().isVisible());  // 752 is not wider than 760
  q.resize(1600, 900);
  EXPECT_EQ(q.panel().geometry().size(), QSize(1200, 846));
  EXPECT_TRUE(q.openButton().isVisible());

  // Both neighbours are warmed at the size the main picture is asked at; the first has one.
  EXPECT_EQ(q.preloaded(), QList<QUrl>({store->thumbnailURL(at(3).filePath(), 2400),
                                        store->thumbnailURL(at(5).filePath(), 2400)}));
  q.showStack(at(5));
  EXPECT_EQ(q.preloaded(), QList<QUrl>({store->thumbnailURL(at(4).filePath(), 2400)}));

  // A click on the panel stays; one on the backdrop closes.
  QTest::mouseClick(&q, Qt::LeftButton, {}, q.panel().geometry().center());
  EXPECT_EQ(closes, 0);
  QTest::mouseClick(&q, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(closes, 1);
}

// The open button names what opens the file: for a video the desktop's default player, as
// mimeapps.list and the desktop entries name it.
TEST_F(NativeQuickLookOverlayTest, TheOpenButtonOfAVideoNamesTheDefaultPlayer) {
  const QString apps = qEnvironmentVariable("XDG_DATA_HOME") + "/applications";
  ASSERT_TRUE(QDir().mkpath(apps));
  QFile entry(apps + "/orvane-test-player.desktop");
  ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
  entry.write("[Desktop Entry]\nType=Application\nName=Test Player\nName[zh_CN]=测试播放器\nExec=true %U\n"
              "MimeType=video/mp4;video/quicktime;\n");
  entry.close();
  const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
  ASSERT_TRUE(QDir().mkpath(config));
  QFile mimeapps(config + "/mimeapps.list");
  ASSERT_TRUE(mimeapps.open(QIODevice::WriteOnly));
  mimeapps.write("[Default Applications]\nvideo/mp4=orvane-test-player.desktop\n");
  mimeapps.close();

  GalleryStack photo;
  photo.stackId = "s0";
  photo.displayPhoto.filePath = "/lib/s0.jpg";
  GalleryStack clip = photo;
  clip.displayPhoto.filePath = "/lib/clip.mp4";
  clip.displayPhoto.mediaType = "video";
  // GIO notices the new entries by its folder monitors when an earlier test of the program has
  // already read the desktop's applications.
  QString text;
  EXPECT_TRUE(runUntil([&] {
    text = NativeQuickLookOverlay::openButtonText(clip);
    return text == "通过“Test Player”打开" || text == "通过“测试播放器”打开";
  })) << text.toStdString();
  EXPECT_EQ(NativeQuickLookOverlay::openButtonText(photo), "通过“图像查看器”打开");
  QFile::remove(apps + "/orvane-test-player.desktop");
  QFile::remove(config + "/mimeapps.list");
}

// Stepping restyles nothing that did not change, and what changes beneath quick look (the
// grid's selection animating at each step) never paints the overlay again.
TEST_F(NativeQuickLookOverlayTest, StepsAndChangesBeneathLeaveTheRestAlone) {
  open();
  NativeQuickLookOverlay& q = *overlay;
  q.showStack(at(3));
  const QString openStyle = q.openButton().styleSheet();
  std::vector<QObject*> polished;
  struct Watch : QObject {
    int paints = 0;
    std::vector<QObject*>* polished = nullptr;
    bool eventFilter(QObject* o, QEvent* e) override {
      if (e->type() == QEvent::Paint) ++paints;
      if (e->type() == QEvent::StyleChange) polished->push_back(o);
      return false;
    }
  } watch;
  watch.polished = &polished;
  for (QWidget* w : std::initializer_list<QWidget*>{&q.rawBadge(), &q.videoBadge(), &q.liveToggle(), &q.openButton()})
    w->installEventFilter(&watch);
  q.showStack(at(4));
  q.showStack(at(5));
  EXPECT_TRUE(polished.empty());
  EXPECT_EQ(q.openButton().styleSheet(), openStyle);

  QWidget window;
  window.resize(900, 600);
  auto* beneath = new QWidget(&window);
  beneath->setGeometry(window.rect());
  q.setParent(&window);
  q.setGeometry(window.rect());
  window.show();
  drainEvents();
  q.installEventFilter(&watch);
  watch.paints = 0;
  for (int i = 0; i < 5; ++i) {
    beneath->update(QRect(10, 10, 40, 40));
    drainEvents();  // the repaint it asked for
  }
  EXPECT_EQ(watch.paints, 0);
  q.setParent(nullptr);
}

// While a photo is shown, the video next to it is opened ahead once the steps rest: not on
// the video itself, not beside photos only, not when its file is offline; closing lets go.
TEST_F(NativeQuickLookOverlayTest, TheVideoNextToTheShownPhotoIsOpenedAhead) {
  QTemporaryDir dir;
  const QString clip = dir.filePath("clip.mp4");
  QFile file(clip);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("not really a video") > 0);
  file.close();
  open({1600, 900}, clip);
  NativeQuickLookOverlay& q = *overlay;
  const auto aheadAfterRest = [&](int i) {  // on the overlay of the moment
    overlay->showStack(at(i));
    EXPECT_TRUE(runUntil([&] { return !overlay->opensVideoAheadSoon(); }));
    return overlay->videoAhead();
  };
  EXPECT_EQ(aheadAfterRest(0), QUrl::fromLocalFile(clip));  // the next one
  EXPECT_EQ(aheadAfterRest(2), QUrl::fromLocalFile(clip));  // the one before
  EXPECT_EQ(QuickLookVideoPlayerHolder::openedAhead(), QUrl::fromLocalFile(clip));
  EXPECT_TRUE(aheadAfterRest(1).isEmpty());  // on screen: the view has the player
  EXPECT_TRUE(aheadAfterRest(4).isEmpty());
  EXPECT_TRUE(QuickLookVideoPlayerHolder::openedAhead().isEmpty());

  // A held arrow key passing by opens nothing; the step it rests on does.
  q.showStack(at(2));
  q.showStack(at(3));
  EXPECT_TRUE(q.videoAhead().isEmpty());
  EXPECT_TRUE(runUntil([&] { return !q.opensVideoAheadSoon(); }));
  EXPECT_TRUE(q.videoAhead().isEmpty());
  EXPECT_EQ(aheadAfterRest(0), QUrl::fromLocalFile(clip));
  overlay.reset();
  EXPECT_TRUE(QuickLookVideoPlayerHolder::openedAhead().isEmpty());

  ASSERT_TRUE(QFile::remove(clip));  // offline
  open({1600, 900}, clip);
  EXPECT_TRUE(aheadAfterRest(0).isEmpty());
}
