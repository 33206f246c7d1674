#include "launcher/NativeAppWheelOverlay.h"

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

// The wheel over an 800 × 600 grid, shown in an offscreen window.
class NativeAppWheelOverlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    grid.resize(800, 600);
    grid.show();
    overlay = new NativeAppWheelOverlay(&grid);
    overlay->onLaunch = [this](const NativeLauncherApp& app, const WheelPhoto& photo) { launched.emplace_back(app.id, photo.filePath); };
    overlay->onReveal = [this](const WheelPhoto& photo) { revealed << photo.filePath; };
    overlay->onFeedback = [this](NativeAppWheelOverlay::FeedbackKind, const QString& text) { feedback << text; };
  }
  void present(QRect anchor) { overlay->present(anchor, photo, apps); }

  QWidget grid;
  NativeAppWheelOverlay* overlay = nullptr;
  const WheelPhoto photo{"s1", "/lib/a.jpg", "a.jpg"};
  const std::vector<NativeLauncherApp> apps{{"v", "Viewer", "Vi", "/apps/v.desktop", "#3D6FB4"},
                                            {"d", "darktable", "da", "/apps/d.desktop", "#FF9500"}};
  std::vector<std::pair<QString, QString>> launched;
  QStringList revealed, feedback;
};

TEST_F(NativeAppWheelOverlayTest, ThePanelSitsBesideTheCardInsideTheMargins) {
  overlay->present({100, 100, 120, 120}, photo, {});
  EXPECT_FALSE(overlay->isShown());  // nothing to offer: nothing shown

  const struct {
    QRect anchor;
    QRect panel;
    bool below;
    int connector;
  } cases[] = {
      {{100, 100, 120, 120}, {22, 234, 336, 144}, true, 10},    // left edge: x clamped to the margin
      {{600, 450, 120, 120}, {442, 292, 336, 144}, false, 10},  // near the bottom: above the card
      {{330, 20, 120, 500}, {222, 22, 336, 144}, false, 0},     // no room either way: clamped to the top
  };
  for (const auto& c : cases) {
    present(c.anchor);
    EXPECT_TRUE(overlay->isShown());
    EXPECT_EQ(overlay->panelGeometry(), c.panel) << c.anchor.y();
    EXPECT_EQ(overlay->placesBelow(), c.below);
    EXPECT_EQ(overlay->connectorRect().height(), c.connector) << c.anchor.y();
    EXPECT_EQ(overlay->holeRect(), c.anchor.adjusted(-8, -8, 8, 8));
  }
  EXPECT_EQ(overlay->presentedStackID(), "s1");
}

TEST_F(NativeAppWheelOverlayTest, EscapeAndScrollsOutsideCloseItOnlyInItsWindow) {
  present({100, 100, 120, 120});
  QWidget other;
  other.show();
  QTest::keyClick(other.windowHandle(), Qt::Key_Escape);
  EXPECT_TRUE(overlay->isShown());  // another window's Escape is its own
  QTest::keyClick(grid.windowHandle(), Qt::Key_A);
  EXPECT_TRUE(overlay->isShown());
  QTest::keyClick(grid.windowHandle(), Qt::Key_Escape);
  EXPECT_FALSE(overlay->isShown());
  EXPECT_EQ(overlay->presentedStackID(), std::nullopt);

  present({100, 100, 120, 120});
  QTest::mouseClick(grid.windowHandle(), Qt::LeftButton, {}, overlay->panelGeometry().topLeft() + QPoint(6, 6));
  EXPECT_TRUE(overlay->isShown());  // a click on the panel keeps it
  QTest::mouseClick(grid.windowHandle(), Qt::LeftButton, {}, QPoint(700, 30));
  EXPECT_FALSE(overlay->isShown());

  // Scrolling over the panel scrolls; elsewhere it closes the wheel and scrolls nothing.
  present({100, 100, 120, 120});
  const auto scroll = [&](QPoint at) {
    QWheelEvent event(at, grid.mapToGlobal(at), {}, {0, -120}, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    return QGuiApplication::sendEvent(grid.windowHandle(), &event) && event.isAccepted();
  };
  scroll(overlay->panelGeometry().topLeft() + QPoint(6, 6));
  EXPECT_TRUE(overlay->isShown());
  scroll({700, 30});
  EXPECT_FALSE(overlay->isShown());
}

TEST_F(NativeAppWheelOverlayTest, TilesAndActionsDoTheirThingAndClose) {
  present({100, 100, 120, 120});
  AppWheelActionPanel& panel = overlay->panel();
  QTest::mouseClick(&panel, Qt::LeftButton, {}, panel.tileRect(1).center());
  EXPECT_EQ(launched, (std::vector<std::pair<QString, QString>>{{"d", "/lib/a.jpg"}}));
  EXPECT_FALSE(overlay->isShown());

  present({100, 100, 120, 120});
  QTest::mouseClick(&panel, Qt::LeftButton, {}, panel.actionRect(AppWheelActionPanel::Action::copyPath).center());
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "/lib/a.jpg");
  EXPECT_EQ(feedback, QStringList{"已复制文件路径。"});
  EXPECT_FALSE(overlay->isShown());

  present({100, 100, 120, 120});
  QTest::mouseClick(&panel, Qt::LeftButton, {}, panel.actionRect(AppWheelActionPanel::Action::finder).center());
  EXPECT_EQ(revealed, QStringList{"/lib/a.jpg"});

  // The photo is gone: the default application is not looked for, and the user hears why.
  present({100, 100, 120, 120});
  overlay->openDefaultAction();
  EXPECT_EQ(feedback.back(), "没有找到可以打开这张照片的默认应用。");
  EXPECT_FALSE(overlay->isShown());

  present({100, 100, 120, 120});
  std::unique_ptr<QMenu> menu(overlay->buildMoreMenu());
  QStringList titles;
  for (QAction* a : menu->actions()) titles << a->text();
  EXPECT_EQ(titles, (QStringList{"用默认应用打开", "在其他应用中打开", "", "AirDrop（当前不可用）", "在文件管理器中显示", "复制文件路径"}));
  const QList<QAction*> others = menu->actions()[1]->menu()->actions();
  ASSERT_EQ(others.size(), 1);
  EXPECT_EQ(others[0]->text(), "没有找到其他兼容应用");
  EXPECT_FALSE(others[0]->isEnabled());
}

}  // namespace
