#include "history/OperationHistoryLook.h"
#include "history/OperationHistoryRecords.h"
#include "history/OperationKindFilter.h"

#include "core/Json.h"
#include "design/DS.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

QJsonObject summaryJson() {
  return QJsonDocument::fromJson(R"({"op_id":"trash-1","kind":"trash","title":"移到回收站","summary":"3 个项目",
    "created_at":"2024-05-01T10:00:00+08:00","finished_at":"2024-05-01T10:00:01","status":"done","total":3,
    "succeeded":3,"failed":0,"skipped":0,"undone":0,"conflict_count":0,"undo_capability":"full","can_undo":true,
    "limitation":"","error":""})")
      .object();
}

QByteArray listOf(const QJsonObject& op) {
  return QJsonDocument(QJsonObject{{"operations", QJsonArray{summaryJson(), op}}, {"total", 2}}).toJson();
}

TEST(HistoryRecords, DecodingIsStrictWhereRequiredAndLenientWhereOptional) {
  ASSERT_TRUE(json::decode<OperationHistoryListResponse>(listOf(summaryJson())));
  QJsonObject missing = summaryJson();
  missing.remove("can_undo");
  EXPECT_FALSE(json::decode<OperationHistoryListResponse>(listOf(missing))) << "one bad operation fails the whole list";
  QJsonObject nulled = summaryJson();
  nulled.insert("can_undo", QJsonValue::Null);
  EXPECT_FALSE(json::decode<OperationHistoryListResponse>(listOf(nulled)));

  const auto empty = json::decode<OperationUndoResponse>("{}");
  ASSERT_TRUE(empty);
  EXPECT_FALSE(empty->alreadyUndone || empty->restored || empty->conflicts || empty->message);
  EXPECT_FALSE(json::decode<OperationUndoResponse>(R"({"already_undone":null})")->alreadyUndone);

  const auto detail = json::decode<OperationHistoryDetailResponse>(
      R"({"op_id":"x","kind":"time_edit","entries":[{"file_path":"/a.jpg","status":"undone","write_mode":"sidecar",
          "error":"","changed_tags":{"DateTimeOriginal":"2024:01:01 10:00:00","GPS_Lat":"1"}},
          {"file_path":"/a.jpg","status":"undone","write_mode":"sidecar","error":""}]})");
  ASSERT_TRUE(detail);
  EXPECT_EQ(detail->entries[0].id(), "/a.jpg|undone|sidecar");
  EXPECT_EQ(detail->entries[0].id(), detail->entries[1].id());
  EXPECT_FALSE(detail->entries[1].sourcePath || detail->entries[1].trashPath || detail->entries[1].changedTags);
  EXPECT_TRUE(detail->entries[0].changedTags->contains("GPS_Lat")) << "tag names stay as sent";
  EXPECT_FALSE(json::decode<OperationHistoryDetailResponse>(
      R"({"op_id":"x","kind":"trash","entries":[{"file_path":"/a.jpg","status":"undone","write_mode":"trash"}]})"))
      << "an entry without error fails the detail";

  EXPECT_EQ(OperationKindFilters::fromRawValue("trash"), OperationKindFilter::trash);
  EXPECT_FALSE(OperationKindFilters::fromRawValue("Trash"));
  EXPECT_EQ(OperationKindFilters::allCases().size(), 6);
  EXPECT_EQ(OperationKindFilters::title(OperationKindFilter::legacyTimeEdit), "旧版记录");
}

TEST(HistoryLook, PillsAndColoursFollowStatusThenCapability) {
  const auto op = [](QString status, qint64 failed, qint64 conflicts, QString capability) {
    OperationHistorySummary s;
    s.status = status;
    s.failed = failed;
    s.conflictCount = conflicts;
    s.undoCapability = capability;
    return s;
  };
  const struct {
    OperationHistorySummary op;
    QString pill;
    DynamicColor color;
  } cases[] = {
      {op("weird", 0, 0, "read_only"), "只读记录", DS::System::secondaryLabel},
      {op("partial_undone", 0, 0, "full"), "部分撤销", DS::Color::accent},
      {op("undone", 2, 0, "full"), "已撤销", DS::Color::danger},
      {op("done", 0, 1, "full"), "完成", DS::System::orange},
      {op("uncertain", 0, 0, "full"), "待核对恢复", DS::System::orange},
      {op("stopped", 0, 0, "legacy_unverified"), "已停止", DS::System::secondaryLabel},
      {op("done", 0, 0, "legacy_unverified"), "旧版只读", DS::System::secondaryLabel},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(OperationHistoryLook::statusPill(c.op), c.pill) << c.op.status.toStdString();
    EXPECT_EQ(OperationHistoryLook::statusColor(c.op).resolve(false), c.color.resolve(false)) << c.op.status.toStdString();
  }
  EXPECT_EQ(OperationHistoryLook::kindIcon("something"), "doc.text");
  EXPECT_EQ(OperationHistoryLook::createdAtText("2024-05-01T10:00:00+08:00"), "2024-05-01 10:00:00+08:00");
  EXPECT_EQ(OperationHistoryLook::undoButtonTitle("trash"), "放回原位");
  EXPECT_EQ(OperationHistoryLook::undoButtonTitle("other"), "安全撤销此批次");
  EXPECT_TRUE(OperationHistoryLook::confirmMessage("gps_edit").startsWith("仅还原"));

  OperationHistorySummary counted;
  EXPECT_EQ(OperationHistoryLook::statChips(counted).size(), 2u);
  counted.conflictCount = 2;
  counted.failed = 1;
  const auto chips = OperationHistoryLook::statChips(counted);
  ASSERT_EQ(chips.size(), 4u);
  EXPECT_EQ(chips[2].title, "冲突保护");
  EXPECT_EQ(chips[3].title, "失败");

  EXPECT_EQ(OperationHistoryLook::tagsLine({{"GPSLongitude", "1"}, {"DateTimeOriginal", "2"}}), "DateTimeOriginal=2 · GPSLongitude=1");
  EXPECT_EQ(OperationHistoryLook::entryLook("writing").label, "中断/状态待核对（可安全撤销）");
  EXPECT_EQ(OperationHistoryLook::entryLook("mystery").label, "mystery");
  EXPECT_EQ(OperationHistoryLook::writeModeLabel("db_only"), "仅图库索引");
}

}  // namespace
