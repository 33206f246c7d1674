#include "shell/NativeRootView.h"

#include "core/NativeEngine.h"
#include "core/WorkspaceRegistry.h"
#include "EventLoop.h"
#include "TestEngine.h"
#include "WindowKeys.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QMessageBox* scanAlert(QWidget& root) {
  for (QMessageBox* box : root.findChildren<QMessageBox*>()) {
    if (box->windowTitle() == QStringLiteral("扫描") && box->isVisible()) return box;
  }
  return nullptr;
}

// A scan request's outcome reaches the user in the "扫描" alert; closing it clears the message.
TEST(NativeRootViewScanAlert, ShowsTheScanMessageUntilDismissed) {
  QTemporaryDir dir;
  NativeEngine engine(engineOptionsOver(QUrl(QStringLiteral("http://127.0.0.1:9")), dir.path()));
  WorkspaceRegistry registry;
  NativeRootView root(engine, registry);
  root.resize(1200, 800);
  root.show();
  ASSERT_TRUE(WindowKeys::activate(root));

  EXPECT_EQ(scanAlert(root), nullptr);
  engine.startScan(QStringLiteral("full_mac"), QString());  // the service is not ready
  QApplication::processEvents();
  QMessageBox* alert = scanAlert(root);
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->text(), QStringLiteral("扫描"));  // the design's box: the title heads it
  EXPECT_EQ(alert->informativeText(), QStringLiteral("本地照片服务还没有准备好。"));
  ASSERT_EQ(alert->buttons().size(), 1);
  EXPECT_EQ(alert->buttons().first()->text(), QStringLiteral("好"));
  // It informs without blocking the window beneath, and opens with the keyboard in it: Return,
  // as the window system sends it, answers "好".
  EXPECT_EQ(alert->windowModality(), Qt::NonModal);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_FALSE(alert->testAttribute(Qt::WA_ShowWithoutActivating));
  ASSERT_TRUE(QTest::qWaitForWindowActive(alert));
  EXPECT_EQ(QApplication::focusWidget(), alert->buttons().first());
  QTest::keyClick(alert->windowHandle(), Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(engine.scanMessage(), std::nullopt);
  EXPECT_EQ(scanAlert(root), nullptr);

  // Closed any other way, the message is cleared all the same.
  engine.startScan(QStringLiteral("full_mac"), QString());
  QApplication::processEvents();
  ASSERT_NE(scanAlert(root), nullptr);
  scanAlert(root)->reject();
  QApplication::processEvents();
  EXPECT_EQ(engine.scanMessage(), std::nullopt);
}

// Under a dialog the alert could be neither read nor closed: it waits until the dialog has gone.
TEST(NativeRootViewScanAlert, WaitsForADialogOverTheWindow) {
  QTemporaryDir dir;
  NativeEngine engine(engineOptionsOver(QUrl(QStringLiteral("http://127.0.0.1:9")), dir.path()));
  WorkspaceRegistry registry;
  NativeRootView root(engine, registry);
  root.resize(1200, 800);
  root.show();
  auto* dialog = new QDialog(&root);
  dialog->open();
  ASSERT_EQ(QApplication::activeModalWidget(), dialog);

  engine.startScan(QStringLiteral("full_mac"), QString());  // the service is not ready
  QApplication::processEvents();
  EXPECT_EQ(scanAlert(root), nullptr);
  dialog->reject();
  ASSERT_TRUE(runUntil([&] { return scanAlert(root) != nullptr; }));
  EXPECT_EQ(scanAlert(root)->informativeText(), QStringLiteral("本地照片服务还没有准备好。"));
  delete dialog;
}

}  // namespace
