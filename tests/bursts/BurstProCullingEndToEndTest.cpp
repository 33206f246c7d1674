/*
 * Runs one keyboard cull from start to finish against a live service process: generated frames are
 * scanned, loaded into the store and culled on the bursts page. The page's session holds the
 * focus, candidate and zoom, the view decodes and analyses what the session points at, and the
 * kept set ends up in the store. Decoding and analysis are asynchronous, so the steps wait for the
 * right path before a result is read.
 */
#include "bursts/BurstProCompareStage.h"
#include "bursts/BurstProCullingSession.h"
#include "bursts/BurstProCullingView.h"
#include "bursts/BurstProToolbar.h"
#include "bursts/BurstShortcutConditions.h"
#include "bursts/BurstSyncedImageCanvas.h"
#include "bursts/NativeBurstsStore.h"
#include "bursts/NativeBurstsView.h"
#include "bursts/PortraitVisionAssistBar.h"
#include "core/NativeColdCache.h"
#include "core/Paths.h"
#include "core/ServiceHttp.h"
#include "design/DSPillButton.h"

#include "BurstProFixtures.h"
#include "CoreServiceProcess.h"
#include "EventLoop.h"
#include "Settle.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

// As a photographer would: a burst of eight portrait frames, two with shut eyes, indexed by
// the real service; pro culling from the bursts page with the exposure and portrait aids,
// keeping two frames by keyboard, jumping 1:1 to the eyes, and back to the list with the
// kept set in the store.
TEST(BurstProCullingEndToEnd, CullAPortraitBurstByKeyboardWithTheAids) {
  clearColdCache();
  BurstShortcutConditions::shared().setActiveTabIsBursts(true);
  QTemporaryDir dir;
  const QStringList frames = burstfixtures::writePortraitBurst(dir.filePath("Portrait"), 8, {2, 5});
  ASSERT_EQ(frames.size(), 8) << "needs " << burstfixtures::portraitSource().toStdString();
  CoreServiceProcess service;
  ASSERT_TRUE(service.start()) << service.output().toStdString();
  ASSERT_TRUE(service.scanFolder(dir.path()));

  // Declared after the service and before the page, so destruction runs page, store, service and
  // nothing outlives what it was built on.
  NativeBurstsStore store(service.baseUrl());
  NativeBurstsView page(store, {});
  page.setShowsDialogs(false);
  page.resize(1600, 1000);
  page.show();
  QApplication::setActiveWindow(&page);
  ASSERT_TRUE(runUntil([&] { return !store.isLoading() && !store.groups().empty(); }, 60s))
      << store.errorMessage().value_or("no groups").toStdString();
  ASSERT_EQ(store.groups().size(), 1u);
  const BurstSequenceGroup group = store.groups().front();
  ASSERT_EQ(group.frames.size(), 8u);
  QStringList paths;
  for (const auto& f : group.frames) paths << f.filePath;

  page.enterPro(group, paths[0]);
  BurstProCullingSession& session = page.proSession();
  BurstProCullingView& view = page.proView();
  ASSERT_EQ(page.content(), NativeBurstsView::Content::Pro);
  ASSERT_TRUE(runUntil([&] { return view.keyMonitor().isInstalled() && view.hostWindow(); }));
  // Starts from nothing kept, so that the set compared later holds exactly the two frames marked
  // by key.
  session.clearAllKeep(group);
  session.setShowPreviewExposureAssist(true);
  session.setShowPortraitVisionAssist(true);
  auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(&page, key, modifiers);
    QCoreApplication::processEvents();
  };

  // The candidate's preview arrives; the histogram and the eye verdict follow.
  press(Qt::Key_Right);
  const QString open = *session.candidatePath();
  const int openIndex = int(paths.indexOf(open));
  ASSERT_TRUE(runUntil([&] { return view.candDecoded() && view.candDecoded()->path == open; }, 60s));
  ASSERT_TRUE(runUntil([&] { return view.exposureStats().has_value(); }, 30s));
  EXPECT_EQ(view.exposureStats()->lumaBins.size(), 64);
  PortraitVisionAssistBar& portrait = view.portraitBar();
  // The path check keeps a verdict for the previous frame from being read. A timeout is not
  // reported here: the text shown at that moment is returned, and the caller's expectation has to
  // catch it.
  const auto verdictFor = [&](const QString& path) {
    runUntil([&] { return portrait.result() && portrait.result()->path == path && !portrait.isAnalyzing(); }, 60s);
    return portrait.verdictText();
  };
  // Indices count from zero, like the {2, 5} passed when the burst was written. This needs the
  // store to list the frames in the order they were written.
  const bool openIsShut = openIndex == 2 || openIndex == 5;
  EXPECT_EQ(verdictFor(open), openIsShut ? "疑似闭眼（参考）" : "眼部睁开（参考）") << portrait.evidenceText().toStdString();

  // A frame with shut eyes, picked in the filmstrip.
  const QString shut = session.referencePath() == paths[5] ? paths[2] : paths[5];
  session.focus(shut, group);
  ASSERT_EQ(session.candidatePath(), shut);
  ASSERT_TRUE(runUntil([&] { return view.candDecoded() && view.candDecoded()->path == shut; }, 60s));
  EXPECT_EQ(verdictFor(shut), "疑似闭眼（参考）") << portrait.evidenceText().toStdString();

  // Keep two frames before it by keyboard.
  press(Qt::Key_Left);
  const QString first = session.focusedPath().value_or(QString());
  press(Qt::Key_P);
  press(Qt::Key_Left);
  const QString second = session.focusedPath().value_or(QString());
  press(Qt::Key_Return);
  ASSERT_NE(first, second);
  const QSet<QString> kept{first, second};
  EXPECT_EQ(store.keptPaths(group), kept);
  view.refreshNow();
  EXPECT_EQ(view.toolbar().keptReadout().text(), "保留 2/8");

  // Jump to the eyes at 1:1: the true file is decoded, and the zoom is its 1:1.
  ASSERT_TRUE(runUntil([&] { return view.candDecoded() && view.candDecoded()->path == second; }, 60s));
  ASSERT_FALSE(verdictFor(second).isEmpty());
  ASSERT_TRUE(portrait.activeFace());
  // A copy, so the comparison does not depend on the face object after the jump.
  const QPointF eyes = portrait.activeFace()->eyeFocusTopLeft;
  portrait.locateActiveFace();
  EXPECT_EQ(session.viewport().normalizedFocus, eyes);
  EXPECT_TRUE(session.viewport().isFollowingOneToOne);
  ASSERT_TRUE(runUntil([&] { return view.candDecoded() && view.candDecoded()->isOriginalFullResolution; }, 60s));
  // Reading the file again gives its size independently of the view, so a preview merely enlarged
  // to 1:1 could not pass.
  const QSize size = QImage(second).size();
  EXPECT_EQ(view.candDecoded()->pixelSize(), QSizeF(size));
  view.refreshNow();
  EXPECT_EQ(view.toolbar().zoomButton().text(), "适合窗口");

  press(Qt::Key_Escape);
  ASSERT_TRUE(runUntil([&] { return session.mode() == BurstWorkspaceMode::browse; }));
  EXPECT_EQ(page.content(), NativeBurstsView::Content::List);
  EXPECT_EQ(store.keptPaths(group), kept);
  // The service object is destroyed when the test ends, so connections cached to it are dropped
  // here rather than left for later requests.
  ServiceHttp::network().clearConnectionCache();
}
