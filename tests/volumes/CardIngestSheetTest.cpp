/*
 * Drives the ingest sheet through its buttons and checks both what it shows and what the store
 * holds. A click or a direct store call sends a request to a fake service, the scripted reply
 * changes the store, and the sheet redraws from it. Each test therefore registers a reply before
 * the step that asks for it, and waits for the store before looking at widgets. The last test
 * needs neither sheet nor service and checks the panel wording from records alone.
 */
#include "volumes/CardIngestSheet.h"

#include "design/DSPillButton.h"
#include "design/DSSwitch.h"
#include "design/ToneLabel.h"
#include "volumes/CardIngestPanelText.h"
#include "volumes/CardIngestStore.h"

#include "EventLoop.h"
#include "FakeService.h"
#include "ManualClock.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Writes a complete plan, since strict decoding refuses one with a field missing. The arguments
// steer what the tests vary: the file count and the space flag decide whether the start is
// allowed, and the backup flag whether a backup counts as configured. The rest is fixed, with an
// offline backup and a negative free size among it.
QByteArray planReply(int files, bool spaceOk, bool backup) {
  return QByteArray(R"({"source_path":"/media/me/EOS","primary_target":"/home/me/A","backup_target":"","template":"yyyy_ymd",)") +
         R"("total_files":)" + QByteArray::number(files) +
         R"(,"date_fallback_count":1,"primary_need_bytes":3000000,"primary_free_bytes":-5,"primary_space_ok":)" +
         (spaceOk ? "true" : "false") +
         R"(,"primary_skip_count":2,"conflict_rename_count":0,"backup_configured":)" + (backup ? "true" : "false") +
         R"(,"backup_available":false,"backup_offline":true,"backup_reason":"备份盘未连接。","backup_need_bytes":0,)"
         R"("backup_free_bytes":0,"backup_space_ok":true,"backup_skip_count":0})";
}

// Member order matters: the store is built from the service's address and the clock, so both stand
// before it. The sheet works on the store and is declared after it, so it is destroyed first.
class CardIngestSheetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    store.sourcePath = "/media/me/EOS";
    // The folder chooser answers at once with nextFolder, so a click on a choose button runs
    // through without a dialog. An empty nextFolder plays the cancelled panel.
    sheet = std::make_unique<CardIngestSheet>(store, [this] { ++closed; }, [this](const QString&, const QString&, auto done) {
      done(nextFolder);
    });
    sheet->show();
  }
  FakeService service;
  ManualClock clock;
  CardIngestStore store{service.baseUrl(), clock};
  std::unique_ptr<CardIngestSheet> sheet;
  std::optional<QString> nextFolder;
  int closed = 0;
};

