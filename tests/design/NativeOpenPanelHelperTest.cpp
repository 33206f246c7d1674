/*
 * Exercises how the folder panel picks its start folder, keeps to one dialog at a time and hands
 * back a choice or a cancel. The fixture builds a temporary tree with a pretend volume root and
 * puts in a mount test of its own, so a card can come and go without touching the system. Panels
 * open some time after present returns, so the tests wait until openDialog finds one, act on it
 * and then read what the callback stored.
 */
#include "design/NativeOpenPanelHelper.h"

#include "design/LocalizedFileDialogModel.h"

#include "QStringPrinter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using Panel = NativeOpenPanelHelper;

class OpenPanel : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp.isValid());
    root = tmp.path();
    media = root + "/media/";
    QDir().mkpath(media + "u/Card/DCIM");
    // mediaX begins with the same letters as media but lies beside it, which tells a real "under
    // the root" check from a loose prefix match.
    QDir().mkpath(root + "/mediaX/a");
    QDir().mkpath(root + "/plain folder");
    QFile file(root + "/photo.jpg");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    Panel::setVolumeRoots({media});
    // Only u/Card counts as mounted, and only while cardMounted is true; each folder asked about
    // is noted in order. The lambda holds this, so TearDown has to take it out before the fixture
    // goes.
    Panel::setMountTest([this](const QString& folder) {
      tested << folder;
      return cardMounted && folder == media + "u/Card";
    });
  }
  void TearDown() override {
    Panel::setMountTest({});
    Panel::setVolumeRoots({});
    // StartFolderRules needs to begin without a Pictures folder and then makes one, so it goes
    // again after each test.
    QDir(QDir::homePath() + "/Pictures").removeRecursively();
  }

  // Null means no file dialog is visible yet. A dialog with a parent is still a top-level window,
  // so attached and free-standing panels are both found, while a closed one is skipped.
  static QFileDialog* openDialog() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) return d;
    return nullptr;
  }

  QTemporaryDir tmp;
  QString root, media;
  // Read at each call of the mount test, so a change counts at once without installing the test
  // again.
  bool cardMounted = false;
  QStringList tested;
};

}  // namespace

TEST_F(OpenPanel, StartFolderRules) {
  const QString home = QDir::homePath();
  // Has to run before the folder is made: without Pictures the fallback is home itself, afterwards
  // it is Pictures.
  EXPECT_EQ(Panel::safeInitialDirectory(std::nullopt), home);  // no Pictures folder yet
  QDir().mkpath(home + "/Pictures");
  const QString pictures = home + "/Pictures";

  struct Case {
    std::optional<QString> preferred;
    bool mounted;
    QString start;
  };
  // Blank text counts as no preference, and whitespace around a path is trimmed. Below the volume
  // root a folder must exist and its volume be mounted: u/Card/DCIM is taken while cardMounted is
  // true, and the same folder gives way to Pictures when it is false.
  const Case cases[] = {
      {std::nullopt, false, pictures},
      {QString(), false, pictures},
      {QStringLiteral("  \n "), false, pictures},
      {"  " + root + "/plain folder \n", false, root + "/plain folder"},
      {root + "/photo.jpg", false, pictures},  // a file, not a folder
      {root + "/missing", false, pictures},
      {media + "u/Card/DCIM", true, media + "u/Card/DCIM"},
      {media + "u/Card", true, media + "u/Card"},
      {media + "u/Card/DCIM", false, pictures},  // unplugged: the mount point folder is still there
      {media + "u/Card/Missing", true, pictures},
      {media, true, pictures},  // the bare root names no volume
      {root + "/mediaX/a", false, root + "/mediaX/a"},  // not under the root: an ordinary folder
  };
  for (const auto& c : cases) {
    cardMounted = c.mounted;
    EXPECT_EQ(Panel::safeInitialDirectory(c.preferred), c.start) << c.preferred.value_or("<none>").toStdString();
  }
}

TEST_F(OpenPanel, AnUnmountedVolumeIsJudgedByItsMountPointsOnly) {
  cardMounted = false;
  Panel::safeInitialDirectory(media + "u/Card/DCIM/100CANON");
  // The search goes down from the root and stops at the second level: u, then u/Card, but not
  // DCIM. 100CANON was never made, so the mount points are asked about even for a missing folder.
  EXPECT_EQ(tested, QStringList({media + "u", media + "u/Card"}));
}

TEST_F(OpenPanel, RealMountTestNeedsTheRootOfAFileSystem) {
  // An empty function brings back the real check; the fixture's own would answer false for "/".
  Panel::setMountTest({});
  EXPECT_TRUE(Panel::isMountPoint("/"));
  EXPECT_FALSE(Panel::isMountPoint(root + "/plain folder"));  // exists, but is no mount point
  EXPECT_FALSE(Panel::isMountPoint(root + "/missing"));
}

