/*
 * Wraps an SQLite connection and its prepared statements, turning a failure to open, prepare, bind
 * or step into a DatabaseError. The constructor configures the connection and then runs migrate(),
 * so later code finds the schema in place. A statement is bound from index 1, stepped with next()
 * and read from column 0; reset() comes before binding it again.
 */
#include "LibraryDatabase.h"

#include <sqlite3.h>

namespace photolib {

namespace {

// The low byte of an extended code is the primary one: 2067, a unique constraint, becomes 19,
// SQLITE_CONSTRAINT.
[[noreturn]] void fail(sqlite3* db, int code, const char* what) {
  throw DatabaseError(code & 0xff, std::string(what) + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(code)));
}

void check(sqlite3* db, int code, const char* what) {
  if (code != SQLITE_OK) fail(db, code, what);
}

// AUTOINCREMENT never hands out a seq again, even after deletions, so seq keeps the order of
// adding. Deleting an asset takes its resource rows along through the cascade, and the unique
// rel_path keeps two rows from claiming one file.
constexpr const char* kSchema = R"sql(
CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE asset (
  seq            INTEGER PRIMARY KEY AUTOINCREMENT,
  local_id       TEXT NOT NULL UNIQUE,
  media_type     INTEGER NOT NULL,
  media_subtypes INTEGER NOT NULL DEFAULT 0,
  pixel_width    INTEGER NOT NULL DEFAULT 0,
  pixel_height   INTEGER NOT NULL DEFAULT 0,
  duration       REAL NOT NULL DEFAULT 0,
  creation_date  REAL,
  latitude       REAL,
  longitude      REAL,
  is_favorite    INTEGER NOT NULL DEFAULT 0,
  added_date     REAL NOT NULL,
  creator_client TEXT,
  trashed_date   REAL
);
CREATE INDEX asset_by_creation ON asset (creation_date);
CREATE TABLE resource (
  asset_seq         INTEGER NOT NULL REFERENCES asset (seq) ON DELETE CASCADE,
  ordinal           INTEGER NOT NULL,
  type              INTEGER NOT NULL,
  original_filename TEXT NOT NULL,
  pixel_width       INTEGER NOT NULL DEFAULT 0,
  pixel_height      INTEGER NOT NULL DEFAULT 0,
  uti               TEXT NOT NULL,
  byte_size         INTEGER NOT NULL,
  sha256            TEXT NOT NULL,
  rel_path          TEXT NOT NULL UNIQUE,
  PRIMARY KEY (asset_seq, ordinal)
);
)sql";

}  // namespace

SqlQuery::SqlQuery(sqlite3* db, const char* sql) : db_(db) {
  check(db, sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr), "prepare");
}

SqlQuery::~SqlQuery() { sqlite3_finalize(stmt_); }

SqlQuery& SqlQuery::bind(int index, qint64 value) {
  check(db_, sqlite3_bind_int64(stmt_, index, value), "bind");
  return *this;
}

SqlQuery& SqlQuery::bind(int index, double value) {
  check(db_, sqlite3_bind_double(stmt_, index, value), "bind");
  return *this;
}

SqlQuery& SqlQuery::bind(int index, const QString& value) {
  const QByteArray utf8 = value.toUtf8();
  // SQLITE_TRANSIENT makes SQLite take its own copy, which it needs because utf8 is gone when this
  // method returns.
  check(db_, sqlite3_bind_text(stmt_, index, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT), "bind");
  return *this;
}

SqlQuery& SqlQuery::bind(int index, const std::optional<double>& value) {
  return value ? bind(index, *value) : bindNull(index);
}

SqlQuery& SqlQuery::bindNull(int index) {
  check(db_, sqlite3_bind_null(stmt_, index), "bind");
  return *this;
}

// Anything but a row or the end throws, including a lock that outlasted the busy timeout, so false
// really means that the rows are finished.
bool SqlQuery::next() {
  const int code = sqlite3_step(stmt_);
  if (code == SQLITE_ROW) return true;
  if (code == SQLITE_DONE) return false;
  fail(db_, code, "step");
}

void SqlQuery::exec() {
  while (next()) {
  }
}

// Binding to a statement that was stepped and not reset fails with SQLITE_MISUSE. Clearing the
// bindings makes a parameter that is not bound again NULL, not the value of the previous round.
void SqlQuery::reset() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

