#include "platform/DesktopApplications.h"

#include "EventLoop.h"
#include "QStringPrinter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

QString writeText(const QString& path, const QByteArray& text) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(text);
  return path;
}

class DesktopApplicationsLaunchTest : public ::testing::Test {
 protected:
  QString entry(const QString& name, const QByteArray& exec, const QString& folder = {}) {
    const QString dir =
        folder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation) : folder;
    return writeText(dir + "/" + name, "[Desktop Entry]\nType=Application\nName=Editor\nExec=" + exec + "\n");
  }
  QString program(const QString& path, const QByteArray& text) {
    writeText(path, text);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
  }
  QTemporaryDir tmp;
};

TEST_F(DesktopApplicationsLaunchTest, ExecLinesBecomeArgumentLists) {
  const QString file = "/p/a b/x;y.jpg";
  const QString spaced = program(tmp.path() + "/My App/run", "#!/bin/sh\n");
  const struct {
    QByteArray exec;
    QStringList command;
  } cases[] = {
      {"cat %F", {"cat", file}},
      {"cat %f %F", {"cat", file}},
      {"cat %c %i %d", {"cat", "Editor", file}},  // no Icon: %i gives nothing; %d is dropped
      {"cat", {"cat", file}},                      // no file code: the file comes last
      {"\"" + spaced.toUtf8() + R"(" --title "a \\"b\\" c" 100%% %f)", {spaced, "--title", R"(a "b" c)", "100%", file}},
      {"sh\\s-c $(rm) %F", {"sh", "-c", "$(rm)", file}},  // no shell reads it
      // A file code inside a longer argument would put the path into someone's code.
      {"sh -c \"cat %f\"", {}},
      {"cat --open=%f", {}},
      {"cat \"%f\"", {}},
      {R"("unclosed %f)", {}},
      {"", {}},
  };
  for (const auto& c : cases) {
    const QString path = entry("t.desktop", c.exec);
    EXPECT_EQ(DesktopApplications::command(path, file), c.command) << c.exec.constData();
  }
  const QStringList uri = DesktopApplications::command(entry("u.desktop", "cat %U"), file);
  ASSERT_EQ(uri.size(), 2);
  EXPECT_TRUE(uri[1].startsWith("file:///p/a%20b/"));
  EXPECT_EQ(QUrl(uri[1]).toLocalFile(), file);
}

TEST_F(DesktopApplicationsLaunchTest, OnlyInstalledEntriesStartAndNeverThroughAShell) {
  // A program that adds the arguments it was given to a file, one per line.
  const QString out = tmp.path() + "/args.txt";
  const QString record = program(tmp.path() + "/record.sh",
                                 "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done >> '" + out.toUtf8() + "'\n");
  const QString folder = tmp.path() + "/Shoot $(touch pwned); ok";
  QDir().mkpath(folder);
  const QString installed = entry("record.desktop", record.toUtf8() + " %f");

  ASSERT_TRUE(DesktopApplications::installed(installed));
  EXPECT_EQ(DesktopApplications::installed(installed)->name, "Editor");
  ASSERT_EQ(DesktopApplications::openFolder(installed, folder), std::nullopt);
  ASSERT_TRUE(runUntil([&] { return QFileInfo(out).size() > 0; }, 10s));
  QFile written(out);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(written.readAll()).trimmed(), folder);
  EXPECT_FALSE(QFile::exists(QDir::homePath() + "/pwned"));

  // An entry outside the application folders, or a program that is not there, starts nothing;
  // an exec that fails says why.
  QFile::remove(out);
  const QString stray = entry("record.desktop", record.toUtf8() + " %f", tmp.path() + "/elsewhere");
  EXPECT_FALSE(DesktopApplications::installed(stray));
  EXPECT_TRUE(DesktopApplications::openFolder(stray, folder));
  EXPECT_TRUE(DesktopApplications::openFolder(entry("gone.desktop", "/no/such/program %f"), folder));
  EXPECT_TRUE(DesktopApplications::openFolder(tmp.path() + "/record.sh", folder));
  const QString linked = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation) + "/linked.desktop";
  QFile::link(stray, linked);  // a link into the folder does not make an outside entry installed
  EXPECT_TRUE(DesktopApplications::openFolder(linked, folder));
  const QString broken = program(tmp.path() + "/broken", "#!/no/such/interpreter\n");
  const auto failed = DesktopApplications::openFolder(entry("broken.desktop", broken.toUtf8() + " %f"), folder);
  ASSERT_TRUE(failed);
  EXPECT_FALSE(failed->isEmpty());
  // Started after all of them, the installed program's line is the only one the file holds.
  const QString after = tmp.path() + "/after";
  QDir().mkpath(after);
  ASSERT_EQ(DesktopApplications::openFolder(installed, after), std::nullopt);
  ASSERT_TRUE(runUntil([&] { return QFileInfo(out).size() > 0; }, 10s));
  QFile lines(out);
  ASSERT_TRUE(lines.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(lines.readAll()).trimmed(), after);
}

}  // namespace
