#include "history/AppleImportTaskJob.h"

#include <gtest/gtest.h>

namespace {

// The row of the running import in the task center, from the gap store's counters.
TEST(AppleImportTaskJobTest, TheRowFollowsTheCounters) {
  using AppleImportTaskJob::Counters;
  EXPECT_FALSE(AppleImportTaskJob::item(Counters{}));
  struct Case {
    Counters counters;
    const char* status;
    const char* detail;
    bool canCancel;
    bool canRetry;
  };
  const Case cases[] = {
      {{true, false, 40, 41, 1, 120, "选中照片"}, "running", "选中照片（成功 40 · 失败 1）", true, false},
      {{true, true, 40, 40, 0, 120, "选中照片"}, "running", "选中照片（成功 40 · 失败 0）", false, false},
      {{false, true, 40, 40, 0, 120, ""}, "cancelled", "已导入 40 · 失败 0", false, false},
      {{false, false, 0, 3, 3, 3, "全部缺口"}, "failed", "全部缺口（成功 0 · 失败 3）", false, true},
      {{false, false, 118, 120, 2, 120, "全部缺口"}, "completed", "全部缺口（成功 118 · 失败 2）", false, true},
  };
  for (const Case& c : cases) {
    const auto row = AppleImportTaskJob::item(c.counters);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->id, "apple_import:live");
    EXPECT_EQ(row->kind, BackgroundTaskKind::appleImport);
    EXPECT_EQ(row->title, "系统相册原生导入");
    EXPECT_EQ(row->status, c.status);
    EXPECT_EQ(row->detail, c.detail);
    EXPECT_EQ(row->canCancel, c.canCancel);
    EXPECT_EQ(row->canRetry, c.canRetry);
    EXPECT_EQ(row->progress, c.counters.processed);
  }
  const auto over = AppleImportTaskJob::item({false, false, 5, 7, 2, 3, "x"});
  EXPECT_EQ(over->total, 7);  // never below the processed count
  EXPECT_DOUBLE_EQ(*over->fraction, 1.0);
}

}  // namespace
