#include "base/ThreadPriority.h"
#include "index/Database.h"
#include "index/Indexer.h"
#include "media/MediaProbe.h"
#include "jobs/JobRegistry.h"

#include "MediaFixtures.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

// A root new to the index with thousands of files is written in bulk (the indexes dropped and
// built again inside each batch's transaction); what it leaves must be what a file-by-file
// write leaves, however the batches cut the shot groups and wherever a stop lands.
namespace {

using namespace orvane;

// Enough files for the bulk path, and shots (a JPEG and its PNG twin) cut by the first batch's
// end and by the end of the first run of files the second batch writes.
constexpr int kShots = 4400;
constexpr int kFirstBatch = 1024;

class IndexerBulkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp.isValid());
    root = tmp.path() + "/Photos";
    std::vector<QByteArray> looks;
    for (int i = 0; i < 6; ++i) {
      fixtures::Exif exif;
      exif.dateTimeOriginal = QStringLiteral("2024:0%1:1%2 10:00:0%3").arg(1 + i % 3).arg(i).arg(i);
      if (i % 2 == 0) exif.model = QStringLiteral("EOS R%1").arg(i);
      looks.push_back(fixtures::jpeg(16, 12, exif));
    }
    const QByteArray png = fixtures::pngClaiming(32, 24);
    int written = 0;
    for (int i = 0; i < kShots; ++i) {
      const QString base = root + QStringLiteral("/%1/f%2").arg(i / 1000).arg(i, 5, 10, QChar('0'));
      ASSERT_TRUE(fixtures::writeFile(base + ".jpg", looks[size_t(i) % looks.size()]));
      ++written;
      // In path order the twin follows its JPEG; one of them is the first file after the first
      // batch, another the first file of the second batch's second run.
      if (i % 9 == 0 || written == kFirstBatch || written == 2 * kFirstBatch) {
        ASSERT_TRUE(fixtures::writeFile(base + ".png", png));
        ++written;
      }
    }
  }

  // What a scan leaves of every file and stack, and the index's schema (indexes, triggers).
  static std::string contents(Database& db) {
    const auto rows = [&db](const char* sql) {
      std::string text;
      auto st = db.reader().prepare(sql);
      while (st.step()) {
        for (int c = 0; c < 7; ++c) text += st.optText(c).value_or("∅") + "|";
        text += "\n";
      }
      return text;
    };
    return rows("SELECT path, stack_id, live_photo_pair_path, display_sort, stack_has_raw, capture_month, camera_model "
                "FROM files ORDER BY path") +
           rows("SELECT stack_id, group_key, display_path, raw_path, live_video_path, sort_time, online FROM stacks "
                "ORDER BY stack_id") +
           schema(db);
  }
  static std::string schema(Database& db) {
    std::string text;
    auto st = db.reader().prepare("SELECT type, name, sql FROM sqlite_master WHERE sql IS NOT NULL ORDER BY name");
    while (st.step()) text += st.text(0) + " " + st.text(1) + ": " + st.text(2) + "\n";
    return text;
  }
  // The first line where two contents differ, empty when they are the same.
  static std::string firstDifference(const std::string& a, const std::string& b) {
    size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
    if (at == a.size() && at == b.size()) return {};
    const auto line = [at](const std::string& text) {
      const size_t start = text.rfind('\n', at == 0 ? 0 : at - 1);
      const size_t from = start == std::string::npos ? 0 : start + 1;
      return text.substr(from, text.find('\n', from) - from);
    };
    return line(a) + "\n   vs\n" + line(b);
  }
  static std::string integrity(Database& db) {
    auto st = db.reader().prepare("PRAGMA integrity_check");
    return st.step() ? st.text(0) : "";
  }

  // The same files written one batch at a time into indexes that stay (as the watcher does).
  std::string filewise() {
    Database other((tmp.path() + "/filewise.sqlite").toStdString());
    Indexer indexer(other, (tmp.path() + "/service").toStdString());
    indexer.registerRoot(root.toStdString(), "custom", "");
    std::vector<std::string> paths;
    for (const QString& folder : QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
      for (const QString& name : QDir(root + "/" + folder).entryList(QDir::Files)) {
        paths.push_back((root + "/" + folder + "/" + name).toStdString());
      }
    }
    indexer.indexPaths(paths);
    return contents(other);
  }

  QTemporaryDir tmp;
  QString root;
};

