#include "core/Json.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

struct Inner {
  std::optional<QMap<QString, qint64>> sources;
  template <class F>
  void fields(F& f) {
    f.optional("sources", sources);
  }
};

struct Sample {
  QString filePath;
  std::optional<qint64> totalFiles;
  std::optional<double> totalSizeMb;
  std::optional<bool> hasRaw;
  std::optional<Inner> facets;
  std::optional<QDateTime> savedAt;
  std::optional<QByteArray> rawJson;
  template <class F>
  void fields(F& f) {
    f.required("filePath", filePath);
    f.optional("totalFiles", totalFiles);
    f.optional("totalSizeMb", totalSizeMb);
    f.optional("hasRaw", hasRaw);
    f.optional("facets", facets);
    f.optional("savedAt", savedAt);
    f.optional("rawJson", rawJson);
  }
};

}  // namespace

TEST(Json, SnakeCaseOfFieldNames) {
  EXPECT_EQ(json::snakeCase("totalSizeMb"), "total_size_mb");
  EXPECT_EQ(json::snakeCase("libraryTotalStacks"), "library_total_stacks");
  EXPECT_EQ(json::snakeCase("hint"), "hint");
}

TEST(Json, DecodeTable) {
  struct Case {
    const char* json;
    bool ok;
  };
  const Case cases[] = {
      {R"({"file_path":"/a"})", true},
      {R"({})", false},                                   // required key missing
      {R"({"file_path":null})", false},                   // null counts as missing
      {R"({"file_path":3})", false},                      // wrong type
      {R"({"file_path":"/a","total_files":null})", true}, // null optional is absent
      {R"({"file_path":"/a","total_files":"12"})", false},
      {R"({"file_path":"/a","total_files":1.5})", false},
      {R"({"file_path":"/a","total_files":12.0})", true},
      {R"({"file_path":"/a","total_size_mb":12})", true},  // integral number for a double
      {R"({"file_path":"/a","has_raw":1})", false},
      {R"({"file_path":"/a","facets":{"sources":{"微信":3,"DCIM_X":1}}})", true},
      {R"({"file_path":"/a","facets":{"sources":{"微信":"3"}}})", false},  // nested failure fails all
      {R"([1,2])", false},
      {R"(not json)", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(json::decode<Sample>(c.json).has_value(), c.ok) << c.json;
  }
}

TEST(Json, MapKeysAreData) {
  const auto s = json::decode<Sample>(R"({"file_path":"/a","facets":{"sources":{"Camera_Roll":2}}})");
  ASSERT_TRUE(s && s->facets && s->facets->sources);
  EXPECT_EQ(s->facets->sources->value("Camera_Roll"), 2);
}

TEST(Json, OwnFilesUseFieldNamesAndLeaveAbsentOut) {
  Sample s;
  s.filePath = "/p";
  s.totalFiles = 3;
  s.savedAt = QDateTime::fromSecsSinceEpoch(json::kReferenceDateOffset + 10, QTimeZone::utc());
  s.rawJson = QByteArray("{\"a\":1}");
  const QByteArray text = json::encode(s);
  EXPECT_EQ(text, R"({"filePath":"/p","rawJson":"eyJhIjoxfQ==","savedAt":10,"totalFiles":3})");
  const auto back = json::decode<Sample>(text, json::Keys::Fields);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->savedAt, s.savedAt);
  EXPECT_EQ(back->rawJson, s.rawJson);
  EXPECT_FALSE(back->hasRaw);
}
