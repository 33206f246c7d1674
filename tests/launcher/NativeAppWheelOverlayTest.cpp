#include "launcher/NativeAppWheelOverlay.h"
#include "launcher/WheelFocusVeil.h"

#include "EventLoop.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QWindow>

#include <gtest/gtest.h>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

using namespace std::chrono_literals;
using Overlay = NativeAppWheelOverlay;

std::vector<NativeLauncherApp> twoApps() {
  return {{"v", "Viewer", "Vi", "/nowhere/v.desktop", "#336699"}, {"e", "Editor", "Ed", "/nowhere/e.desktop", "#FF9500"}};
}

void key(QWidget* window, int code) {
  QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier);
  QApplication::sendEvent(window->windowHandle(), &press);
}

TEST(NativeAppWheelOverlayPlacementTest, BelowAboveAndNarrow) {
  const Overlay::Placement below = Overlay::place({100, 100, 150, 100}, {1000, 800});
  EXPECT_TRUE(below.below);
  EXPECT_EQ(below.panel, QRectF(22, 214, 336, 144));
  EXPECT_EQ(below.connector, QRectF(174, 202, 2, 10));
  const Overlay::Placement centred = Overlay::place({400, 100, 150, 100}, {1000, 800});
  EXPECT_EQ(centred.panel.x(), 475 - 168);
  const Overlay::Placement above = Overlay::place({400, 600, 150, 100}, {1000, 800});
  EXPECT_FALSE(above.below);
  EXPECT_EQ(above.panel, QRectF(307, 600 - 14 - 92 + 92 - 144, 336, 144));
  EXPECT_EQ(above.connector, QRectF(474, 600 - 14 + 2, 2, 10));
  EXPECT_EQ(Overlay::place({10, 10, 50, 50}, {300, 800}).panel.x(), 22);
}

class NativeAppWheelOverlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    grid.resize(1000, 800);
    overlay = new Overlay(&grid);
    overlay->onLaunch = [this](const NativeLauncherApp& app, const Overlay::Photo& photo) { launched.emplace_back(app.id, photo.id); };
    overlay->onReveal = [this](const Overlay::Photo& photo) { revealed.push_back(photo.id); };
    overlay->onFeedback = [this](Overlay::Feedback kind, const QString& text) { feedbacks.emplace_back(kind, text); };
    grid.show();
    ASSERT_TRUE(runUntil([&] { return grid.windowHandle() != nullptr; }));
  }
  void present(const QString& id) {
    overlay->present({400, 100, 150, 100}, {id, "/photos/" + id + ".jpg", id + ".jpg"}, twoApps());
  }
  void settle() { runFor(400ms); }

  QWidget grid;
  Overlay* overlay = nullptr;
  std::vector<std::pair<QString, QString>> launched;
  std::vector<QString> revealed;
  std::vector<std::pair<Overlay::Feedback, QString>> feedbacks;
};

TEST_F(NativeAppWheelOverlayTest, ATileLaunchesForThePhotoAndCloses) {
  overlay->present({400, 100, 150, 100}, {"a", "/p/a.jpg", "a.jpg"}, {});
  EXPECT_FALSE(overlay->presentedStackID());
  present("a");
  EXPECT_EQ(overlay->presentedStackID(), QStringLiteral("a"));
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
  present("b");  // during the fade
  settle();
  EXPECT_EQ(overlay->presentedStackID(), QStringLiteral("b"));
  EXPECT_TRUE(overlay->isVisible());
  overlay->dismiss(false);
  EXPECT_FALSE(overlay->presentedStackID());
}

TEST_F(NativeAppWheelOverlayTest, DrawerActionsCopyRevealAndSayWhenThereIsNoAirDrop) {
  const QByteArray path = qgetenv("PATH");
  qputenv("PATH", "/nonexistent");  // no sharing helper to be found
  present("a");
  overlay->panel()->onAction(AppWheelActionPanel::Action::airDrop);
  qputenv("PATH", path);
  ASSERT_EQ(feedbacks.size(), 1u);
  EXPECT_EQ(feedbacks[0].second, QStringLiteral("当前系统没有可用的 AirDrop。"));
  EXPECT_EQ(overlay->presentedStackID(), QStringLiteral("a"));  // stays open
  overlay->panel()->onAction(AppWheelActionPanel::Action::copyPath);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("/photos/a.jpg"));
  EXPECT_EQ(feedbacks.back(), std::make_pair(Overlay::Feedback::success, QStringLiteral("已复制文件路径。")));
  overlay->dismiss(false);
  present("b");
  overlay->panel()->onAction(AppWheelActionPanel::Action::finder);
  EXPECT_EQ(revealed, std::vector<QString>{"b"});
}

}  // namespace
