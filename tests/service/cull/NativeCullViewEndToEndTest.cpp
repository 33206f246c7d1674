#include "core/Paths.h"
#include "core/ServiceHttp.h"
#include "cull/CullFolderPreviewSheet.h"
#include "cull/CullHomeView.h"
#include "cull/CullSessionCard.h"
#include "cull/CullWorkspaceView.h"
#include "cull/NativeCullStore.h"
#include "cull/NativeCullView.h"

#include "CoreServiceProcess.h"
#include "EventLoop.h"
#include "ManualClock.h"
#include "MediaFixtures.h"

#include <QDir>
#include <QNetworkAccessManager>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using fixtures::Exif;

// The cull page as a new user meets it, over a real orvane-core and a folder of two shooting days.
TEST(NativeCullViewEndToEnd, PreviewTheRealDaysStartASessionReopenResetAndDelete) {
  CoreServiceProcess service;
  QDir(service.dataDir()).removeRecursively();
  ASSERT_TRUE(service.start()) << service.output().toStdString();
  const QString root = Paths::home() + "/Pictures/Cull Views";
  QDir(root).removeRecursively();
  for (int i = 0; i < 4; ++i) {
    const QString day = i < 3 ? "2024:09:14" : "2024:09:15";
    ASSERT_TRUE(fixtures::writeFile(root + QString("/IMG_%1.JPG").arg(i),
                                    fixtures::jpeg(120, 80, Exif{day + QString(" 10:0%1:00").arg(i), "X-T5"})));
  }

  ManualClock clock;
  NativeCullStore store(service.baseUrl(), clock);
  CullViewSlots none;
  NativeCullView page(store, none);
  page.setShowsDialogs(false);
  page.resize(1300, 860);
  page.show();
  ASSERT_TRUE(runUntil([&] { return store.loadedOverview(); }, 20s));

  // The preview sheet lists the folder's real days.
  await(page.home().openPreview(root));
  CullFolderPreviewSheet* sheet = page.home().previewSheet();
  ASSERT_TRUE(sheet);
  ASSERT_EQ(sheet->rowDates(), QStringList({"2024-09-14", "2024-09-15"})) << store.errorMessage().value_or("").toStdString();
  EXPECT_EQ(sheet->statTexts().first(), "4 张");

  // "开始选片" creates the session; the page turns to the workspace.
  await(sheet->start(root, "2024-09-14"));
  ASSERT_TRUE(store.current()) << store.errorMessage().value_or("").toStdString();
  EXPECT_TRUE(page.showsWorkspace());
  EXPECT_EQ(store.current()->summary.photoCount, 3);
  const QString id = store.current()->id;

  // A decision, then a reset after confirming it.
  store.setFlag("pick");
  page.requestConfirm(CullConfirmAction::reset);
  await(page.answerConfirm(true));
  ASSERT_TRUE(store.current());
  EXPECT_EQ(store.current()->summary.picked, 0);

  // Back home, the session's card reopens it.
  store.closeSession();
  EXPECT_FALSE(page.showsWorkspace());
  ASSERT_TRUE(runUntil([&] { return !store.overviewLoading() && !store.sessions().empty(); }, 20s));
  CullSessionCard* card = page.findChild<CullSessionCard*>("cull.sessionCard." + id);
  ASSERT_TRUE(card);
  card->open();
  ASSERT_TRUE(runUntil([&] { return store.current().has_value(); }, 20s));
  EXPECT_TRUE(page.showsWorkspace());

  page.requestConfirm(CullConfirmAction::del);
  await(page.answerConfirm(true));
  EXPECT_FALSE(store.current());
  ASSERT_TRUE(runUntil([&] { return !store.overviewLoading(); }, 20s));
  await(store.loadOverview());
  for (const CullSessionSummary& s : store.sessions()) EXPECT_NE(s.id, id);
  ServiceHttp::network().clearConnectionCache();
}

}  // namespace