bool SqlQuery::isNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }
qint64 SqlQuery::integer(int column) const { return sqlite3_column_int64(stmt_, column); }
double SqlQuery::real(int column) const { return sqlite3_column_double(stmt_, column); }

QString SqlQuery::text(int column) const {
  // Fetched before the byte count, so that the count is for the UTF-8 form. A NULL column gives an
  // empty string; isNull() tells the two apart.
  const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  return QString::fromUtf8(data, sqlite3_column_bytes(stmt_, column));
}

std::optional<double> SqlQuery::optionalReal(int column) const {
  if (isNull(column)) return std::nullopt;
  return real(column);
}

LibraryDatabase::LibraryDatabase(const QString& path, bool create) {
  // NOMUTEX turns off SQLite's own locking of the connection, so callers must keep two threads
  // from using it at once.
  const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOMUTEX;
  const int opened = sqlite3_open_v2(path.toUtf8().constData(), &db_, flags, nullptr);
  if (opened != SQLITE_OK) {
    const std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(opened);
    // SQLite usually hands out a handle even when opening fails. It must be closed here, since the
    // destructor does not run after a throwing constructor.
    sqlite3_close(db_);
    db_ = nullptr;
    throw DatabaseError(opened & 0xff, "open: " + message);
  }
  sqlite3_extended_result_codes(db_, 0);
  sqlite3_busy_timeout(db_, 10000);
  exec("PRAGMA journal_mode=WAL");
  exec("PRAGMA synchronous=FULL");
  // SQLite keeps this setting per connection; without it, deleting an asset would leave its
  // resource rows behind.
  exec("PRAGMA foreign_keys=ON");
  // Whole-library fetches read every row: through the page map, not a system call a page.
  exec("PRAGMA mmap_size=1073741824");
  // A negative size counts KiB, so this is 32 MiB.
  exec("PRAGMA cache_size=-32768");
  migrate();
}

// If a statement is still open, sqlite3_close_v2 puts off the real closing until it is finalized.
LibraryDatabase::~LibraryDatabase() { sqlite3_close_v2(db_); }

void LibraryDatabase::exec(const char* sql) {
  char* message = nullptr;
  const int code = sqlite3_exec(db_, sql, nullptr, nullptr, &message);
  if (code != SQLITE_OK) {
    const std::string text = message ? message : sqlite3_errstr(code);
    sqlite3_free(message);
    throw DatabaseError(code & 0xff, std::string("exec: ") + text);
  }
}

qint64 LibraryDatabase::lastInsertId() const { return sqlite3_last_insert_rowid(db_); }
int LibraryDatabase::changes() const { return sqlite3_changes(db_); }

std::optional<QString> LibraryDatabase::meta(const QString& key) {
  SqlQuery select = query("SELECT value FROM meta WHERE key = ?");
  select.bind(1, key);
  if (!select.next()) return std::nullopt;
  return select.text(0);
}

void LibraryDatabase::setMeta(const QString& key, const QString& value) {
  query("INSERT INTO meta (key, value) VALUES (?, ?) ON CONFLICT (key) DO UPDATE SET value = excluded.value")
      .bind(1, key)
      .bind(2, value)
      .exec();
}

// Creates the schema in a database whose user_version is still 0. One at the current version
// returns without taking the write lock, and a higher version is refused before anything is
// changed.
void LibraryDatabase::migrate() {
  SqlQuery version = query("PRAGMA user_version");
  version.next();
  const qint64 current = version.integer(0);
  if (current == kSchemaVersion) return;
  if (current > kSchemaVersion) {
    throw DatabaseError(SQLITE_ERROR, "the library was made by a newer version (schema " + std::to_string(current) + ")");
  }
  // IMMEDIATE takes the write lock at once, so of two processes creating the library the second
  // waits and then finds the version set.
  exec("BEGIN IMMEDIATE");
  try {
    // Another process may have made it while this one waited for the lock.
    SqlQuery again = query("PRAGMA user_version");
    again.next();
    if (again.integer(0) == 0) {
      exec(kSchema);
      // The version is part of the same transaction as the tables, so a crash leaves both or
      // neither.
      exec(("PRAGMA user_version=" + std::to_string(kSchemaVersion)).c_str());
    }
    exec("COMMIT");
  } catch (...) {
    exec("ROLLBACK");
    throw;
  }
}

}  // namespace photolib