TEST_F(OpenPanel, OnePanelAtATimeOnTheActiveWindow) {
  QWidget window;
  window.show();
  QApplication::setActiveWindow(&window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

  int configured = 0;
  std::vector<std::optional<QString>> results;
  auto configure = [&](QFileDialog& d) {
    ++configured;
    d.setFileMode(QFileDialog::Directory);
    d.setOption(QFileDialog::DontUseNativeDialog);
  };
  auto done = [&](std::optional<QString> path) { results.push_back(path); };

  Panel::present(configure, root + "/plain folder", done);
  Panel::present(configure, root, done);  // dropped: a panel is on its way
  ASSERT_TRUE(QTest::qWaitFor([] { return openDialog() != nullptr; }, 30000));
  QFileDialog* dialog = openDialog();
  EXPECT_EQ(configured, 1);
  EXPECT_EQ(dialog->parentWidget(), &window);
  EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
  EXPECT_EQ(QDir(dialog->directory()).absolutePath(), root + "/plain folder");

  Panel::present(configure, root, done);  // dropped while open
  dialog->reject();
  // Three calls, one result: a dropped present runs neither its configure nor its callback. The
  // cancel arrives as an empty optional before reject returns, so no wait is needed.
  ASSERT_EQ(results.size(), 1u);
  EXPECT_FALSE(results[0].has_value());
  EXPECT_FALSE(Panel::isPresenting());

  // After a cancel the next panel opens and reports the chosen folder.
  Panel::present(configure, root, done);
  ASSERT_TRUE(QTest::qWaitFor([] { return openDialog() != nullptr; }, 30000));
  dialog = openDialog();
  dialog->setDirectory(root + "/plain folder");
  // accept is protected in QFileDialog, so it is called by name; on the same thread that runs it
  // directly, and the result is there on the next line.
  QMetaObject::invokeMethod(dialog, "accept");
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[1], std::optional<QString>(root + "/plain folder"));
  EXPECT_EQ(configured, 2);
}

// A folder typed into the panel is the one chosen when its confirm button is clicked: no
// list of completions drops down to take that click for itself.
TEST_F(OpenPanel, ATypedFolderIsChosenByTheConfirmButton) {
  QWidget window;
  window.show();
  QApplication::setActiveWindow(&window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  std::optional<QString> result;
  Panel::present(
      [](QFileDialog& d) {
        d.setFileMode(QFileDialog::Directory);
        d.setOption(QFileDialog::ShowDirsOnly);
        d.setLabelText(QFileDialog::Accept, QStringLiteral("选择文件夹"));
        Panel::setMessage(d, QStringLiteral("仅选定文件夹"));
      },
      root, [&](std::optional<QString> path) { result = path; });
  ASSERT_TRUE(QTest::qWaitFor([] { return openDialog() != nullptr; }, 30000));
  QFileDialog* dialog = openDialog();
  auto* typed = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  ASSERT_NE(typed, nullptr);
  typed->setFocus();
  // From "plain fol" on, a completer would have "plain folder" to offer, so a popup would be open
  // by the check below if the panel still had one.
  QTest::keyClicks(typed, root + "/plain fol");
  QTest::keyClicks(typed, "der");
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  QAbstractButton* choose = nullptr;
  for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
    if (button->text() == QStringLiteral("选择文件夹")) choose = button;
  }
  ASSERT_NE(choose, nullptr);
  // Through the window, as a pointer would: an open popup would take the press.
  QTest::mouseClick(dialog->windowHandle(), Qt::LeftButton, {}, choose->mapTo(dialog, choose->rect().center()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 30000));
  EXPECT_EQ(*result, root + "/plain folder");
}

TEST_F(OpenPanel, WithoutAVisibleWindowThePanelStandsFree) {
  // Starts with a value, so the empty optional at the end can only have come from the callback.
  std::optional<QString> result = QStringLiteral("unset");
  Panel::present([](QFileDialog& d) { d.setOption(QFileDialog::DontUseNativeDialog); }, std::nullopt,
                 [&](std::optional<QString> path) { result = path; });
  ASSERT_TRUE(QTest::qWaitFor([] { return openDialog() != nullptr; }, 30000));
  QFileDialog* dialog = openDialog();
  EXPECT_EQ(dialog->parentWidget(), nullptr);
  EXPECT_EQ(dialog->windowModality(), Qt::NonModal);
  dialog->reject();
  EXPECT_FALSE(result.has_value());
}

// Qt's dialog takes kinds and dates from the system locale, English on most machines; the
// panel says them in Chinese.
TEST_F(OpenPanel, KindsAndDatesReadInChinese) {
  // The default locale is shared by the whole process, so the old one is kept here and put back at
  // the end.
  const QLocale previous;
  QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
  Panel::present([](QFileDialog& d) { d.setOption(QFileDialog::DontUseNativeDialog); }, root, [](auto) {});
  ASSERT_TRUE(QTest::qWaitFor([] { return openDialog() != nullptr; }, 30000));
  QFileDialog* dialog = openDialog();
  auto* shown = qobject_cast<LocalizedFileDialogModel*>(dialog->proxyModel());
  ASSERT_NE(shown, nullptr);
  auto* files = qobject_cast<QFileSystemModel*>(shown->sourceModel());
  ASSERT_NE(files, nullptr);
  // Paths are known to the file system model, the Chinese wording to the proxy over it, so an
  // index is looked up in the first and mapped to the second.
  const auto cell = [&](const QString& path, int column) {
    return shown->mapFromSource(files->index(path, column)).data().toString();
  };
  // QFileSystemModel gathers its entries on another thread, so a cell can be empty at first.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !cell(root + "/plain folder", LocalizedFileDialogModel::kind).isEmpty(); }, 30000));
  EXPECT_EQ(cell(root + "/plain folder", LocalizedFileDialogModel::kind), "文件夹");
  EXPECT_EQ(cell(root + "/photo.jpg", LocalizedFileDialogModel::kind), "JPG 文件");
  EXPECT_EQ(cell(root + "/photo.jpg", LocalizedFileDialogModel::modified),
            QLocale().toString(QFileInfo(root + "/photo.jpg").lastModified(), QLocale::ShortFormat));
  EXPECT_EQ(cell(root + "/photo.jpg", LocalizedFileDialogModel::name), "photo.jpg");
  dialog->reject();
  QLocale::setDefault(previous);
}
