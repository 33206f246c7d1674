/*
 * Checks plain photo records and the texts derived from them, with no store or window involved.
 * JSON is decoded into items, a status and a page, where a missing required key or a wrong type
 * fails the whole record. Hand-built items then go through the size, time and folder texts and are
 * gathered into month and folder groups. The last test feeds groups to the hero card's static text
 * functions, so the expected strings here pin the exact wording the user reads.
 */
#include "applephotos/ApplePhotoGapHeroCard.h"
#include "applephotos/ApplePhotoGrouping.h"
#include "applephotos/ApplePhotoItem.h"
#include "applephotos/ApplePhotosPage.h"
#include "applephotos/ApplePhotosStatus.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace {

// Sets only the path, the name after the last slash and the optional dimensions. All else stays at
// its default, so each test shows which field drives a text.
ApplePhotoItem item(const QString& path, std::optional<qint64> width = std::nullopt, std::optional<qint64> height = std::nullopt) {
  ApplePhotoItem made;
  made.filePath = path;
  made.fileName = path.section('/', -1);
  made.width = width;
  made.height = height;
  return made;
}

TEST(GapRecordsTest, ItemDecodesStrictlyWithItsFallbackTexts) {
  const auto bare = json::decode<ApplePhotoItem>(R"({"file_path":"/a/b.jpg","file_name":"b.jpg"})");
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->pixelText(), "尺寸未知");
  EXPECT_EQ(bare->sizeText(), "—");
  EXPECT_EQ(bare->timeText(), "时间未知");
  EXPECT_EQ(bare->sourceText(), "本地");
  EXPECT_FALSE(bare->monthKey());
  EXPECT_FALSE(json::decode<ApplePhotoItem>(R"({"file_path":"/a/b.jpg"})"));
  // A quoted number is not converted: the wrong type of an optional field rejects the item instead
  // of leaving the width empty.
  EXPECT_FALSE(json::decode<ApplePhotoItem>(R"({"file_path":"/a/b.jpg","file_name":"b.jpg","width":"12"})"));

  const auto full = json::decode<ApplePhotoItem>(
      R"({"file_path":"/Volumes/T7/DCIM/100MSDCF/A.ARW","file_name":"A.ARW","file_size":5242880,"width":6048,"height":4024,
          "is_raw":1,"capture_time":"2023:07:14 09:12:55","source_volume":"T7","media_type":"photo","live_photo_pair_path":"/x.mov",
          "content_identifier":"C1"})");
  ASSERT_TRUE(full);
  EXPECT_EQ(full->pixelText(), "6048 × 4024");
  // 5242880 is 5 × 1024 × 1024, so sizes count in binary units.
  EXPECT_EQ(full->sizeText(), "5 MB");
  EXPECT_EQ(full->timeText(), "2023-07-14");
  EXPECT_EQ(full->sourceText(), "T7");
  EXPECT_EQ(full->monthKey(), "2023-07");
  EXPECT_EQ(full->folderPath(), "/Volumes/T7/DCIM/100MSDCF");
  EXPECT_EQ(full->folderName(), "100MSDCF");
  // The key holds the file name in lower case, then width and height, so A.ARW and a.arw of equal
  // dimensions share one key.
  EXPECT_EQ(full->photoIndexKey(), "a.arw|6048|4024");
  EXPECT_EQ(full->asImportCandidate(),
            (ApplePhotoImportCandidate{"/Volumes/T7/DCIM/100MSDCF/A.ARW", "A.ARW", 5242880, 6048, 4024, true, QString("photo"),
                                       std::nullopt, QString("C1"), QString("/x.mov")}));

  const auto status = json::decode<ApplePhotosStatus>(
      R"({"ready":true,"asset_count":3,"indexed_at":"t","local_count":5,"missing_count":2,"matched_count":3,"skipped_library":0})");
  ASSERT_TRUE(status);
  // The missing-RAW count may be absent and is then empty, while leaving out skipped_library below
  // fails the decode.
  EXPECT_FALSE(status->missingRawCount);
  EXPECT_FALSE(json::decode<ApplePhotosStatus>(
      R"({"ready":true,"asset_count":3,"indexed_at":"t","local_count":5,"missing_count":2,"matched_count":3})"));
  const auto page = json::decode<ApplePhotosPage>(
      R"({"ready":true,"items":[{"file_path":"/a.jpg","file_name":"a.jpg"}],"total":1,"local_count":1,"asset_count":0,
          "generated_at":"t","skipped_library":0})");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->items.size(), 1u);
  EXPECT_FALSE(page->missingRawCount);
}

