#include "launcher/NativeAppWheelOverlay.h"

#include "platform/DesktopApplications.h"

#include "DesktopFixture.h"
#include "QStringPrinter.h"

#include <QAction>
#include <QUrl>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// The wheel's "更多操作" over this test's desktop: which applications it offers for a photo, and
// what its "用默认应用打开" starts or says. GIO reads the desktop's folders once per process, so
// each test needs a process of its own, as ctest runs them.
class WheelOpenWithEndToEndTest : public DesktopFixture {
 protected:
  void SetUp() override {
    DesktopFixture::SetUp();
    grid.resize(1000, 800);
    overlay = new NativeAppWheelOverlay(&grid);
    overlay->onFeedback = [this](NativeAppWheelOverlay::Feedback, const QString& text) { feedback << text; };
    grid.show();
    ASSERT_TRUE(runUntil([&] { return grid.windowHandle() != nullptr; }));
  }
  void mimeapps(const QByteArray& text) { ASSERT_TRUE(fixtures::writeFile(tmp.path() + "/config/mimeapps.list", text)); }
  void present(const QString& file) {
    const std::vector<NativeLauncherApp> tiles{{"t", "Tile", "Ti", "/nowhere/tile.desktop", "#336699"}};
    overlay->present({400, 100, 150, 100}, {"p", file, QFileInfo(file).fileName()}, tiles);
  }
  void openWithDefault() {
    overlay->panel()->onAction(AppWheelActionPanel::Action::otherApps);
    ASSERT_NE(overlay->moreMenu(), nullptr);
    QAction* open = nullptr;
    for (QAction* action : overlay->moreMenu()->actions()) {
      if (action->text() == QStringLiteral("用默认应用打开")) open = action;
    }
    ASSERT_NE(open, nullptr);
    open->trigger();
    overlay->moreMenu()->close();
  }
  static QStringList names(const std::vector<QString>& list) { return QStringList(list.begin(), list.end()); }

  QWidget grid;
  NativeAppWheelOverlay* overlay = nullptr;
  QStringList feedback;
};

TEST_F(WheelOpenWithEndToEndTest, OtherApplicationsLeaveOutRemovedAssociationsAndWhatCannotStart) {
  // The user took darktable away from JPEG photos; Flag and Quoted could never be started.
  mimeapps("[Default Applications]\nimage/jpeg=org.example.Viewer.desktop\n"
           "[Removed Associations]\nimage/jpeg=darktable.desktop;\n");
  present(photo);
  EXPECT_EQ(names(overlay->otherApplications()), QStringList{"看图"});

  // The applications folder's list takes both away; the user's own, which counts more, gives
  // darktable back.
  ASSERT_TRUE(fixtures::writeFile(tmp.path() + "/xdg/applications/mimeapps.list",
                                  "[Removed Associations]\nimage/jpeg=org.example.Viewer.desktop;darktable.desktop;\n"));
  mimeapps("[Added Associations]\nimage/jpeg=darktable.desktop;\n");
  EXPECT_EQ(names(overlay->otherApplications()), QStringList{"darktable"});
}

TEST_F(WheelOpenWithEndToEndTest, TheDefaultSaysWhyItDidNotStartAndWithoutOneTheFirstHandlerOpens) {
  // The desktop's default for PNG photos names a program that cannot run.
  mimeapps("[Default Applications]\nimage/png=broken.desktop\n");
  const QString png = library + "/b.png";
  ASSERT_TRUE(fixtures::writeFile(png, "png"));
  present(png);
  openWithDefault();
  ASSERT_EQ(feedback.size(), 1);
  EXPECT_TRUE(feedback[0].startsWith(QStringLiteral("无法用 Broken 打开这张照片："))) << feedback[0].toStdString();
  EXPECT_GT(feedback[0].size(), QStringLiteral("无法用 Broken 打开这张照片：").size());  // the launch's own words

  // No mimeapps.list names one and no MIME cache lists one: the application that declares the
  // type opens it.
  feedback.clear();
  const QString raw = library + "/c.arw";
  ASSERT_TRUE(fixtures::writeFile(raw, "raw"));
  present(raw);
  openWithDefault();
  EXPECT_TRUE(feedback.isEmpty()) << feedback.join(' ').toStdString();
  const QStringList args = recorded();
  ASSERT_EQ(args.size(), 2);
  EXPECT_EQ(args[0], "--open");
  EXPECT_EQ(QUrl(args[1]).toLocalFile(), raw);

  // Nothing that can start opens the type: the wheel says there is no default.
  feedback.clear();
  const QString tiff = library + "/d.tif";
  ASSERT_TRUE(fixtures::writeFile(tiff, "tif"));
  present(tiff);
  openWithDefault();
  EXPECT_EQ(feedback, QStringList{QStringLiteral("没有找到可以打开这张照片的默认应用。")});
}

}  // namespace
