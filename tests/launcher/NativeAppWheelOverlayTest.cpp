/*
 * Exercises the whole wheel over a photo: its placement, the veil around the photo, the card and
 * the drawer's actions. A test presents a photo with its applications, then acts through mouse and
 * key events or by calling the panel's callbacks, and reads the result from the overlay's state
 * and the recorded launches, reveals and messages. Opening and closing are animated, so settle()
 * has to run before a final state is judged. presentedStackID() tells which photo the wheel
 * belongs to and is empty when it is closed.
 */
#include "launcher/NativeAppWheelOverlay.h"
#include "launcher/WheelFocusVeil.h"

#include "EventLoop.h"
#include "QStringPrinter.h"

#include <QAbstractAnimation>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QStandardPaths>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace std::chrono_literals;
using Overlay = NativeAppWheelOverlay;

// Two records without installed entries. The order matters: tile 1 is the editor "e".
std::vector<NativeLauncherApp> twoApps() {
  return {{"v", "Viewer", "Vi", "/nowhere/v.desktop", "#336699"}, {"e", "Editor", "Ed", "/nowhere/e.desktop", "#FF9500"}};
}

// Sends the key to the native window and not to the widget, the way a real key press arrives. The
// window must have been created already, or windowHandle() is null.
void key(QWidget* window, int code) {
  QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier);
  QApplication::sendEvent(window->windowHandle(), &press);
}

TEST(NativeAppWheelOverlayPlacementTest, BelowAboveAndNarrow) {
  // The photo's centre is x = 175, and 175 - 168 = 7 would bring the card too near the edge, so it
  // is held at 22. The connector still points at the centre, from 174 to 176. The card starts 14
  // below the photo's lower edge: 200 + 14 = 214.
  const Overlay::Placement below = Overlay::place({100, 100, 150, 100}, {1000, 800});
  EXPECT_TRUE(below.below);
  EXPECT_EQ(below.panel, QRectF(22, 214, 336, 144));
  EXPECT_EQ(below.connector, QRectF(174, 202, 2, 10));
  const Overlay::Placement centred = Overlay::place({400, 100, 150, 100}, {1000, 800});
  EXPECT_EQ(centred.panel.x(), 475 - 168);
  // Below the photo the panel would end at 700 + 14 + 144 = 858, past the height of 800, so it
  // goes above.
  const Overlay::Placement above = Overlay::place({400, 600, 150, 100}, {1000, 800});
  EXPECT_FALSE(above.below);
  // The sum comes to 442, so the panel ends at 442 + 144 = 586, which is 14 above the photo.
  EXPECT_EQ(above.panel, QRectF(307, 600 - 14 - 92 + 92 - 144, 336, 144));
  EXPECT_EQ(above.connector, QRectF(474, 600 - 14 + 2, 2, 10));
  // In a view narrower than the card no position fits, and the left margin of 22 wins.
  EXPECT_EQ(Overlay::place({10, 10, 50, 50}, {300, 800}).panel.x(), 22);
}

// Holds a page and its overlay. The page is the overlay's parent and deletes it, so the plain
// pointer needs no clean-up. The callbacks note only ids and texts, which is enough to tell which
// photo and application were meant.
class NativeAppWheelOverlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    grid.resize(1000, 800);
    overlay = new Overlay(&grid);
    overlay->onLaunch = [this](const NativeLauncherApp& app, const Overlay::Photo& photo) { launched.emplace_back(app.id, photo.id); };
    overlay->onReveal = [this](const Overlay::Photo& photo) { revealed.push_back(photo.id); };
    overlay->onFeedback = [this](Overlay::Feedback kind, const QString& text) { feedbacks.emplace_back(kind, text); };
    grid.show();
    // Key presses and clicks are sent to the native window, which exists only after the page has
    // been shown.
    ASSERT_TRUE(runUntil([&] { return grid.windowHandle() != nullptr; }));
  }
  void present(const QString& id) {
    overlay->present({400, 100, 150, 100}, {id, "/photos/" + id + ".jpg", id + ".jpg"}, twoApps());
  }
  // Every fade of the wheel and its veil has run its course.
  void settle() {
    // The animations are looked up on each round, so one started by the end of another is waited
    // for as well. The veil is asked separately for its own fade.
    ASSERT_TRUE(runUntil([&] {
      const auto animations = overlay->findChildren<QAbstractAnimation*>();
      return !overlay->veil()->isFading() &&
             std::none_of(animations.begin(), animations.end(),
                          [](const QAbstractAnimation* a) { return a->state() == QAbstractAnimation::Running; });
    }));
    // Handles whatever the last animation has queued, so the tests see the state after it.
    drainEvents();
  }

  QWidget grid;
  Overlay* overlay = nullptr;
  std::vector<std::pair<QString, QString>> launched;
  std::vector<QString> revealed;
  std::vector<std::pair<Overlay::Feedback, QString>> feedbacks;
};

