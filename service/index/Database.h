#pragma once

#include <sqlite3.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace orvane {

class DatabaseError : public std::runtime_error {
 public:
  explicit DatabaseError(const std::string& what, int code = SQLITE_ERROR) : std::runtime_error(what), code_(code) {}
  // SQLite's extended result code.
  int code() const { return code_; }
  // The disk (or the database's size limit) is full: the same write may succeed once there is room.
  bool isDiskFull() const { return (code_ & 0xff) == SQLITE_FULL; }

 private:
  int code_;
};

// One prepared statement. Values are always bound, never spliced into SQL text.
class Statement {
 public:
  Statement(sqlite3* db, std::string_view sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  Statement(Statement&& other) noexcept;

  Statement& bind(int index, std::int64_t value);
  Statement& bind(int index, int value) { return bind(index, static_cast<std::int64_t>(value)); }
  Statement& bind(int index, double value);
  Statement& bind(int index, std::string_view value);
  Statement& bind(int index, const char* value) { return bind(index, std::string_view(value)); }
  Statement& bind(int index, const std::string& value) { return bind(index, std::string_view(value)); }
  Statement& bindNull(int index);
  // Bound without a copy, for rows written by the thousand: the text must stay as it is until
  // the statement is stepped and reset.
  Statement& bindKept(int index, std::string_view value);
  Statement& bindKept(int index, const std::string& value) { return bindKept(index, std::string_view(value)); }
  Statement& bindKept(int index, const std::optional<std::string>& value) {
    return value ? bindKept(index, std::string_view(*value)) : bindNull(index);
  }
  template <class T>
  Statement& bind(int index, const std::optional<T>& value) {
    return value ? bind(index, *value) : bindNull(index);
  }

  // Advances to the next row; false when done.
  bool step();
  // Runs a statement that returns no rows.
  void run();
  void reset();

  bool isNull(int column) const;
  std::int64_t int64(int column) const;
  double real(int column) const;
  std::string text(int column) const;
  // The text without a copy; valid until the next step() or reset().
  std::string_view view(int column) const;
  std::optional<std::string> optText(int column) const;
  std::optional<double> optReal(int column) const;
  std::optional<std::int64_t> optInt64(int column) const;

 private:
  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
};

// A connection to the index. The service keeps one writer, guarded by a mutex, and one
// reader per thread, so that pages and statistics never wait behind a scan's batch (WAL).
class Connection {
 public:
  explicit Connection(const std::string& path, bool readOnly);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  sqlite3* handle() const { return db_; }
  Statement prepare(std::string_view sql) { return Statement(db_, sql); }
  void exec(std::string_view sql);
  std::int64_t lastInsertId() const;
  int changes() const;

 private:
  sqlite3* db_ = nullptr;
};

// Reads of one reply see one state of the index, also while a scan's batch lands.
class ReadTransaction {
 public:
  explicit ReadTransaction(Connection& db) : db_(db) { db_.exec("BEGIN"); }
  ~ReadTransaction() {
    try {
      db_.exec("COMMIT");
    } catch (const DatabaseError&) {
      // A read transaction has nothing to lose; the next BEGIN starts clean.
    }
  }
  ReadTransaction(const ReadTransaction&) = delete;
  ReadTransaction& operator=(const ReadTransaction&) = delete;

 private:
  Connection& db_;
};

// Committed pages are copied from the WAL into the main file (checkpoint) by a thread of the
// database once the writer pauses, so a scan's batches do not wait for that copy and its fsyncs.
// Readers that never pause would keep the WAL from starting over: once it passes
// walTruncateBytes, a write waits for the readers of old snapshots and empties it.
class Database {
 public:
  static constexpr std::int64_t kWalTruncateBytes = std::int64_t{128} << 20;
  // The writer's page cache. A scan's batch touches pages all over the files table's indexes;
  // with SQLite's default 2 MB they were read back from the OS and written again for every
  // batch, most of a first scan's time at 100,000 photos.
  static constexpr int kWriterCacheKiB = 64 << 10;

  explicit Database(std::string path, std::int64_t walTruncateBytes = kWalTruncateBytes);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  const std::string& path() const { return path_; }

  // Whether interruptAbandonable() may cut a write short.
  enum class Abandon { never, onInterrupt };

  // Whether the commit itself copies a long log into the index (the backstop for a burst of
  // writes), or leaves it all to the copying thread's next lull: a large batch whose copy
  // would hold up the writing that follows it. The next write that copies at its commit keeps
  // the log bounded by walTruncateBytes.
  enum class LogCopy { atCommitWhenLong, atLull };

  // Runs fn inside one write transaction; rolls back when fn throws. An abandonable write
  // belongs to `owner` (its writer: several write the one database).
  void write(const std::function<void(Connection&)>& fn, Abandon abandon = Abandon::never,
             LogCopy copy = LogCopy::atCommitWhenLong, const void* owner = nullptr);
  // Cuts short the abandonable write under way, from any thread, when it is `owner`'s (any
  // owner's without one): a statement it runs fails with SQLITE_INTERRUPT and its transaction
  // rolls back, or, once committed, the copy of the log into the index that may follow the
  // commit ends early (the next one goes on with it). Any other write is left alone.
  void interruptAbandonable(const void* owner = nullptr);
  // A read connection owned by the calling thread.
  Connection& reader();
  // Whether a write of a request (not of background work) waits for the writer: a long job
  // ends its batch early to let it in.
  bool requestsWaiting() const { return requestsWaiting_.load(std::memory_order_relaxed) > 0; }
  // How many writes have ended, committed or not. The service alone writes its index: an
  // answer read after this figure still holds while the figure stays the same.
  std::uint64_t writes() const { return writes_.load(std::memory_order_acquire); }

  // The schema version: how many steps of the schema list have been applied.
  int schemaVersion();

 private:
  void migrate();
  void runCheckpoints();
  // Called with the write lock held, after a commit.
  void truncateLongWal();

  std::string path_;
  // Alive as long as this database: a thread's read connection is this database's own, not
  // that of an earlier one at the same path (whose file may have been deleted since).
  std::shared_ptr<const char> alive_ = std::make_shared<const char>('\0');
  std::int64_t walTruncateBytes_;
  std::mutex writeMutex_;
  std::atomic<int> requestsWaiting_{0};
  std::atomic<std::uint64_t> writes_{0};
  std::unique_ptr<Connection> writer_;
  std::mutex abandonMutex_;
  bool abandonable_ = false;  // guarded by abandonMutex_
  const void* abandonableOwner_ = nullptr;  // guarded by abandonMutex_

  std::mutex checkpointMutex_;
  std::condition_variable checkpointWake_;
  bool checkpointDue_ = false;
  bool writing_ = false;  // a write transaction is open
  bool stopping_ = false;
  // The checkpointer's connection while it copies, so that the end of the service can cut
  // the copy short.
  std::mutex copyingMutex_;
  sqlite3* copying_ = nullptr;
  bool cutShort_ = false;
  std::thread checkpointer_;
};

}  // namespace orvane
