/*
 * Takes marked cuts through the summary to the trash, against a fake service that records requests
 * and gives prepared replies. A test serves a pool, marks cards with decide, shows the summary and
 * calls commitDeletion, then runs the event loop until isCommitting falls. The reply must be
 * registered before the loop runs. The deck's marks, the items, the phase and the notice have to
 * agree after a full, partial, failed or refused move.
 */
#include "review/NativeReviewView.h"
#include "review/ReviewCutTiles.h"
#include "review/ReviewSummaryView.h"

#include "ReviewStoreFixture.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

using namespace std::chrono_literals;

namespace {
// The service's reply when each given path was moved; the counts follow the list. A partial
// failure starts from this and fills in failed_files.
QJsonObject trashed(const QStringList& paths) {
  return QJsonObject{{"trashed_count", paths.size()},
                     {"trashed_files", QJsonArray::fromStringList(paths)},
                     {"failed_files", QJsonArray()},
                     {"batch_id", "b1"},
                     {"restorable_count", paths.size()}};
}
}  // namespace

TEST_F(ReviewStoreFixture, ConfirmedCutsGoToTheTrashAndTheNextGroupLeavesThemOut) {
  servePool(8);
  showPage();
  decide(ReviewDecision::remove);
  decide(ReviewDecision::remove);
  // A copy, because a successful commit clears the marks that deleteItems reads.
  const std::vector<GalleryStack> cut = store.deck().deleteItems();
  ASSERT_EQ(cut.size(), 2u);
  // Display files and the RAW twins that go with them.
  qint64 expected = 0;
  // Each display file counts 2000000 bytes and a RAW twin 1048576, so two cuts of which one has a
  // twin free 5048576.
  for (const GalleryStack& s : cut) expected += 2000000 + (s.rawInfo ? 1048576 : 0);
  EXPECT_EQ(store.freedBytes(), expected);
  store.showSummary();
  QStringList paths;
  for (const GalleryStack& s : cut) paths << s.displayPhoto.filePath;
  fake.on("POST", "api/macos/trash", GalleryJson::reply(trashed(paths)));

  store.commitDeletion();
  // Removed after commitDeletion has returned: the commit compares the files with what was cut,
  // and one already gone would be left out of the move.
  for (const QString& p : paths) QFile::remove(p);  // as the service moves them
  EXPECT_EQ(store.notice(), "正在把 2 张照片移到回收站…");
  // Until the service answers, the marks and the summary stay.
  EXPECT_TRUE(store.isCommitting());
  EXPECT_EQ(store.phase(), ReviewPhase::summary);
  EXPECT_EQ(store.deck().deleteItems().size(), 2u);
  ASSERT_TRUE(runUntil([&] { return !store.isCommitting(); }));
  EXPECT_EQ(store.notice(), "已移到回收站：2 张");
  EXPECT_EQ(store.phase(), ReviewPhase::deck);
  EXPECT_TRUE(store.deck().decisions().isEmpty());
  // The page's first load is one request, the reload after the commit the second. Waiting for
  // isLoadingLocal alone could pass before that reload has begun.
  ASSERT_TRUE(runUntil([&] { return fake.count("GET", "api/gallery") >= 2 && !store.pool().isLoadingLocal(); }));
  EXPECT_EQ(store.items().size(), 6u);
  for (const GalleryStack& s : store.items()) EXPECT_FALSE(paths.contains(s.displayPhoto.filePath));
}

