/*
 * Checks the records that describe exact duplicates, from the service's JSON to the texts shown
 * for them, with no window or service running. Some tests build items and groups by hand and
 * compare the counts, identities and labels derived from their raw fields. Others feed JSON text
 * to the decoder and check which replies are accepted and which are refused whole. The tests share
 * no state.
 */
#include "duplicates/CleanupPlanResponse.h"
#include "duplicates/DuplicateExactGroup.h"
#include "duplicates/DuplicateStoragePolicy.h"
#include "duplicates/StrictDuplicatesResponse.h"

#include "core/Json.h"
#include "core/TrashActionResponse.h"

#include <gtest/gtest.h>

namespace {

DuplicatePhotoItem item(const QString& path, std::optional<qint64> size = std::nullopt) {
  DuplicatePhotoItem i;
  i.filePath = path;
  i.fileSize = size;
  return i;
}

// Raw scope names are matched exactly, so "Local" gives no scope while "all" does. The first check
// also fixes the defaults of a fresh policy.
TEST(DuplicateStoragePolicy, QueryItemsAndScopes) {
  EXPECT_EQ(DuplicateStoragePolicy().queryItems(),
            (ServiceHttp::Query{{"scope", "local"}, {"protect_external_backups", "true"}}));
  EXPECT_EQ((DuplicateStoragePolicy{DuplicateStoragePolicy::Scope::all, false}.queryItems()),
            (ServiceHttp::Query{{"scope", "all"}, {"protect_external_backups", "false"}}));
  EXPECT_EQ(DuplicateStoragePolicy::scopeFromRawValue("all"), DuplicateStoragePolicy::Scope::all);
  EXPECT_FALSE(DuplicateStoragePolicy::scopeFromRawValue("Local"));
  EXPECT_EQ(DuplicateStoragePolicy::title(DuplicateStoragePolicy::Scope::local), "仅本机");
  EXPECT_EQ(DuplicateStoragePolicy::title(DuplicateStoragePolicy::Scope::all), "本机与外接硬盘");
}

TEST(DuplicateStoragePolicy, SourceLabelNamesTheUserVolumeAPathLiesOn) {
  // The root and /home hold paths from the cases below and still must not lend them a name. Backup
  // and inner are nested, so a path under inner lies on two user volumes, and BackupOld would fool
  // a plain prefix test.
  const QStringList mounts{"/", "/home", "/media/anna/Backup", "/media/anna/Backup/inner", "/run/media/bo/卡 1",
                           "/mnt/nas", "/boot/efi"};
  const struct {
    const char* path;
    const char* label;
  } cases[] = {
      {"/media/anna/Backup/2023/a.jpg", "Backup"},
      {"/media/anna/Backup/inner/x/a.jpg", "inner"},  // the deepest mount holds it
      {"/run/media/bo/卡 1/DCIM/a.jpg", "卡 1"},
      {"/mnt/nas/photos/a.jpg", "nas"},
      {"/home/anna/Pictures/a.jpg", "本机"},     // a mount, but no user volume
      {"/boot/efi/a.jpg", "本机"},
      {"/media/anna/Backup", "本机"},            // the mount point itself holds no file
      {"/media/anna/BackupOld/a.jpg", "本机"},   // a name that only begins like the mount
      {"/MEDIA/anna/Backup/a.jpg", "本机"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DuplicateStoragePolicy::sourceLabel(QString::fromUtf8(c.path), mounts), QString::fromUtf8(c.label)) << c.path;
  }
}

TEST(DuplicatePhotoItem, DerivedTexts) {
  DuplicatePhotoItem photo = item("/home/u/Pictures/2023/a.jpg");
  photo.fileName = "";
  EXPECT_EQ(photo.displayName(), "a.jpg");
  photo.fileName = "A.JPG";
  EXPECT_EQ(photo.displayName(), "A.JPG");
  EXPECT_EQ(photo.folderLabel(), "2023");
  EXPECT_EQ(photo.locationLabel(), "本机 · 2023");

  const struct {
    std::optional<qint64> width, height;
    const char* text;
  } pixels[] = {{6000, 4000, "6000 × 4000"}, {0, 4000, "—"}, {6000, std::nullopt, "—"}, {-1, 5, "—"}};
  // Both sides must be present and above zero; one bad side turns the whole text into a dash.
  for (const auto& c : pixels) {
    photo.width = c.width;
    photo.height = c.height;
    EXPECT_EQ(photo.pixelText(), QString::fromUtf8(c.text));
  }
  const struct {
    std::optional<qint64> size;
    const char* text;
  } sizes[] = {{1048575, "1024 KB"}, {1048576, "1.0 MB"}, {0, "—"}, {std::nullopt, "—"}, {5 * 1048576 / 2, "2.5 MB"},
               {3000LL * 1048576, "3000.0 MB"}};
  // The unit changes at exactly 1048576 bytes. One byte less is 1023.999 KB, which rounds to 1024
  // KB. There is no larger unit here, so 3000 MB stays in MB.
  for (const auto& c : sizes) {
    photo.fileSize = c.size;
    EXPECT_EQ(photo.sizeText(), QString::fromUtf8(c.text));
  }
}

TEST(DuplicateExactGroup, CountsIdentityAndReclaimableText) {
  DuplicateExactGroup group;
  group.keep = item("/a/keep.jpg", 10);
  group.toDelete = {item("/b/1.jpg", 100), item("/c/2.jpg"), item("/d/3.jpg", 200)};
  EXPECT_EQ(group.id(), "/a/keep.jpg|3");
  EXPECT_EQ(group.copyCount(), 4);
  // The sum is 100 + 200 = 300: the copy without a size adds nothing, and the keep's 10 bytes are
  // left out because that file stays.
  EXPECT_EQ(group.reclaimableBytes(), 300);
  group.toDelete.pop_back();
  // The identity is the keep's path plus the number of redundant copies, so losing one copy makes
  // it a different group.
  EXPECT_EQ(group.id(), "/a/keep.jpg|2");
  EXPECT_EQ(group.copyCount(), 3);
  // An empty backup list counts like none at all; one entry raises the total to 1 keep + 2
  // redundant + 1 backup = 4.
  group.protectedBackups = std::vector<DuplicatePhotoItem>{};
  EXPECT_EQ(group.copyCount(), 3);
  group.protectedBackups->push_back(item("/media/x/a.jpg"));
  EXPECT_EQ(group.copyCount(), 4);

  const struct {
    std::optional<qint64> size;
    const char* text;
  } texts[] = {{104857, "102 KB"}, {104858, "0.1 MB"}, {1073741824, "1.00 GB"}, {std::nullopt, "0 KB"}};
  // The switch to MB comes at a tenth of a megabyte, 104857.6 bytes: 104857 still reads 102 KB,
  // one byte more reads 0.1 MB. An unknown size sums to 0.
  for (const auto& c : texts) {
    group.toDelete = {item("/b/1.jpg", c.size)};
    EXPECT_EQ(group.reclaimableText(), QString::fromUtf8(c.text));
  }
}

// Every copy of a group is named by as much of its folder as tells it from the other copies.
TEST(DuplicateExactGroup, DistinctLocationLabelsTellTheCopiesApart) {
  struct Case {
    QString keep;
    std::vector<QString> others;
    std::vector<QString> labels;  // the keep's, then the others'
  };
  const Case cases[] = {
      // A camera folder and its backup, one name below two folders.
      {"/home/u/相机/2024-10-02 外滩/IMG_0120.JPG",
       {"/home/u/备份/2024-10-02 外滩/IMG_0120.JPG"},
       {"本机 · 相机/2024-10-02 外滩", "本机 · 备份/2024-10-02 外滩"}},
      // Folders of different names need no more than their names.
      {"/p/2023/a.jpg", {"/p/Inbox/a.jpg"}, {"本机 · 2023", "本机 · Inbox"}},
      // Copies in one folder differ by their names, which the tiles show.
      {"/p/2023/a.jpg", {"/p/2023/b.jpg"}, {"本机 · 2023", "本机 · 2023"}},
      // A folder whose path ends another's reads in full.
      {"/a/b/x.jpg", {"/z/a/b/x.jpg"}, {"本机 · /a/b", "本机 · z/a/b"}},
      // Three copies: the label grows only as far as the copy needs.
      {"/p/相机/day/x.jpg",
       {"/p/备份/day/x.jpg", "/p/相机/other/x.jpg"},
       {"本机 · 相机/day", "本机 · 备份/day", "本机 · other"}},
  };
  // The expected labels add folder names from the right until no copy in another folder ends the
  // same way. With three copies, "day" ends two paths, so the keep needs 相机/day, while "other" is
  // enough alone. For /a/b against /z/a/b the keep runs out of names, and its leading slash marks
  // the full path.
  for (const Case& c : cases) {
    DuplicateExactGroup group;
    group.keep = item(c.keep);
    for (const QString& path : c.others) group.toDelete.push_back(item(path));
    EXPECT_EQ(group.distinctLocationLabel(group.keep), c.labels[0]) << c.keep.toStdString();
    for (size_t i = 0; i < c.others.size(); ++i) {
      EXPECT_EQ(group.distinctLocationLabel(group.toDelete[i]), c.labels[i + 1]) << c.others[i].toStdString();
    }
  }
}

TEST(DuplicateRecords, RepliesDecodeStrictly) {
  // A reply without the list of groups is refused even though its count is well formed; with the
  // list, the other fields may be missing and stay unset rather than becoming 0 or false.
  EXPECT_FALSE(json::decode<StrictDuplicatesResponse>(R"({"total_exact_groups": 3})"));
  const auto minimal = json::decode<StrictDuplicatesResponse>(R"({"exact_duplicates": []})");
  ASSERT_TRUE(minimal);
  EXPECT_FALSE(minimal->reclaimableMb || minimal->hasMore || minimal->totalExactGroups);
  // A group needs its keep copy and its list of redundant copies; an item needs its path.
  for (const char* broken : {R"({"exact_duplicates": [{"to_delete": []}]})",
                             R"({"exact_duplicates": [{"keep": {"file_path": "/a"}, "to_delete": null}]})",
                             R"({"exact_duplicates": [{"keep": {"file_name": "a"}, "to_delete": []}]})",
                             R"({"exact_duplicates": [], "total_exact_groups": "3"})",
                             R"({"exact_duplicates": [], "total_exact_groups": 3.5})",
                             R"({"exact_duplicates": [], "has_more": 1})"}) {
    EXPECT_FALSE(json::decode<StrictDuplicatesResponse>(broken)) << broken;
  }
  // null is accepted for the optional backups and leaves them unset, although it was refused for
  // to_delete above. A whole number is fine for a decimal field, so 2 becomes 2.0, while 3.5 was
  // refused for a count.
  const auto page = json::decode<StrictDuplicatesResponse>(
      R"({"exact_duplicates": [{"keep": {"file_path": "/a", "file_size": 5}, "to_delete": [{"file_path": "/b"}],
          "protected_backups": null}], "reclaimable_mb": 2, "has_more": true})");
  ASSERT_TRUE(page);
  EXPECT_DOUBLE_EQ(*page->reclaimableMb, 2.0);
  EXPECT_FALSE(page->exactDuplicates[0].protectedBackups);

  const auto trash = json::decode<TrashActionResponse>(R"({"trashed_count": 2})");
  ASSERT_TRUE(trash);
  EXPECT_FALSE(trash->batchId || trash->failedFiles);
  EXPECT_FALSE(json::decode<CleanupPlanResponse>(R"({"groups": [], "clean_group_count": 1, "protected_group_count": 0,
      "total_delete_files": 1})"));
}

