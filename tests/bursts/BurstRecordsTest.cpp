/*
 * Checks the texts that burst records derive for display and the decoding of service answers.
 * Records are built in memory with only the fields a case needs, then changed step by step, so a
 * check can rest on assignments made before it. The decoding cases feed raw JSON and expect a
 * whole answer or none.
 */
#include "bursts/BurstSequenceGroup.h"
#include "bursts/BurstWireAnswers.h"

#include "core/Json.h"

#include <gtest/gtest.h>

namespace {

BurstFrameItem frame(const QString& path) { return BurstFrameItem{.filePath = path}; }

TEST(BurstFrameItem, DerivedTexts) {
  BurstFrameItem f = frame("/Volumes/Card/DCIM/A.JPG");
  EXPECT_EQ(f.displayName(), "A.JPG");
  f.fileName = "";
  EXPECT_EQ(f.displayName(), "A.JPG");
  f.fileName = "Shown.JPG";
  EXPECT_EQ(f.displayName(), "Shown.JPG");

  // A score of 0 or less gives no text, while 0.3 rounds to a shown 0. The halves here round up,
  // 86.5 to 87, and 1e30 is capped at a value that a signed 64-bit integer still holds.
  const struct {
    std::optional<double> score;
    std::optional<QString> text;
  } scores[] = {{std::nullopt, std::nullopt}, {0, std::nullopt}, {-3, std::nullopt}, {0.3, "0 分"},
                {0.49, "0 分"},               {86.5, "87 分"},   {99.5, "100 分"}, {1e30, "9200000000000000000 分"}};
  for (const auto& c : scores) {
    f.totalCullingScore = c.score;
    EXPECT_EQ(f.scoreText(), c.text) << c.score.value_or(-1);
  }

  // The unit is picked before rounding: 1048575 bytes is one short of a megabyte, so it stays in
  // KB and rounds to 1024.
  const struct {
    std::optional<qint64> size;
    QString text;
  } sizes[] = {{std::nullopt, "—"}, {0, "—"}, {1048575, "1024 KB"}, {1048576, "1.0 MB"}, {5 * 1048576 + 1, "5.0 MB"}};
  for (const auto& c : sizes) {
    f.fileSize = c.size;
    EXPECT_EQ(f.sizeText(), c.text);
  }

  for (const auto& [value, recommended] : std::vector<std::pair<std::optional<qint64>, bool>>{
           {1, true}, {2, false}, {0, false}, {std::nullopt, false}}) {
    f.recommendKeep = value;
    EXPECT_EQ(f.isRecommended(), recommended);
  }

  f.cameraModel = "R5";
  f.captureTime = "2024-01-08 09:30:00.200";
  const GalleryStack stack = f.asGalleryStack();
  EXPECT_EQ(stack.stackId, f.filePath);
  EXPECT_EQ(stack.displayPhoto.fileName, "Shown.JPG");
  EXPECT_EQ(stack.camera, "R5");
  EXPECT_FALSE(stack.hasRaw);
  EXPECT_FALSE(stack.displayPhoto.lensModel);
}

TEST(BurstSequenceGroup, TextsReadTheFirstFrameOnly) {
  BurstSequenceGroup empty;
  EXPECT_EQ(empty.camera(), "连拍序列");
  EXPECT_EQ(empty.captureHeader(), "时间未知");
  EXPECT_FALSE(empty.cadenceText());
  EXPECT_FALSE(empty.visualBadgeText());
  EXPECT_FALSE(empty.backupCopiesBadgeText());

  BurstSequenceGroup g{.id = {}, .frames = {frame("/a"), frame("/b")}};
  g.frames[1].burstAvgGapSec = 0.01;  // the second frame is never read
  EXPECT_FALSE(g.cadenceText());
  // A camera name that is present but empty is kept; it does not bring up the text of an empty
  // group.
  g.frames[0].cameraModel = "";
  EXPECT_EQ(g.camera(), "");
  // The wording is chosen by the exact gap, and only the printed number is rounded: 0.049 still
  // gets the high-speed text, while 0.05 already reads 0.1s.
  const struct {
    double gap;
    QString text;
  } gaps[] = {{0.049, "同秒高速连拍"}, {0.05, "间隔 0.1s"}, {0.34, "间隔 0.3s"}};
  for (const auto& c : gaps) {
    g.frames[0].burstAvgGapSec = c.gap;
    EXPECT_EQ(g.cadenceText(), c.text);
  }
  g.frames[0].burstVisualSim = 93.6;
  EXPECT_EQ(g.visualBadgeText(), "画面相似 94%");
  // A similarity of 0 counts as absent, so the verify mode decides the badge.
  g.frames[0].burstVisualSim = 0;
  g.frames[0].burstVerifyMode = "cadence";
  EXPECT_EQ(g.visualBadgeText(), "高速快门");
  g.frames[0].burstVerifyMode = "visual";
  EXPECT_FALSE(g.visualBadgeText());
  g.frames[0].burstBackupCopies = 0;
  EXPECT_FALSE(g.backupCopiesBadgeText());
  g.frames[0].burstBackupCopies = 1;
  EXPECT_EQ(g.backupCopiesBadgeText(), "已合并 1 处备份");
  EXPECT_EQ(BurstSequenceGroup::makeId(g.frames), "/a|2");
}

TEST(BurstWireAnswers, DecodingIsAllOrNothing) {
  EXPECT_TRUE(json::decode<BurstsAPIResponse>(R"({"burst_groups": [[{"file_path": "/a"}, {"file_path": "/b"}]]})"));
  QString error;
  // The second frame lacks file_path, and that one gap rejects the good frame with it.
  EXPECT_FALSE(json::decode<BurstsAPIResponse>(R"({"burst_groups": [[{"file_path": "/a"}, {"file_name": "b"}]]})",
                                               json::Keys::Wire, &error));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_FALSE(json::decode<BurstsAPIResponse>(R"({"burst_groups": [[{"file_path": "/a", "recommend_keep": "1"}]]})"));
  // An explicit null is accepted for this optional field and reads as not updated.
  const auto absent = json::decode<BurstsAPIResponse>(R"({"burst_groups": [], "index_updated": null})");
  ASSERT_TRUE(absent);
  EXPECT_FALSE(absent->indexUpdated.value_or(false));
  EXPECT_FALSE(json::decode<BurstRestoreResponse>(R"({"restored_count": 2})"));
}

}  // namespace
