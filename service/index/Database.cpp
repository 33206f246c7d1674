#include "index/Database.h"

#include "index/Schema.h"

#include "base/ThreadPriority.h"

#include <sys/stat.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace orvane {

namespace {

constexpr auto kCheckpointLull = std::chrono::milliseconds(500);
// Pages a commit may leave in the WAL before it copies them itself: a backstop for a long
// burst of batches, as the checkpointer's copy waits for a lull.
constexpr int kAutoCheckpointPages = 16384;
// A WAL emptied by a checkpoint is cut back to this size instead of keeping its largest.
constexpr std::int64_t kJournalSizeLimit = std::int64_t{64} << 20;
constexpr int kReaderCacheKiB = 512;

[[noreturn]] void fail(sqlite3* db, std::string_view what) {
  throw DatabaseError(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "no connection"),
                      db ? sqlite3_extended_errcode(db) : SQLITE_ERROR);
}

}  // namespace

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
  if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr) != SQLITE_OK) {
    fail(db, "prepare");
  }
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

Statement::Statement(Statement&& other) noexcept : db_(other.db_), stmt_(other.stmt_) {
  other.stmt_ = nullptr;
}

Statement& Statement::bind(int index, std::int64_t value) {
  if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) fail(db_, "bind");
  return *this;
}

Statement& Statement::bind(int index, double value) {
  if (sqlite3_bind_double(stmt_, index, value) != SQLITE_OK) fail(db_, "bind");
  return *this;
}

Statement& Statement::bind(int index, std::string_view value) {
  if (sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT) != SQLITE_OK) {
    fail(db_, "bind");
  }
  return *this;
}

Statement& Statement::bindKept(int index, std::string_view value) {
  if (sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()), SQLITE_STATIC) != SQLITE_OK) {
    fail(db_, "bind");
  }
  return *this;
}

Statement& Statement::bindNull(int index) {
  if (sqlite3_bind_null(stmt_, index) != SQLITE_OK) fail(db_, "bind");
  return *this;
}

bool Statement::step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  fail(db_, "step");
}

void Statement::run() {
  while (step()) {
  }
}

void Statement::reset() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

bool Statement::isNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }
std::int64_t Statement::int64(int column) const { return sqlite3_column_int64(stmt_, column); }
double Statement::real(int column) const { return sqlite3_column_double(stmt_, column); }

std::string Statement::text(int column) const {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(stmt_, column))) : std::string();
}

std::string_view Statement::view(int column) const {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  return p ? std::string_view(p, static_cast<size_t>(sqlite3_column_bytes(stmt_, column))) : std::string_view();
}

std::optional<std::string> Statement::optText(int column) const {
  if (isNull(column)) return std::nullopt;
  return text(column);
}

std::optional<double> Statement::optReal(int column) const {
  if (isNull(column)) return std::nullopt;
  return real(column);
}

std::optional<std::int64_t> Statement::optInt64(int column) const {
  if (isNull(column)) return std::nullopt;
  return int64(column);
}

Connection::Connection(const std::string& path, bool readOnly) {
  const int flags = (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) |
                    SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
    std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    db_ = nullptr;
    throw DatabaseError("open " + path + ": " + message);
  }
  sqlite3_busy_timeout(db_, 5000);
  // The last connection to close would copy the whole write-ahead log into the index first
  // (a second or more after a large scan), holding up the service's end; the next start's
  // checkpoints copy it instead.
  sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  if (!readOnly) {
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA synchronous=NORMAL");
    // Statement journals of upserts inside a batch's transaction stay in memory; on disk they
    // cost a system call per page and were most of a first scan's time.
    exec("PRAGMA temp_store=MEMORY");
    exec("PRAGMA journal_size_limit=" + std::to_string(kJournalSizeLimit));
    exec("PRAGMA cache_size=" + std::to_string(-Database::kWriterCacheKiB));
  } else {
    // Every request thread keeps a reader: at SQLite's default of 2 MB each, a crowd of
    // clients held hundreds of MB of pages the system's file cache holds anyway.
    exec("PRAGMA cache_size=" + std::to_string(-kReaderCacheKiB));
  }
  exec("PRAGMA foreign_keys=ON");
}

