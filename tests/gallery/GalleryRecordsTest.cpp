#include "gallery/GalleryChip.h"
#include "gallery/GalleryFilterMode.h"
#include "gallery/GalleryPage.h"
#include "gallery/GallerySnapshot.h"

#include "core/Json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

QByteArray page(const char* stack) { return QByteArray(R"({"stacks":[)") + stack + "]}"; }

TEST(GalleryRecords, ServicePageDecodeTable) {
  struct Case {
    QByteArray json;
    bool ok;
  };
  const char* minimal = R"({"stack_id":"s1","display_photo":{"file_path":"/a.jpg","file_name":"a.jpg"},"has_raw":false})";
  const Case cases[] = {
      {page(minimal), true},
      {R"({"stacks":[]})", true},
      {R"({})", false},               // no stacks
      {R"({"stacks":null})", false},  // null counts as missing
      {page(R"({"stack_id":"s1","display_photo":{"file_path":"/a.jpg","file_name":"a.jpg"}})"), false},
      {page(R"({"stack_id":"s1","display_photo":{"file_path":"/a.jpg","file_name":"a.jpg"},"has_raw":null})"), false},
      {page(R"({"stack_id":"s1","display_photo":{"file_path":"/a.jpg","file_name":"a.jpg"},"has_raw":1})"), false},
      {page(R"({"stack_id":"s1","display_photo":{"file_path":"/a.jpg"},"has_raw":false})"), false},
      {page(R"({"stack_id":"s1","display_photo":{"file_path":null,"file_name":"a"},"has_raw":false})"), false},
      {page(R"({"stack_id":7,"display_photo":{"file_path":"/a.jpg","file_name":"a.jpg"},"has_raw":false})"), false},
      // Integer flags: a JSON boolean is the wrong type.
      {page(R"({"stack_id":"s","display_photo":{"file_path":"/a","file_name":"a","is_raw":1},"has_raw":true})"), true},
      {page(R"({"stack_id":"s","display_photo":{"file_path":"/a","file_name":"a","is_raw":true},"has_raw":true})"), false},
      {page(R"({"stack_id":"s","display_photo":{"file_path":"/a","file_name":"a","is_panoramic":0.5},"has_raw":true})"), false},
      {page(R"({"stack_id":"s","display_photo":{"file_path":"/a","file_name":"a","width":"6000"},"has_raw":true})"), false},
      {page(R"({"stack_id":"s","display_photo":{"file_path":"/a","file_name":"a","latitude":31},"has_raw":true})"), true},
      {page(R"({"stack_id":"s","display_photo":{"file_path":"/a","file_name":"a","media_type":null},"has_raw":true})"), true},
      {page(R"({"stack_id":"s","display_photo":{"file_path":"/a","file_name":"a"},"has_raw":true,"is_live_photo":1})"), false},
      {page(R"({"stack_id":"s","display_photo":{"file_path":"/a","file_name":"a"},"has_raw":true,"raw_info":{"file_size_mb":"3"}})"), false},
      {page(R"({"stack_id":"s","display_photo":{"file_path":"/a","file_name":"a"},"has_raw":true,"raw_info":null,"extra":[1]})"), true},
      {R"({"stacks":[],"total_stacks":1.5})", false},
      {R"({"stacks":[],"facets":{"years":{"2024":"3"}}})", false},
      {R"({"stacks":[],"facets":null,"total_size_mb":12})", true},
      {R"({"stacks":{}})", false},
  };
  for (const Case& c : cases) EXPECT_EQ(json::decode<GalleryPage>(c.json).has_value(), c.ok) << c.json.constData();
}

