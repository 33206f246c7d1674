/*
 * Exercises a JSON cache of narratives, place names and scene tags against real files, in a fresh
 * temporary folder per test. Data goes from a MapAIPersistedCache through save() to cachePath()
 * and back through load(), which turns to legacyPath() when it rejects the cache file. Tests plant
 * bytes at either path to steer that choice. The order of steps matters: a load moves a rejected
 * file away, and a successful save ends the use of the legacy one.
 */
#include "map/MapAICache.h"

#include "Utf8Text.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A failed assertion leaves only this helper, so the calling test goes on. The file closes on
// return, which gets the bytes out before the next load().
void write(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

QByteArray read(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(MapAICacheTest, RoundTripAndCompactKeys) {
  QTemporaryDir dir;
  const MapAICache cache(dir.path() + "/Orvane");
  EXPECT_TRUE(QDir(dir.path() + "/Orvane").exists());
  MapAIPersistedCache c;
  c.narratives.insert("2024-05-01|journal", {t("从外滩到豫园"), t("正文"), t("sig|journal"), t("本机 · 本地策展")});
  c.narratives.insert("2024-05-02|social", {t("标题"), t("正文"), std::nullopt, std::nullopt});
  c.places.insert(MapAICache::placeKey(31.23041, 121.47369), t("上海"));
  c.sceneTags.insert("/photos/a.jpg", {t("晴空云朵"), t("街巷漫步")});
  ASSERT_TRUE(cache.save(c));
  const QByteArray bytes = read(cache.cachePath());
  EXPECT_FALSE(bytes.contains('\n'));
  EXPECT_TRUE(bytes.contains("\"sceneTags\"") && bytes.contains("\"engineLabel\""));
  // An absent optional is left out of the JSON, not written as null.
  EXPECT_FALSE(bytes.contains("\"signature\":null"));
  const MapAIPersistedCache back = cache.load();
  EXPECT_EQ(back.narratives, c.narratives);
  EXPECT_EQ(back.places, c.places);
  EXPECT_EQ(back.sceneTags, c.sceneTags);
  EXPECT_EQ(MapAICache::placeKey(31.23041, 121.47369), QStringLiteral("31.2304,121.4737"));
  // Keys round to four decimals, and a value that rounds to zero from below keeps its minus sign.
  EXPECT_EQ(MapAICache::placeKey(-0.00001, 5), QStringLiteral("-0.0000,5.0000"));
}

TEST(MapAICacheTest, LegacyFoldIn) {
  QTemporaryDir dir;
  const MapAICache cache(dir.path());
  write(cache.legacyPath(), R"({"2024-05-01":{"title":"旧标题","body":"旧正文"},"2024-05-02|social":{"title":"a","body":"b"}})");
  // A cache file without "sceneTags" is ignored as a whole, the legacy file read instead.
  write(cache.cachePath(), R"({"narratives":{},"places":{"1.0000,2.0000":"x"}})");
  MapAIPersistedCache loaded = cache.load();
  // Each legacy key gains "|journal", even "2024-05-02|social", which already has a suffix.
  EXPECT_EQ(loaded.narratives.keys(), (QStringList{"2024-05-01|journal", "2024-05-02|social|journal"}));
  EXPECT_FALSE(loaded.narratives.first().signature);
  EXPECT_TRUE(loaded.places.isEmpty());
  // The unreadable file is set aside, not lost; the legacy file stays as it was.
  EXPECT_FALSE(QFile::exists(cache.cachePath()));
  EXPECT_EQ(QDir(dir.path()).entryList({"map_ai_cache_v3.json.unreadable-*"}).size(), 1);
  EXPECT_TRUE(QFile::exists(cache.legacyPath()));

  // The next save creates the cache file; from then on the legacy file is not read.
  ASSERT_TRUE(cache.save(loaded));
  // Different legacy content makes a wrong read show up as a 2030 key.
  write(cache.legacyPath(), R"({"2030-01-01":{"title":"t","body":"b"}})");
  EXPECT_EQ(cache.load().narratives.keys(), (QStringList{"2024-05-01|journal", "2024-05-02|social|journal"}));

  // A bare day id loads unchanged from the cache file.
  write(cache.cachePath(), R"({"narratives":{"2024-05-01":{"title":"t","body":"b","extra":1}},"places":{},"sceneTags":{},"more":[]})");
  // Unknown members, "extra" in an entry and "more" at the top, don't get the file rejected.
  EXPECT_EQ(cache.load().narratives.keys(), QStringList{"2024-05-01"});
}

TEST(MapAICacheTest, CorruptOrMissingFiles) {
  QTemporaryDir dir;
  const MapAICache cache(dir.path());
  EXPECT_TRUE(cache.load().narratives.isEmpty());  // nothing there
  // Damage at several levels: broken syntax, a wrong root type, a wrong container type, and a
  // single entry of the wrong type, which is enough to reject the whole file.
  const QByteArray bad[] = {"", "{", "[]", "null", R"({"narratives":[],"places":{},"sceneTags":{}})",
                            R"({"narratives":{"d|journal":{"title":1,"body":"b"}},"places":{},"sceneTags":{}})",
                            R"({"narratives":{},"places":{"k":3},"sceneTags":{}})", "\xff\xfe garbage"};
  for (const QByteArray& bytes : bad) {
    write(cache.cachePath(), bytes);
    write(cache.legacyPath(), "{broken");
    const MapAIPersistedCache loaded = cache.load();
    EXPECT_TRUE(loaded.narratives.isEmpty() && loaded.places.isEmpty() && loaded.sceneTags.isEmpty()) << bytes.toStdString();
  }
  // One copy per round, so the names must differ even for loads in quick succession. The load
  // before the loop found no file and set none aside.
  EXPECT_EQ(QDir(dir.path()).entryList({"map_ai_cache_v3.json.unreadable-*"}).size(), static_cast<int>(std::size(bad)));
}

TEST(MapAICacheTest, TrimsOnWriteOnly) {
  QTemporaryDir dir;
  const MapAICache cache(dir.path());
  const auto filled = [](int places, int tags) {
    MapAIPersistedCache c;
    for (int i = 0; i < places; ++i) c.places.insert(QString::number(100000 + i), "p");
    for (int i = 0; i < tags; ++i) c.sceneTags.insert(QString::number(100000 + i), {"t"});
    return c;
  };
  // Going over 1200 places or 2000 tags cuts down to 1000 and 1600, not just back to the limit, so
  // 1201 places lose 201. At the limit itself nothing is dropped.
  const struct {
    int places, tags, placesRead, tagsRead;
  } cases[] = {{1201, 2001, 1000, 1600}, {1200, 2000, 1200, 2000}};
  for (const auto& c : cases) {
    const MapAIPersistedCache memory = filled(c.places, c.tags);
    ASSERT_TRUE(cache.save(memory));
    const MapAIPersistedCache back = cache.load();
    EXPECT_EQ(back.places.size(), c.placesRead);
    EXPECT_EQ(back.sceneTags.size(), c.tagsRead);
    EXPECT_EQ(memory.places.size(), c.places);
  }
}

TEST(MapAICacheTest, ReplacesWholeAndFailsQuietly) {
  QTemporaryDir dir;
  const MapAICache cache(dir.path() + "/Orvane");
  MapAIPersistedCache c;
  c.places.insert("1.0000,2.0000", "x");
  ASSERT_TRUE(cache.save(c));
  c.places.insert("3.0000,4.0000", "y");
  ASSERT_TRUE(cache.save(c));
  // Only the finished file is there: no temporary one beside it.
  EXPECT_EQ(QDir(dir.path() + "/Orvane").entryList(QDir::Files), QStringList{"map_ai_cache_v3.json"});
  EXPECT_EQ(cache.load().places.size(), 2);
  // A folder that went away: the save reports failure and nothing else happens.
  ASSERT_TRUE(QDir(dir.path() + "/Orvane").removeRecursively());
  // The constructor makes the folder; save() doesn't bring it back.
  EXPECT_FALSE(cache.save(c));
}

}  // namespace
