/*
 * Pins the values that shared models expose to the rest of the program: tab identifiers and their
 * order, the wording of library sizes, which JSON bodies decode, and what makes two facets equal.
 * The tests are independent and work on plain values, with no service or event loop.
 */
#include "core/FacetItem.h"
#include "core/FullDiskAccessStatus.h"
#include "core/GalleryLite.h"
#include "core/Json.h"
#include "core/NativeStats.h"
#include "core/NativeTab.h"

#include <gtest/gtest.h>

TEST(NativeTab, RawValuesTitlesAndOrder) {
  // Listed in display order, since the loop matches each entry to allCases() by index.
  const char* raws[] = {"gallery", "lumenAtlas", "review", "cull", "map", "drives", "applePhotos", "duplicates", "bursts"};
  const auto& all = NativeTabs::allCases();
  // Stops the test on a mismatch, because the loop below indexes raws by the size of all.
  ASSERT_EQ(all.size(), 9u);
  for (size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(NativeTabs::rawValue(all[i]), raws[i]);
    EXPECT_EQ(NativeTabs::id(all[i]), raws[i]);
    EXPECT_EQ(NativeTabs::fromRawValue(raws[i]), all[i]);
  }
  EXPECT_EQ(NativeTabs::title(NativeTab::applePhotos), "系统相册");
  EXPECT_EQ(NativeTabs::icon(NativeTab::bursts), "camera.badge.clock");
  EXPECT_FALSE(NativeTabs::fromRawValue("Gallery"));
  EXPECT_FALSE(NativeTabs::fromRawValue("apple_photos"));
  EXPECT_FALSE(NativeTabs::fromRawValue(""));
}

TEST(NativeStats, SizeTextTable) {
  // The unit follows the unrounded value: 1023.6 is below 1024, so it stays in MB although it
  // prints as 1024. From 1024 on, the size is divided by 1024 and shown with one decimal, so 1536
  // gives 1.5 GB.
  const std::pair<double, const char*> cases[] = {
      {0, "0 MB"}, {1023.4, "1023 MB"}, {1023.6, "1024 MB"}, {1024, "1.0 GB"}, {1536, "1.5 GB"}, {10240, "10.0 GB"}};
  for (const auto& [mb, text] : cases) {
    NativeStats s;
    s.totalSizeMB = mb;
    EXPECT_EQ(s.sizeText(), text) << mb;
  }
}

TEST(NativeStats, EqualityComparesMapsEntryByEntry) {
  NativeStats a;
  a.categories = {{"风景", 2}};
  NativeStats b = a;
  EXPECT_EQ(a, b);
  b.categories["风景"] = 3;
  EXPECT_NE(a, b);
  EXPECT_EQ(NativeStats::empty(), NativeStats());
}

TEST(SharedModels, DecodeTable) {
  EXPECT_TRUE(json::decode<GalleryLite>("{}"));
  // For an optional field null counts as absent, while a value of the wrong type fails the whole
  // decode.
  const auto nullFiles = json::decode<GalleryLite>(R"({"total_files":null})");
  ASSERT_TRUE(nullFiles);
  EXPECT_FALSE(nullFiles->totalFiles);
  EXPECT_FALSE(json::decode<GalleryLite>(R"({"total_files":"12"})"));
  const auto onlySources = json::decode<GalleryLite>(R"({"facets":{"sources":{"微信":4}}})");
  ASSERT_TRUE(onlySources && onlySources->facets);
  EXPECT_FALSE(onlySources->facets->categories);
  EXPECT_EQ(onlySources->facets->sources->value("微信"), 4);

  // Here full_disk_access is required, so a missing key and a null are both refused.
  EXPECT_FALSE(json::decode<FullDiskAccessStatus>(R"({"hint":"x"})"));
  EXPECT_FALSE(json::decode<FullDiskAccessStatus>(R"({"full_disk_access":null})"));
  const auto fda = json::decode<FullDiskAccessStatus>(R"({"full_disk_access":true})");
  ASSERT_TRUE(fda);
  EXPECT_TRUE(fda->fullDiskAccess);
  EXPECT_FALSE(fda->hint);
}

TEST(FacetItem, IdentityAndEquality) {
  const FacetItem a{"微信", 3};
  EXPECT_EQ(a.id(), "微信");
  EXPECT_EQ(a, (FacetItem{"微信", 3}));
  EXPECT_NE(a, (FacetItem{"微信", 4}));
  // Unequal items may share a hash in general; this pins that the count takes part in it, not the
  // name alone.
  EXPECT_NE(qHash(a), qHash(FacetItem{"微信", 4}));
}
