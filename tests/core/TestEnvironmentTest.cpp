#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <csignal>

namespace {

QStringList orvaneVariablesSeen() {
  QStringList found;
  for (const QString& name : QProcessEnvironment::systemEnvironment().keys())
    if (name.startsWith(QStringLiteral("ORVANE_")) && !TestEnvironment::isTestChoice(name.toStdString()))
      found << name;
  return found;
}

}  // namespace

// What every test process sees, whatever the shell that started it carries.
TEST(TestEnvironment, LeavesTheProgramOnlyItsOwnScratchFolders) {
  EXPECT_EQ(orvaneVariablesSeen(), QStringList{QStringLiteral("ORVANE_CORE_DATA_DIR")});
  EXPECT_TRUE(qEnvironmentVariable("ORVANE_CORE_DATA_DIR").startsWith(TestEnvironment::root()));
  EXPECT_TRUE(QDir::homePath().startsWith(TestEnvironment::root()));
  // Its own runtime folder, which Qt takes without a warning (it checks owner and permissions).
  const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  EXPECT_TRUE(runtime.startsWith(TestEnvironment::root())) << runtime.toStdString();
}

// A user who exported the README's variables (a photo library of their own, a second instance's
// port, a QA folder) runs the tests: none of it reaches a test. Nor does a shell without a runtime
// folder make Qt warn, which fatal warnings would turn into an abort.
TEST(TestEnvironment, ClearsTheVariablesAUserExported) {
  const QString scratch = TestEnvironment::root() + QStringLiteral("/users-library");
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
  env.insert(QStringLiteral("QT_FATAL_WARNINGS"), QStringLiteral("1"));
  env.insert(QStringLiteral("ORVANE_PHOTOS_LIBRARY"), scratch);
  env.insert(QStringLiteral("ORVANE_PORT"), QStringLiteral("8800"));
  env.insert(QStringLiteral("ORVANE_QA_OUT"), scratch);
  env.insert(QStringLiteral("ORVANE_LM_ENDPOINT"), QStringLiteral("http://127.0.0.1:9"));
  QProcess child;
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_filter=TestEnvironment.LeavesTheProgramOnlyItsOwnScratchFolders")});
  ASSERT_TRUE(child.waitForFinished(60000));
  EXPECT_EQ(child.exitCode(), 0) << child.readAll().toStdString();
  EXPECT_FALSE(QDir(scratch).exists());
}

// A test program leaves no tree in the temporary folder however it ends that it can see: a crash,
// an abort, a termination, or its end; and a child it forks does not take its parent's tree along.
TEST(TestEnvironment, TheTreeGoesWithItsProgramHoweverItEnds) {
  struct Case {
    const char* name;
    QString ending;
    bool crashes;
  };
  const std::vector<Case> cases{
      {"segmentation fault", QString::number(SIGSEGV), true}, {"bus error", QString::number(SIGBUS), true},
      {"abort", QString::number(SIGABRT), true},             {"termination", QString::number(SIGTERM), true},
      {"interrupt", QString::number(SIGINT), true},          {"end of main", QStringLiteral("exit"), false},
      {"a forked child's exit", QStringLiteral("fork-exit"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QProcess driver;
    driver.start(QStringLiteral(ORVANE_ENDS_BY_SIGNAL_DRIVER), {c.ending});
    ASSERT_TRUE(driver.waitForFinished(60000));
    EXPECT_EQ(driver.exitStatus(), c.crashes ? QProcess::CrashExit : QProcess::NormalExit);
    const QList<QByteArray> lines = driver.readAllStandardOutput().trimmed().split('\n');
    ASSERT_FALSE(lines.isEmpty());
    const QString tree = QFile::decodeName(lines.front());
    ASSERT_TRUE(tree.contains(QStringLiteral("orvane-test-"))) << tree.toStdString();
    EXPECT_FALSE(QDir(tree).exists()) << tree.toStdString();
    if (c.ending == QStringLiteral("fork-exit")) {
      EXPECT_EQ(lines.value(1), QByteArray("kept"));
    }
  }
}