// A move the service fails, wholly or in part: the marks of what stayed are kept, with the
// summary, and the notice says why; what went leaves the group.
TEST_F(ReviewStoreFixture, AFailedTrashMoveKeepsTheMarksOfWhatStayed) {
  servePool(8);
  showPage();
  decide(ReviewDecision::remove);
  decide(ReviewDecision::remove);
  decide(ReviewDecision::remove);
  const std::vector<GalleryStack> cut = store.deck().deleteItems();
  ASSERT_EQ(cut.size(), 3u);
  store.showSummary();

  // With an error status nothing counts as moved: all three marks and all eight items stay.
  fake.on("POST", "api/macos/trash", {500, "{}"});
  store.commitDeletion();
  ASSERT_TRUE(runUntil([&] { return !store.isCommitting(); }));
  EXPECT_TRUE(store.notice().startsWith("未能移到回收站，标记已保留：")) << store.notice().toStdString();
  EXPECT_EQ(store.phase(), ReviewPhase::summary);
  EXPECT_EQ(store.deck().deleteItems().size(), 3u);
  EXPECT_EQ(store.items().size(), 8u);

  // One file goes, two fail: the one leaves the group and the pool, the two stay cut.
  QJsonObject partial = trashed({cut[0].displayPhoto.filePath});
  partial["failed_files"] = QJsonArray{QJsonObject{{"path", cut[1].displayPhoto.filePath}, {"error", "权限不足"}},
                                       QJsonObject{{"path", cut[2].displayPhoto.filePath}, {"error", "权限不足"}}};
  // Takes the place of the 500 reply for the second attempt.
  fake.on("POST", "api/macos/trash", GalleryJson::reply(partial));
  store.commitDeletion();
  ASSERT_TRUE(runUntil([&] { return !store.isCommitting(); }));
  // The notice gives both counts but quotes just the first failure, here the file and error of
  // cut[1].
  EXPECT_EQ(store.notice(), "已移到回收站 1 张，2 张未能移走，标记已保留：" + cut[1].fileName() + "：权限不足");
  EXPECT_EQ(store.phase(), ReviewPhase::summary);
  EXPECT_EQ(store.items().size(), 7u);
  const std::vector<GalleryStack> left = store.deck().deleteItems();
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0].stackId, cut[1].stackId);
  EXPECT_EQ(left[1].stackId, cut[2].stackId);
  // The pool is checked as well as the group, since later groups are drawn from it.
  for (const GalleryStack& s : store.pool().onlineLocalStacks()) EXPECT_NE(s.stackId, cut[0].stackId);
}

TEST_F(ReviewStoreFixture, ARefusedTrashMoveKeepsTheMarksAndTheSummaryAndSaysWhy) {
  servePool(8);
  showPage();
  decide(ReviewDecision::remove);
  store.showSummary();
  // Another move of the gallery is still on its way.
  fake.on("POST", "api/macos/trash", {200, GalleryJson::compact(trashed({})), 2000ms});
  // The reply is held back for two seconds, which keeps the gallery busy while the commit is
  // tried. The last item is taken because the cut was made at the front.
  ASSERT_TRUE(gallery.trashImmediately({store.items().back()}));
  ASSERT_TRUE(gallery.isTrashing());
  store.commitDeletion();
  EXPECT_EQ(store.notice(), NativeReviewStore::kTrashBusyNotice);
  EXPECT_EQ(store.phase(), ReviewPhase::summary);
  EXPECT_EQ(store.deck().deleteItems().size(), 1u);
  // Waits the gallery's move out before counting, so that a commit queued behind it would show up
  // as a second request.
  ASSERT_TRUE(runUntil([&] { return !gallery.isTrashing(); }));
  EXPECT_EQ(fake.count("POST", "api/macos/trash"), 1);  // the gallery's own move only
}

TEST_F(ReviewStoreFixture, TheSummaryShowsCountsTilesTheFreedSpaceAndAsksBeforeTheTrash) {
  servePool(20);
  NativeReviewView view(store);
  view.resize(1380, 880);
  view.show();
  ASSERT_TRUE(runUntil([&] { return store.items().size() == 20; }));
  // Cards without a decision count as kept: 20 less 6 cuts gives 14.
  for (int i = 0; i < 6; ++i) decide(ReviewDecision::remove);
  store.showSummary();
  ReviewSummaryView& summary = *view.summary();
  ASSERT_TRUE(summary.isVisible());
  EXPECT_EQ(summary.findChild<QLabel*>("review.summary.keep")->text(), "14");
  EXPECT_EQ(summary.findChild<QLabel*>("review.summary.cut")->text(), "6");
  // Five tiles are drawn at most and the rest is a number, so six cuts leave "+1".
  EXPECT_EQ(summary.tiles()->tileCount(), 5);
  EXPECT_EQ(summary.tiles()->moreText(), "+1");
  EXPECT_EQ(summary.confirmText(), "确认删除 6 张");
  EXPECT_EQ(summary.footnote(), "预计释放 " + ReviewSummaryView::byteText(store.freedBytes()) + " · 仅移入回收站，可随时恢复。");

  summary.confirmButton()->click();
  // click() has returned with the alert still open, so the alert must not block. One run with
  // exec() would stop the test at the click.
  auto* alert = view.findChild<QMessageBox*>("review.confirm");
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->text(), "移到回收站？");
  EXPECT_EQ(alert->informativeText(), "6 张照片将移至回收站，可随时恢复。");
  for (QAbstractButton* button : alert->buttons()) {
    if (button->text() == "取消") button->click();
  }
  EXPECT_EQ(store.phase(), ReviewPhase::summary);
  EXPECT_EQ(fake.count("POST", "api/macos/trash"), 0);

  // A new group starts without marks. With nothing to delete, the button offers to keep everything
  // and the footnote leaves out the size.
  store.buildDeck();
  store.showSummary();
  EXPECT_EQ(summary.confirmText(), "全部留下");
  EXPECT_EQ(summary.footnote(), "删除仅移入回收站，可随时恢复。");
  // Sizes are in decimal units: 12345678 bytes are 12.3 million, where steps of 1024 would give
  // 11.8.
  EXPECT_EQ(ReviewSummaryView::byteText(12345678), "12.3 MB");
}