TEST(GapRecordsTest, DerivedTexts) {
  // Either sign is enough for RAW: the DNG extension wins over a flag of 0, and a flag of 1 wins
  // over the jpg extension.
  ApplePhotoItem dng = item("/p/x.DNG");
  dng.isRaw = 0;
  EXPECT_TRUE(dng.isRAWFile());
  ApplePhotoItem jpg = item("/p/x.jpg");
  jpg.isRaw = 1;
  EXPECT_TRUE(jpg.isRAWFile());
  EXPECT_EQ(item("/p/a.jpg", 200, 300).pixelText(), "200 × 300");
  // A RAW file's small dimensions count as unknown, though a JPEG of 200 × 300 shows its own.
  EXPECT_EQ(item("/p/a.NEF", 160, 120).pixelText(), "尺寸未知");
  EXPECT_EQ(item("/p/a.NEF", 6048, 4024).pixelText(), "6048 × 4024");

  ApplePhotoItem sized = item("/p/a.jpg");
  sized.fileSize = 1073741824;
  EXPECT_EQ(sized.sizeText(), "1.0 GB");
  // One byte below 1024³ stays in MB and rounds up to 1024, so the unit is chosen before rounding.
  sized.fileSize = 1073741823;
  EXPECT_EQ(sized.sizeText(), "1024 MB");

  ApplePhotoItem shortTime = item("/p/a.jpg");
  shortTime.captureTime = "2023:07";
  EXPECT_EQ(shortTime.timeText(), "2023-07");
  EXPECT_EQ(shortTime.monthKey(), "2023-07");
  shortTime.captureMonth = "2023/0";  // too short: the time decides
  EXPECT_EQ(shortTime.monthKey(), "2023-07");
  // A usable capture month goes before the capture time, and its slash becomes a dash.
  shortTime.captureMonth = "2022/11";
  EXPECT_EQ(shortTime.monthKey(), "2022-11");
  ApplePhotoItem byFileTime = item("/p/a.jpg");
  // Noon in the middle of a month keeps the month the same in whatever time zone the seconds are
  // read back.
  byFileTime.mtime = QDateTime(QDate(2021, 3, 15), QTime(12, 0)).toSecsSinceEpoch();
  EXPECT_EQ(byFileTime.monthKey(), "2021-03");

  // DCIM, 照片, photos and T7 are shown with their parent, Trip 2023 stands alone, and a file
  // directly under the root gets a fixed name.
  const struct {
    const char* path;
    const char* display;
  } folders[] = {{"/Volumes/SD/DCIM/a.jpg", "SD/DCIM"},       {"/Users/a/照片/a.jpg", "a/照片"},
                 {"/Users/a/Pictures/photos/a.jpg", "Pictures/photos"}, {"/Users/a/Trip 2023/a.jpg", "Trip 2023"},
                 {"/Volumes/T7/a.jpg", "Volumes/T7"},         {"/a.jpg", "根目录"}};
  for (const auto& f : folders) EXPECT_EQ(item(f.path).folderDisplayName(), f.display) << f.path;
  EXPECT_EQ(item("/a.jpg").folderName(), "根目录");
}

