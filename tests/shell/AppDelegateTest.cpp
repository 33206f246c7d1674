/*
 * Emits two of the engine's signals by hand and checks where the delegate sends them: a started
 * scan ends up in the shared task center store, a diagnostics request in a save dialog and then in
 * a JSON file. The second half must run in order, as the file appears only after the dialog is
 * accepted and the reveal callback is checked after that.
 */
#include "shell/AppDelegate.h"

#include "core/NativeEngine.h"
#include "history/NativeTaskCenterStore.h"
#include "onboarding/NativeStartupDiagnostics.h"

#include "EventLoop.h"
#include "TestEngine.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The engine only announces; the delegate hands a started scan to the task center and the
// diagnostics request to the save panel, which writes what the engine reported.
TEST(AppDelegate, HandsTheEnginesRequestsToTheirModules) {
  QTemporaryDir dir;
  NativeEngine engine(engineOptionsOver(QUrl(QStringLiteral("http://127.0.0.1:9")), dir.path()));
  // Declared after the engine it is built on, so it is destroyed first; the temporary folder
  // outlives both.
  AppDelegate delegate(engine);

  emit engine.scanStarted(QStringLiteral("custom"), QStringLiteral("/media/card/DCIM"));
  EXPECT_EQ(NativeTaskCenterStore::shared().lastScanMode(), "custom");
  EXPECT_EQ(NativeTaskCenterStore::shared().lastScanFolder(), "/media/card/DCIM");

  QStringList revealed;
  NativeStartupDiagnostics::setReveal([&](const QString& path) { revealed << path; });
  emit engine.startupDiagnosticsRequested(QStringLiteral("本地照片服务已退出（code 3）。"), false, 3);
  QFileDialog* dialog = nullptr;
  // The test gets no pointer to the dialog, so it polls the top-level windows until a visible one
  // turns up.
  ASSERT_TRUE(runUntil([&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) dialog = d;
    }
    return dialog != nullptr;
  }));
  EXPECT_EQ(dialog->windowTitle(), "导出启动诊断");
  const QString target = dir.path() + "/Orvane-startup-diagnostics.json";
  dialog->selectFile(target);
  static_cast<QDialog*>(dialog)->accept();  // QFileDialog hides its override

  QFile saved(target);
  ASSERT_TRUE(runUntil([&] { return saved.exists(); }));
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  const QJsonObject report = QJsonDocument::fromJson(saved.readAll()).object();
  EXPECT_EQ(report.value("startup_state").toString(), "本地照片服务已退出（code 3）。");
  // The default of true makes a missing key fail here; a plain toBool() would give false for it
  // too.
  EXPECT_EQ(report.value("service_ready").toBool(true), false);
  EXPECT_EQ(report.value("service_exit_code").toInt(), 3);
  // Pins the number of top-level keys, so a field added to the report or dropped from it must be
  // matched here.
  EXPECT_EQ(report.size(), 13);
  // Shown in the file manager once written.
  ASSERT_TRUE(runUntil([&] { return !revealed.isEmpty(); }));
  EXPECT_EQ(revealed, QStringList{target});
  // The callback refers to the local list, so it is taken out before that list goes.
  NativeStartupDiagnostics::setReveal({});
}

}  // namespace
