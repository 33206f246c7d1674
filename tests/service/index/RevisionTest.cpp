#include "index/Database.h"
#include "index/Revision.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orvane;

TEST(Revision, RisesAndSurvivesReopening) {
  QTemporaryDir dir;
  const std::string path = (dir.path() + "/index.sqlite").toStdString();
  {
    Database db(path);
    db.write([](Connection& c) { Revision::bump(c, {"gallery", "gps"}); });
    db.write([](Connection& c) { Revision::bump(c, {"bursts"}); });
    const auto state = Revision::read(db.reader());
    EXPECT_EQ(state.dbRevision, 2);
    EXPECT_EQ(state.changeSeq, 2);
    EXPECT_EQ(state.changedDomains, std::vector<std::string>{"bursts"});
    EXPECT_FALSE(state.lastChangeAt.empty());
  }
  Database reopened(path);
  EXPECT_GE(reopened.schemaVersion(), 1);
  const auto after = Revision::read(reopened.reader());
  EXPECT_EQ(after.dbRevision, 2);
  reopened.write([](Connection& c) { Revision::bump(c, {"gallery"}); });
  EXPECT_EQ(Revision::read(reopened.reader()).dbRevision, 3);
}

TEST(Revision, FailedWriteRollsBackTheBump) {
  QTemporaryDir dir;
  Database db((dir.path() + "/index.sqlite").toStdString());
  EXPECT_THROW(db.write([](Connection& c) {
    Revision::bump(c, {"gallery"});
    c.exec("SELECT * FROM no_such_table");
  }),
               DatabaseError);
  EXPECT_EQ(Revision::read(db.reader()).dbRevision, 0);
}

TEST(Revision, ChangedDomainsSinceARevisionNameEveryChangeAfterIt) {
  QTemporaryDir dir;
  Database db((dir.path() + "/index.sqlite").toStdString());
  db.write([](Connection& c) { Revision::bump(c, {"gallery"}); });
  db.write([](Connection& c) { Revision::bump(c, {"gps", "gallery"}); });
  db.write([](Connection& c) { Revision::bump(c, {"duplicates"}); });
  using D = std::vector<std::string>;
  EXPECT_EQ(Revision::domainsSince(db.reader(), 0), (D{"duplicates", "gallery", "gps"}));
  EXPECT_EQ(Revision::domainsSince(db.reader(), 1), (D{"duplicates", "gallery", "gps"}));
  EXPECT_EQ(Revision::domainsSince(db.reader(), 2), D{"duplicates"});
  EXPECT_EQ(Revision::domainsSince(db.reader(), 3), D{});
  EXPECT_EQ(Revision::domainsSince(db.reader(), 9), D{});
  // Behind the log's reach: every domain, since nobody knows what changed.
  db.write([](Connection& c) { c.exec("DELETE FROM revision_domains WHERE db_revision <= 2"); });
  EXPECT_EQ(Revision::domainsSince(db.reader(), 1), (D{"bursts", "drives", "duplicates", "gallery", "gps"}));
  EXPECT_EQ(Revision::domainsSince(db.reader(), 2), D{"duplicates"});
}