Connection::~Connection() { sqlite3_close_v2(db_); }

void Connection::exec(std::string_view sql) {
  std::string text(sql);
  char* error = nullptr;
  if (sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::string message = error ? error : "unknown";
    sqlite3_free(error);
    throw DatabaseError("exec: " + message, sqlite3_extended_errcode(db_));
  }
}

std::int64_t Connection::lastInsertId() const { return sqlite3_last_insert_rowid(db_); }
int Connection::changes() const { return sqlite3_changes(db_); }

Database::Database(std::string path, std::int64_t walTruncateBytes)
    : path_(std::move(path)), walTruncateBytes_(walTruncateBytes) {
  // Memory statistics take a global mutex on every allocation, which the scan's threads
  // would contend for; nothing reads them.
  static std::once_flag configured;
  std::call_once(configured, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
  writer_ = std::make_unique<Connection>(path_, false);
  migrate();
  writer_->exec("PRAGMA wal_autocheckpoint=" + std::to_string(kAutoCheckpointPages));
  checkpointer_ = std::thread([this] { runCheckpoints(); });
}

Database::~Database() {
  {
    std::lock_guard lock(checkpointMutex_);
    stopping_ = true;
  }
  checkpointWake_.notify_all();
  {
    // A copy under way ends at its next page; what it leaves, the next start copies.
    std::lock_guard lock(copyingMutex_);
    cutShort_ = true;
    if (copying_) sqlite3_interrupt(copying_);
  }
  if (checkpointer_.joinable()) checkpointer_.join();
}

void Database::runCheckpoints() {
  std::unique_ptr<Connection> connection;
  std::unique_lock lock(checkpointMutex_);
  for (;;) {
    checkpointWake_.wait(lock, [this] { return checkpointDue_ || stopping_; });
    // A copy running beside a scan's writes slows them down as much as copying inside
    // them, and takes the copy away from the commit that would make it: wait until no
    // write is open and none has ended for a moment.
    while (!stopping_ && (checkpointDue_ || writing_)) {
      checkpointDue_ = false;
      checkpointWake_.wait_for(lock, kCheckpointLull, [this] { return checkpointDue_ || stopping_; });
    }
    if (stopping_) return;
    lock.unlock();
    try {
      if (!connection) connection = std::make_unique<Connection>(path_, false);
      {
        std::lock_guard copying(copyingMutex_);
        if (cutShort_) return;
        copying_ = connection->handle();
      }
      // Passive: it never blocks the writer or a reader; what it cannot copy now, the round
      // after the next commit copies.
      sqlite3_wal_checkpoint_v2(connection->handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
      std::lock_guard copying(copyingMutex_);
      copying_ = nullptr;
    } catch (const DatabaseError&) {
      // The next commit asks again.
    }
    lock.lock();
  }
}

void Database::write(const std::function<void(Connection&)>& fn, Abandon abandon, LogCopy copy, const void* owner) {
  std::unique_lock lock(writeMutex_, std::try_to_lock);
  if (!lock.owns_lock()) {
    // A request that has to wait is seen by a long job's batch, which ends at its next run of
    // files to let it in.
    const bool request = !ThreadPriority::isBackground();
    if (request) ++requestsWaiting_;
    lock.lock();
    if (request) --requestsWaiting_;
  }
  // Open from here until the write ends, however it ends.
  struct Open {
    Database& db;
    bool committed = false;
    explicit Open(Database& d) : db(d) {
      const std::lock_guard guard(db.checkpointMutex_);
      db.writing_ = true;
    }
    ~Open() {
      {
        const std::lock_guard guard(db.checkpointMutex_);
        db.writing_ = false;
        db.checkpointDue_ = db.checkpointDue_ || committed;
      }
      if (committed) db.checkpointWake_.notify_one();
    }
  } open(*this);
  struct Abandonable {
    Database& db;
    explicit Abandonable(Database& d, bool on, const void* owner) : db(d) {
      const std::lock_guard guard(db.abandonMutex_);
      db.abandonable_ = on;
      db.abandonableOwner_ = owner;
    }
    // Cleared before the write lock goes: an interrupt meant for this write never reaches
    // the next one. (One that lands between statements is dropped by SQLite.)
    ~Abandonable() {
      const std::lock_guard guard(db.abandonMutex_);
      db.abandonable_ = false;
      db.abandonableOwner_ = nullptr;
    }
  } abandonable(*this, abandon == Abandon::onInterrupt, owner);
  // The commit's own copy is turned off for this write only, however it ends.
  struct CopyAtCommit {
    sqlite3* db;
    bool deferred;
    ~CopyAtCommit() {
      if (deferred) sqlite3_wal_autocheckpoint(db, kAutoCheckpointPages);
    }
  } copyAtCommit{writer_->handle(), copy == LogCopy::atLull};
  if (copyAtCommit.deferred) sqlite3_wal_autocheckpoint(writer_->handle(), 0);
  writer_->exec("BEGIN IMMEDIATE");
  // Counted once the transaction has ended, so that a reader that took the figure before its
  // read saw every write the figure counts.
  struct Counted {
    std::atomic<std::uint64_t>& writes;
    ~Counted() { writes.fetch_add(1, std::memory_order_release); }
  } counted{writes_};
  try {
    fn(*writer_);
    writer_->exec("COMMIT");
  } catch (...) {
    // A full disk or an I/O error may have rolled the transaction back already; then there
    // is nothing to undo, and the error to report is the one that got us here.
    if (!sqlite3_get_autocommit(writer_->handle())) sqlite3_exec(writer_->handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
  // A write that leaves the copy to the lull does not empty a long log either: that waits for
  // every reader of an old snapshot and copies the whole log, a second after a first scan of
  // 100,000 photos, which fell on the scan's own closing write.
  if (!copyAtCommit.deferred) truncateLongWal();
  open.committed = true;
}

void Database::interruptAbandonable(const void* owner) {
  const std::lock_guard guard(abandonMutex_);
  if (abandonable_ && (owner == nullptr || owner == abandonableOwner_)) sqlite3_interrupt(writer_->handle());
}

void Database::truncateLongWal() {
  struct stat wal {};
  if (::stat((path_ + "-wal").c_str(), &wal) != 0 || wal.st_size <= walTruncateBytes_) return;
  // Waits (the busy timeout) for readers of old snapshots; new ones read the main file.
  sqlite3_wal_checkpoint_v2(writer_->handle(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
}

Connection& Database::reader() {
  // One read connection per thread and database, closed by the thread's next new connection
  // once its database is gone.
  struct Reader {
    std::weak_ptr<const char> database;
    std::unique_ptr<Connection> connection;
  };
  thread_local std::unordered_map<const char*, Reader> readers;
  if (const auto it = readers.find(alive_.get()); it != readers.end() && !it->second.database.expired()) {
    return *it->second.connection;
  }
  std::erase_if(readers, [](const auto& entry) { return entry.second.database.expired(); });
  Reader& slot = readers[alive_.get()];
  slot.database = alive_;
  slot.connection = std::make_unique<Connection>(path_, true);
  return *slot.connection;
}

int Database::schemaVersion() {
  std::lock_guard lock(writeMutex_);
  auto st = writer_->prepare("PRAGMA user_version");
  st.step();
  return static_cast<int>(st.int64(0));
}

void Database::migrate() {
  const auto& steps = schemaSteps();
  int version = schemaVersion();
  while (version < static_cast<int>(steps.size())) {
    write([&](Connection& db) {
      db.exec(steps[static_cast<size_t>(version)]);
      db.exec("PRAGMA user_version=" + std::to_string(version + 1));
    });
    ++version;
  }
}

}  // namespace orvane