// A key written exactly as the field's name reads like its wire form; the wire form wins when
// both are there.
TEST(DuplicateRecords, AKeySpelledAsTheFieldNameDecodesToo) {
  // The two spellings may mix in one object, and the rule holds in nested records too: filePath
  // sits inside keep, and total_exact_groups keeps its wire form beside the others.
  const auto page = json::decode<StrictDuplicatesResponse>(
      R"({"exactDuplicates": [{"keep": {"filePath": "/a", "fileSize": 5}, "toDelete": []}], "reclaimableMb": 2.5,
          "total_exact_groups": 3})");
  ASSERT_TRUE(page);
  EXPECT_DOUBLE_EQ(*page->reclaimableMb, 2.5);
  EXPECT_EQ(page->totalExactGroups, 3);
  EXPECT_EQ(page->exactDuplicates[0].keep.filePath, "/a");
  const auto both = json::decode<StrictDuplicatesResponse>(R"({"exact_duplicates": [], "hasMore": true, "has_more": false})");
  ASSERT_TRUE(both);
  EXPECT_EQ(both->hasMore, false);
  // The other spelling is no way round the type check: a number in quotes is refused here as well.
  EXPECT_FALSE(json::decode<StrictDuplicatesResponse>(R"({"exactDuplicates": [], "reclaimableMb": "2.5"})"));
}

}  // namespace
