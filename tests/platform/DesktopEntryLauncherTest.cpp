#include "platform/DesktopEntryLauncher.h"

#include "EventLoop.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

using namespace std::chrono_literals;

QString writeText(const QString& path, const QByteArray& text) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(text);
  return path;
}

class DesktopEntryLauncherTest : public ::testing::Test {
 protected:
  QString entry(const QString& name, const QByteArray& exec, const QString& folder = {}) {
    const QString dir =
        folder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation) : folder;
    return writeText(dir + "/" + name, "[Desktop Entry]\nType=Application\nName=Editor\nExec=" + exec + "\n");
  }
  QTemporaryDir tmp;
};

TEST_F(DesktopEntryLauncherTest, ExecLinesBecomeArgumentLists) {
  const QStringList files{"/p/a b/x;y.jpg", "/p/c.jpg"};
  const struct {
    QByteArray exec;
    QStringList command;
  } cases[] = {
      {"darktable %U", {"darktable", "file:///p/a b/x;y.jpg", "file:///p/c.jpg"}},
      {"gimp-2.10 %F", {"gimp-2.10", "/p/a b/x;y.jpg", "/p/c.jpg"}},
      {"viewer --open=%f", {"viewer", "--open=/p/a b/x;y.jpg"}},
      {"viewer %u %i %c", {"viewer", "file:///p/a b/x;y.jpg"}},
      {R"("/opt/My App/run" --title "a \\"b\\" c" 100%% %f)",
       {"/opt/My App/run", "--title", R"(a "b" c)", "100%", "/p/a b/x;y.jpg"}},
      {"sh\\s-c $(rm) %F", {"sh", "-c", "$(rm)", "/p/a b/x;y.jpg", "/p/c.jpg"}},  // no shell reads it
      {R"("unclosed %f)", {}},
      {"", {}},
  };
  for (const auto& c : cases) {
    const QString file = entry("t.desktop", c.exec);
    EXPECT_EQ(DesktopEntryLauncher::command(file, files), c.command) << c.exec.constData();
  }
}

TEST_F(DesktopEntryLauncherTest, OnlyInstalledEntriesStartAndNeverThroughAShell) {
  // A program that writes the arguments it was given, one per line.
  const QString out = tmp.path() + "/args.txt";
  const QString program = writeText(tmp.path() + "/record.sh",
                                    "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > '" + out.toUtf8() + "'\n");
  QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  const QString folder = tmp.path() + "/Shoot $(touch pwned); ok";
  const QString installed = entry("record.desktop", program.toUtf8() + " %f");

  ASSERT_TRUE(DesktopEntryLauncher::isInstalledEntry(installed));
  ASSERT_TRUE(DesktopEntryLauncher::open(installed, {folder}));
  ASSERT_TRUE(runUntil([&] { return QFileInfo(out).size() > 0; }, 10s));
  QFile written(out);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(written.readAll()).trimmed(), folder);
  EXPECT_FALSE(QFile::exists(QDir::homePath() + "/pwned"));

  // An entry outside the application folders, or a program that is not there, starts nothing.
  QFile::remove(out);
  const QString stray = entry("record.desktop", program.toUtf8() + " %f", tmp.path() + "/elsewhere");
  EXPECT_FALSE(DesktopEntryLauncher::isInstalledEntry(stray));
  EXPECT_FALSE(DesktopEntryLauncher::open(stray, {folder}));
  EXPECT_FALSE(DesktopEntryLauncher::open(entry("gone.desktop", "/no/such/program %f"), {folder}));
  EXPECT_FALSE(DesktopEntryLauncher::open(tmp.path() + "/record.sh", {folder}));
  const QString linked = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation) + "/linked.desktop";
  QFile::link(stray, linked);  // a link into the folder does not make an outside entry installed
  EXPECT_FALSE(DesktopEntryLauncher::open(linked, {folder}));
  runFor(300ms);
  EXPECT_FALSE(QFile::exists(out));
}

}  // namespace
