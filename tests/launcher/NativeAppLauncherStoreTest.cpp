#include "launcher/AppWheelTheme.h"
#include "launcher/NativeAppLauncherStore.h"
#include "launcher/NativeLauncherApp.h"

#include "core/Settings.h"

#include "EventLoop.h"
#include "FakeService.h"
#include "ManualClock.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

using namespace std::chrono_literals;

QByteArray bytes(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

QJsonObject app(const QString& id, const QString& path) {
  return {{"id", id}, {"name", id}, {"abbr", id.left(2)}, {"bundle_path", path}, {"theme_color", "#336699"}};
}

TEST(NativeLauncherAppTest, HexColoursAbbreviationsAndEntries) {
  const QColor orange = *NativeLauncherApp::colorFromHex(QStringLiteral("#FF9500"));
  EXPECT_EQ(orange, QColor(255, 149, 0));
  for (const char* same : {"ff9500", "FF9500", " #FF9500\n", "FF#9500"}) {
    EXPECT_EQ(NativeLauncherApp::colorFromHex(QString::fromLatin1(same)), orange) << same;
  }
  for (const char* none : {"#FFF", "#FF9500AA", "0xFF95", "GG9500", "", "#"}) {
    EXPECT_FALSE(NativeLauncherApp::colorFromHex(QString::fromLatin1(none))) << none;
  }
  NativeLauncherApp broken;
  broken.themeColor = QStringLiteral("#FFF");
  EXPECT_EQ(broken.color(), QColor::fromRgbF(0.0f, 0.478f, 1.0f));

  for (const auto& [name, abbr] : std::vector<std::pair<QString, QString>>{
           {"mpv", "mpv"}, {"GIMP", "GI"}, {"Ab", "Ab"}, {"图片查看器", "图片"}, {"Shotwell", "Sh"}}) {
    EXPECT_EQ(NativeLauncherApp::abbreviation(name), abbr) << name.toStdString();
  }
  EXPECT_EQ(NativeLauncherApp::standardizedPath("/a/./b//c/../d.desktop"), QStringLiteral("/a/b/d.desktop"));

  QTemporaryDir folder;
  QFile named(folder.filePath("org.gnome.Loupe.desktop"));
  ASSERT_TRUE(named.open(QIODevice::WriteOnly));
  named.write("[Desktop Entry]\nType=Application\nName=Image Viewer\nName[zh_CN]=图像查看器\nExec=loupe %U\n");
  named.close();
  const NativeLauncherApp loupe = NativeLauncherApp::fromDesktopEntry(folder.path() + "/./org.gnome.Loupe.desktop");
  EXPECT_EQ(loupe.name, QStringLiteral("图像查看器"));
  EXPECT_EQ(loupe.abbr, QStringLiteral("图像"));
  EXPECT_EQ(loupe.id, folder.filePath("org.gnome.Loupe.desktop"));
  EXPECT_EQ(loupe.bundlePath, loupe.id);
  EXPECT_EQ(loupe.themeColor, QStringLiteral("#FF9500"));
  QFile bare(folder.filePath("darktable.desktop"));
  ASSERT_TRUE(bare.open(QIODevice::WriteOnly));
  bare.write("not an entry");
  bare.close();
  EXPECT_EQ(NativeLauncherApp::fromDesktopEntry(folder.filePath("darktable.desktop")).name, QStringLiteral("darktable"));
}

TEST(NativeLauncherAppTest, ThemeVariants) {
  const AppWheelTheme light(AppWheelTheme::Variant::light);
  const AppWheelTheme dark(AppWheelTheme::Variant::dark);
  EXPECT_EQ(light.panelBackground(), QColor::fromRgbF(0.955f, 0.945f, 0.925f));
  EXPECT_EQ(dark.panelBackground(), QColor::fromRgbF(0.045f, 0.05f, 0.062f));
  EXPECT_EQ(light.actionText().rgb(), light.filename().rgb());
  EXPECT_NEAR(light.actionText().alphaF(), 0.78, 0.001);
  EXPECT_NEAR(dark.filename().alphaF(), 0.72, 0.001);
  EXPECT_EQ(dark.moreTint(), QColor::fromRgbF(1, 1, 1, 0.82f));
  EXPECT_EQ(light.veilBlur().alpha(), 0);
  EXPECT_DOUBLE_EQ(dark.veilTargetAlpha(), 0.6);
  EXPECT_DOUBLE_EQ(light.veilTargetAlpha(), 0.42);
}

class NativeAppLauncherStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"a", "b", "c", "d", "e", "f", "g", "h"}) {
      QFile entry(folder.filePath(QString::fromLatin1(name) + ".desktop"));
      ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
      entry.write(QByteArray("[Desktop Entry]\nType=Application\nName=App ") + name + "\nExec=true %f\n");
    }
  }
  QString entry(const char* name) const { return folder.filePath(QString::fromLatin1(name) + ".desktop"); }
  void serve(const QJsonArray& apps) { service.on("GET", "api/macos/apps", {200, bytes({{"apps", apps}})}); }
  QStringList visiblePaths() const {
    QStringList paths;
    for (const auto& a : store->apps()) paths << a.bundlePath;
    return paths;
  }
  void makeStore() {
    store = std::make_unique<NativeAppLauncherStore>(service.baseUrl(), clock);
  }

  struct NoChoice {
    NoChoice() { Settings::shared().remove(NativeAppLauncherStore::kShortcutPathsKey); }
  } noChoice;
  QTemporaryDir folder;
  FakeService service;
  ManualClock clock;
  std::unique_ptr<NativeAppLauncherStore> store;
};

