#include "shell/NativeSettingsWindow.h"

#include "core/NativeEngine.h"
#include "cull/CullShortcutAction.h"
#include "cull/CullShortcutCapture.h"
#include "onboarding/NativeSettingsView.h"

#include "EventLoop.h"
#include "TestEngine.h"

#include <QApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The settings window closes as any window of the desktop does, with Esc or Ctrl+W; an Esc
// while a cull key is being recorded ends the recording and leaves the window open.
TEST(NativeSettingsWindow, EscapeAndCtrlWCloseItUnlessAKeyIsBeingRecorded) {
  QTemporaryDir dir;
  NativeEngine engine(engineOptionsOver(QUrl(QStringLiteral("http://127.0.0.1:9")), dir.path()));
  NativeSettingsWindow window(engine);
  const QKeyCombination keys[] = {Qt::Key_Escape, Qt::CTRL | Qt::Key_W};
  for (const QKeyCombination key : keys) {
    window.present();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(runUntil([&] { return window.isVisible() && QApplication::activeWindow() == &window; }));
    QTest::keyClick(&window, key.key(), key.keyboardModifiers());
    EXPECT_FALSE(window.isVisible()) << QKeySequence(key).toString().toStdString();
  }

  window.present();
  QApplication::setActiveWindow(&window);
  ASSERT_TRUE(runUntil([&] { return QApplication::activeWindow() == &window; }));
  window.view().capture().begin(CullShortcutAction::pick);
  QTest::keyClick(&window, Qt::Key_Escape);
  EXPECT_FALSE(window.view().capture().recordingAction());
  EXPECT_TRUE(window.isVisible());
  QTest::keyClick(&window, Qt::Key_Escape);
  EXPECT_FALSE(window.isVisible());
}

// Opened from the main window, the settings window stands centred over it, not in a corner of
// the screen, and inside the screen; shown again, it stays where the user left it.
TEST(NativeSettingsWindow, OpensCentredOverTheMainWindow) {
  QTemporaryDir dir;
  NativeEngine engine(engineOptionsOver(QUrl(QStringLiteral("http://127.0.0.1:9")), dir.path()));
  QWidget main;
  main.setGeometry(40, 30, 720, 540);
  main.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
  NativeSettingsWindow window(engine);
  window.present(&main);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  const QRect screen = main.screen()->availableGeometry();
  EXPECT_LE(std::abs(window.frameGeometry().center().x() - main.frameGeometry().center().x()), 2);
  EXPECT_GE(window.frameGeometry().top(), screen.top()) << "held inside a screen lower than it";
  window.move(window.pos() + QPoint(40, 30));
  const QPoint moved = window.pos();
  window.present(&main);
  EXPECT_EQ(window.pos(), moved);
}

}  // namespace