TEST_F(IndexerBulkTest, ANewRootWrittenInBulkEndsAsAFileByFileWrite) {
  Database db((tmp.path() + "/index.sqlite").toStdString());
  const std::string before = schema(db);
  Indexer indexer(db, (tmp.path() + "/service").toStdString());
  const IndexSummary summary = indexer.scanRoot(root.toStdString(), nullptr);
  EXPECT_GT(summary.added, kFirstBatch);
  EXPECT_EQ(summary.unreadable, 0);
  EXPECT_EQ(schema(db), before);
  EXPECT_EQ(integrity(db), "ok");
  EXPECT_EQ(firstDifference(contents(db), filewise()), "");
  // The gallery and the duplicate search read an index by name; every stack has its display file.
  auto sized = db.reader().prepare("SELECT count(*) FROM files INDEXED BY files_size WHERE online = 1");
  ASSERT_TRUE(sized.step());
  EXPECT_EQ(sized.int64(0), summary.added);
  auto displays = db.reader().prepare("SELECT count(*) FROM files WHERE online = 1 AND display_sort IS NOT NULL");
  ASSERT_TRUE(displays.step());
  auto stacks = db.reader().prepare("SELECT count(*) FROM stacks");
  ASSERT_TRUE(stacks.step());
  EXPECT_EQ(displays.int64(0), stacks.int64(0));
}

// A file slow to read (a slow disk) does not hold the batch's transaction, and with it every
// other write, until it is read: the batch ends before it, and the next one goes on from there.
TEST_F(IndexerBulkTest, AFileSlowToReadEndsItsBatchEarlyAndTheScanEndsTheSame) {
  Database db((tmp.path() + "/index.sqlite").toStdString());
  Indexer indexer(db, (tmp.path() + "/service").toStdString());
  // In the second batch's third run of files.
  MediaProbe::slowReadsForTest("/2/f02500.jpg", std::chrono::milliseconds(1500));
  const IndexSummary summary = indexer.scanRoot(root.toStdString(), nullptr);
  MediaProbe::slowReadsForTest("", {});
  EXPECT_EQ(summary.unreadable, 0);
  EXPECT_EQ(summary.batches, 3) << "the second (and last) batch ends early once";
  EXPECT_EQ(integrity(db), "ok");
  EXPECT_EQ(firstDifference(contents(db), filewise()), "");
}

// A request that waits to write gets in after the run of files the scan's batch is writing,
// not after the whole batch; the scan goes on in more batches and ends the same.
TEST_F(IndexerBulkTest, RequestsWaitingToWriteEndTheScansBatchesEarlyAndTheScanEndsTheSame) {
  Database db((tmp.path() + "/index.sqlite").toStdString());
  db.write([](Connection& c) { c.exec("CREATE TABLE requests (n INTEGER)"); });
  IndexSummary summary;
  std::atomic<bool> done{false};
  std::thread scan([&] {
    ThreadPriority::markBackground();
    Indexer indexer(db, (tmp.path() + "/service").toStdString());
    summary = indexer.scanRoot(root.toStdString(), nullptr);
    done = true;
  });
  int requests = 0;
  while (!done) {
    db.write([](Connection& c) { c.exec("INSERT INTO requests VALUES (1)"); });
    ++requests;
  }
  scan.join();
  EXPECT_GT(requests, 0);
  EXPECT_GT(summary.batches, 2) << "the second batch (four runs of files) ends early";
  EXPECT_EQ(summary.added, summary.seen);
  EXPECT_EQ(integrity(db), "ok");
  std::string written = contents(db);
  // The schemas differ by the requests' own table.
  const std::string own = "table requests: CREATE TABLE requests (n INTEGER)\n";
  ASSERT_NE(written.find(own), std::string::npos);
  written.erase(written.find(own), own.size());
  EXPECT_EQ(firstDifference(written, filewise()), "");
}

TEST_F(IndexerBulkTest, AStopInTheMiddleLeavesEveryIndexAndTheNextScanFinishes) {
  Database db((tmp.path() + "/index.sqlite").toStdString());
  const std::string before = schema(db);
  {
    Indexer indexer(db, (tmp.path() + "/service").toStdString());
    Job job("scan-1", "scan", nlohmann::json::object());
    // Stopped as soon as the first batch is in: the second is then read or written.
    std::atomic<bool> done{false};
    std::thread stopper([&] {
      const auto held = [&db] {
        auto st = db.reader().prepare("SELECT count(*) FROM files");
        return st.step() ? st.int64(0) : 0;
      };
      while (!done && held() == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
      job.requestStop();
    });
    indexer.scanRoot(root.toStdString(), &job);
    done = true;
    stopper.join();
  }
  EXPECT_EQ(schema(db), before);
  EXPECT_EQ(integrity(db), "ok");
  {
    auto unstacked = db.reader().prepare(
        "SELECT count(*) FROM files WHERE NOT EXISTS (SELECT 1 FROM stacks s WHERE s.stack_id = files.stack_id)");
    ASSERT_TRUE(unstacked.step());
    EXPECT_EQ(unstacked.int64(0), 0) << "files without their stack";
  }

  Indexer indexer(db, (tmp.path() + "/service").toStdString());
  const IndexSummary again = indexer.scanRoot(root.toStdString(), nullptr);
  EXPECT_EQ(again.unchanged + again.added, again.seen);
  EXPECT_EQ(integrity(db), "ok");
  EXPECT_EQ(firstDifference(contents(db), filewise()), "");
}

}  // namespace