TEST_F(CardIngestSheetTest, FoldersTemplateAndTheActionRowFollowTheStore) {
  EXPECT_FALSE(sheet->mediaRow()->isVisible());
  EXPECT_EQ(sheet->field(0)->text(), "/media/me/EOS");
  EXPECT_FALSE(sheet->clearButton()->isVisible());
  EXPECT_FALSE(sheet->startButton()->isEnabled());
  EXPECT_EQ(sheet->templatePicker()->currentText(), "YYYY / YYYY-MM-DD");

  // A cancelled folder panel asks for nothing; a chosen folder asks for one plan.
  service.on("POST", "api/ingest/plan", {200, planReply(0, true, false)});
  nextFolder.reset();
  sheet->chooseButton(2)->click();
  // Lets a request that the click might have sent arrive first; without this the zero below could
  // just mean that it was still on its way.
  service.awaitAskedSoFar();
  EXPECT_EQ(service.count("POST", "api/ingest/plan"), 0);
  nextFolder = "/media/me/Backup";
  sheet->chooseButton(2)->click();
  ASSERT_TRUE(runUntil([&] { return store.plan().has_value(); }));
  EXPECT_EQ(service.count("POST", "api/ingest/plan"), 1);
  EXPECT_EQ(store.backupTarget, "/media/me/Backup");
  EXPECT_TRUE(sheet->clearButton()->isVisible());
  EXPECT_FALSE(sheet->startButton()->isEnabled());  // a plan without files

  // Clearing the backup folder asks for a new plan by itself, so the reply with files has to be in
  // place before the click.
  service.on("POST", "api/ingest/plan", {200, planReply(5, true, true)});
  sheet->clearButton()->click();
  // The first plan is still there, so plan() cannot tell when the second has come. The count alone
  // reaches 2 while the reply is still unread, hence the wait for planning to end as well.
  ASSERT_TRUE(runUntil([&] { return service.count("POST", "api/ingest/plan") == 2 && !store.isPlanning(); }));
  EXPECT_TRUE(store.backupTarget.isEmpty());
  EXPECT_TRUE(sheet->startButton()->isEnabled());
  EXPECT_TRUE(sheet->panelTexts().contains("备份盘降级：备份盘未连接。"));
  // The reply gives -5 free bytes and the expected text is that for 0, so a negative size must
  // read like an empty disk. The 2 skipped items come from primary_skip_count.
  EXPECT_TRUE(sheet->panelTexts().contains(QStringLiteral("主目标：需写入 %1 / 可用 %2（哈希增量跳过 2 项）")
                                               .arg(CardIngestPanelText::bytes(3000000), CardIngestPanelText::bytes(0))));

  // A running job shows the stop button only; a stopped one offers the resume.
  service.on("POST", "api/ingest/start", {200, R"({"idle":false,"job_id":"j1","status":"running"})"});
  sheet->startButton()->click();
  // No status exists before the start, so its first appearance shows that the start's reply was
  // read.
  ASSERT_TRUE(runUntil([&] { return store.status().has_value(); }));
  EXPECT_TRUE(sheet->stopButton()->isVisible());
  EXPECT_FALSE(sheet->startButton()->isVisible());
  EXPECT_FALSE(sheet->resumeButton()->isVisible());
  // The manual clock is not advanced in this test, so the poll begun by the start stays asleep and
  // the stop's own reply is what changes the status.
  service.on("POST", "api/ingest/stop", {200, R"({"idle":true,"job_id":"j1","status":"stopped"})"});
  sheet->stopButton()->click();
  ASSERT_TRUE(runUntil([&] { return store.status()->status == "stopped"; }));
  EXPECT_TRUE(sheet->resumeButton()->isVisible());
  EXPECT_TRUE(sheet->startButton()->isVisible());
  // The sheet as a picture, for a look by eye: <build>/design-gallery/card-ingest-sheet.png.
  QDir().mkpath("design-gallery");
  sheet->grab().save("design-gallery/card-ingest-sheet.png");
}

