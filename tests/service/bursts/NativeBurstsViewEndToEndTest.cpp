#include "bursts/BurstCapsuleButtonView.h"
#include "bursts/BurstGroupCellView.h"
#include "bursts/BurstProCullingSession.h"
#include "bursts/BurstProCullingView.h"
#include "bursts/BurstProGroupChip.h"
#include "bursts/BurstProToolbar.h"
#include "bursts/BurstShortcutConditions.h"
#include "bursts/NativeBurstsStore.h"
#include "bursts/NativeBurstsTableView.h"
#include "bursts/NativeBurstsView.h"
#include "core/NativeColdCache.h"
#include "core/Paths.h"

#include "CoreServiceProcess.h"
#include "EventLoop.h"
#include "MediaFixtures.h"
#include "Settle.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

// From a fresh start over a real orvane-core: a library with three bursts (3, 4 and 5 frames,
// the newest first), "专业对比" on the second row opens that group, not the first.
TEST(NativeBurstsViewEndToEnd, ProCompareOnTheSecondGroupOpensTheSecondGroup) {
  clearColdCache();
  BurstShortcutConditions::shared().setActiveTabIsBursts(true);
  QTemporaryDir dir;
  const struct {
    const char* time;
    int frames;
  } bursts[] = {{"2024:06:01 09:00:00", 5}, {"2024:06:01 10:00:00", 4}, {"2024:06:01 11:00:00", 3}};
  for (const auto& b : bursts) {
    for (int i = 0; i < b.frames; ++i) {
      const QString name = dir.filePath(QStringLiteral("Day/%1_%2.JPG").arg(QString::fromLatin1(b.time).mid(11, 2)).arg(i));
      ASSERT_TRUE(fixtures::writeFile(
          name, fixtures::jpeg(120 + i, 80, {.dateTimeOriginal = QString::fromLatin1(b.time), .model = "EOS R5",
                                             .subSecTimeOriginal = QString::number(i * 2)})));
    }
  }
  CoreServiceProcess service;
  ASSERT_TRUE(service.start()) << service.output().toStdString();
  ASSERT_TRUE(service.scanFolder(dir.path()));

  NativeBurstsStore store(service.baseUrl());
  NativeBurstsView page(store, {});
  page.setShowsDialogs(false);
  page.resize(1500, 900);
  page.show();
  QApplication::setActiveWindow(&page);
  ASSERT_TRUE(runUntil([&] { return !store.isLoading() && store.groups().size() == 3 && !store.measuringText(); }, 60s))
      << store.errorMessage().value_or("no groups").toStdString();
  ASSERT_EQ(store.groups()[1].frames.size(), 4u);
  ASSERT_TRUE(runUntil([&] { return page.table().cellForRow(1) != nullptr; }));

  BurstGroupCellView* second = page.table().cellForRow(1);
  ASSERT_EQ(second->currentGroup()->id, store.groups()[1].id);
  QTest::mouseClick(second->proButton(), Qt::LeftButton);
  QCoreApplication::processEvents();

  ASSERT_EQ(page.content(), NativeBurstsView::Content::Pro);
  EXPECT_EQ(page.proSession().activeGroupID(), store.groups()[1].id);
  ASSERT_TRUE(runUntil([&] { return page.proView().toolbar().chip().positionText() == "2/3 组 · 4 张"; }))
      << page.proView().toolbar().chip().positionText().toStdString();
  EXPECT_EQ(page.proView().activeGroup()->id, store.groups()[1].id);
  // The frames on screen are the second group's.
  QStringList paths;
  for (const auto& f : store.groups()[1].frames) paths << f.filePath;
  ASSERT_TRUE(page.proSession().referencePath());
  EXPECT_TRUE(paths.contains(*page.proSession().referencePath()));
}
