/*
 * Runs the startup report and the bundle check against real files and processes. A set of facts is
 * built first, completeReport adds the outcome of the integrity check to it, and save writes such
 * a report to disk. The integrity check is also called directly on a changed tree, on one without
 * a manifest, and with a tool that hangs or does not exist. In those cases the answer has to be a
 * plain false.
 */
#include "onboarding/BundleIntegrity.h"
#include "onboarding/NativeStartupDiagnostics.h"

#include "EventLoop.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// The 250 milliseconds are there to be dropped: created_at is expected as 21:30:05Z, without a
// fraction.
const QDateTime kCreated = QDateTime(QDate(2026, 12, 14), QTime(21, 30, 5, 250), Qt::UTC);

// The home folder is passed with a trailing slash, yet "/home/ann" alone must also become "~".
// "/home/anna/x" has to stay as it is, so the match must end at a path boundary and not merely
// share a prefix.
TEST(StartupDiagnostics, FactsCarryTheStateWithTheHomeFolderWrittenTilde) {
  const struct {
    const char* phase;
    std::optional<int> exit;
    const char* state;
  } cases[] = {
      {"starting", std::nullopt, "starting"},
      {"ready", std::nullopt, "ready"},
      {"本地照片服务已退出（code 1）：/home/ann/.local/state/Orvane/OrvaneNative.log", 1,
       "本地照片服务已退出（code 1）：~/.local/state/Orvane/OrvaneNative.log"},
      {"无法读取 /home/ann，也无法读取 /home/anna/x", 2, "无法读取 ~，也无法读取 /home/anna/x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.phase);
    const QJsonObject f = NativeStartupDiagnostics::facts(QString::fromUtf8(c.phase), false, c.exit, kCreated,
                                                          QString(), QStringLiteral("/home/ann/"));
    EXPECT_EQ(f.value("startup_state").toString(), QString::fromUtf8(c.state));
    if (c.exit) {
      EXPECT_EQ(f.value("service_exit_code").toInt(), *c.exit);
    } else {
      // A missing key would read as undefined, not null, so this also proves that the key is
      // written when there is no exit code.
      EXPECT_TRUE(f.value("service_exit_code").isNull());
    }
    EXPECT_EQ(f.value("created_at").toString(), "2026-12-14T21:30:05Z");
    EXPECT_EQ(f.value("schema_version").toInt(), 1);
    // Without a tree nothing of the program is found.
    EXPECT_FALSE(f.value("python_executable_present").toBool(true));
    // The default of true makes a missing or non-boolean value fail the test instead of passing as
    // false.
    EXPECT_FALSE(f.value("server_entry_present").toBool(true));
    EXPECT_EQ(f.size(), 12);
  }
}

// The check runs for real: on the tree `cmake --install` makes of this build, then on that
// tree with one file changed, and on a tree without a manifest.
TEST(StartupDiagnostics, AnInstalledTreeReportsEveryMemberTrueAndAChangedFileFalse) {
  QTemporaryDir prefix;
  QProcess install;
  // Merged so that the message of a failed install below also carries what went to the error
  // stream.
  install.setProcessChannelMode(QProcess::MergedChannels);
  install.start(QStringLiteral(ORVANE_CMAKE_COMMAND),
                {"--install", QStringLiteral(ORVANE_BUILD_TREE), "--prefix", prefix.path(), "--strip"});
  // The limit is two minutes because QProcess would otherwise stop waiting after 30 seconds.
  ASSERT_TRUE(install.waitForFinished(120000));
  ASSERT_EQ(install.exitCode(), 0) << install.readAll().toStdString();
  ASSERT_TRUE(QFile::exists(prefix.path() + "/" + BundleIntegrity::kManifest));

  const QJsonObject facts = NativeStartupDiagnostics::facts("ready", true, std::nullopt, kCreated, prefix.path(), "/home/x");
  const QJsonObject report = QJsonDocument::fromJson(NativeStartupDiagnostics::completeReport(facts, prefix.path())).object();
  // QJsonObject returns its keys sorted, so the expected list must stay alphabetical. It holds the
  // 12 facts plus strict_signature_valid.
  EXPECT_EQ(report.keys(), (QStringList{"app_build", "app_version", "architecture", "created_at", "macos_version",
                                        "minimum_macos", "python_executable_present", "schema_version",
                                        "server_entry_present", "service_exit_code", "service_ready", "startup_state",
                                        "strict_signature_valid"}));
  EXPECT_TRUE(report.value("python_executable_present").toBool());
  EXPECT_TRUE(report.value("server_entry_present").toBool());
  EXPECT_TRUE(report.value("service_ready").toBool());
  EXPECT_TRUE(report.value("strict_signature_valid").toBool());

  QFile service(prefix.path() + "/share/orvane/orvane-core");
  ASSERT_TRUE(service.open(QIODevice::Append));
  service.write("x");
  // Closing flushes the extra byte to disk, where the check reads it. One appended byte must be
  // enough to turn the answer to false.
  service.close();
  EXPECT_FALSE(BundleIntegrity::verify(prefix.path()));
  EXPECT_FALSE(BundleIntegrity::verify(QStringLiteral(ORVANE_BUILD_TREE)));  // a build tree has no manifest
}

TEST(StartupDiagnostics, ACheckThatHangsIsStoppedAtItsLimit) {
  QTemporaryDir tree;
  QDir(tree.path()).mkpath("share/orvane");
  // An empty manifest is put in place so that the answer below cannot be false merely for want of
  // one.
  QFile manifest(tree.path() + "/" + BundleIntegrity::kManifest);
  ASSERT_TRUE(manifest.open(QIODevice::WriteOnly));
  manifest.close();
  const QString tool = tree.path() + "/hang";
  QFile script(tool);
  ASSERT_TRUE(script.open(QIODevice::WriteOnly));
  // Were it waited out, it would end in success: only the limit makes the answer no. Its pid shows it was stopped.
  script.write("#!/bin/sh\necho $$ > \"$0.pid\"\nexec sleep 30\n");
  // The shell is replaced by sleep under the same pid, so hang.pid names the process that would go
  // on running.
  script.close();
  script.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
  EXPECT_FALSE(BundleIntegrity::verify(tree.path(), 300ms, tool));
  // A loaded machine may reach the limit before the script has written its pid.
  QFile pidFile(tool + ".pid");
  const QString pid = pidFile.open(QIODevice::ReadOnly) ? QString::fromLatin1(pidFile.readAll().trimmed()) : QString();
  // On Linux an ended child keeps its /proc entry until it is reaped, so this asks for both the
  // stop and the reaping.
  if (!pid.isEmpty()) { EXPECT_FALSE(QFileInfo::exists("/proc/" + pid)) << "the hung check was left running"; }
  EXPECT_FALSE(BundleIntegrity::verify(tree.path(), 300ms, tree.path() + "/missing-tool"));
}

TEST(StartupDiagnostics, SavingWritesTheWholeFileOrSaysWhyNot) {
  QTemporaryDir dir;
  const QJsonObject facts = NativeStartupDiagnostics::facts("starting", false, std::nullopt, kCreated, QString(), "/h");
  const QString path = dir.path() + "/d.json";
  // An empty result means the file was saved; a value, as in the last line of this test, means
  // that it was not.
  EXPECT_FALSE(await(NativeStartupDiagnostics::save(path, facts, QString())));
  QFile saved(path);
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  const QByteArray bytes = saved.readAll();
  EXPECT_TRUE(bytes.startsWith("{\n"));
  const QJsonObject report = QJsonDocument::fromJson(bytes).object();
  EXPECT_EQ(report.size(), 13);
  EXPECT_FALSE(report.value("strict_signature_valid").toBool(true));
  // The folder "missing" is not created on the way: saving into it has to report an error.
  EXPECT_TRUE(await(NativeStartupDiagnostics::save(dir.path() + "/missing/d.json", facts, QString())).has_value());
}

}  // namespace
