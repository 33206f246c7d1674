/*
 * Checks that the revision kept in the database rises with each bump, survives reopening the file
 * and stays put when the write around it fails.
 */
#include "Database.h"
#include "Revision.h"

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
    // Two bumps make 2, although the first names two domains; changedDomains holds those of the
    // latest bump only.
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
    // Fails after the bump but inside the same write, so reading 0 below shows that the bump was
    // undone with it.
    c.exec("SELECT * FROM no_such_table");
  }),
               DatabaseError);
  EXPECT_EQ(Revision::read(db.reader()).dbRevision, 0);
}
