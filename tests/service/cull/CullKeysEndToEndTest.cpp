#include "core/Paths.h"
#include "core/ServiceHttp.h"
#include "cull/CullFolderPreviewSheet.h"
#include "cull/CullHomeView.h"
#include "cull/CullZoomSheet.h"
#include "cull/NativeCullStore.h"
#include "cull/NativeCullView.h"

#include "CoreServiceProcess.h"
#include "EventLoop.h"
#include "ManualClock.h"
#include "MediaFixtures.h"

#include <QApplication>
#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using fixtures::Exif;

// Keys go where a keyboard sends them: to a dialog in front, else to the active window's
// focus widget or the window itself; with no window of ours active they reach nothing.
bool press(int key) {
  QWidget* target = QApplication::activeModalWidget();
  if (!target) target = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
  if (!target) return false;
  QTest::keyClick(target, static_cast<Qt::Key>(key));
  QApplication::processEvents();
  return true;
}

// A session opened from the folder preview sheet takes P at once, with no click on the photo
// first, and so does the loupe after the 1:1 sheet closes: nothing activates the window here
// but the page itself.
TEST(CullKeysEndToEnd, DecisionKeysActRightAfterASessionOpensAndAfterTheZoomSheetCloses) {
  CoreServiceProcess service;
  QDir(service.dataDir()).removeRecursively();
  ASSERT_TRUE(service.start()) << service.output().toStdString();
  const QString root = Paths::home() + "/Pictures/Cull Keys";
  QDir(root).removeRecursively();
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(fixtures::writeFile(root + QString("/IMG_%1.JPG").arg(i),
                                    fixtures::jpeg(300, 200, Exif{QString("2024:09:14 10:0%1:00").arg(i), "X-T5"})));
  }

  ManualClock clock;
  NativeCullStore store(service.baseUrl(), clock);
  CullViewSlots views;
  CullZoomSheet::registerSlot(views);
  NativeCullView page(store, views);
  page.resize(1300, 860);
  page.show();
  QApplication::setActiveWindow(&page);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
  ASSERT_TRUE(runUntil([&] { return store.loadedOverview(); }, 20s));

  await(page.home().openPreview(root));
  CullFolderPreviewSheet* sheet = page.home().previewSheet();
  ASSERT_TRUE(sheet);
  ASSERT_TRUE(runUntil([&] { return QApplication::activeModalWidget() == sheet; }));
  await(sheet->start(root, "2024-09-14"));
  ASSERT_TRUE(store.current()) << store.errorMessage().value_or("").toStdString();
  ASSERT_TRUE(runUntil([&] { return !page.home().previewSheet(); }));
  ASSERT_TRUE(runUntil([&] { return QApplication::activeWindow() == &page && !QApplication::activeModalWidget(); }));
  ASSERT_EQ(store.mode(), CullViewMode::loupe);

  ASSERT_TRUE(press(Qt::Key_P)) << "no window takes the keys";
  ASSERT_TRUE(store.currentPhoto());
  EXPECT_EQ(store.currentPhoto()->flag, "pick");
  ASSERT_TRUE(press(Qt::Key_Right));
  const QString second = store.currentPhoto()->path;
  ASSERT_TRUE(press(Qt::Key_3));
  EXPECT_EQ(store.currentPhoto()->rating, 3);

  // Space opens the 1:1 sheet; Escape closes it, and X rejects at once.
  ASSERT_TRUE(press(Qt::Key_Space));
  auto* zoom = page.findChild<CullZoomSheet*>();
  ASSERT_TRUE(zoom);
  ASSERT_TRUE(runUntil([&] { return QApplication::activeModalWidget() == zoom && !zoom->loading(); }, 30s));
  ASSERT_TRUE(press(Qt::Key_Escape));
  ASSERT_TRUE(runUntil([&] { return !page.findChild<CullZoomSheet*>(); }));
  ASSERT_TRUE(runUntil([&] { return QApplication::activeWindow() == &page && !QApplication::activeModalWidget(); }));
  ASSERT_TRUE(press(Qt::Key_X)) << "no window takes the keys";
  EXPECT_EQ(store.currentPhoto()->path, second);
  EXPECT_EQ(store.currentPhoto()->flag, "reject");
  ASSERT_TRUE(runUntil([&] { return !store.isSaving(); }, 30s));
  ServiceHttp::network().clearConnectionCache();
  QDir(root).removeRecursively();
}

}  // namespace
