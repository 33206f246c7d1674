#include "gallery/GalleryCatalogue.h"
#include "index/Database.h"
#include "index/Revision.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <tuple>
#include <string>
#include <vector>

// The catalogue sorts in memory what the gallery used to have SQL sort: its order must be
// SQLite's to the byte, whatever the sort times and paths hold.
namespace {

using namespace orvane;

struct Row {
  std::string path;
  std::optional<std::string> when;  // no sort time: not a display file
  std::optional<std::string> camera;
  std::string category = "风光与自然";
  std::string source = "相机";
};

class GalleryCatalogueTest : public ::testing::Test {
 protected:
  void insert(const std::vector<Row>& rows) {
    db.write([&](Connection& c) {
      auto st = c.prepare(
          "INSERT INTO files (path, name, ext, dir, group_key, size, mtime, stack_id, indexed_at, display_sort, "
          "camera_model, semantic_category, source, capture_year, capture_month) "
          "VALUES (?1, 'n', 'jpg', '/d', ?1, 1, 0, ?1, 0, ?2, ?3, ?4, ?5, substr(?2, 1, 4), '')");
      for (const Row& r : rows) {
        st.reset();
        st.bind(1, r.path).bind(2, r.when).bind(3, r.camera).bind(4, r.category).bind(5, r.source).run();
      }
    });
  }
  std::vector<std::int64_t> sqlOrder() {
    std::vector<std::int64_t> ids;
    auto st =
        db.reader().prepare("SELECT id FROM files WHERE display_sort IS NOT NULL ORDER BY display_sort DESC, path");
    while (st.step()) ids.push_back(st.int64(0));
    return ids;
  }

