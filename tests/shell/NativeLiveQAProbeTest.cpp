/*
 * Checks the parts of NativeLiveQAProbe that can be called one by one: the environment variables
 * that gate it, its choice of window and view, and its window snapshot. The environment belongs to
 * the whole process, so each test that sets a variable removes it again before it ends.
 */
#include "design/NativeDockMagnificationList.h"
#include "shell/NativeLiveQAProbe.h"

#include "core/NativeEngine.h"

#include <QImage>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

TEST(NativeLiveQAProbe, StaysOffWithoutAnOutputFolder) {
  // Set but empty and not set at all are separate cases, and both must leave the probe off.
  qputenv("ORVANE_QA_OUT", "");
  NativeEngine::Options options;
  options.baseUrl = QUrl("http://127.0.0.1:9");
  NativeEngine engine(options);
  NativeLiveQAProbe::startIfRequested(engine);
  EXPECT_FALSE(NativeLiveQAProbe::hasStarted());
  qunsetenv("ORVANE_QA_OUT");
  NativeLiveQAProbe::startIfRequested(engine);
  EXPECT_FALSE(NativeLiveQAProbe::hasStarted());
  // Set in an ordinary home folder, it stays off too: its rounds change library files.
  QTemporaryDir out;
  qputenv("ORVANE_QA_OUT", out.path().toUtf8());
  NativeLiveQAProbe::startIfRequested(engine);
  EXPECT_FALSE(NativeLiveQAProbe::hasStarted());
  qunsetenv("ORVANE_QA_OUT");
}

// The value is compared as it stands, neither trimmed nor read as a number: "01" and " 1" are
// refused.
TEST(NativeLiveQAProbe, QuitsOnlyForExactlyOne) {
  for (const char* value : {"true", "01", " 1", "1 ", ""}) {
    qputenv("ORVANE_QA_AUTOQUIT", value);
    EXPECT_FALSE(NativeLiveQAProbe::autoQuitRequested()) << value;
  }
  qputenv("ORVANE_QA_AUTOQUIT", "1");
  EXPECT_TRUE(NativeLiveQAProbe::autoQuitRequested());
  qunsetenv("ORVANE_QA_AUTOQUIT");
  EXPECT_FALSE(NativeLiveQAProbe::autoQuitRequested());
}

// A width of exactly 600 does not qualify, 601 does. Without a match the first entry is returned
// even though it is hidden, and an empty list gives null.
TEST(NativeLiveQAProbe, TakesTheFirstVisibleWindowWiderThan600ElseTheFirst) {
  QWidget hidden, narrow, exact, wide;
  hidden.resize(1000, 400);
  narrow.resize(500, 400);
  exact.resize(600, 400);
  wide.resize(601, 400);
  for (QWidget* w : {&narrow, &exact, &wide}) w->show();
  EXPECT_EQ(NativeLiveQAProbe::chooseWindow({&hidden, &narrow, &exact, &wide}), &wide);
  EXPECT_EQ(NativeLiveQAProbe::chooseWindow({&hidden, &narrow, &exact}), &hidden);
  EXPECT_EQ(NativeLiveQAProbe::chooseWindow({}), nullptr);
}

TEST(NativeLiveQAProbe, FindsTheFirstDockListThatIsNotHiddenAndSnapshotsTheWindow) {
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* box = new QWidget;
  auto* hiddenList = new NativeDockMagnificationList(box);
  layout->addWidget(box);
  auto* shown = new NativeDockMagnificationList;
  layout->addWidget(shown);
  // Only the box is hidden by a call; the list inside it has to count as hidden along with it.
  // That list comes first in the window, so it wins as soon as the box is shown.
  box->hide();
  window.resize(700, 500);
  window.show();
  EXPECT_EQ(NativeLiveQAProbe::findFirstView<NativeDockMagnificationList>(&window), shown);
  box->show();
  EXPECT_EQ(NativeLiveQAProbe::findFirstView<NativeDockMagnificationList>(&window), hiddenList);

  QTemporaryDir dir;
  const QString path = dir.filePath("snap.png");
  NativeLiveQAProbe::captureWindowSnapshot(&window, path);
  EXPECT_EQ(QImage(path).size(), QSize(700, 500));
  // A window only 10 wide leaves no file behind, so a caller cannot count on the path existing
  // afterwards.
  QWidget thin;
  thin.resize(10, 300);
  NativeLiveQAProbe::captureWindowSnapshot(&thin, dir.filePath("thin.png"));
  EXPECT_FALSE(QFile::exists(dir.filePath("thin.png")));
}

}  // namespace
