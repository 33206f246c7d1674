#include "Database.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

using namespace orvane;

// The writer leaves checkpoints to the database's own thread: once writes pause, committed
// pages must reach the main file, or the WAL would only ever grow.
TEST(Database, CommittedPagesReachTheMainFileAfterWritesPause) {
  QTemporaryDir dir;
  const std::string path = (dir.path() + "/index.sqlite").toStdString();
  Database db(path);
  db.write([](Connection& c) {
    c.exec("CREATE TABLE blobs (data BLOB)");
    auto insert = c.prepare("INSERT INTO blobs (data) VALUES (zeroblob(1024))");
    for (int i = 0; i < 2000; ++i) {
      insert.reset();
      insert.run();
    }
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::filesystem::file_size(path) < 2000 * 1024 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_GE(std::filesystem::file_size(path), 2000u * 1024);
  auto count = db.reader().prepare("SELECT count(*) FROM blobs");
  ASSERT_TRUE(count.step());
  EXPECT_EQ(count.int64(0), 2000);
}
