#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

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
}

// A user who exported the README's variables (a photo library of their own, a second instance's
// port, a QA folder) runs the tests: none of it reaches a test.
TEST(TestEnvironment, ClearsTheVariablesAUserExported) {
  const QString scratch = TestEnvironment::root() + QStringLiteral("/users-library");
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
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
