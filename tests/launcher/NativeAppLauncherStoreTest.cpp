/*
 * Tests the store that loads the list of applications, keeps the user's choice of shortcuts and
 * asks the service to open a photo. A fake service supplies the replies and a manual clock lets
 * the retry pauses pass without waiting. The choice lives in the shared settings, so it outlasts a
 * store and is cleared before each test. Desktop entries are real files in the applications
 * folder, as names, icons and the check for uninstalled entries depend on them.
 */
#include "launcher/NativeAppLauncherStore.h"

#include "core/Settings.h"

#include "EventLoop.h"
#include "FakeService.h"
#include "ManualClock.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Builds the service's reply with one record per path. Leaving out the colour gives a record the
// store cannot read, which the retry test uses as its second kind of bad answer.
QByteArray appsReply(const QStringList& paths, bool withColor = true) {
  QJsonArray apps;
  int i = 0;
  for (const QString& path : paths) {
    QJsonObject app{{"id", QString("app%1").arg(i)}, {"name", QString("应用%1").arg(i)}, {"abbr", "应用"}, {"bundle_path", path}};
    if (withColor) app.insert("theme_color", "#3366CC");
    apps.append(app);
    ++i;
  }
  return QJsonDocument(QJsonObject{{"apps", apps}}).toJson();
}

class NativeAppLauncherStoreTest : public ::testing::Test {
 protected:
  // The settings are shared by the whole process, so a choice left by an earlier test would
  // otherwise replace the defaults expected here.
  void SetUp() override { Settings::shared().remove(NativeAppLauncherStore::kShortcutPathsKey); }
  QString entry(const QString& name) {
    const QString path = dir.path() + "/" + name + ".desktop";
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Desktop Entry]\nType=Application\nName=" + name.toUtf8() + "\nExec=true %f\n");
    // The second Icon line belongs to another group of the entry. Reading it instead of the first
    // would give "other" and not "image-viewer".
    if (name == "Seventh") file.write("Icon=image-viewer\n[Desktop Action New]\nIcon=other\n");
    return path;
  }
  QStringList entries(int n, const QString& prefix) {
    QStringList paths;
    for (int i = 0; i < n; ++i) paths << entry(QString("%1%2").arg(prefix).arg(i));
    return paths;
  }
  QStringList shownPaths(const NativeAppLauncherStore& store) const {
    QStringList paths;
    for (const auto& app : store.apps()) paths << app.bundlePath;
    return paths;
  }

  // Inside the applications folder: only installed entries have a name and an icon.
  static QString applications() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    QDir().mkpath(folder);
    return folder + "/t-XXXXXX";
  }
  // The folder is removed with the fixture, and the entries written by a test go with it.
  QTemporaryDir dir{applications()};
  FakeService fake;
  ManualClock clock;
};

TEST_F(NativeAppLauncherStoreTest, AnEmptyOrUnreadableListIsRetriedUntilTheLastAttempt) {
  for (const QByteArray& body : {QByteArray(R"({"apps":[]})"), appsReply({"/a.desktop"}, false)}) {
    // Forgets the requests of the previous body, so that the count starts at zero for each one.
    fake.clearRequests();
    fake.on("GET", "api/macos/apps", {200, body});
    NativeAppLauncherStore store(fake.baseUrl(), clock);
    auto loading = store.load();
    for (int i = 0; i < NativeAppLauncherStore::kLoadAttempts; ++i) {
      ASSERT_TRUE(runUntil([&] { return fake.count("GET", "api/macos/apps") == i + 1; }));
      // No pause follows the last attempt, so waiting for a sleeper here would run into the time
      // limit.
      if (i + 1 == NativeAppLauncherStore::kLoadAttempts) break;
      // The clock may be moved only once the store is really asleep. Moved earlier, the time would
      // pass before the pause began and the next request would never come.
      ASSERT_TRUE(runUntil([&] { return clock.sleepers() == 1; }));
      clock.advance(NativeAppLauncherStore::kRetryPause);
    }
    await(std::move(loading));
    EXPECT_EQ(fake.count("GET", "api/macos/apps"), NativeAppLauncherStore::kLoadAttempts);
    // A list that never became readable leaves the store not loaded and empty once the attempts
    // are used up.
    EXPECT_FALSE(store.loaded());
    EXPECT_TRUE(store.apps().empty());
  }
}

