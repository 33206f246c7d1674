/*
 * Drives the folder merge mode of the duplicates page against a fake service, from the hint about
 * similar folders to the end of a merge job. A button in the section asks for a plan, the plan
 * opens a sheet, and the sheet's primary button starts a job whose status replies move the sheet
 * on. Results arrive through the event loop, so steps wait with runUntil before later ones rely on
 * them. The last test calls a title function directly and needs no page.
 */
#include "duplicates/DuplicatesStorageBar.h"
#include "duplicates/FolderMergePlanSheet.h"
#include "duplicates/NativeDuplicatesStore.h"
#include "duplicates/NativeDuplicatesView.h"
#include "duplicates/NativeFolderMergeSectionView.h"
#include "duplicates/NativeFolderMergeStore.h"

#include "core/NotificationHub.h"
#include "core/Paths.h"
#include "core/Settings.h"
#include "design/DSPillButton.h"

#include "EventLoop.h"
#include "FakeService.h"
#include "Settle.h"

#include <QCheckBox>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

QByteArray bytes(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

QJsonObject folder(const QString& path, qint64 photos) {
  return {{"path", path}, {"name", path.section('/', -1)}, {"label", ""}, {"photo_count", photos}};
}

// The suggested target is a side of the pair, not a path: "b" picks folder_b, here /lib/B. The
// counts agree with each other, 40 + 45 = 85 photos.
QJsonObject pairs(const QString& suggested) {
  QJsonObject pair{{"id", "/lib/A|/lib/B"}, {"folder_a", folder("/lib/A", 40)}, {"folder_b", folder("/lib/B", 45)},
                   {"suggested_target", suggested}, {"shared_groups", 40}, {"photo_count", 85},
                   {"redundant_files", 40}, {"reclaimable_bytes", 52428800},
                   {"preview_paths", QJsonArray{"/lib/A/1.jpg", "/lib/A/2.jpg", "/lib/A/3.jpg", "/lib/A/4.jpg", "/lib/A/5.jpg"}}};
  return {{"pairs", QJsonArray{pair}}, {"total_pairs", 1}};
}

// Describes copying from A into B: 2 files to copy and 38 skipped make up A's 40 photos. With an
// empty reason the reply has no such key at all.
QJsonObject plan(bool canTrash, const QString& reason = {}) {
  QJsonObject p{{"target", folder("/lib/B", 45)}, {"source", folder("/lib/A", 40)}, {"copy_count", 2},
                {"copy_bytes", 2048}, {"skipped_duplicate_files", 38}, {"skipped_bytes", 4096},
                {"source_can_trash", canTrash}};
  if (!reason.isEmpty()) p["source_trash_block_reason"] = reason;
  return p;
}

class FolderMergeViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clearColdCache();
    service.on("GET", "api/cache/revision-state", {200, R"({"db_revision": 3})"});
    service.on("GET", "api/duplicates/strict", {200, R"({"exact_duplicates": [], "total_exact_groups": 0})"});
    service.on("GET", "api/folders/backup-pairs", {200, bytes(pairs("b"))});
    view.resize(1300, 900);
    view.show();
  }

  // The merge store reads the remembered choice when the page creates it.
  bool remembered = (Settings::shared().setValue(NativeFolderMergeStore::kTrashSourceKey, true), true);
  // Members are built from top to bottom, so the service has an address before the store takes it
  // and the store exists before the view. They are destroyed in reverse order, the service after
  // both.
  FakeService service;
  NativeDuplicatesStore store{service.baseUrl()};
  NativeDuplicatesView view{store, false, [] {}};
};

TEST_F(FolderMergeViewTest, TheModeSwitchShowsThePairsWithTheRecommendedDirection) {
  ASSERT_TRUE(runUntil([&] { return view.mergeStore().totalPairs() == 1; }));
  drainEvents();  // the row hears of the pairs through the queue
  // Pairs known while the exact groups are on screen: the hint leads to them.
  EXPECT_TRUE(view.subModeRow()->showsHint());
  EXPECT_EQ(view.subModeRow()->hintText(), "发现 1 对高度相似文件夹，点击整夹智能合并");

  NotificationHub::shared().post(Notifications::QADuplicatesSubModeRequested, {{"mode", "folderMerge"}});
  ASSERT_TRUE(runUntil([&] { return view.subMode() == DuplicatesSubModeRow::Mode::folderMerge; }));
  NativeFolderMergeSectionView* section = view.mergeSection();
  // The section lays its list out after the switch; a loaded machine may take a while.
  ASSERT_TRUE(runUntil([&] { return section->isVisible() && section->mergeButtons().size() == 2; }));
  EXPECT_TRUE(section->isVisible());
  EXPECT_FALSE(view.subModeRow()->showsHint());
  EXPECT_EQ(section->bannerTitle(), "自动发现 1 对高度相似文件夹");
  EXPECT_EQ(section->contentKind(), "list");
  // One pair gives two buttons, one for each direction: index 0 merges into A, index 1 into B, the
  // side the service suggested.
  ASSERT_EQ(section->mergeButtons().size(), 2);
  EXPECT_EQ(section->mergeButtons()[0]->text(), "智能合并到「A」");
  EXPECT_EQ(section->mergeButtons()[1]->text(), "智能合并到「B」（推荐）");
  EXPECT_TRUE(section->mergeButtons()[1]->isActive());
  // An unknown mode must change nothing. Draining the queue first gives the request its chance to
  // act, or the check could pass too early.
  NotificationHub::shared().post(Notifications::QADuplicatesSubModeRequested, {{"mode", "somethingElse"}});
  drainEvents();
  EXPECT_EQ(view.subMode(), DuplicatesSubModeRow::Mode::folderMerge);

  // The recommended button plans B <- A; the sheet opens on the plan.
  service.on("GET", "api/folders/merge/plan", {200, bytes(plan(false, "源文件夹中有 1 个未纳入图库的文件（如 a.txt）"))});
  section->mergeButtons()[1]->click();
  ASSERT_TRUE(runUntil([&] { return section->sheet() != nullptr; }));
  const auto query = service.requests("GET", "api/folders/merge/plan").back().query;
  EXPECT_EQ(query[0].second, "/lib/B");
  EXPECT_EQ(query[1].second, "/lib/A");

  // A source that must stay: the remembered choice shows off and cannot be changed.
  FolderMergePlanSheet* sheet = section->sheet();
  EXPECT_FALSE(sheet->trashToggle()->isChecked());
  EXPECT_FALSE(sheet->trashToggle()->isEnabled());
  EXPECT_EQ(sheet->toggleHint()->text(), "已自动保护禁止整夹清理：源文件夹中有 1 个未纳入图库的文件（如 a.txt）");
  EXPECT_EQ(sheet->primaryButton()->text(), "开始安全复制补齐");
  // The sheet shows the box off because this source must stay, yet the stored choice is still on:
  // a blocked plan does not overwrite it.
  EXPECT_TRUE(view.mergeStore().trashSourceAfter());

  sheet->secondaryButton()->click();
  ASSERT_TRUE(runUntil([&] { return section->sheet() == nullptr; }));
  EXPECT_FALSE(view.mergeStore().activePlan());
}