// A file rewritten or removed after it was cut is not what the user decided on: the commit
// trashes only the unchanged ones and names the rest.
TEST_F(ReviewStoreFixture, ACommitTrashesOnlyFilesUnchangedSinceTheyWereCutAndNamesTheRest) {
  servePool(8);
  showPage();
  decide(ReviewDecision::remove);
  decide(ReviewDecision::remove);
  decide(ReviewDecision::remove);
  const std::vector<GalleryStack> cut = store.deck().deleteItems();
  ASSERT_EQ(cut.size(), 3u);
  {
    // The block closes the file, which flushes the new content to disk before the commit looks at
    // it. WriteOnly also cuts off the old content, so the size changes too.
    QFile rewritten(cut[0].displayPhoto.filePath);
    ASSERT_TRUE(rewritten.open(QIODevice::WriteOnly));
    rewritten.write("edited elsewhere");
  }
  QFile::remove(cut[1].displayPhoto.filePath);
  store.showSummary();
  fake.on("POST", "api/macos/trash", GalleryJson::reply(trashed({cut[2].displayPhoto.filePath})));

  store.commitDeletion();
  // Checked before the event loop runs: the files are compared inside commitDeletion, not when the
  // service answers.
  EXPECT_TRUE(store.notice().startsWith("正在把 1 张照片移到回收站…")) << store.notice().toStdString();
  EXPECT_TRUE(store.notice().contains(cut[0].fileName()));
  EXPECT_TRUE(store.notice().contains(cut[1].fileName()));
  ASSERT_TRUE(runUntil([&] { return fake.count("POST", "api/macos/trash") == 1 && !store.isCommitting(); }));
  const QByteArray body = fake.requests("POST", "api/macos/trash").back().body;
  // Looks for the bare file name in the raw body, so the check does not depend on how the request
  // is laid out.
  const auto sent = [&](const GalleryStack& s) { return body.contains(QFileInfo(s.displayPhoto.filePath).fileName().toUtf8()); };
  EXPECT_TRUE(sent(cut[2]));
  EXPECT_FALSE(sent(cut[0]));
  EXPECT_FALSE(sent(cut[1]));
  // The two left out keep their marks.
  EXPECT_EQ(store.phase(), ReviewPhase::summary);
  EXPECT_EQ(store.deck().deleteItems().size(), 2u);

  // Every cut changed: nothing is sent and the marks stay.
  store.buildDeck();
  decide(ReviewDecision::remove);
  const GalleryStack only = store.deck().deleteItems().front();
  QFile::remove(only.displayPhoto.filePath);
  store.showSummary();
  store.commitDeletion();
  EXPECT_EQ(store.phase(), ReviewPhase::summary);
  EXPECT_EQ(store.deck().deleteItems().size(), 1u);
  EXPECT_TRUE(store.notice().contains(only.fileName()));
  // Still the one request from the first half. With no file left to send, the commit ends at once
  // and needs no wait.
  EXPECT_EQ(fake.count("POST", "api/macos/trash"), 1);
}
