/*
 * Drives the wheel's card with synthetic mouse events, through the accessibility interface and by
 * direct calls, and compares what it reports and how it is drawn. The tiles, the plus and the
 * drawer's buttons are painted rather than separate widgets, so events go to the panel itself at
 * points taken from its geometry. The fixture records the callbacks in lists that the tests
 * compare. Where something is animated, the test waits for the end value before it goes on, since
 * the drawer takes clicks only while open.
 */
#include "launcher/AppWheelActionPanel.h"

#include "EventLoop.h"
#include "QStringPrinter.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using Action = AppWheelActionPanel::Action;

// Makes records app0, app1 and so on. Their entries lie under a folder that is not there, so the
// tiles have no icon and fall back to the abbreviation.
std::vector<NativeLauncherApp> apps(int count) {
  std::vector<NativeLauncherApp> list;
  for (int i = 0; i < count; ++i) {
    const QString id = QStringLiteral("app%1").arg(i);
    list.push_back({id, QStringLiteral("App %1").arg(i), QStringLiteral("A%1").arg(i), "/nowhere/" + id + ".desktop", "#336699"});
  }
  return list;
}

void send(QWidget* target, QEvent::Type type, QPointF at) {
  // Follows Qt's rules for mouse events: a move names no button as its cause, and a release no
  // longer lists the released button among those held down.
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
  QMouseEvent event(type, at, target->mapToGlobal(at), button, held, Qt::NoModifier);
  QApplication::sendEvent(target, &event);
}

void click(QWidget* target, QPointF at) {
  send(target, QEvent::MouseButtonPress, at);
  send(target, QEvent::MouseButtonRelease, at);
}

// Gives each test a shown panel without applications; a test calls configure() with the number it
// needs. The callbacks write into the members below, which start empty for every test because the
// fixture is built anew.
class AppWheelActionPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The height holds the 92 of the closed card and the 52 of the drawer, so opening the drawer
    // needs no resize.
    panel.resize(336, 144);
    panel.onPlusClick = [this] { ++plusClicks; };
    panel.onPlusHover = [this](bool on) { plusHovers.push_back(on); };
    panel.onAction = [this](Action action) { actions.push_back(action); };
    panel.show();
  }
  void configure(int count) {
    panel.configure(apps(count), QStringLiteral("IMG_0001.JPG"),
                    [this](const NativeLauncherApp& app) { launched.push_back(app.id); });
  }

  AppWheelActionPanel panel;
  std::vector<QString> launched;
  int plusClicks = 0;
  std::vector<bool> plusHovers;
  std::vector<Action> actions;
};

TEST_F(AppWheelActionPanelTest, TilesLaunchTheirApplicationAndThePlusReportsItsHover) {
  configure(7);
  // All seven applications are kept, but only six get a tile.
  EXPECT_EQ(panel.apps().size(), 7u);
  ASSERT_EQ(panel.tiles().size(), 6u);
  EXPECT_TRUE(panel.tiles()[0].icon.isNull());  // no entry: the abbreviation tile
  click(&panel, panel.geometry().tiles[4].center());
  EXPECT_EQ(launched, std::vector<QString>{"app4"});

  const QPointF plus = panel.geometry().plus.center();
  send(&panel, QEvent::MouseMove, plus);
  click(&panel, plus);
  EXPECT_EQ(plusClicks, 1);
  // The plus turns to 45 degrees by an animation, so the angle is waited for and not read straight
  // after the move.
  ASSERT_TRUE(runUntil([&] { return panel.plusTurn() == 45; }, 2s));
  // This point lies below the row of tiles and the plus, so moving there ends the hover. The click
  // in between added no hover report: the list holds one true and one false.
  send(&panel, QEvent::MouseMove, QPointF(5, 80));
  EXPECT_EQ(plusHovers, (std::vector<bool>{true, false}));
  ASSERT_TRUE(runUntil([&] { return panel.plusTurn() == 0; }, 2s));

  EXPECT_EQ(AppWheelActionPanel::tileToolTip(apps(1)[0]), QStringLiteral("用 App 0 打开"));
  // The size depends on the number of characters, not on the script: two Latin letters and two
  // Chinese characters both get 17, three letters 13.5.
  EXPECT_EQ(AppWheelActionPanel::abbreviationSize(QStringLiteral("Ab")), 17);
  EXPECT_EQ(AppWheelActionPanel::abbreviationSize(QStringLiteral("图片")), 17);
  EXPECT_EQ(AppWheelActionPanel::abbreviationSize(QStringLiteral("GIM")), 13.5);
}

