#include "onboarding/NativeStartupDiagnostics.h"

#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(StartupDiagnostics, ReportCarriesPhaseReadinessAndExitCode) {
  const QJsonObject failed = NativeStartupDiagnostics::report("本地照片服务已退出（code 3）。", false, 3);
  EXPECT_EQ(failed.value("startup_state").toString(), "本地照片服务已退出（code 3）。");
  EXPECT_EQ(failed.value("service_ready").toBool(true), false);
  EXPECT_EQ(failed.value("service_exit_code").toInt(), 3);
  const QJsonObject ready = NativeStartupDiagnostics::report("ready", true, std::nullopt);
  EXPECT_TRUE(ready.value("service_exit_code").isNull());
  EXPECT_TRUE(ready.contains("os"));

  QTemporaryDir dir;
  EXPECT_TRUE(NativeStartupDiagnostics::write(dir.path() + "/d.json", ready));
  EXPECT_FALSE(NativeStartupDiagnostics::write(dir.path() + "/missing/folder/d.json", ready));
}

}  // namespace