TEST_F(NativeAppLauncherStoreTest, TheChoiceIsTheShownListAndOtherwiseTheFirstThree) {
  const QStringList reported = entries(5, "reported");
  fake.on("GET", "api/macos/apps", {200, appsReply(reported)});
  NativeAppLauncherStore store(fake.baseUrl(), clock);
  await(store.load());
  ASSERT_TRUE(store.loaded());
  EXPECT_EQ(shownPaths(store), reported.mid(0, 3));

  // Eight paths, one twice and once more through "..": the first six distinct remain.
  const QStringList own = entries(8, "own");
  QStringList asked = own;
  // The list is now own0, own0, sub/../own0, own1 and so on, ten paths in all. Cleaning the paths
  // and dropping repeats leaves eight, and the limit cuts them to own0 to own5. The folder "sub"
  // is never created, so the path is resolved as text.
  asked.insert(1, own[0]);
  asked.insert(2, dir.path() + "/sub/../own0.desktop");
  store.setShortcutPaths(asked);
  EXPECT_EQ(store.shortcutPaths(), own.mid(0, 6));
  EXPECT_EQ(Settings::shared().value(NativeAppLauncherStore::kShortcutPathsKey).toStringList(), own.mid(0, 6));
  EXPECT_EQ(store.apps()[0].name, "own0");  // built from its entry: the service never reported it

  // The first of three moved onto the third: second, third, first.
  store.setShortcutPaths(own.mid(0, 3));
  // The dragged item takes the target's place and those between move up by one, so own0, own1,
  // own2 becomes own1, own2, own0.
  store.moveShortcut(store.apps()[0].id, store.apps()[2].id);
  EXPECT_EQ(store.shortcutPaths(), (QStringList{own[1], own[2], own[0]}));
  store.moveShortcut(store.apps()[1].id, store.apps()[1].id);  // onto itself: nothing
  EXPECT_EQ(store.shortcutPaths(), (QStringList{own[1], own[2], own[0]}));

  // Chosen entries that were uninstalled: the defaults again.
  for (const QString& p : own.mid(0, 3)) QFile::remove(p);
  // A second store has only the saved settings to go by. None of the three chosen files exists any
  // more, so it shows the first three reported applications.
  NativeAppLauncherStore again(fake.baseUrl(), clock);
  await(again.load());
  EXPECT_EQ(shownPaths(again), reported.mid(0, 3));
  store.resetShortcutSelection();
  EXPECT_TRUE(store.shortcutPaths().isEmpty());
  // Resetting removes the key itself and does not save an empty list.
  EXPECT_FALSE(Settings::shared().contains(NativeAppLauncherStore::kShortcutPathsKey));
}

TEST_F(NativeAppLauncherStoreTest, LaunchIsTrueOnlyWhenTheServiceSaysSo) {
  NativeAppLauncherStore store(fake.baseUrl(), clock);
  const NativeLauncherApp app{"a", "A", "A", "/apps/a.desktop"};
  // Success needs both a good status and an explicit true: an empty object counts as a failure,
  // and so does a 500 whose body claims success.
  const struct {
    int status;
    QByteArray body;
    bool expected;
  } cases[] = {{200, R"({"success":true})", true}, {200, R"({"success":false})", false},
               {200, R"({})", false},               {500, R"({"success":true})", false}};
  for (const auto& c : cases) {
    fake.on("POST", "api/macos/open", {c.status, c.body});
    EXPECT_EQ(await(store.launch(app, "/p/a b.jpg")), c.expected) << c.body.toStdString();
  }
  // The fake keeps every request, so the last one is taken. The blank in the photo's path must
  // arrive as it is, without any escaping.
  const QJsonObject body = QJsonDocument::fromJson(fake.requests("POST", "api/macos/open").back().body).object();
  EXPECT_EQ(body.value("file_path").toString(), "/p/a b.jpg");
  EXPECT_EQ(body.value("app_bundle_path").toString(), "/apps/a.desktop");
}

TEST_F(NativeAppLauncherStoreTest, ColoursAndNamesOfRecords) {
  const QColor orange = *NativeLauncherApp::colorFromHex("#FF9500");
  // Case, surrounding white space and every "#" are ignored, even one in the middle, and what
  // remains must be six hexadecimal digits.
  for (const char* same : {"ff9500", " FF9500\n", "#FF#9500"}) EXPECT_EQ(NativeLauncherApp::colorFromHex(same), orange);
  // Three and eight digits are refused, and so are six characters when one of them is no digit, as
  // the x in "0xFF95".
  for (const char* none : {"#FFF", "#FF9500AA", "0xFF95", "zz9500"}) EXPECT_FALSE(NativeLauncherApp::colorFromHex(none));
  // A colour that cannot be read falls back to this blue, so a record always has one to paint
  // with.
  EXPECT_EQ((NativeLauncherApp{"a", "A", "A", "/x", "bad"}).color(), QColor(0, 122, 255));

  EXPECT_EQ(NativeLauncherApp::fromApplicationPath(entry("Ab")).abbr, "Ab");
  EXPECT_EQ(NativeLauncherApp::fromApplicationPath(entry("Ab")).iconName(), "");
  EXPECT_EQ(NativeLauncherApp::fromApplicationPath(entry("Seventh")).abbr, "Se");
  EXPECT_EQ(NativeLauncherApp::fromApplicationPath(dir.path() + "/Seventh.desktop").iconName(), "image-viewer");
  // No such file exists, so the name comes from the file's name without its suffix. The "./" is
  // cleaned out of the path, which keeps equal entries equal.
  const NativeLauncherApp unnamed = NativeLauncherApp::fromApplicationPath(dir.path() + "/./viewer.desktop");
  EXPECT_EQ(unnamed.name, "viewer");
  EXPECT_EQ(unnamed.bundlePath, dir.path() + "/viewer.desktop");
}

}  // namespace
