#include "launcher/NativeAppLauncherStore.h"

#include "core/Settings.h"

#include "DesktopFixture.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

// The launcher store against a real service and this test's desktop.
class NativeAppLauncherStoreEndToEndTest : public DesktopFixture {
 protected:
  void SetUp() override {
    DesktopFixture::SetUp();
    Settings::shared().remove(NativeAppLauncherStore::kShortcutPathsKey);
  }
  static QStringList ids(const std::vector<NativeLauncherApp>& apps) {
    QStringList out;
    for (const auto& app : apps) out << app.id;
    return out;
  }
  static QStringList paths(const std::vector<NativeLauncherApp>& apps) {
    QStringList out;
    for (const auto& app : apps) out << app.bundlePath;
    return out;
  }
};

TEST_F(NativeAppLauncherStoreEndToEndTest, ChoosesMovesResetsAndLaunches) {
  NativeAppLauncherStore store(service.baseUrl(), Clock::system());
  await(store.load());
  ASSERT_TRUE(store.loaded());
  // Nothing chosen: the service's first three, the default viewer first.
  EXPECT_EQ(ids(store.apps()), (QStringList{"org.example.Viewer", "atlas", "broken"}));

  const QString stray = tmp.path() + "/Downloads/evil.desktop";
  ASSERT_TRUE(fixtures::writeFile(stray, "[Desktop Entry]\nType=Application\nName=Evil\nExec=" + record.toUtf8() + "\n"));
  const auto at = [&](const char* name) { return apps + "/" + name; };
  store.setShortcutPaths({at("darktable.desktop"), apps + "/sub/../darktable.desktop", stray, at("gone.desktop"),
                          at("org.example.Viewer.desktop"), at("atlas.desktop"), at("hidden.desktop"),
                          at("text.desktop"), at("shell.desktop"), at("broken.desktop")});
  // Repeats through "..", entries that are not installed, one whose command hands the path to a
  // shell and everything past six are left out.
  const QStringList chosen{at("darktable.desktop"), at("org.example.Viewer.desktop"), at("atlas.desktop"),
                           at("hidden.desktop"),    at("text.desktop"),               at("broken.desktop")};
  EXPECT_EQ(store.shortcutPaths(), chosen);
  EXPECT_EQ(paths(store.apps()), chosen);
  EXPECT_EQ(store.apps()[3].name, "Hidden");
  EXPECT_EQ(Settings::shared().value(NativeAppLauncherStore::kShortcutPathsKey).toStringList(), chosen);

  store.moveShortcut("broken", "darktable");
  EXPECT_EQ(ids(store.apps()).mid(0, 3), (QStringList{"broken", "darktable", "org.example.Viewer"}));

  const NativeLauncherApp viewer = store.apps()[2];
  EXPECT_TRUE(await(store.launch(viewer, photo)));
  EXPECT_EQ(recorded(), QStringList{photo});
  EXPECT_FALSE(await(store.launch(viewer, library + "/notes.txt")));
  EXPECT_FALSE(await(store.launch(store.apps()[0], photo)));  // its program cannot run

  store.resetShortcutSelection();
  EXPECT_EQ(ids(store.apps()), (QStringList{"org.example.Viewer", "atlas", "broken"}));
  EXPECT_FALSE(Settings::shared().contains(NativeAppLauncherStore::kShortcutPathsKey));
}

}  // namespace
