#include "shell/NativeSettingsWindow.h"

#include "core/NativeEngine.h"
#include "cull/CullShortcutAction.h"
#include "cull/CullShortcutCapture.h"
#include "onboarding/NativeSettingsView.h"

#include "EventLoop.h"
#include "TestEngine.h"

#include <QApplication>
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

}  // namespace
