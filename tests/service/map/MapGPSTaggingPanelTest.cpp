#include "core/Paths.h"
#include "design/Appearance.h"
#include "design/DS.h"
#include "design/DSActivitySpinner.h"
#include "map/MapGPSAssignClient.h"
#include "map/MapGPSAssistStore.h"
#include "map/MapGPSActionControls.h"
#include "map/MapGPSCapsuleButton.h"
#include "map/MapGPSClusterCard.h"
#include "map/MapGPSDayPill.h"
#include "map/MapGPSQuickLookSheet.h"
#include "map/MapGPSTaggingPanel.h"

#include "MapServiceFixture.h"
#include "WindowKeys.h"

#include <QApplication>
#include <QCheckBox>

#include <QJsonArray>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <cmath>

namespace {

using MapGPSTaggingPanelTest = MapServiceFixture;

TEST_F(MapGPSTaggingPanelTest, CountsDayPillsCardsAndTheQuickLookKeys) {
  QDir(Paths::coldCacheDir() + "/gps_missing").removeRecursively();
  photo("Day/a.jpg", QStringLiteral("2024:05:02 09:00:00"), kShanghai);
  photo("Day/b.jpg", QStringLiteral("2024:05:02 09:10:00"));
  photo("Day/c.jpg", QStringLiteral("2024:05:02 09:20:00"));
  photo("Other/e.jpg", QStringLiteral("2024:04:01 15:00:00"));
  scan();

  MapGPSAssistStore store(service.baseUrl());
  MapGPSTaggingPanel panel(store);
  panel.resize(MapGPSTaggingPanel::kWidth, 700);
  panel.show();
  await(store.load());
  EXPECT_EQ(panel.countsText(), "待补 3 张 · AI 可推断 2 张");
  const auto pills = panel.findChildren<MapGPSDayPill*>("map.gps.day");
  ASSERT_EQ(pills.size(), 2);
  EXPECT_TRUE(pills[0]->isChecked());
  EXPECT_EQ(pills[0]->text(), "05.02");
  EXPECT_TRUE(pills[0]->day().hasAnchor);
  EXPECT_FALSE(pills[1]->day().hasAnchor);

  // The load opened the day's first card, all its photos checked, in the crosshair mode.
  auto cards = panel.findChildren<MapGPSClusterCard*>();
  ASSERT_EQ(cards.size(), 1);
  EXPECT_EQ(store.selectedClusterID(), "local-2024-05-02-0");
  EXPECT_TRUE(cards[0]->isOpen());
  EXPECT_EQ(store.selectedPhotoPaths().size(), 2);
  EXPECT_EQ(cards[0]->toolbarText(), "已选 2/2 张 · 空格大图");
  EXPECT_FALSE(cards[0]->filmRect().isEmpty()) << "a local cluster takes film scans";
  EXPECT_TRUE(panel.actionControls()->exifOption()->isVisibleTo(panel.actionControls()));
  EXPECT_EQ(panel.findChild<QLabel*>("map.gps.pick.title")->text(), "AI 已为您选定建议落点");
  EXPECT_TRUE(panel.findChild<QLabel*>("map.gps.pick.detail")->text().endsWith("· 双指滑图对准中心"));
  store.setTrackpadPanPickMode(false);
  EXPECT_TRUE(panel.findChild<QLabel*>("map.gps.pick.detail")->text().endsWith("· 点击地图或拖标微调"));
  // The card's header closes it (the height follows the spring down); again, opens it.
  ASSERT_TRUE(runUntil([&] { return cards[0]->openProgress() == 1; }));
  const int openHeight = cards[0]->heightForWidth(340);
  QTest::mouseClick(cards[0], Qt::LeftButton, {}, QPoint(40, 20));
  EXPECT_TRUE(store.selectedClusterID().isEmpty());
  EXPECT_FALSE(cards[0]->isOpen());
  EXPECT_TRUE(runUntil([&] { return !cards[0]->isClosing(); }));
  EXPECT_LT(cards[0]->heightForWidth(340), openHeight);
  QTest::mouseClick(cards[0], Qt::LeftButton, {}, QPoint(40, 20));
  EXPECT_EQ(store.selectedClusterID(), "local-2024-05-02-0");

  // Space opens the focused photo large; the arrows step through the cluster, not past its ends.
  // Keys come as the window system sends them: to the window that has the keyboard.
  ASSERT_TRUE(WindowKeys::activate(panel));
  QTest::keyClick(panel.windowHandle(), Qt::Key_Space);
  ASSERT_TRUE(panel.quickLook()->isVisible());
  QWidget* look = panel.quickLook();
  ASSERT_TRUE(WindowKeys::activate(*look));
  EXPECT_EQ(panel.quickLook()->currentPath(), path("Day/b.jpg"));
  EXPECT_EQ(panel.quickLook()->titleText(), "b.jpg");
  EXPECT_EQ(panel.quickLook()->infoText(), "2024-05-02 09:10:00  ·  ILCE-7M4  ·  第 1/2 张");
  ASSERT_TRUE(runUntil([&] { return panel.quickLook()->hasImage(); })) << "the photo itself, 1800 px at most";
  QTest::keyClick(look->windowHandle(), Qt::Key_Right);
  EXPECT_EQ(panel.quickLook()->currentPath(), path("Day/c.jpg"));
  EXPECT_EQ(store.focusedPhotoPath(), path("Day/c.jpg"));
  QTest::keyClick(look->windowHandle(), Qt::Key_Right);
  EXPECT_EQ(panel.quickLook()->currentPath(), path("Day/c.jpg"));
  QTest::keyClick(look->windowHandle(), Qt::Key_Space);
  EXPECT_FALSE(panel.quickLook()->isVisible());

  // Another window with the keyboard keeps its keys while the panel is shown: Space presses its
  // focused button, and the studio's look stays shut.
  QWidget history;
  auto* undo = new QPushButton(QStringLiteral("撤销"), &history);
  int undos = 0;
  QObject::connect(undo, &QPushButton::clicked, [&] { ++undos; });
  history.show();
  ASSERT_TRUE(WindowKeys::activate(history));
  undo->setFocus();
  QTest::keyClick(history.windowHandle(), Qt::Key_Space);
  EXPECT_EQ(undos, 1);
  EXPECT_FALSE(panel.quickLook()->isVisible());
  history.hide();
  ASSERT_TRUE(WindowKeys::activate(panel));

  // The other day lists its cluster; a hidden panel leaves Space to the rest of the program.
  pills[1]->click();
  EXPECT_EQ(store.selectedDate(), "2024-04-01");
  // The same pills stay; the choice springs across from the one to the other.
  EXPECT_EQ(panel.findChildren<MapGPSDayPill*>("map.gps.day"), pills);
  EXPECT_FALSE(pills[0]->isChecked());
  EXPECT_TRUE(pills[1]->isChecked());
  EXPECT_LT(pills[1]->litProgress(), 1);
  EXPECT_TRUE(runUntil([&] { return pills[1]->litProgress() == 1 && pills[0]->litProgress() == 0; }));
  ASSERT_EQ(panel.findChildren<MapGPSClusterCard*>().size(), 1);
  EXPECT_EQ(store.selectedClusterID(), "local-2024-04-01-0") << "a day pill opens the day's first cluster";
  panel.hide();
  QWidget other;
  other.show();
  QApplication::setActiveWindow(&other);
  QTest::keyClick(other.windowHandle(), Qt::Key_Space);
  EXPECT_FALSE(panel.quickLook()->isVisible());
}

}  // namespace

