/*
 * Checks the drive overview's decoding, the values derived from its records and the texts made
 * from sizes and times. Replies come from the shared JSON builders, with single keys changed or
 * removed, while the derived values are tested on records filled by hand. Everything runs without
 * a service or a store.
 */
#include "volumes/DriveFormat.h"
#include "volumes/DriveRecords.h"

#include "DriveJson.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

std::optional<DriveOverview> decode(const QJsonObject& object) { return json::decode<DriveOverview>(driveJson::bytes(object)); }

TEST(DriveRecordsTest, OverviewDecodingIsStrictButAnUnknownRoleReadsAsUnassigned) {
  QJsonObject withRole = driveJson::volume();
  withRole["role"] = "archive_backup";
  QJsonObject unknownRole = driveJson::volume("B");
  unknownRole["role"] = "cold_storage";
  QJsonObject nullRole = driveJson::volume("C");
  nullRole["role"] = QJsonValue::Null;
  // A role key may be unknown, null or absent, and the three are not the same: an unknown word
  // becomes the unassigned role, while null and absent leave the volume without one.
  const auto overview = decode(driveJson::overview({withRole, unknownRole, nullRole, driveJson::volume("D")}));
  ASSERT_TRUE(overview);
  EXPECT_FALSE(overview->roleError);
  EXPECT_EQ(overview->volumes[0].role, DriveRole::archiveBackup);
  EXPECT_EQ(overview->volumes[1].role, DriveRole::unassigned);
  EXPECT_FALSE(overview->volumes[2].role);
  EXPECT_FALSE(overview->volumes[3].role);

  QJsonObject noRisks = driveJson::overview();
  noRisks.remove("at_risk_folders");
  EXPECT_FALSE(decode(noRisks));
  QJsonObject sum = driveJson::summary();
  sum.remove("local_only_bytes");
  EXPECT_FALSE(decode(driveJson::overview({driveJson::volume()}, {}, sum)));
}

TEST(DriveRecordsTest, DerivedValues) {
  const struct {
    std::optional<qint64> connected, local;
    double ratio;
  } ratios[] = {{30, 0, 0}, {30, std::nullopt, 0}, {std::nullopt, 40, 0}, {30, 40, 0.75}, {50, 40, 1.25}};
  // The ratio is connected over local: 30 / 40 = 0.75. It is not capped, so 50 / 40 gives 1.25,
  // and a missing or zero count gives 0 instead of a division by zero.
  for (const auto& r : ratios) {
    DriveSummary s;
    s.connectedIndexMatchGroups = r.connected;
    s.localIndexHashGroups = r.local;
    EXPECT_DOUBLE_EQ(s.connectedIndexMatchRatio(), r.ratio);
  }
  EXPECT_EQ(DriveSummary::empty().connectedIndexMatchRatio(), 0);

  const struct {
    qint64 total, free;
    double freeRatio;
  } capacities[] = {{0, 0, 0}, {100, 200, 1}, {100, -5, 0}, {1000, 250, 0.25}};
  for (const auto& c : capacities) {
    DriveVolume v;
    v.totalBytes = c.total;
    v.freeBytes = c.free;
    // A value that fits none of the totals shows that usedRatio() comes from the free share and
    // not from this field. The free share is held between 0 and 1: 200 of 100 gives 1, -5 gives 0.
    // A total of 0 counts as nothing free, thus fully used.
    v.usedBytes = 999999;
    EXPECT_DOUBLE_EQ(v.freeRatio(), c.freeRatio);
    EXPECT_DOUBLE_EQ(v.usedRatio(), 1 - c.freeRatio);
  }

  DriveVolume v;
  v.status = "connected";
  v.format = "ExFAT";
  v.bus = "USB";
  EXPECT_EQ(v.subtitle(), "ExFAT · USB");
  v.bus.clear();
  EXPECT_EQ(v.subtitle(), "ExFAT");
  v.format.clear();
  EXPECT_EQ(v.subtitle(), "");
  // For these two statuses the subtitle is a fixed text; the format and bus matter for the
  // connected volume above.
  v.status = "saved_role";
  EXPECT_EQ(v.subtitle(), "已保存用途");
  v.status = "history";
  EXPECT_EQ(v.subtitle(), "路径索引历史");

  DriveVerifyStatus status;
  status.processed = 5;
  // Five processed of a total of 0 reads as no progress; once the total is 4, 5 / 4 is capped at
  // 1.
  EXPECT_EQ(status.progress(), 0);
  status.total = 4;
  EXPECT_EQ(status.progress(), 1);
}

TEST(DriveRecordsTest, FormatsOfBytesAndTimestamps) {
  // A fixed locale keeps the decimal point the same on every machine.
  const QLocale c(QLocale::C);
  EXPECT_EQ(DriveFormat::bytes(-5, c), "0 MB");
  EXPECT_EQ(DriveFormat::bytes(300000, c), "0.3 MB");
  EXPECT_EQ(DriveFormat::bytes(25000000, c), "25 MB");
  EXPECT_EQ(DriveFormat::bytes(1500000000, c), "1.5 GB");
  EXPECT_EQ(DriveFormat::bytes(2000000000000, c), "2.00 TB");

  EXPECT_EQ(DriveFormat::date(""), QString(QChar(0x2014)));
  // Without a zone the time is not converted: the T becomes a space and the seconds go. Text that
  // is no date is cut to 16 characters, which drops the last letter below.
  EXPECT_EQ(DriveFormat::date("2026-12-14T21:00:05"), "2026-12-14 21:00");
  EXPECT_EQ(DriveFormat::date("not a date at all"), "not a date at al");
  const QDateTime utc(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC);
  // The expected text is worked out in the machine's own zone, so the test holds wherever it runs.
  const QString local = utc.toLocalTime().toString("MM-dd HH:mm");
  EXPECT_EQ(DriveFormat::date("2026-03-04T05:06:07.250Z"), local);
  EXPECT_EQ(DriveFormat::date("2026-03-04T05:06:07Z"), local);
}

}  // namespace