// A disabled action says why in its tooltip, and nothing once it can act.
TEST_F(CardIngestSheetTest, EachDisabledActionSaysWhy) {
  // The two reasons serve twice: each is the expected tooltip, and an empty one means that the
  // button must be enabled.
  struct Case {
    const char* what;
    QString source, primary;
    std::optional<QByteArray> plan;
    const char* planWhy;
    const char* startWhy;
  };
  // One store serves the whole table and the loop never clears its plan, so the cases without a
  // plan must come first. With both folders missing, the source is the one named.
  const Case cases[] = {
      {"nothing chosen", "", "", std::nullopt, "先选择源储存卡或文件夹", "先点「预检规划与容量」核对要入库的文件和空间"},
      {"no archive folder", "/media/me/EOS", "", std::nullopt, "先选择主归档目录", "先点「预检规划与容量」核对要入库的文件和空间"},
      {"nothing new on the card", "/media/me/EOS", "/home/me/A", planReply(0, true, false), "", "来源里没有需要入库的文件"},
      {"no room", "/media/me/EOS", "/home/me/A", planReply(5, false, false), "", "主归档目录空间不足，腾出空间后重新预检"},
      {"ready", "/media/me/EOS", "/home/me/A", planReply(5, true, false), "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    store.sourcePath = c.source;
    store.primaryTarget = c.primary;
    if (c.plan) {
      service.on("POST", "api/ingest/plan", {200, *c.plan});
      await(store.refreshPlan());
    }
    // QLineEdit raises textEdited for typing and not for setText, so the signal is emitted by hand
    // once the store is set. It carries the source the plan was made for, and the start reasons
    // below rely on the plan surviving that edit.
    sheet->field(0)->textEdited(c.source);  // as typed: the sheet follows the store
    EXPECT_EQ(sheet->planButton()->isEnabled(), QString(c.planWhy).isEmpty());
    EXPECT_EQ(sheet->planButton()->toolTip(), c.planWhy);
    EXPECT_EQ(sheet->startButton()->isEnabled(), QString(c.startWhy).isEmpty());
    EXPECT_EQ(sheet->startButton()->toolTip(), c.startWhy);
  }
}

TEST_F(CardIngestSheetTest, AnIngestCutShortIsShownWithWhyAndTheResume) {
  // What the service tells after it was killed mid-copy and started again.
  service.on("GET", "api/ingest/cards",
             {200, R"({"cards":[],"status":{"idle":false,"job_id":"card_ingest-1-7","status":"stopped",)"
                   R"("message":"上次入库没有完成：照片引擎在复制途中退出。已校验的文件都已保留，可断点继续。",)"
                   R"("summary":{"total":91,"processed":10,"primary_copied":10}}})"});
  // The cards reply can carry a job status too, which is how a store that started nothing itself
  // learns of an earlier job.
  await(store.refreshCards());
  ASSERT_TRUE(store.status());
  EXPECT_TRUE(sheet->resumeButton()->isVisible());
  const QStringList texts = sheet->panelTexts();
  // The pair in brackets is processed over total, so 10 and 91 from the summary.
  EXPECT_TRUE(texts.contains("任务状态：stopped（10/91）")) << texts.join(" / ").toStdString();
  EXPECT_TRUE(texts.contains("上次入库没有完成：照片引擎在复制途中退出。已校验的文件都已保留，可断点继续。"));
  // panelTexts() gives words without their tone, so the tone is read from the same status through
  // the text builder.
  EXPECT_EQ(CardIngestPanelText::statusPanel(*store.status()).outcome->tone, CardIngestPanelText::Tone::Warning);

  // Nothing to tell: no panel, whatever word comes with it.
  service.on("GET", "api/ingest/cards", {200, R"({"cards":[],"status":{"idle":true,"job_id":"","status":"idle"}})"});
  await(store.refreshCards());
  EXPECT_TRUE(sheet->panelTexts().isEmpty());
}

// A failed file's line stays on one line and is cut: a long path never widens the sheet.
TEST_F(CardIngestSheetTest, ALongFailureLineIsCutNotWidened) {
  // The name has 5 + 60 + 1 + 120 + 4 = 190 characters and no space, so wrapping between words
  // could not make it fit.
  const QString name = "DCIM/" + QString(60, 'X') + "/" + QString(120, 'Y') + ".CR3";
  service.on("GET", "api/ingest/cards",
             {200, QStringLiteral(R"({"cards":[],"status":{"idle":false,"job_id":"j","status":"partial_warning",)"
                                  R"("summary":{"total":2,"processed":2,"primary_failed":1},"failures":[{"file_name":"%1",)"
                                  R"("primary_status":"failed","primary_error":"写入失败：设备上没有空间","backup_status":"none","backup_error":""}]}})")
                       .arg(name)
                       .toUtf8()});
  await(store.refreshCards());
  // Qt lays widgets out through posted events, so the widths checked below are final only after
  // the queue has run.
  drainEvents();
  QLabel* line = nullptr;
  for (QLabel* l : sheet->findChildren<QLabel*>()) {
    if (l->text().startsWith("• ")) line = l;
  }
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->toolTip(), line->text()) << "the whole line on demand";
  auto* scroll = sheet->findChildren<QScrollArea*>().front();
  // A maximum of 0 means there is nothing to scroll to sideways: the content is no wider than the
  // viewport.
  EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0);
  EXPECT_LE(line->width(), scroll->viewport()->width());
  // text() still holds the whole line, so the cut can be seen only in shownText(), which ends in
  // an ellipsis. The cast is unchecked and relies on failure lines being ToneLabels.
  EXPECT_TRUE(static_cast<ToneLabel*>(line)->shownText().endsWith(QChar(0x2026)));
}

