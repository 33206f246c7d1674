#include "platform/FileManager.h"

#include "EventLoop.h"
#include "PrivateSessionBus.h"

#include <QDBusConnection>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

using namespace std::chrono_literals;

namespace {

// The freedesktop file manager's interface as a desktop offers it, on a bus of the test's own.
class FakeFileManager : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
 public:
  QStringList shown;

 public slots:
  void ShowItems(const QStringList& uris, const QString&) { shown = uris; }
};

class FileManagerTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(bus.start()) << "dbus-daemon is missing"; }
  // Reveals the paths over the test's bus; what the folder opener was asked and the outcome.
  std::pair<QStringList, std::optional<bool>> reveal(const QStringList& paths, bool folderOpens) {
    QStringList opened;
    std::optional<bool> outcome;
    FileManager::reveal(
        paths, bus.connect(QStringLiteral("app")),
        [&](const QString& folder, FileManager::Done done) {
          opened << folder;
          done(folderOpens);
        },
        [&](bool shown) { outcome = shown; });
    EXPECT_TRUE(runUntil([&] { return outcome.has_value(); }, 15s));
    return {opened, outcome};
  }

  PrivateSessionBus bus;
};

TEST_F(FileManagerTest, ShowsTheFilesThroughTheBusAndFallsBackToTheFolder) {
  {
    QDBusConnection desktop = bus.connect(QStringLiteral("files"));
    FakeFileManager files;
    ASSERT_TRUE(desktop.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &files,
                                       QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(desktop.registerService(QStringLiteral("org.freedesktop.FileManager1")));
    const auto [opened, outcome] = reveal({"/photos/a b.jpg", "/photos/c.jpg"}, true);
    EXPECT_EQ(outcome, true);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(files.shown, (QStringList{"file:///photos/a%20b.jpg", "file:///photos/c.jpg"}));
    desktop.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
  }
  // No file manager on the bus (nor one it can start): the folder opens instead, and when
  // nothing opens it either, the caller hears so.
  const auto [opened, outcome] = reveal({"/photos/a.jpg"}, true);
  EXPECT_EQ(opened, QStringList{"/photos"});
  EXPECT_EQ(outcome, true);
  EXPECT_EQ(reveal({"/photos/a.jpg"}, false).second, false);
}

// The desktop's opener as xdg-open behaves: it fails when nothing on the desktop opens a folder,
// and the folder is shown only when it succeeds. A fake of it stands first on the PATH.
TEST(FileManagerOpenerTest, TheFolderCountsAsShownOnlyWhenTheDesktopsOpenerSucceeds) {
  QTemporaryDir bin;
  ASSERT_TRUE(bin.isValid());
  const QByteArray path = qgetenv("PATH");
  const auto withOpener = [&](const QByteArray& script) {
    QFile opener(bin.filePath("xdg-open"));
    opener.remove();
    ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
    opener.write("#!/bin/sh\n" + script + "\n");
    opener.close();
    opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  };
  const auto open = [](const QString& folder) {
    std::optional<bool> outcome;
    FileManager::openWithDesktop(folder, [&](bool opened) { outcome = opened; });
    EXPECT_TRUE(runUntil([&] { return outcome.has_value(); }, 15s));
    return outcome;
  };
  struct Case {
    const char* what;
    QByteArray script;
    std::optional<bool> opened;
  };
  const Case cases[] = {
      {"no method available: xdg-open exits 3", "exit 3", false},
      {"a file manager took the folder", "echo \"$1\" > \"$(dirname \"$0\")/asked\"; exit 0", true},
  };
  qputenv("PATH", QFile::encodeName(bin.path()) + ":" + path);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    withOpener(c.script);
    EXPECT_EQ(open("/photos/2024"), c.opened);
  }
  QFile asked(bin.filePath("asked"));
  ASSERT_TRUE(asked.open(QIODevice::ReadOnly));
  EXPECT_EQ(asked.readAll().trimmed(), "/photos/2024") << "the folder goes as one argument";
  // No opener at all.
  qputenv("PATH", QFile::encodeName(bin.path() + "/none"));
  EXPECT_EQ(open("/photos/2024"), false);
  qputenv("PATH", path);

  // A caller that asked to be told hears the sentence for the user, and only on failure.
  qputenv("PATH", QFile::encodeName(bin.path()) + ":" + path);
  withOpener("exit 3");
  QString told;
  {
    QObject context;
    FileManager::openFolder("/photos/2024", &context, [&](const QString& failure) { told = failure; });
    EXPECT_TRUE(runUntil([&] { return !told.isEmpty(); }, 15s));
  }
  qputenv("PATH", path);
  EXPECT_EQ(told, FileManager::folderNotOpenedText());
}

}  // namespace

#include "FileManagerTest.moc"
