#include "platform/FileManager.h"

#include "EventLoop.h"
#include "PrivateSessionBus.h"

#include <QDBusConnection>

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
        [&](const QString& folder) {
          opened << folder;
          return folderOpens;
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

}  // namespace

#include "FileManagerTest.moc"