TEST_F(NativeAppLauncherStoreTest, AnEmptyOrBrokenListIsRetriedUntilTheAttemptsAreUsedUp) {
  QJsonObject noColour = app("x", entry("a"));
  noColour.remove("theme_color");
  service.onSequence("GET", "api/macos/apps", {{200, bytes({{"apps", QJsonArray{noColour}}})}, {200, R"({"apps":[]})"}});
  makeStore();
  auto running = store->load();
  ASSERT_TRUE(runUntil([&] { return service.count("GET", "api/macos/apps") == 1 && clock.sleepers() == 1; }));
  store->load();  // a second call while one runs does nothing
  for (int i = 1; i < NativeAppLauncherStore::kLoadAttempts; ++i) {
    ASSERT_TRUE(runUntil([&] { return clock.sleepers() == 1; })) << i;
    clock.advance(NativeAppLauncherStore::kRetryPause);
    ASSERT_TRUE(runUntil([&] { return service.count("GET", "api/macos/apps") == i + 1; })) << i;
  }
  ASSERT_TRUE(runUntil([&] { return !store->isLoading(); }));
  EXPECT_EQ(service.count("GET", "api/macos/apps"), 64);
  EXPECT_FALSE(store->loaded());
  EXPECT_TRUE(store->apps().empty());
  // A later call starts a new series, which a good list ends.
  serve(QJsonArray{app("a", entry("a"))});
  await(store->load());
  EXPECT_TRUE(store->loaded());
  EXPECT_EQ(visiblePaths(), QStringList{entry("a")});
}

TEST_F(NativeAppLauncherStoreTest, TheWheelShowsTheChoiceElseTheFirstThree) {
  serve(QJsonArray{app("a", entry("a")), app("b", entry("b")), app("c", entry("c")), app("d", entry("d")),
                   app("e", entry("e"))});
  makeStore();
  await(store->load());
  EXPECT_EQ(visiblePaths(), (QStringList{entry("a"), entry("b"), entry("c")}));

  // A choice of entries the service did not report is built from the entries themselves.
  store->setShortcutPaths({entry("h"), entry("g")});
  ASSERT_EQ(store->apps().size(), 2u);
  EXPECT_EQ(store->apps()[0].name, QStringLiteral("App h"));
  EXPECT_EQ(store->apps()[0].themeColor, QStringLiteral("#FF9500"));
  EXPECT_EQ(Settings::shared().value(NativeAppLauncherStore::kShortcutPathsKey).toStringList(),
            (QStringList{entry("h"), entry("g")}));

  // Eight paths keep six; a repeat, also through "..", stays once at its first place; a
  // missing file is dropped.
  store->setShortcutPaths({entry("b"), folder.path() + "/x/../b.desktop", entry("a"), folder.filePath("gone.desktop"),
                           entry("c"), entry("d"), entry("e"), entry("f"), entry("g"), entry("h")});
  EXPECT_EQ(store->shortcutPaths(), (QStringList{entry("b"), entry("a"), entry("c"), entry("d"), entry("e"), entry("f")}));

  store->setShortcutPaths({entry("a"), entry("b"), entry("c")});
  store->moveShortcut(store->apps()[0].id, store->apps()[2].id);
  EXPECT_EQ(visiblePaths(), (QStringList{entry("b"), entry("c"), entry("a")}));
  EXPECT_EQ(Settings::shared().value(NativeAppLauncherStore::kShortcutPathsKey).toStringList(), visiblePaths());

  // A choice whose entries all went away falls back to the service's first three.
  QFile::remove(entry("b"));
  QFile::remove(entry("c"));
  QFile::remove(entry("a"));
  store->resetShortcutSelection();
  store->setShortcutPaths({entry("a")});
  EXPECT_EQ(store->apps().size(), 3u);
  store->resetShortcutSelection();
  EXPECT_FALSE(Settings::shared().contains(NativeAppLauncherStore::kShortcutPathsKey));
}

TEST_F(NativeAppLauncherStoreTest, LaunchIsTrueOnlyWhenTheServiceSaysSo) {
  makeStore();
  const NativeLauncherApp viewer{"v", "Viewer", "Vi", entry("a"), "#FF9500"};
  struct Case {
    int status;
    QByteArray body;
    bool expected;
  };
  for (const Case& c : std::vector<Case>{{200, R"({"success":true})", true},
                                         {200, R"({"success":false})", false},
                                         {200, R"({"ok":true})", false},
                                         {400, R"({"detail":"refused"})", false},
                                         {500, R"({"success":true})", false}}) {
    service.on("POST", "api/macos/open", {c.status, c.body});
    EXPECT_EQ(await(store->launch(viewer, QStringLiteral("/p/a b.jpg"))), c.expected) << c.body.toStdString();
  }
  const auto sent = service.requests("POST", "api/macos/open").back();
  const QJsonObject body = QJsonDocument::fromJson(sent.body).object();
  EXPECT_EQ(body.value("file_path").toString(), QStringLiteral("/p/a b.jpg"));
  EXPECT_EQ(body.value("app_bundle_path").toString(), entry("a"));
  EXPECT_EQ(sent.headers.value("content-type"), QStringLiteral("application/json"));
}

}  // namespace