namespace {

// The write from the opened card: the button counts the checked photos, the files take the
// position (an independent reader sees it), the cluster leaves and the counts and badge fall.
TEST_F(MapGPSTaggingPanelTest, TheOpenedCardWritesThePositionAndTheClusterLeaves) {
  QDir(Paths::coldCacheDir() + "/gps_missing").removeRecursively();
  photo("Day/a.jpg", QStringLiteral("2024:05:02 09:00:00"), kShanghai);
  photo("Day/b.jpg", QStringLiteral("2024:05:02 09:10:00"));
  photo("Day/c.jpg", QStringLiteral("2024:05:02 09:20:00"));
  photo("Day/d.jpg", QStringLiteral("2024:05:02 11:20:00"));
  photo("Day/e.jpg", QStringLiteral("2024:05:02 11:30:00"), kShanghai);
  scan();

  MapGPSAssistStore store(service.baseUrl());
  MapGPSTaggingPanel panel(store);
  panel.resize(MapGPSTaggingPanel::kWidth, 900);
  panel.show();
  await(store.load());
  await(store.silentPrefetchMissingSummary());
  EXPECT_EQ(store.missingBadgeText("2024-05-02"), "当天 3 张待补 GPS");
  ASSERT_EQ(store.visibleClusters().size(), 2u);
  const QString first = store.visibleClusters()[0].id;
  store.selectCluster(first);
  auto* write = panel.findChild<MapGPSCapsuleButton*>("map.gps.write");
  ASSERT_TRUE(write);
  EXPECT_TRUE(write->isVisible()) << "the controls sit in the opened card";
  EXPECT_EQ(write->text(), "确认写入已选 2 张");

  // One photo of two: the cluster stays with the other.
  store.togglePhotoSelection(path("Day/c.jpg"));
  EXPECT_EQ(write->text(), "确认写入已选 1 张");
  store.pickCoordinateOnMap({31.2, 121.5});
  ASSERT_TRUE(await(store.writeSelectedPhotos()));
  EXPECT_EQ(store.statusMessage(), "无损写入 EXIF 1 张 ✓");
  EXPECT_EQ(store.visibleClusters()[0].photos.size(), 1u);
  EXPECT_EQ(store.focusedPhotoPath(), path("Day/c.jpg"));
  ASSERT_TRUE(exiftoolPosition(path("Day/b.jpg")));
  EXPECT_NEAR(exiftoolPosition(path("Day/b.jpg"))->first, 31.2, 1e-6);

  // The rest of it (the photo left is focused and checked) through the button: the cluster
  // leaves and the next one is chosen.
  store.pickCoordinateOnMap({31.21, 121.51});
  ASSERT_TRUE(runUntil([&] { return write->isVisible(); }));  // the new card shows on the next turn
  ASSERT_TRUE(write->isEnabled());
  QTest::mouseClick(write, Qt::LeftButton);
  ASSERT_TRUE(runUntil([&] { return !store.isWriting(); }));
  EXPECT_EQ(store.visibleClusters().size(), 1u);
  EXPECT_NE(store.selectedClusterID(), first);
  EXPECT_EQ(store.totalMissing(), 1);
  EXPECT_EQ(store.missingBadgeText("2024-05-02"), "当天 1 张待补 GPS");
  EXPECT_NEAR(exiftoolPosition(path("Day/c.jpg"))->second, 121.51, 1e-6);
  // The service agrees.
  await(store.load(std::nullopt, QString(), true));
  EXPECT_EQ(store.totalMissing(), 1);

  // Only the index, when asked so: the file keeps its bytes.
  const QByteArray before = [&] {
    QFile f(path("Day/d.jpg"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }();
  store.setWriteEXIFToDisk(false);
  store.selectCluster(store.visibleClusters()[0].id);
  store.pickCoordinateOnMap({31.22, 121.52});
  ASSERT_TRUE(await(store.writeSelectedPhotos()));
  EXPECT_EQ(store.statusMessage(), "已写入图库索引（1 张）✓");
  QFile f(path("Day/d.jpg"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), before);
  EXPECT_FALSE(store.missingBadgeText("2024-05-02"));
}

TEST(MapGPSAssignClientTest, SuccessTextNamesEachCounter) {
  EXPECT_EQ(MapGPSAssignClient::successText({}, false, 3), "已写入图库索引（3 张）✓");
  EXPECT_EQ(MapGPSAssignClient::successText({{"exif_updated", 1}, {"xmp_written", 2}, {"xmp_written_raw", 2}}, true, 3),
            "无损写入 EXIF 1 张 · RAW 生成 XMP 2 张 ✓");
  // HEIC photos' sidecars are never called RAW; other formats' neither.
  EXPECT_EQ(MapGPSAssignClient::successText({{"xmp_written", 4}, {"xmp_written_raw", 1}, {"xmp_written_heic", 2}}, true, 4),
            "RAW 生成 XMP 1 张 · HEIC 生成 XMP 2 张 · 其他格式生成 XMP 1 张 ✓");
  EXPECT_EQ(MapGPSAssignClient::successText({{"exif_updated", 1}, {"skipped_offline", 1}, {"failed", 1}}, true, 3),
            "无损写入 EXIF 1 张 · 1 张离线仅写索引 · 1 张写入失败");
  EXPECT_EQ(MapGPSAssignClient::successText({{"exif_updated", "x"}}, true, 2), "已写入图库索引（2 张）✓");
  // Photos left without a position are counted apart, with the first one's reason.
  const QJsonObject left{{"skipped_items", QJsonArray{QJsonObject{{"path", "/a.jpg"}, {"reason", "只读"}, {"placed", true}},
                                                      QJsonObject{{"path", "/b.jpg"}, {"reason", "已改动"}, {"placed", false}}}}};
  EXPECT_EQ(MapGPSAssignClient::successText(left, false, 1), "已写入图库索引（1 张） · 1 张未写入：已改动");
  EXPECT_EQ(MapGPSAssignClient::notPlaced(left), QStringList{"/b.jpg"});
}

}  // namespace

namespace {

// The day's confident clusters are written at their own proposals in one go; the others stay.
TEST_F(MapGPSTaggingPanelTest, TheDaysConfidentClustersAreWrittenInOneGo) {
  QDir(Paths::coldCacheDir() + "/gps_missing").removeRecursively();
  photo("Day/a.jpg", QStringLiteral("2024:05:02 09:00:00"), kShanghai);
  photo("Day/b.jpg", QStringLiteral("2024:05:02 09:05:00"));
  photo("Day/c.jpg", QStringLiteral("2024:05:02 09:10:00"), kShanghai);
  photo("Day/d.jpg", QStringLiteral("2024:05:02 18:00:00"));
  scan();
  MapGPSAssistStore store(service.baseUrl());
  MapGPSTaggingPanel panel(store);
  panel.show();
  await(store.load());
  ASSERT_EQ(store.visibleClusters().size(), 2u);
  ASSERT_EQ(store.highConfidenceClustersInDay().size(), 1u);
  EXPECT_TRUE(panel.batchButton()->isVisibleTo(&panel));
  await(store.batchApplyHighConfidenceInDay());
  EXPECT_EQ(store.statusMessage(), "已通过 AI 一键补全当天 1 张照片 GPS ✓");
  ASSERT_EQ(store.visibleClusters().size(), 1u);
  EXPECT_EQ(store.visibleClusters()[0].photos[0].filePath, path("Day/d.jpg"));
  ASSERT_TRUE(exiftoolPosition(path("Day/b.jpg")));
  EXPECT_NEAR(exiftoolPosition(path("Day/b.jpg"))->first, kShanghai[0], 1e-6);
  EXPECT_FALSE(panel.batchButton()->isVisibleTo(&panel));
}

// A confident cluster the service refuses stays, and the batch's text says why.
TEST_F(MapGPSTaggingPanelTest, AConfidentClusterTheServiceRefusesStaysWithTheReason) {
  QDir(Paths::coldCacheDir() + "/gps_missing").removeRecursively();
  photo("Day/a.jpg", QStringLiteral("2024:05:02 09:00:00"), kShanghai);
  photo("Day/b.jpg", QStringLiteral("2024:05:02 09:05:00"));
  photo("Day/c.jpg", QStringLiteral("2024:05:02 09:10:00"), kShanghai);
  scan();
  QFile b(path("Day/b.jpg"));
  ASSERT_TRUE(b.open(QIODevice::Append));
  b.write(QByteArray(64, 'x'));
  b.close();
  MapGPSAssistStore store(service.baseUrl());
  await(store.load());
  ASSERT_EQ(store.highConfidenceClustersInDay().size(), 1u);
  await(store.batchApplyHighConfidenceInDay());
  EXPECT_TRUE(store.statusMessage().startsWith("已通过 AI 一键补全当天 0 张照片 GPS · 1 组未写入：")) << store.statusMessage().toStdString();
  EXPECT_TRUE(store.statusMessage().contains("列出后被改动")) << store.statusMessage().toStdString();
  EXPECT_EQ(store.visibleClusters().size(), 1u);
  EXPECT_EQ(store.totalMissing(), 1);
}

}  // namespace

namespace {

// Photos the service leaves alone stay in their cluster with the reason; a write that placed
// none keeps the cluster, the counts and the badge as they were.
TEST_F(MapGPSTaggingPanelTest, PhotosTheServiceLeftAloneStayWithTheirReason) {
  QDir(Paths::coldCacheDir() + "/gps_missing").removeRecursively();
  photo("Day/a.jpg", QStringLiteral("2024:05:02 09:00:00"), kShanghai);
  photo("Day/b.jpg", QStringLiteral("2024:05:02 09:10:00"));
  photo("Day/c.jpg", QStringLiteral("2024:05:02 09:20:00"));
  scan();
  MapGPSAssistStore store(service.baseUrl());
  await(store.load());
  await(store.silentPrefetchMissingSummary());
  ASSERT_EQ(store.visibleClusters().size(), 1u);
  const QString id = store.visibleClusters()[0].id;
  // Another program changes c.jpg after the scan listed it.
  QFile c(path("Day/c.jpg"));
  ASSERT_TRUE(c.open(QIODevice::Append));
  c.write(QByteArray(64, 'x'));
  c.close();

  store.selectCluster(id);
  store.pickCoordinateOnMap({31.2, 121.5});
  ASSERT_TRUE(await(store.writeSelectedPhotos()));
  EXPECT_TRUE(store.statusMessage().contains("1 张未写入")) << store.statusMessage().toStdString();
  EXPECT_TRUE(store.statusMessage().contains("列出后被改动")) << store.statusMessage().toStdString();
  ASSERT_EQ(store.visibleClusters().size(), 1u);
  ASSERT_EQ(store.visibleClusters()[0].photos.size(), 1u);
  EXPECT_EQ(store.visibleClusters()[0].photos[0].filePath, path("Day/c.jpg"));
  EXPECT_EQ(store.totalMissing(), 1);
  EXPECT_EQ(store.missingBadgeText("2024-05-02"), "当天 1 张待补 GPS");

  // Again, with nothing the service will take: no success, nothing leaves.
  store.selectCluster(id);
  store.pickCoordinateOnMap({31.2, 121.5});
  EXPECT_FALSE(await(store.writeSelectedPhotos()));
  EXPECT_TRUE(store.statusMessage().contains("列出后被改动")) << store.statusMessage().toStdString();
  EXPECT_EQ(store.visibleClusters().size(), 1u);
  EXPECT_EQ(store.totalMissing(), 1);
  EXPECT_EQ(store.missingBadgeText("2024-05-02"), "当天 1 张待补 GPS");
}

}  // namespace

namespace {

// The lightness contrast of the hint's darkest or brightest pixel against the route box's wash,
// drawn over the panel's ground of the appearance in effect.
double hintContrast(MapGPSActionControls& controls) {
  QWidget* box = controls.routeSlider()->parentWidget();
  QImage shot(box->size() * 2, QImage::Format_ARGB32_Premultiplied);
  shot.setDevicePixelRatio(2);
  shot.fill(DS::Color::canvas.current());
  QPainter painter(&shot);
  box->render(&painter);
  painter.end();
  const auto luminance = [](QColor c) {
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
  };
  const QRect hint = controls.routeHint()->geometry();
  const double ground = luminance(shot.pixelColor(hint.left() * 2 - 4, hint.center().y() * 2));
  double best = 1;
  for (int x = hint.left() * 2; x < hint.right() * 2; ++x) {
    for (int y = hint.top() * 2; y < hint.bottom() * 2; ++y) {
      const double l = luminance(shot.pixelColor(x, y));
      best = std::max(best, (std::max(l, ground) + 0.05) / (std::min(l, ground) + 0.05));
    }
  }
  return best;
}

}  // namespace

// The slider along the way between the anchors takes the keyboard and its hint reads in both
// appearances, chosen before the panel was made or while it is open.
TEST_F(MapGPSTaggingPanelTest, TheRouteSliderTakesTheKeyboardAndItsHintReads) {
  QDir(Paths::coldCacheDir() + "/gps_missing").removeRecursively();
  photo("Day/a.jpg", QStringLiteral("2024:05:02 09:00:00"), kShanghai);
  photo("Day/b.jpg", QStringLiteral("2024:05:02 09:15:00"));
  const double east[2] = {kShanghai[0], kShanghai[1] + 0.02};
  photo("Day/c.jpg", QStringLiteral("2024:05:02 09:30:00"), east);
  scan();
  Appearance::shared().setMode(QStringLiteral("dark"));
  MapGPSAssistStore store(service.baseUrl());
  MapGPSTaggingPanel panel(store);
  panel.resize(MapGPSTaggingPanel::kWidth, 900);
  panel.show();
  await(store.load());
  MapGPSActionControls& controls = *panel.actionControls();
  ASSERT_TRUE(runUntil([&] { return controls.routeSlider()->isVisible(); })) << "the way between the anchors";
  EXPECT_EQ(controls.routeSlider()->focusPolicy(), Qt::StrongFocus);
  EXPECT_GE(hintContrast(controls), 3.0) << "dark at start";
  Appearance::shared().setMode(QStringLiteral("light"));
  EXPECT_GE(hintContrast(controls), 3.0) << "light while open";
  Appearance::shared().setMode(QStringLiteral("dark"));
  EXPECT_GE(hintContrast(controls), 3.0) << "dark while open";
  // Focused, the arrows move the position along the way.
  controls.routeSlider()->setFocus();
  const auto before = store.pickedCoordinate();
  QTest::keyClick(controls.routeSlider(), Qt::Key_Right);
  EXPECT_NE(store.pickedCoordinate(), before);
  EXPECT_TRUE(store.userManuallyPicked());
  // The studio's spinners take the ink of the appearance in effect, also switched while open.
  QList<DSActivitySpinner*> spinners = panel.findChildren<DSActivitySpinner*>();
  spinners.removeIf([&](DSActivitySpinner* s) { return s->parent() == panel.quickLook(); });  // white on the photo
  ASSERT_EQ(spinners.size(), 4) << "the handoff banner, the loading row, the clues, the place search";
  for (const char* mode : {"dark", "light"}) {
    Appearance::shared().setMode(QString::fromLatin1(mode));
    for (DSActivitySpinner* spinner : spinners) {
      EXPECT_EQ(spinner->ink().lightness() > 128, std::string(mode) == "dark") << mode << " " << spinner->ink().name().toStdString();
    }
  }
}