TEST_F(AppWheelActionPanelTest, TheDrawerTakesClicksOnlyWhileOpen) {
  configure(3);
  for (Action a : {Action::airDrop, Action::finder, Action::otherApps, Action::copyPath}) {
    // The place follows from the enum's value, so reordering Action moves the buttons. For
    // otherApps, the third, x is 27 + 72 * 2 = 171; the fourth ends at 27 + 216 + 66 = 309, which
    // leaves the same 27 on the right.
    EXPECT_EQ(panel.actionRect(a), QRectF(27 + 72 * int(a), 98, 66, 40));
  }
  // The rectangle exists while the drawer is closed, yet a click there must report nothing,
  // because the hit frame ends at 92 and the button starts at 98.
  click(&panel, panel.actionRect(Action::otherApps).center());
  EXPECT_TRUE(actions.empty());
  EXPECT_EQ(panel.hitFrame(), QRectF(0, 0, 336, 92));

  panel.setExpanded(true, false, true);
  // Both the height and the opacity must reach their end, as the clicks that follow rely on a
  // drawer that is fully open.
  ASSERT_TRUE(runUntil([&] { return panel.cardRect().height() == 144 && panel.drawerOpacity() == 1; }, 2s));
  EXPECT_EQ(panel.cardRadius(), 24);
  click(&panel, panel.actionRect(Action::otherApps).center());
  click(&panel, panel.actionRect(Action::copyPath).center());
  EXPECT_EQ(actions, (std::vector<Action>{Action::otherApps, Action::copyPath}));

  // Upwards: the drawer above the tiles; closing settles the card over the tiles.
  panel.setExpanded(false, true, false);
  // Without animation the final shape is there at once. The drawer's 52 stays free above the card,
  // so the tiles' top moves from 9 to 9 + 52 = 61.
  EXPECT_EQ(panel.cardRect(), QRectF(0, 52, 336, 92));
  EXPECT_EQ(panel.cardRadius(), 46);
  EXPECT_EQ(panel.hitFrame(), QRectF(0, 52, 336, 92));
  EXPECT_EQ(panel.geometry().tiles[0].top(), 61);
}

// Assistive technologies see each painted button by its name, where it is drawn, and press it
// as a click would; the drawer's buttons appear only while it takes clicks.
TEST_F(AppWheelActionPanelTest, PaintedButtonsAreNamedAndPressableForAssistiveTechnologies) {
  configure(2);
  QAccessibleInterface* card = QAccessible::queryAccessibleInterface(&panel);
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->text(QAccessible::Name), QStringLiteral("IMG_0001.JPG"));
  // Reads the children afresh on every call, because their number changes with the applications
  // and with the drawer.
  const auto names = [&] {
    QStringList list;
    for (int i = 0; i < card->childCount(); ++i) list << card->child(i)->text(QAccessible::Name);
    return list;
  };
  EXPECT_EQ(names(), QStringList({"App 0", "App 1", "更多操作"}));
  EXPECT_EQ(card->child(0)->text(QAccessible::Description), "用 App 0 打开");
  EXPECT_EQ(card->child(2)->text(QAccessible::Description), "展开更多操作");
  // Before it presses, this checks that the child, its index and its place on the screen lead back
  // to the same interface object. A new object per query would fail the comparison of pointers.
  const auto press = [&](int index) {
    QAccessibleInterface* item = card->child(index);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->role(), QAccessible::Button);
    EXPECT_EQ(card->indexOfChild(item), index);
    EXPECT_EQ(card->childAt(item->rect().center().x(), item->rect().center().y()), item);
    item->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  };
  press(1);
  press(2);
  EXPECT_EQ(launched, std::vector<QString>{"app1"});
  EXPECT_EQ(plusClicks, 1);
  const QRect tile = card->child(0)->rect();
  // Accessibility rectangles are whole pixels in screen coordinates, so the tile is mapped back
  // into the panel and its painted counterpart rounded outwards before the two are compared.
  EXPECT_EQ(QRect(panel.mapFromGlobal(tile.topLeft()), tile.size()), panel.geometry().tiles[0].toAlignedRect());

  panel.setExpanded(true, false, false);
  ASSERT_TRUE(runUntil([&] { return panel.drawerOpacity() == 1; }, 2s));
  // Two tiles and the plus take positions 0 to 2, so the drawer begins at 3 and the copy button is
  // number 6.
  EXPECT_EQ(names().mid(3), QStringList({"附近设备", "文件管理器", "其他应用", "复制路径"}));
  press(6);
  EXPECT_EQ(actions, std::vector<Action>{Action::copyPath});
  // Fewer applications for the next photo: positions past the end go away, none is stale.
  QAccessibleInterface* last = card->child(6);
  panel.setExpanded(false, false, false);
  configure(1);
  EXPECT_EQ(names(), QStringList({"App 0", "更多操作"}));
  // A screen reader may still hold the old interface, so the object has to stay there to be asked
  // and answer that it is no longer valid.
  EXPECT_FALSE(last->isValid());
  EXPECT_EQ(card->indexOfChild(last), -1);
}

