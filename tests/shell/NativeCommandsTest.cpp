/*
 * Drives the menus that NativeCommands::install puts on a plain QMainWindow, with no root view
 * behind it. Entries are found by their visible title and judged by what comes out of them: a
 * TabRequested notification on the shared hub for a workspace, the action's own triggered signal
 * for quitting. The second test adds an actual sheet and key presses, because it depends on which
 * window the window system leaves active once the sheet has gone.
 */
#include "shell/FocusReturn.h"
#include "shell/NativeCommands.h"
#include "shell/NativeSheet.h"

#include "core/NativeEngine.h"
#include "core/NotificationHub.h"

#include "EventLoop.h"
#include "TestEngine.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class NativeCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine = std::make_unique<NativeEngine>(engineOptionsOver(QUrl(QStringLiteral("http://127.0.0.1:9")), dir.path()));
    NativeCommands::install(window, *engine, [] {});
  }
  QMenu* menu(const QString& title) const {
    for (QAction* a : window.menuBar()->actions()) {
      if (a->text() == title) return a->menu();
    }
    return nullptr;
  }
  // Null stands both for a missing menu and for a missing entry, so callers assert on the result
  // before they use it. The titles are compared exactly.
  QAction* action(const QString& menuTitle, const QString& title) const {
    QMenu* m = menu(menuTitle);
    if (!m) return nullptr;
    for (QAction* a : m->actions()) {
      if (a->text() == title) return a;
    }
    return nullptr;
  }

  // Members are destroyed in reverse order: the window with its installed menus goes first, then
  // the engine those menus were given, and last the folder the engine was set up over.
  QTemporaryDir dir;
  std::unique_ptr<NativeEngine> engine;
  QMainWindow window;
};

// The photo menu's keys: Ctrl+1 the library, Ctrl+0 the atlas, then 2 … 5 in the menu's order;
// the review, drives and system-album workspaces have no entry.
TEST_F(NativeCommandsTest, ThePhotoMenuBringsItsWorkspacesForwardWithCtrlAndADigit) {
  QMenu* photos = menu(QStringLiteral("照片"));
  ASSERT_NE(photos, nullptr);
  struct Row {
    QString title, keys, tab;
  };
  // An empty title stands for a separator. An empty tab marks an entry whose text and keys are
  // checked but which is not triggered.
  const std::vector<Row> rows{
      {"照片库", "Ctrl+1", "gallery"}, {"光影志", "Ctrl+0", "lumenAtlas"}, {"重复照片", "Ctrl+2", "duplicates"},
      {"选片台", "Ctrl+3", "cull"},    {"连拍选片", "Ctrl+4", "bursts"},   {"拍摄地图", "Ctrl+5", "map"},
      {"", "", ""},                    {"刷新照片库", "Ctrl+R", ""},
  };
  const QList<QAction*> actions = photos->actions();
  ASSERT_EQ(actions.size(), qsizetype(rows.size()));
  QStringList requested;
  NotificationHub::shared().observe(Notifications::TabRequested, &window, [&](const QVariantMap& info) {
    requested << info.value(Notifications::TabKey).toString();
  });
  for (size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    QAction* a = actions[qsizetype(i)];
    SCOPED_TRACE(row.title.toStdString());
    EXPECT_EQ(a->isSeparator(), row.title.isEmpty());
    if (row.title.isEmpty()) continue;
    EXPECT_EQ(a->text(), row.title);
    EXPECT_EQ(a->shortcut().toString(QKeySequence::PortableText), row.keys);
    if (row.tab.isEmpty()) continue;
    a->trigger();
    QCoreApplication::processEvents();
    ASSERT_FALSE(requested.isEmpty());
    EXPECT_EQ(requested.last(), row.tab);
  }
  // Six of the eight rows name a tab. A larger count would mean that one trigger asked twice,
  // which looking at the last request alone does not reveal.
  EXPECT_EQ(requested.size(), 6);
}

// Esc closes a sheet over the window; the window has the keyboard again at once, so Ctrl+Q
// quits without a click first.
TEST_F(NativeCommandsTest, CtrlQActsRightAfterASheetIsClosedWithEsc) {
  FocusReturn::install();
  QAction* quit = action(QStringLiteral("文件"), QStringLiteral("退出 Orvane"));
  ASSERT_NE(quit, nullptr);
  QObject::disconnect(quit, nullptr, qApp, nullptr);  // counted, not obeyed
  QSignalSpy quits(quit, &QAction::triggered);
  window.resize(900, 600);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

  // The sheet may be deleted when it closes. The QPointer then turns null, and the wait below
  // accepts that as closed.
  QPointer<NativeSheet> sheet = new NativeSheet(QStringLiteral("preview"), QStringLiteral("照片预览"), nullptr, &window);
  sheet->open();
  sheet->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
  QTest::keyClick(sheet, Qt::Key_Escape);
  // The window system reacts to the closing in its own time: wait for the window to be active again.
  ASSERT_TRUE(QTest::qWaitFor([&] { return (!sheet || !sheet->isVisible()) && QApplication::activeWindow() == &window; }, 30000));

  QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
  EXPECT_EQ(quits.count(), 1);
}

}  // namespace