TEST(GalleryRecords, EveryServiceKeyReachesItsField) {
  const QByteArray json = R"({
    "stacks": [{
      "stack_id": "s1", "has_raw": true, "category": "风景", "camera": "X-T5", "source": "相机",
      "is_live_photo": true, "live_photo_video_path": "/p/a.mov", "live_photo_video_size_mb": 2.5,
      "live_photo_video_bytes": 2621440,
      "raw_info": {"file_path": "/p/a.raf", "file_name": "a.raf", "file_ext": "raf", "file_size_mb": 51.2},
      "display_photo": {
        "file_path": "/p/a.jpg", "file_name": "a.jpg", "file_size": 1048576, "width": 6000, "height": 4000,
        "capture_month": "2024-05", "capture_time": "2024:05:01 08:30:00", "camera_model": "X-T5",
        "lens_model": "XF 33mm", "is_raw": 0, "is_panoramic": 1, "latitude": 31.2, "longitude": 121.5,
        "semantic_category": "风景", "source_root": "/p", "mtime": 1714552200.5, "media_type": "photo",
        "duration_sec": 3.5, "content_identifier": "C1", "live_photo_pair_path": "/p/a.mov"
      }
    }],
    "facets": {"sources": {"相机": 1}, "categories": {"风景": 1}, "cameras": {"Model_X1": 2},
               "years": {"2024": 1}, "months": {"2024-05": 1}, "volumes": {"Card A": 1}},
    "total_stacks": 10, "library_total_stacks": 20, "total_files": 30, "ai_pending": 4, "total_size_mb": 5.5,
    "library_total_files": 60, "library_total_size_mb": 70.5, "library_ai_pending": 8,
    "photography_hidden_stacks": 9
  })";
  const auto decoded = json::decode<GalleryPage>(json);
  ASSERT_TRUE(decoded);
  const GalleryPhoto photo{"/p/a.jpg", "a.jpg", 1048576, 6000, 4000, "2024-05", "2024:05:01 08:30:00", "X-T5",
                           "XF 33mm", 0, 1, 31.2, 121.5, "风景", "/p", 1714552200.5, "photo", 3.5, "C1", "/p/a.mov"};
  const GalleryStack stack{"s1", photo, true, GalleryRawInfo{"/p/a.raf", "a.raf", "raf", 51.2}, "风景", "X-T5",
                           "相机", true, "/p/a.mov", 2.5, 2621440};
  ASSERT_EQ(decoded->stacks.size(), 1u);
  EXPECT_EQ(decoded->stacks[0].displayPhoto, photo);
  EXPECT_EQ(decoded->stacks[0], stack);
  const GalleryFacetsFull facets{{{{"相机", 1}}}, {{{"风景", 1}}}, {{{"Model_X1", 2}}},
                                 {{{"2024", 1}}}, {{{"2024-05", 1}}}, {{{"Card A", 1}}}};
  EXPECT_EQ(decoded->facets, facets);
  EXPECT_EQ(decoded->totalStacks, 10);
  EXPECT_EQ(decoded->libraryTotalStacks, 20);
  EXPECT_EQ(decoded->totalFiles, 30);
  EXPECT_EQ(decoded->aiPending, 4);
  EXPECT_EQ(decoded->totalSizeMb, 5.5);
  EXPECT_EQ(decoded->libraryTotalFiles, 60);
  EXPECT_EQ(decoded->libraryTotalSizeMb, 70.5);
  EXPECT_EQ(decoded->libraryAiPending, 8);
  EXPECT_EQ(decoded->photographyHiddenStacks, 9);
}

TEST(GalleryRecords, SnapshotEncodingLeavesAbsentFieldsOut) {
  const GalleryStack bare{"s1", GalleryPhoto{"/p/a.jpg", "a.jpg"}, false};
  const QJsonObject object = QJsonDocument::fromJson(json::encode(bare)).object();
  EXPECT_EQ(object.keys(), (QStringList{"displayPhoto", "hasRaw", "stackId"}));
  EXPECT_EQ(object.value("displayPhoto").toObject().keys(), (QStringList{"fileName", "filePath"}));
  EXPECT_EQ(json::decode<GalleryStack>(json::encode(bare), json::Keys::Fields), bare);

  GalleryStack full = bare;
  full.rawInfo = GalleryRawInfo{};  // present but empty: an empty object, not left out
  full.displayPhoto.isRaw = 1;
  full.displayPhoto.mtime = 1714552200.25;
  full.isLivePhoto = false;
  full.livePhotoVideoBytes = 12;
  const QByteArray text = json::encode(full);
  EXPECT_TRUE(text.contains(R"("rawInfo":{})")) << text.constData();
  EXPECT_TRUE(text.contains(R"("isRaw":1)")) << text.constData();
  EXPECT_FALSE(text.contains("null"));
  EXPECT_EQ(json::decode<GalleryStack>(text, json::Keys::Fields), full);
}

