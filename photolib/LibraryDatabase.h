#pragma once

#include <QString>

#include <optional>
#include <stdexcept>

struct sqlite3;
struct sqlite3_stmt;

namespace photolib {

// A failed SQLite call, with SQLite's primary result code (SQLITE_FULL, SQLITE_BUSY …).
class DatabaseError : public std::runtime_error {
 public:
  DatabaseError(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};

// One prepared statement of the library's database; values are bound, never put into SQL.
class SqlQuery {
 public:
  SqlQuery(sqlite3* db, const char* sql);
  ~SqlQuery();
  SqlQuery(const SqlQuery&) = delete;
  SqlQuery& operator=(const SqlQuery&) = delete;

  SqlQuery& bind(int index, qint64 value);
  SqlQuery& bind(int index, double value);
  SqlQuery& bind(int index, const QString& value);
  SqlQuery& bind(int index, const std::optional<double>& value);
  SqlQuery& bindNull(int index);

  bool next();  // false when there are no more rows
  void exec();
  void reset();

  bool isNull(int column) const;
  qint64 integer(int column) const;
  double real(int column) const;
  QString text(int column) const;
  std::optional<double> optionalReal(int column) const;

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

// A connection to database/Photos.sqlite: WAL, full sync (a committed change block survives
// a power cut), foreign keys on, waiting up to 10 s for a lock another process holds.
class LibraryDatabase {
 public:
  static constexpr int kSchemaVersion = 1;

  // Throws DatabaseError. create: make the file and the schema when missing.
  LibraryDatabase(const QString& path, bool create);
  ~LibraryDatabase();
  LibraryDatabase(const LibraryDatabase&) = delete;
  LibraryDatabase& operator=(const LibraryDatabase&) = delete;

  void exec(const char* sql);
  SqlQuery query(const char* sql) { return SqlQuery(db_, sql); }
  qint64 lastInsertId() const;
  int changes() const;

  std::optional<QString> meta(const QString& key);
  void setMeta(const QString& key, const QString& value);

 private:
  void migrate();

  sqlite3* db_ = nullptr;
};

}  // namespace photolib