TEST(GapGroupingTest, MonthsAndFolders) {
  EXPECT_TRUE(ApplePhotoGrouping::months({}).empty());
  EXPECT_TRUE(ApplePhotoGrouping::folders({}).empty());

  const auto dated = [](const QString& path, const QString& time, qint64 size = 0) {
    ApplePhotoItem made = item(path);
    made.captureTime = time;
    // A size of 0 leaves the field empty, which is how a group without known sizes arises.
    if (size) made.fileSize = size;
    return made;
  };
  // Four undated photos lie in A (1) and B (3), three RAW files of July 2023 in C, and one JPEG of
  // March 2024 in D.
  std::vector<ApplePhotoItem> list{
      item("/u/A/n1.jpg"), item("/u/B/n2.jpg"), item("/u/B/n3.jpg"), item("/u/B/n4.jpg"),
      dated("/u/C/r1.NEF", "2023:07:01 10:00:00", 1073741824), dated("/u/C/r2.NEF", "2023:07:02 10:00:00"),
      dated("/u/C/r3.NEF", "2023:07:03 10:00:00"), dated("/u/D/j.jpg", "2024:03:09 10:00:00", 1073741823)};
  list[1].sourceVolume = "T7";
  const auto months = ApplePhotoGrouping::months(list);
  ASSERT_EQ(months.size(), 3u);
  EXPECT_EQ(months[0].id, "month:2023-07");
  EXPECT_EQ(months[0].title, "2023年7月");
  EXPECT_EQ(months[0].subtitle, "1 个文件夹 · 3 张 RAW");
  EXPECT_EQ(months[0].covers.size(), 3u);
  // Only r1 has a size, so the sum is its 1073741824 bytes; files without one add nothing.
  EXPECT_EQ(months[0].sizeText(), "1.0 GB");
  EXPECT_EQ(months[1].subtitle, "1 个文件夹");
  EXPECT_EQ(months[1].sizeText(), "1024 MB");
  // The unknown month is last although it is the largest.
  EXPECT_EQ(months[2].id, "month:unknown");
  EXPECT_EQ(months[2].title, "时间未知");
  EXPECT_EQ(months[2].subtitle, "2 个文件夹 · 建议先补时间");
  EXPECT_EQ(months[2].count, 4);
  EXPECT_EQ(months[2].sizeText(), "—");

  const auto folders = ApplePhotoGrouping::folders(list);
  ASSERT_EQ(folders.size(), 4u);
  // B and C both hold 3 photos, and B comes first in the list. Its photos have no date, so its
  // subtitle has no month part.
  EXPECT_EQ(folders[0].id, "folder:/u/B");
  EXPECT_EQ(folders[0].subtitle, "T7 · 3 张");  // the first item's volume
  EXPECT_EQ(folders[1].id, "folder:/u/C");
  EXPECT_EQ(folders[1].subtitle, "1 个月 · 本地 · 3 张");
  EXPECT_EQ(folders[1].rawCount, 3);
  EXPECT_EQ(folders[2].id, "folder:/u/A");  // equal counts keep their order
  EXPECT_EQ(folders[2].covers.size(), 1u);

  EXPECT_EQ(ApplePhotoGrouping::monthTitle("2024-03"), "2024年3月");
  // Only the first two parts count, and the month loses its leading zero. Text without a numeric
  // year and month comes back as it was.
  EXPECT_EQ(ApplePhotoGrouping::monthTitle("2024-3-9"), "2024年3月");
  for (const char* unchanged : {"abcd-ef", "2024", "-07"}) EXPECT_EQ(ApplePhotoGrouping::monthTitle(unchanged), unchanged);
  EXPECT_EQ(groupModeFromRaw("folder"), ApplePhotoGroupMode::Folder);
  EXPECT_FALSE(groupModeFromRaw("year"));
  EXPECT_EQ(title(ApplePhotoGroupMode::Month), "按时间");
}

TEST(GapGroupingTest, HeroBreakdownNamesTheLargestMonthAndFolder) {
  const auto group = [](const QString& title, qint64 count) {
    ApplePhotoGroup made;
    made.title = title;
    made.count = count;
    return made;
  };
  using Hero = ApplePhotoGapHeroCard;
  // Names one month and one folder, the larger count first: 1,234 before 30. On a tie the month
  // leads, as with 7 and 7 below.
  EXPECT_EQ(Hero::breakdown({group("2024年3月", 1234), group("2024年4月", 9)}, {group("DCIM", 30)}, 1300, false),
            "2024年3月 1,234 张 · DCIM 文件夹 30 张");
  EXPECT_EQ(Hero::breakdown({group("2024年3月", 5)}, {group("A", 7), group("B", 7)}, 12, false), "A 文件夹 7 张 · 2024年3月 5 张");
  EXPECT_EQ(Hero::breakdown({group("2024年3月", 7)}, {group("A", 7)}, 7, false), "2024年3月 7 张 · A 文件夹 7 张");
  EXPECT_EQ(Hero::breakdown({}, {}, 0, true), "已隐藏 RAW 照片");
  // Without a total the analysing text wins even when RAW files are hidden; the hidden text above
  // needs a known total of 0.
  EXPECT_EQ(Hero::breakdown({}, {}, std::nullopt, true), "正在分析缺口分布…");
  EXPECT_EQ(Hero::breakdown({}, {group("A", 1)}, 0, false), "正在分析缺口分布…");
  EXPECT_EQ(Hero::titleSuffix(true), "张可补进系统相册");
  EXPECT_EQ(Hero::titleSuffix(false), "张还没进系统相册");
}

}  // namespace