TEST(GalleryRecords, FilterModes) {
  using M = GalleryFilterMode;
  struct Case {
    M mode;
    const char* raw;
    const char* title;
    const char* icon;
  };
  const Case cases[] = {{M::camera, "camera", "拍摄设备", "camera"},
                        {M::timeline, "timeline", "时间轴", "calendar"},
                        {M::source, "source", "来源", "tray.full"},
                        {M::scene, "scene", "场景", "sparkles"}};
  ASSERT_EQ(GalleryFilterModes::allCases().size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(GalleryFilterModes::allCases()[i], c.mode);
    EXPECT_EQ(GalleryFilterModes::rawValue(c.mode), c.raw);
    EXPECT_EQ(GalleryFilterModes::id(c.mode), c.raw);
    EXPECT_EQ(GalleryFilterModes::title(c.mode), QString::fromUtf8(c.title));
    EXPECT_EQ(GalleryFilterModes::icon(c.mode), c.icon);
    EXPECT_EQ(GalleryFilterModes::fromRawValue(c.raw), c.mode);
  }
  EXPECT_EQ(GalleryFilterModes::fromRawValue("Camera"), std::nullopt);
  EXPECT_EQ(GalleryFilterModes::fromRawValue("people"), std::nullopt);

  GalleryFacetsFull facets;
  facets.cameras = {{"A", 1}};
  facets.years = {{"2024", 2}};
  facets.sources = {{"相机", 3}};
  facets.categories = {{"风景", 4}};
  EXPECT_EQ(GalleryFilterModes::facetCounts(M::camera, facets), facets.cameras);
  EXPECT_EQ(GalleryFilterModes::facetCounts(M::timeline, facets), facets.years);
  EXPECT_EQ(GalleryFilterModes::facetCounts(M::source, facets), facets.sources);
  EXPECT_EQ(GalleryFilterModes::facetCounts(M::scene, facets), facets.categories);
}

TEST(GalleryRecords, SnapshotKeysAndModeTravelAsWritten) {
  GallerySnapshot snapshot;
  snapshot.stacks = {GalleryStack{"s1", GalleryPhoto{"/p/a.jpg", "a.jpg"}, false}};
  snapshot.totalSizeMB = 12.5;
  snapshot.filterMode = GalleryFilterMode::scene;
  snapshot.savedAt = QDateTime(QDate(2001, 1, 2), QTime(0, 0), QTimeZone::utc());
  snapshot.filterVersion = 6;
  const QJsonObject object = QJsonDocument::fromJson(json::encode(snapshot)).object();
  EXPECT_EQ(object.value("totalSizeMB").toDouble(), 12.5);
  EXPECT_FALSE(object.contains("totalSizeMb"));
  EXPECT_EQ(object.value("filterMode").toString(), "scene");
  EXPECT_EQ(object.value("savedAt").toDouble(), 86400.0);
  EXPECT_FALSE(object.contains("photographyOnly"));

  QJsonObject unknownMode = object;
  unknownMode["filterMode"] = "people";
  EXPECT_FALSE(json::decode<GallerySnapshot>(QJsonDocument(unknownMode).toJson(), json::Keys::Fields));
  QJsonObject numericMode = object;
  numericMode["filterMode"] = 1;
  EXPECT_FALSE(json::decode<GallerySnapshot>(QJsonDocument(numericMode).toJson(), json::Keys::Fields));
}

TEST(GalleryRecords, ChipsCompareEveryField) {
  const GalleryChip chip{"2024", "2024", 3, false};
  EXPECT_EQ(chip, (GalleryChip{"2024", "2024", 3, false}));
  EXPECT_NE(chip, (GalleryChip{"2024", "2024", 3, true}));
  EXPECT_NE(chip, (GalleryChip{"2024", "2024", 4, false}));
}

}  // namespace