TEST_F(FolderMergeViewTest, TheSheetFollowsTheJobAndCannotCloseWhileItRuns) {
  NativeFolderMergeStore& merge = view.mergeStore();
  ASSERT_TRUE(runUntil([&] { return merge.totalPairs() == 1; }));
  service.on("GET", "api/folders/merge/plan", {200, bytes(plan(true))});
  // The plan is made while the exact groups are still on screen, and the sheet is awaited after
  // the switch to merge mode. The target is the first argument, the source the second.
  await(merge.buildPlan("/lib/B", "/lib/A"));
  view.setSubMode(DuplicatesSubModeRow::Mode::folderMerge);
  ASSERT_TRUE(runUntil([&] { return view.mergeSection()->sheet() != nullptr; }));
  FolderMergePlanSheet* sheet = view.mergeSection()->sheet();
  EXPECT_TRUE(sheet->trashToggle()->isChecked());
  EXPECT_EQ(sheet->primaryButton()->text(), "安全合并并清理源夹");
  EXPECT_EQ(sheet->toggleHint()->text(),
            "仅在全部独有照片完成字节哈希核验后才会移入回收站，随时可恢复（会自动记住你的勾选习惯）。");
  sheet->trashToggle()->click();
  EXPECT_EQ(sheet->primaryButton()->text(), "开始安全复制补齐");
  // The fallback is true, so reading false proves that the click stored the choice. The next click
  // puts it back on for the job below.
  EXPECT_FALSE(Settings::shared().boolValue(NativeFolderMergeStore::kTrashSourceKey, true));
  sheet->trashToggle()->click();

  service.on("POST", "api/folders/merge/start", {200, R"({"job_id":"j","state":"running","total_files":2})"});
  // The first status keeps the job running at 1 of 2 files, which gives the "1 / 2" awaited below;
  // the second ends it.
  service.onSequence("GET", "api/folders/merge/status",
                     {{200, R"({"job_id":"j","state":"running","total_files":2,"copied_files":1})", 100ms},
                      {200, R"({"job_id":"j","state":"done","copied_files":2,"source_trashed":true})"}});
  sheet->primaryButton()->click();
  ASSERT_TRUE(runUntil([&] { return merge.isExecuting(); }));
  EXPECT_FALSE(sheet->secondaryButton()->isEnabled());
  ASSERT_TRUE(runUntil([&] { return !view.storageBar()->isEnabled(); }));
  sheet->reject();  // Esc while it runs
  EXPECT_TRUE(merge.activePlan());
  ASSERT_TRUE(runUntil([&] { return sheet->progressText()->text() == "1 / 2"; }));
  ASSERT_TRUE(runUntil([&] { return sheet->isDone(); }));
  EXPECT_EQ(sheet->secondaryButton()->text(), "完成");
  EXPECT_FALSE(sheet->primaryButton()->isVisible());
  EXPECT_EQ(sheet->jobText()->text(), "合并完成");
  // The 2 in the text matches copied_files, and the clause about the moved folder goes with
  // source_trashed. value_or turns a missing toast into a failed comparison.
  EXPECT_EQ(merge.statusToast().value_or(""), "智能合并完成（补齐 2 张），多余文件夹已安全移入回收站");
}

// Both flags must be true for a title that mentions the source folder; with either one false, even
// 5 copies give the plain copy title. With both true the last argument decides: 1 names the merge,
// 0 names verifying and moving the source.
TEST(FolderMergePlanSheetTitles, FollowTheChoiceAndTheCopies) {
  EXPECT_EQ(FolderMergePlanSheet::primaryTitle(true, true, 1), "安全合并并清理源夹");
  EXPECT_EQ(FolderMergePlanSheet::primaryTitle(true, true, 0), "核验并移源夹入回收站");
  EXPECT_EQ(FolderMergePlanSheet::primaryTitle(true, false, 5), "开始安全复制补齐");
  EXPECT_EQ(FolderMergePlanSheet::primaryTitle(false, true, 5), "开始安全复制补齐");
}

}  // namespace