TEST_F(NativeAppWheelOverlayTest, ATileLaunchesForThePhotoAndCloses) {
  // Without applications there is nothing to offer, so the wheel does not open.
  overlay->present({400, 100, 150, 100}, {"a", "/p/a.jpg", "a.jpg"}, {});
  EXPECT_FALSE(overlay->presentedStackID());
  present("a");
  EXPECT_EQ(overlay->presentedStackID(), QStringLiteral("a"));
  // The hole leaves 8 around the photo on each side: 400 - 8 = 392 and 150 + 16 = 166.
  EXPECT_EQ(overlay->veil()->holeRect(), QRectF(392, 92, 166, 116));
  settle();
  EXPECT_DOUBLE_EQ(overlay->veil()->alpha(), overlay->veil()->targetAlpha());
  AppWheelActionPanel* panel = overlay->panel();
  const QPointF tile = panel->geometry().tiles[1].center();
  QMouseEvent press(QEvent::MouseButtonPress, tile, panel->mapToGlobal(tile), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(panel, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, tile, panel->mapToGlobal(tile), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(panel, &release);
  EXPECT_EQ(launched, (std::vector<std::pair<QString, QString>>{{"e", "a"}}));
  // The launch is reported at once, but the overlay is hidden only when its fade has ended.
  settle();
  EXPECT_FALSE(overlay->presentedStackID());
  EXPECT_FALSE(overlay->isVisible());
}

TEST_F(NativeAppWheelOverlayTest, EscapeClosesOnlyInItsOwnWindowAndANewPhotoDuringTheFadeKeepsTheWheel) {
  present("a");
  QWidget other;
  other.show();
  ASSERT_TRUE(runUntil([&] { return other.windowHandle() != nullptr; }));
  key(&other, Qt::Key_Escape);
  EXPECT_EQ(overlay->presentedStackID(), QStringLiteral("a"));
  key(&grid, Qt::Key_Escape);
  // The end of the first photo's fade must not close the wheel that now belongs to "b". An
  // unconditional hide at the end of the fade would fail here.
  present("b");  // during the fade
  settle();
  EXPECT_EQ(overlay->presentedStackID(), QStringLiteral("b"));
  EXPECT_TRUE(overlay->isVisible());
  // With false there is no fade, so the wheel is closed when the call returns.
  overlay->dismiss(false);
  EXPECT_FALSE(overlay->presentedStackID());
}

TEST_F(NativeAppWheelOverlayTest, DrawerActionsCopyRevealAndSayWhenNoNearbySenderIsFound) {
  // The search for helpers depends on PATH. It is replaced just for this one action and put back
  // before the checks, as an ASSERT that fails would leave the test early.
  const QByteArray path = qgetenv("PATH");
  qputenv("PATH", "/nonexistent");  // no sharing helper to be found
  present("a");
  overlay->panel()->onAction(AppWheelActionPanel::Action::airDrop);
  qputenv("PATH", path);
  ASSERT_EQ(feedbacks.size(), 1u);
  EXPECT_EQ(feedbacks[0].second, QStringLiteral("没有找到 KDE Connect 或蓝牙发送工具，无法发送到附近设备。"));
  EXPECT_EQ(overlay->presentedStackID(), QStringLiteral("a"));  // stays open
  overlay->panel()->onAction(AppWheelActionPanel::Action::copyPath);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("/photos/a.jpg"));
  EXPECT_EQ(feedbacks.back(), std::make_pair(Overlay::Feedback::success, QStringLiteral("已复制文件路径。")));
  overlay->dismiss(false);
  present("b");
  // The reveal names "b", so the action uses the photo shown now and not the one from the first
  // opening.
  overlay->panel()->onAction(AppWheelActionPanel::Action::finder);
  EXPECT_EQ(revealed, std::vector<QString>{"b"});
}

// The card is a sibling of the overlay: the pointer tests that close the drawer or the wheel
// map through the screen, from the collapse timer and from a click beside the card alike.
TEST_F(NativeAppWheelOverlayTest, TheDrawerClosesWhenThePointerHasLeftAndAClickBesideClosesTheWheel) {
  present("a");
  settle();
  overlay->panel()->setExpanded(true, false, false);
  // The real pointer is moved because the collapse check asks where it is; the hover callback
  // alone only says that the panel was left.
  QCursor::setPos(grid.mapToGlobal(QPoint(5, 5)));
  overlay->panel()->onPanelHover(false);
  ASSERT_TRUE(runUntil([&] { return !overlay->panel()->isExpanded(); }));
  // Leaving the panel folds up the drawer only. Closing the wheel takes the click that follows.
  EXPECT_EQ(overlay->presentedStackID(), QStringLiteral("a"));
  const QPointF beside(5, 5);
  QMouseEvent press(QEvent::MouseButtonPress, beside, grid.mapToGlobal(beside), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  // Sent to the window, since the overlay has to notice clicks that land on neither the card nor
  // itself.
  QApplication::sendEvent(grid.windowHandle(), &press);
  settle();
  EXPECT_FALSE(overlay->presentedStackID());
}

TEST_F(NativeAppWheelOverlayTest, TheCardSpringsUpFromSmallerWhileItFadesIn) {
  EXPECT_DOUBLE_EQ(Overlay::entranceScaleAt(0), 0.94);
  EXPECT_DOUBLE_EQ(Overlay::entranceScaleAt(0.34), 1);
  // Stiffness 300 and damping 19 overshoot a little before they settle.
  qreal peak = 0;
  // Samples the curve every 5 ms up to its end at 340 ms. The peak must pass 1 but stay under
  // 1.02, so a change of the spring's values that makes it stiff or wobbly shows up.
  for (int ms = 0; ms <= 340; ms += 5) peak = std::max(peak, Overlay::entranceScaleAt(ms / 1000.0));
  EXPECT_GT(peak, 1.0);
  EXPECT_LT(peak, 1.02);
  present("a");
  // Read right after present(), before any step of the animation has run, so the card is still at
  // its starting scale.
  EXPECT_DOUBLE_EQ(overlay->panelScale(), 0.94);
  // The spring's last step lands exactly on 1, however late a loaded machine runs it.
  EXPECT_TRUE(runUntil([&] { return overlay->panelScale() == 1; }));
  // A second photo while the card shows switches without the spring.
  present("b");
  EXPECT_DOUBLE_EQ(overlay->panelScale(), 1);
}

// The veil blurs what lies below it as it is now, not as it was when the wheel opened.
TEST(NativeAppWheelOverlayVeilTest, TheVeilKeepsUpWithWhatLiesBelow) {
  QWidget page;
  page.resize(800, 600);
  // Created before the overlay, and therefore beneath it in the stacking order of the page's
  // children.
  auto* below = new QWidget(&page);
  below->setGeometry(page.rect());
  below->setAutoFillBackground(true);
  const auto paint = [&](const QColor& color) {
    // A new palette makes the widget repaint, which is the change under the veil that must be
    // noticed.
    QPalette palette = below->palette();
    palette.setColor(QPalette::Window, color);
    below->setPalette(palette);
  };
  paint(Qt::red);
  auto* overlay = new Overlay(&page);
  overlay->setGeometry(page.rect());
  page.show();
  ASSERT_TRUE(runUntil([&] { return page.windowHandle() != nullptr; }));
  overlay->present({300, 100, 150, 100}, {"a", "/photos/a.jpg", "a.jpg"}, twoApps());
  WheelFocusVeil* veil = overlay->veil();
  ASSERT_TRUE(runUntil([&] { return !veil->blurredBackdrop().isNull(); }));
  const QImage first = veil->blurredBackdrop();
  EXPECT_EQ(first.size(), QSize(200, 150));  // a quarter of the overlay
  // The middle of the small picture stands for the point (400, 300) of the page, well away from
  // the edges and outside the photo's hole. The threshold leaves room for changes made by the
  // blur.
  EXPECT_GT(first.pixelColor(100, 75).red(), 200);
  paint(Qt::blue);
  ASSERT_TRUE(runUntil([&] { return veil->blurredBackdrop().pixelColor(100, 75).blue() > 200; }));
  // One refresh for red and at least one for blue. More are allowed, as their number depends on
  // timing.
  EXPECT_GE(veil->backdropRefreshes(), 2);
  // Hidden, it stops looking.
  overlay->dismiss(false);
  // The count is taken after the wheel closed, and handling the waiting events must not raise it.
  const int refreshes = veil->backdropRefreshes();
  drainEvents();
  EXPECT_FALSE(veil->refreshesBackdrop());
  EXPECT_EQ(veil->backdropRefreshes(), refreshes);
}

// The menu's other applications: the desktop's applications for the photo less the tiles,
// sorted as the file manager sorts names, at most nine.
TEST_F(NativeAppWheelOverlayTest, OtherApplicationsLeaveOutTheTilesAndAreSortedByName) {
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
  QDir().mkpath(folder);
  const auto entry = [&](const QString& file, const QString& name) {
    QFile out(folder + "/" + file);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    // The entry announces image/jpeg, which is what makes the desktop offer it for the photo.
    out.write(("[Desktop Entry]\nType=Application\nName=" + name + "\nExec=/bin/true %f\nMimeType=image/jpeg;\n").toUtf8());
    return QFileInfo(out.fileName()).absoluteFilePath();
  };
  const QString tile = entry("orvane-qa-tile.desktop", "Tile Viewer");
  // Written in the order 10, 2, alpha, so neither the order of creation nor a plain comparison of
  // text gives the expected result. Numbers count as numbers and case is ignored, which puts
  // "Viewer 2" before "viewer 10".
  entry("orvane-qa-10.desktop", "viewer 10");
  entry("orvane-qa-2.desktop", "Viewer 2");
  entry("orvane-qa-a.desktop", "alpha");
  QTemporaryDir photos;
  const QString photo = photos.filePath("a.jpg");
  QImage(8, 8, QImage::Format_RGB32).save(photo, "JPEG");
  std::vector<NativeLauncherApp> apps = twoApps();
  // A tile is matched with an installed application by the path of its entry, so the first tile
  // gets the real one.
  apps[0].bundlePath = tile;
  overlay->present({400, 100, 150, 100}, {"a", photo, "a.jpg"}, apps);
  std::vector<QString> ours;
  for (const QString& name : overlay->otherApplications()) {
    // The machine may offer applications of its own, so only names from this test are compared.
    // "Tile Viewer" is let through on purpose: if it were not left out of the menu, it would show
    // up here.
    if (name == "alpha" || name.startsWith("Viewer") || name.startsWith("viewer") || name == "Tile Viewer") ours.push_back(name);
  }
  EXPECT_EQ(ours, (std::vector<QString>{"alpha", "Viewer 2", "viewer 10"}));
  EXPECT_LE(overlay->otherApplications().size(), size_t(Overlay::kMaxOtherApps));
  overlay->panel()->onAction(AppWheelActionPanel::Action::otherApps);
  ASSERT_NE(overlay->moreMenu(), nullptr);
  // Lets the menu open and paint before the page beneath it is grabbed.
  drainEvents();
  EXPECT_FALSE(grid.grab().isNull());
  overlay->moreMenu()->close();
}

}  // namespace