  QTemporaryDir tmp;
  Database db{(tmp.path() + "/index.sqlite").toStdString()};
};

TEST_F(GalleryCatalogueTest, OrderIsSqlitesForEveryKindOfSortTimeAndPath) {
  insert({
      {"/p/b.jpg", "2024:05:01 10:00:00"},
      {"/p/a.jpg", "2024:05:01 10:00:00"},      // a tie, broken by path
      {"/p/c.jpg", "2024:05:01 10:00:00.5"},    // longer than its prefix
      {"/p/d.jpg", "2024:05:01 10:00:01"},      // differs after the first 16 bytes
      {"/p/é.jpg", "2024:05:01 10:00:00"},      // UTF-8 bytes above 0x7f sort after ASCII
      {"/p/z.jpg", "2024:05:01 10:00:00"},
      {"/p/短.jpg", "2024"},                     // shorter than 8 bytes
      {"/p/e.jpg", ""},
      {"/p/f.jpg", "\xe5\xb9\xb4 2030"},         // a high first byte
      {"/p/g.jpg", std::nullopt},               // not a display file
      {"/p/h.jpg", "2024:05:01 10:0"},
  });
  const GalleryCatalogue catalogue = GalleryCatalogue::read(db.reader());
  std::vector<std::int64_t> ids;
  for (const auto& e : catalogue.entries()) ids.push_back(e.id);
  EXPECT_EQ(ids, sqlOrder());
  EXPECT_EQ(ids.size(), 10u);
}

TEST_F(GalleryCatalogueTest, WordsAreSharedAndMissingOnesMatchNothing) {
  insert({{"/p/1.jpg", "2024:01:01", "EOS R5"},
          {"/p/2.jpg", "2023:01:01", "EOS R5", "文档与截屏"},
          {"/p/3.jpg", "2022:01:01", std::nullopt, "风光与自然", "截图"},
          {"/p/4.jpg", "2021:01:01", ""}});
  const GalleryCatalogue catalogue = GalleryCatalogue::read(db.reader());
  const auto& e = catalogue.entries();
  ASSERT_EQ(e.size(), 4u);
  const auto camera = catalogue.find(GalleryCatalogue::Camera, "EOS R5");
  ASSERT_TRUE(camera);
  EXPECT_EQ(e[0].values[GalleryCatalogue::Camera], *camera);
  EXPECT_EQ(e[1].values[GalleryCatalogue::Camera], *camera);
  EXPECT_EQ(catalogue.word(GalleryCatalogue::Camera, *camera), "EOS R5");
  // No camera and an empty one are both "none", which no filter word finds.
  EXPECT_EQ(e[2].values[GalleryCatalogue::Camera], 0u);
  EXPECT_EQ(e[3].values[GalleryCatalogue::Camera], 0u);
  EXPECT_FALSE(catalogue.find(GalleryCatalogue::Camera, ""));
  EXPECT_FALSE(catalogue.find(GalleryCatalogue::Camera, "EOS R6"));
  EXPECT_EQ(e[3].values[GalleryCatalogue::Month], 0u);
  // Documents and screenshots are what the photographs-only switch hides.
  EXPECT_FALSE(e[0].hidden);
  EXPECT_TRUE(e[1].hidden);
  EXPECT_TRUE(e[2].hidden);
  EXPECT_TRUE(e[0].aiPending);
}

// A catalogue kept on disk comes back whole, and only for the index it was read from.
TEST_F(GalleryCatalogueTest, AKeptCatalogueComesBackOnlyForTheIndexItWasReadFrom) {
  insert({{"/p/1.jpg", "2024:01:01", "EOS R5"},
          {"/p/2.jpg", "2023:01:01", "EOS R5", "文档与截屏"},
          {"/p/3.jpg", "2022:01:01", std::nullopt, "风光与自然", "截图"},
          {"/p/4.jpg", std::nullopt, "X100V"}});
  db.write([](Connection& c) { Revision::bump(c, {"gallery"}); });
  const std::string kept = (tmp.path() + "/gallery-catalogue").toStdString();
  const GalleryCatalogue read = GalleryCatalogue::read(db.reader());
  ASSERT_TRUE(read.save(kept));

  const auto loaded = GalleryCatalogue::load(kept, db.reader());
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->stamp(), read.stamp());
  ASSERT_EQ(loaded->entries().size(), read.entries().size());
  for (size_t i = 0; i < read.entries().size(); ++i) {
    const auto& a = read.entries()[i];
    const auto& b = loaded->entries()[i];
    EXPECT_EQ(std::tie(a.id, a.values, a.online, a.raw, a.hidden, a.aiPending),
              std::tie(b.id, b.values, b.online, b.raw, b.hidden, b.aiPending));
  }
  for (const char* camera : {"EOS R5", "X100V"}) {
    EXPECT_EQ(loaded->find(GalleryCatalogue::Camera, camera), read.find(GalleryCatalogue::Camera, camera)) << camera;
  }
  EXPECT_EQ(loaded->word(GalleryCatalogue::Source, *loaded->find(GalleryCatalogue::Source, "截图")), "截图");

  // Whatever happened to the index or to the file since, the kept catalogue is not taken.
  QByteArray whole;  // the file as last saved
  const auto rewrite = [&](const QByteArray& bytes) {
    QFile f(QString::fromStdString(kept));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
  };
  const struct {
    const char* what;
    std::function<void()> change;
  } cases[] = {
      {"a change that raised the revision", [&] { db.write([](Connection& c) { Revision::bump(c, {"gallery"}); }); }},
      {"a file added without one", [&] { insert({{"/p/5.jpg", "2025:01:01"}}); }},
      {"a byte changed", [&] {
         QByteArray bytes = whole;
         bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x20);
         rewrite(bytes);
       }},
      {"cut short", [&] { rewrite(whole.left(whole.size() - 9)); }},
      {"empty", [&] { rewrite({}); }},
      {"gone", [&] { QFile::remove(QString::fromStdString(kept)); }},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(GalleryCatalogue::read(db.reader()).save(kept)) << c.what;
    ASSERT_TRUE(GalleryCatalogue::load(kept, db.reader())) << c.what;
    QFile saved(QString::fromStdString(kept));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    whole = saved.readAll();
    c.change();
    EXPECT_FALSE(GalleryCatalogue::load(kept, db.reader())) << c.what;
  }
}

}  // namespace