// A hover deepens a tile's shadow and draws it over its neighbours; its end leaves the shadow
// a little deeper than new, in either theme, until the next theme change. The "+" keeps its
// hover fill the same way.
TEST_F(AppWheelActionPanelTest, HoverLeavesItsMarkOnShadowsAndFillsUntilTheNextTheme) {
  const AppWheelTheme light(AppWheelTheme::Variant::light);
  panel.applyTheme(light);
  configure(3);
  const auto shadowOf = [&](size_t i) { return std::pair(panel.tiles()[i].shadowOpacity, panel.tiles()[i].shadowRadius); };
  using Shadow = std::pair<qreal, qreal>;
  EXPECT_EQ(shadowOf(1), Shadow(0.12, 9));
  EXPECT_EQ(panel.tilePaintOrder(), (std::vector<int>{0, 1, 2}));

  send(&panel, QEvent::MouseMove, panel.geometry().tiles[1].center());
  EXPECT_EQ(shadowOf(1), Shadow(0.28, 14));
  EXPECT_EQ(shadowOf(0), Shadow(0.12, 9));
  // Tiles are painted from first to last, so the hovered tile 1 moves to the end of the list and
  // lands on top of its neighbours.
  EXPECT_EQ(panel.tilePaintOrder(), (std::vector<int>{0, 2, 1}));
  send(&panel, QEvent::MouseMove, QPointF(5, 80));
  // After the hover the shadow rests at 0.18 and 10, not at the 0.12 and 9 of a new tile.
  EXPECT_EQ(shadowOf(1), Shadow(0.18, 10));
  EXPECT_EQ(panel.tilePaintOrder(), (std::vector<int>{0, 1, 2}));

  send(&panel, QEvent::MouseMove, panel.geometry().plus.center());
  send(&panel, QEvent::MouseMove, QPointF(5, 80));
  EXPECT_EQ(panel.plusFill(), QColor::fromRgbF(0, 0, 0, 0.10f));

  panel.applyTheme(AppWheelTheme(AppWheelTheme::Variant::dark));
  EXPECT_EQ(shadowOf(1), Shadow(0.18, 10));
  panel.applyTheme(light);
  // Back in the light theme the opacity returns to 0.12 but the radius stays at 10. A theme change
  // renews the opacity only, while the plus gets its plain fill back.
  EXPECT_EQ(shadowOf(1), Shadow(0.12, 10));
  EXPECT_EQ(panel.plusFill(), light.moreFill());
}

TEST_F(AppWheelActionPanelTest, EntranceSettlesAndTheLightThemeApplies) {
  configure(2);
  panel.animateEntrance();
  EXPECT_TRUE(panel.isEntering());
  ASSERT_TRUE(runUntil([&] { return !panel.isEntering(); }));
  // Preparing for a switch comes after the entrance has ended; the hover below shows that the
  // panel still reacts to the pointer afterwards.
  panel.prepareForSwitch();
  panel.applyTheme(AppWheelTheme(AppWheelTheme::Variant::light));
  const QPointF plus = panel.geometry().plus.center();
  send(&panel, QEvent::MouseMove, plus);
  send(&panel, QEvent::MouseMove, QPointF(5, 80));
  // Grabbing runs the whole paint code once in the light theme. Only a non-empty picture is asked
  // for, not particular pixels.
  const QImage shot = panel.grab().toImage();
  EXPECT_FALSE(shot.isNull());
  EXPECT_EQ(panel.theme(), AppWheelTheme(AppWheelTheme::Variant::light));
  EXPECT_EQ(plusHovers, (std::vector<bool>{true, false}));
}

}  // namespace
