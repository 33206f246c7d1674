#include "volumes/CardIngestSheet.h"
#include "volumes/CardIngestStore.h"

#include "core/Clock.h"
#include "core/CrossModuleHandoffCoordinator.h"
#include "core/Paths.h"
#include "design/DSPillButton.h"
#include "gallery/HandoffScopeBanner.h"

#include "CoreServiceProcess.h"
#include "EventLoop.h"
#include "MediaFixtures.h"
#include "QStringPrinter.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// The sheet over a real service: the reply the service sends for an ingest that ended is the
// one the sheet shows, with its panel, its reason and its three hand-offs.
TEST(CardIngestEndToEndTest, AnEndedIngestShowsItsPanelAndHandsItsBurstOn) {
  CoreServiceProcess service;
  QDir(service.dataDir()).removeRecursively();
  ASSERT_TRUE(service.start()) << service.output().toStdString();
  const QString base = Paths::home() + "/SheetEndToEnd";
  QDir(base).removeRecursively();
  const QString card = base + "/Card/EOS_DIGITAL";
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(fixtures::writeJpeg(card + QStringLiteral("/DCIM/100EOS/BURST_%1.JPG").arg(i), 96 + i, 64,
                                    {.dateTimeOriginal = "2024:05:01 10:00:00", .model = "EOS R5",
                                     .subSecTimeOriginal = QString::number(i * 3)}));
  }
  ASSERT_TRUE(fixtures::writeJpeg(card + "/DCIM/100EOS/LONE.JPG", 90, 60, {.dateTimeOriginal = "2024:05:03 12:00:00", .model = "EOS R5"}));

  CardIngestStore store(service.baseUrl(), Clock::system());
  store.sourcePath = card;
  store.primaryTarget = base + "/Pictures/Import";
  store.backupTarget = base + "/Pictures/Mirror";
  int closed = 0;
  CardIngestSheet sheet(store, [&] { ++closed; });
  sheet.show();
  await(store.refreshPlan());
  ASSERT_TRUE(sheet.startButton()->isEnabled()) << store.errorMessage().value_or("").toStdString();
  sheet.startButton()->click();
  ASSERT_TRUE(runUntil([&] { return store.status() && !store.status()->isRunning() && !store.isPolling(); }, 60s));

  ASSERT_EQ(store.status()->status, "completed");
  EXPECT_FALSE(store.status()->idle);
  const QStringList texts = sheet.panelTexts();
  for (const QString& expected : {QStringLiteral("任务状态：completed（4/4）"), QStringLiteral("连拍精挑 (3)"),
                                  QStringLiteral("补全 GPS (4)"), QStringLiteral("导入系统相册 (4)"),
                                  *store.status()->message}) {
    EXPECT_TRUE(texts.contains(expected)) << expected.toStdString() << " in " << texts.join(" / ").toStdString();
  }

  // The sheet as a picture, for a look by eye: <build>/design-gallery/card-ingest-ended.png.
  QDir().mkpath("design-gallery");
  sheet.grab().save("design-gallery/card-ingest-ended.png");

  // The burst goes to the bursts workspace as the ingested copies, and the sheet closes.
  for (DSPillButton* button : sheet.findChildren<DSPillButton*>()) {
    if (button->text() == "连拍精挑 (3)") button->click();
  }
  EXPECT_EQ(closed, 1);
  const auto token = CrossModuleHandoffCoordinator::shared().token(HandoffTarget::bursts);
  ASSERT_TRUE(token);
  QStringList paths = CrossModuleHandoffCoordinator::shared().paths(token->id);
  paths.sort();
  const QString day = base + "/Pictures/Import/2024/2024-05-01/";
  EXPECT_EQ(paths, (QStringList{day + "BURST_0.JPG", day + "BURST_1.JPG", day + "BURST_2.JPG"}));
  // The bursts workspace names where they came from: the card's ingest, not a library selection.
  EXPECT_EQ(HandoffScopeBanner::headline(*token), "来自储存卡入库连拍 · 3张");
  QDir(base).removeRecursively();
}

}  // namespace
