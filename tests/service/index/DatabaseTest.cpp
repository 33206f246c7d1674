#include "index/Database.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

using namespace orvane;

namespace {

// A table of `count` rows of 1 KB, in one write.
void writeBlobs(Database& db, int count) {
  db.write([count](Connection& c) {
    c.exec("CREATE TABLE blobs (data BLOB)");
    auto insert = c.prepare("INSERT INTO blobs (data) VALUES (zeroblob(1024))");
    for (int i = 0; i < count; ++i) {
      insert.reset();
      insert.run();
    }
  });
}

}  // namespace

// The writer leaves checkpoints to the database's own thread: once writes pause, committed
// pages must reach the main file, or the WAL would only ever grow.
TEST(Database, CommittedPagesReachTheMainFileAfterWritesPause) {
  QTemporaryDir dir;
  const std::string path = (dir.path() + "/index.sqlite").toStdString();
  Database db(path);
  writeBlobs(db, 2000);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::filesystem::file_size(path) < 2000 * 1024 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_GE(std::filesystem::file_size(path), 2000u * 1024);
  auto count = db.reader().prepare("SELECT count(*) FROM blobs");
  ASSERT_TRUE(count.step());
  EXPECT_EQ(count.int64(0), 2000);
}

// Readers that never all pause at once keep the WAL from starting over; past its bound a
// write waits for the readers of old snapshots and empties it, so it stays small.
TEST(Database, TheWalStaysBoundedUnderReadersThatNeverPause) {
  QTemporaryDir dir;
  const std::string path = (dir.path() + "/index.sqlite").toStdString();
  Database db(path, 1 << 20);
  db.write([](Connection& c) { c.exec("CREATE TABLE blobs (data BLOB)"); });
  std::atomic<bool> stop{false};
  // Two readers in turn, each holding its snapshot a while, so one always reads.
  const auto reader = [&](int offsetMs) {
    std::this_thread::sleep_for(std::chrono::milliseconds(offsetMs));
    while (!stop) {
      auto& c = db.reader();
      c.exec("BEGIN");
      c.prepare("SELECT count(*) FROM blobs").step();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      c.exec("COMMIT");
    }
  };
  std::thread first(reader, 0);
  std::thread second(reader, 10);
  std::uintmax_t largest = 0;
  for (int batch = 0; batch < 40; ++batch) {
    db.write([](Connection& c) {
      c.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50) "
             "INSERT INTO blobs (data) SELECT randomblob(4096) FROM n");
    });
    std::error_code error;
    largest = std::max(largest, std::filesystem::file_size(path + "-wal", error));
  }
  stop = true;
  first.join();
  second.join();
  EXPECT_LT(largest, 3u << 20) << "8 MB were written";
  auto count = db.reader().prepare("SELECT count(*) FROM blobs");
  ASSERT_TRUE(count.step());
  EXPECT_EQ(count.int64(0), 2000);
}

// A large write that leaves its copy into the main file to the pause after it turns the
// commit's own copy off for itself only: the write after it copies a long log at its commit,
// so the log stays bounded through a long burst of writes.
TEST(Database, AWriteThatLeavesItsCopyToThePauseLeavesTheNextCommitCopying) {
  QTemporaryDir dir;
  const std::string path = (dir.path() + "/index.sqlite").toStdString();
  Database db(path);
  db.write([](Connection& c) {
    c.exec("CREATE TABLE blobs (data BLOB)");
    // 80 MB, more than a commit lets stand in the log.
    c.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
           "INSERT INTO blobs (data) SELECT zeroblob(4000) FROM n");
  }, Database::Abandon::never, Database::LogCopy::atLull);
  db.write([](Connection& c) { c.exec("INSERT INTO blobs (data) VALUES (zeroblob(10))"); });
  EXPECT_GT(std::filesystem::file_size(path), 70u << 20);
  auto count = db.reader().prepare("SELECT count(*) FROM blobs");
  ASSERT_TRUE(count.step());
  EXPECT_EQ(count.int64(0), 20001);
}