TEST_F(CardIngestSheetTest, TheCardsScrollSidewaysInASheetOfFixedSizeAndTheDegradeIsASwitch) {
  EXPECT_EQ(sheet->size(), QSize(720, 560));
  // Equal minimum and maximum sizes are what keep the window from being resized, by the user or by
  // its content.
  EXPECT_EQ(sheet->minimumSize(), sheet->maximumSize());

  QByteArray cards = R"({"cards":[)";
  for (int i = 0; i < 12; ++i) {
    cards += (i ? "," : "") + QStringLiteral(R"({"name":"EOS_DIGITAL_%1","mount_path":"/media/me/EOS%1","has_dcim":true,"is_camera_card":true})")
                                  .arg(i)
                                  .toUtf8();
  }
  service.on("GET", "api/ingest/cards", {200, cards + "]}"});
  await(store.refreshCards());
  ASSERT_EQ(sheet->mediaPills().size(), 12u);
  EXPECT_EQ(sheet->mediaPills()[0]->text(), "EOS_DIGITAL_0 (DCIM)");
  // The pills outgrow the row and scroll in it; the sheet keeps its width.
  QScrollArea* scroll = sheet->mediaScroll();
  // Before the layout has run, a viewport of width 0 would be narrower than any content, so the
  // second condition keeps the wait from ending too early.
  EXPECT_TRUE(runUntil([&] { return scroll->widget()->width() > scroll->viewport()->width() && scroll->viewport()->width() > 0; }));
  EXPECT_EQ(sheet->mediaScroll()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_EQ(sheet->width(), 720);
  // The ordinary wheel moves the row sideways.
  QWheelEvent wheel(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, -240), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  // Qt counts 120 units per wheel notch, so -240 is two notches down. sendEvent delivers before it
  // returns, so the value can be read at once. The bar is hidden by its policy but still holds the
  // scroll position.
  QCoreApplication::sendEvent(scroll->viewport(), &wheel);
  EXPECT_GT(scroll->horizontalScrollBar()->value(), 0);
  QDir().mkpath("design-gallery");
  sheet->grab().save("design-gallery/card-ingest-cards.png");

  // The switch starts on, so the single click below must turn it off; had it started off, the
  // click would prove the opposite.
  ASSERT_TRUE(store.allowOfflineBackupDegrade);
  EXPECT_TRUE(sheet->degradeSwitch()->isChecked());
  sheet->degradeSwitch()->click();
  EXPECT_FALSE(store.allowOfflineBackupDegrade);
}

TEST(CardIngestPanelTextTest, StatusPanelCountersBadgeHandoffsAndFailures) {
  // Without a summary the counters fall back to 0 instead of leaving the header or the main line
  // out, and there is no badge.
  CardIngestStatusDTO bare{false, "j", "running"};
  auto panel = CardIngestPanelText::statusPanel(bare);
  EXPECT_EQ(panel.header, "任务状态：running（0/0）");
  EXPECT_FALSE(panel.badge);
  ASSERT_EQ(panel.lines.size(), 1u);
  EXPECT_EQ(panel.lines[0].text, "主目录：已校验落盘 0 · 跳过 0 · 失败 0");

  CardIngestStatusDTO s = bare;
  // A configured backup that is not fully completed brings both the badge and the second line,
  // even though the primary side has processed 10 of 10.
  s.summary = CardIngestSummaryDTO{.total = 10, .primaryCopied = 9, .backupConfigured = true, .backupOffline = 1,
                                   .backupFullyCompleted = false, .processed = 10};
  // Three path lists are given, but the GPS one is empty and yields no handoff, so two remain
  // below, each with its list's length in brackets: 37 and 2.
  s.postIngest = CardIngestPostSummaryDTO{.indexedCount = 9,
                                          .committedPaths = QStringList{"/a/1.jpg", "/a/2.jpg"},
                                          .burstPaths = QStringList(37, "/a/b.jpg"),
                                          .missingGpsPaths = QStringList{}};
  // Twelve equal failures go in and eight lines come out, so the panel caps its list.
  s.failures = std::vector<CardIngestFailureItemDTO>(12, {"IMG.JPG", "failed", "读取失败", "none", ""});
  panel = CardIngestPanelText::statusPanel(s);
  EXPECT_EQ(panel.header, "任务状态：running（10/10）");
  ASSERT_TRUE(panel.badge);
  EXPECT_EQ(panel.badge->text, "备份未完成（请勿格式化卡）");
  ASSERT_EQ(panel.lines.size(), 2u);
  EXPECT_EQ(panel.lines[1].tone, CardIngestPanelText::Tone::Warning);
  ASSERT_EQ(panel.handoffs.size(), 2u);
  EXPECT_EQ(panel.handoffs[0].text, "连拍精挑 (37)");
  EXPECT_EQ(panel.handoffs[1].text, "导入系统相册 (2)");
  EXPECT_EQ(panel.failures.size(), 8u);
  // The empty backup error still leaves its separating space, hence the blank before the closing
  // bracket.
  EXPECT_EQ(panel.failures[0].text, "• IMG.JPG：主[failed 读取失败] 备[none ]");

  // With nothing indexed there is nothing to hand over, although the path lists are still filled.
  s.postIngest->indexedCount = 0;
  EXPECT_TRUE(CardIngestPanelText::statusPanel(s).handoffs.empty());
}

}  // namespace