// Closing leaves the write-ahead log for the next start instead of copying it (a second or
// more after a large scan, which held up the service's end); nothing committed is lost.
TEST(Database, ClosingLeavesTheLogToTheNextStartAndLosesNothing) {
  QTemporaryDir dir;
  const std::string path = (dir.path() + "/index.sqlite").toStdString();
  {
    Database db(path);
    writeBlobs(db, 500);
  }
  ASSERT_TRUE(std::filesystem::exists(path + "-wal"));
  EXPECT_GT(std::filesystem::file_size(path + "-wal"), 500u * 1024);
  Database again(path);
  auto count = again.reader().prepare("SELECT count(*) FROM blobs");
  ASSERT_TRUE(count.step());
  EXPECT_EQ(count.int64(0), 500);
}

// A stop cuts short only the write that said it may be abandoned: its statement fails and
// nothing of it stays. Any other write under way goes through, and so does the next write.
TEST(Database, OnlyAnAbandonableWriteIsCutShortAndItLeavesNothing) {
  QTemporaryDir dir;
  Database db((dir.path() + "/index.sqlite").toStdString());
  db.write([](Connection& c) { c.exec("CREATE TABLE n (x INTEGER)"); });
  const auto rows = [&db] {
    auto count = db.reader().prepare("SELECT count(*) FROM n");
    count.step();
    return count.int64(0);
  };
  // Seconds long; interrupted again and again until it ends, as one interrupt that lands
  // between statements is dropped.
  const auto fill = [](std::int64_t limit, std::atomic<bool>& started) {
    return [limit, &started](Connection& c) {
      started = true;
      c.exec("WITH RECURSIVE k(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM k LIMIT " + std::to_string(limit) +
             ") INSERT INTO n SELECT x FROM k");
    };
  };
  struct Interrupter {
    std::atomic<bool> started = false, ended = false;
    std::thread thread;
    explicit Interrupter(Database& db, const void* owner = nullptr)
        : thread([this, &db, owner] {
            while (!ended) {
              if (started) db.interruptAbandonable(owner);
              std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
          }) {}
    void end() {
      ended = true;
      thread.join();
    }
  };

  Interrupter stopper(db);
  int code = SQLITE_OK;
  try {
    db.write(fill(100'000'000, stopper.started), Database::Abandon::onInterrupt);
  } catch (const DatabaseError& e) {
    code = e.code() & 0xff;
  }
  stopper.end();
  EXPECT_EQ(code, SQLITE_INTERRUPT);
  EXPECT_EQ(rows(), 0);

  Interrupter bystander(db);
  EXPECT_NO_THROW(db.write(fill(500'000, bystander.started)));
  bystander.end();
  EXPECT_EQ(rows(), 500'000);

  // Another writer's stop leaves this writer's abandonable write alone.
  const int mine = 0, theirs = 0;
  Interrupter otherStop(db, &theirs);
  EXPECT_NO_THROW(db.write(fill(500'000, otherStop.started), Database::Abandon::onInterrupt,
                           Database::LogCopy::atCommitWhenLong, &mine));
  otherStop.end();
  EXPECT_EQ(rows(), 1'000'000);

  // An interrupt asked for while no write runs is not kept for the next one.
  db.interruptAbandonable();
  EXPECT_NO_THROW(db.write([](Connection& c) { c.exec("INSERT INTO n VALUES (0)"); }, Database::Abandon::onInterrupt));
  EXPECT_EQ(rows(), 1'000'001);
}

// A database opened at the path of one deleted since reads its own file, not the old one
// through the connection this thread kept for the first.
TEST(Database, ADatabaseAtThePathOfADeletedOneReadsItsOwnFile) {
  QTemporaryDir dir;
  const std::string path = dir.filePath("index.sqlite").toStdString();
  const auto rows = [](Database& db) {
    auto st = db.reader().prepare("SELECT count(*) FROM t");
    st.step();
    return st.int64(0);
  };
  {
    Database first(path);
    first.write([](Connection& c) { c.exec("CREATE TABLE t (x); INSERT INTO t VALUES (1)"); });
    EXPECT_EQ(rows(first), 1);
  }
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix);
  Database second(path);
  second.write([](Connection& c) { c.exec("CREATE TABLE t (x); INSERT INTO t VALUES (1), (2)"); });
  EXPECT_EQ(rows(second), 2);
}
