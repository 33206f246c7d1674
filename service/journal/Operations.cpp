#include "journal/Operations.h"

#include "content/ContentHashes.h"

#include <sys/stat.h>

#include <ctime>
#include <random>

namespace orvane {

std::string Operations::newId(const std::string& kind) {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
  std::random_device random;
  char tail[16];
  std::snprintf(tail, sizeof tail, "%08x", static_cast<unsigned>(random()));
  return kind + "-" + stamp + "-" + tail;
}

std::string Operations::now() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &tm);
  return text;
}

namespace {

constexpr const char* kInsertEntry =
    "INSERT INTO operation_entries (op_id, seq, file_path, index_path, trash_path, info_path, status, error, "
    "write_mode, source_path, changed_tags, size, mtime_ns, ctime_ns, before_values) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
// The write mode too: a file that could not be written is settled as an index change alone,
// which is what its undo then takes back.
constexpr const char* kUpdateEntry =
    "UPDATE operation_entries SET file_path = ?, index_path = ?, trash_path = ?, info_path = ?, status = ?, "
    "error = ?, write_mode = ?, size = ?, mtime_ns = ?, ctime_ns = ?, before_values = ? "
    "WHERE op_id = ? AND seq = ?";

void insertEntry(Statement& insert, const std::string& opId, std::size_t seq, const OperationEntry& e) {
  insert.reset();
  insert.bind(1, opId)
      .bind(2, static_cast<std::int64_t>(seq))
      .bind(3, e.filePath)
      .bind(4, e.indexPath)
      .bind(5, e.trashPath)
      .bind(6, e.infoPath)
      .bind(7, e.status)
      .bind(8, e.error)
      .bind(9, e.writeMode)
      .bind(10, e.sourcePath)
      .bind(11, e.changedTags)
      .bind(12, e.size)
      .bind(13, e.mtimeNs)
      .bind(14, e.ctimeNs)
      .bind(15, e.beforeValues)
      .run();
}

void updateEntryWith(Statement& update, const std::string& opId, std::size_t seq, const OperationEntry& e) {
  update.reset();
  update.bind(1, e.filePath)
      .bind(2, e.indexPath)
      .bind(3, e.trashPath)
      .bind(4, e.infoPath)
      .bind(5, e.status)
      .bind(6, e.error)
      .bind(7, e.writeMode)
      .bind(8, e.size)
      .bind(9, e.mtimeNs)
      .bind(10, e.ctimeNs)
      .bind(11, e.beforeValues)
      .bind(12, opId)
      .bind(13, static_cast<std::int64_t>(seq))
      .run();
}

}  // namespace

void Operations::record(Connection& db, const Operation& op) {
  db.prepare("INSERT INTO operations (op_id, kind, status, created_at, finished_at) VALUES (?, ?, ?, ?, ?)")
      .bind(1, op.opId)
      .bind(2, op.kind)
      .bind(3, op.status)
      .bind(4, op.createdAt)
      .bind(5, op.finishedAt)
      .run();
  auto insert = db.prepare(kInsertEntry);
  for (size_t i = 0; i < op.entries.size(); ++i) insertEntry(insert, op.opId, i, op.entries[i]);
}

void Operations::addEntry(Connection& db, const std::string& opId, std::size_t seq, const OperationEntry& e) {
  auto insert = db.prepare(kInsertEntry);
  insertEntry(insert, opId, seq, e);
}

void Operations::update(Connection& db, const Operation& op) {
  db.prepare("UPDATE operations SET status = ?, finished_at = ? WHERE op_id = ?")
      .bind(1, op.status)
      .bind(2, op.finishedAt)
      .bind(3, op.opId)
      .run();
  auto entry = db.prepare("UPDATE operation_entries SET status = ?, error = ? WHERE op_id = ? AND seq = ?");
  for (size_t i = 0; i < op.entries.size(); ++i) {
    entry.reset();
    entry.bind(1, op.entries[i].status)
        .bind(2, op.entries[i].error)
        .bind(3, op.opId)
        .bind(4, static_cast<std::int64_t>(i))
        .run();
  }
}

void Operations::updateEntry(Connection& db, const std::string& opId, std::size_t seq, const OperationEntry& e) {
  auto update = db.prepare(kUpdateEntry);
  updateEntryWith(update, opId, seq, e);
}

void Operations::updateEntries(Connection& db, const Operation& op, const std::vector<std::size_t>& seqs) {
  auto update = db.prepare(kUpdateEntry);
  for (const std::size_t seq : seqs) updateEntryWith(update, op.opId, seq, op.entries[seq]);
}

void Operations::updateOutcomes(Connection& db, const Operation& op, const std::vector<std::size_t>& seqs) {
  auto update = db.prepare("UPDATE operation_entries SET status = ?, error = ? WHERE op_id = ? AND seq = ?");
  for (const std::size_t seq : seqs) {
    const OperationEntry& entry = op.entries[seq];
    update.reset();
    update.bind(1, entry.status)
        .bind(2, entry.error)
        .bind(3, op.opId)
        .bind(4, static_cast<std::int64_t>(seq))
        .run();
  }
}

void Operations::save(Connection& db, const Operation& op) {
  auto update = db.prepare(kUpdateEntry);
  for (std::size_t seq = 0; seq < op.entries.size(); ++seq) updateEntryWith(update, op.opId, seq, op.entries[seq]);
  Operations::update(db, op);
}

std::vector<std::string> Operations::unfinished(Connection& db, const std::string& kind) {
  auto st = db.prepare("SELECT op_id FROM operations WHERE kind = ? AND status = 'running' ORDER BY created_at");
  st.bind(1, kind);
  std::vector<std::string> ids;
  while (st.step()) ids.push_back(st.text(0));
  return ids;
}

std::optional<Operation> Operations::head(Connection& db, const std::string& opId) {
  auto head = db.prepare("SELECT kind, status, created_at, finished_at FROM operations WHERE op_id = ?");
  head.bind(1, opId);
  if (!head.step()) return std::nullopt;
  return Operation{opId, head.text(0), head.text(1), head.text(2), head.text(3), {}};
}

std::optional<Operation> Operations::find(Connection& db, const std::string& opId) {
  auto found = head(db, opId);
  if (!found) return std::nullopt;
  Operation& op = *found;
  auto entries = db.prepare(
      "SELECT file_path, index_path, trash_path, info_path, status, error, write_mode, source_path, changed_tags, "
      "size, mtime_ns, ctime_ns, before_values FROM operation_entries WHERE op_id = ? ORDER BY seq");
  entries.bind(1, opId);
  while (entries.step()) {
    op.entries.push_back({entries.text(0), entries.text(1), entries.text(2), entries.text(3), entries.text(4),
                          entries.text(5), entries.text(6), entries.text(7), entries.text(8), entries.int64(9),
                          entries.int64(10), entries.int64(11), entries.text(12)});
  }
  return found;
}

void Operations::stamp(OperationEntry& entry, const std::string& path) {
  const auto stamp = FileStamp::of(path);
  entry.size = stamp ? stamp->size : -1;
  entry.mtimeNs = stamp ? stamp->mtimeNs : 0;
  entry.ctimeNs = stamp ? stamp->ctimeNs : 0;
}

bool Operations::replacedOnDisk(const std::string& target, bool existed, std::int64_t inodeBefore) {
  struct stat st {};
  if (target.empty() || ::lstat(target.c_str(), &st) != 0) return false;
  return !existed || static_cast<std::int64_t>(st.st_ino) != inodeBefore;
}

void Operations::carryStamps(Connection& db, const std::vector<std::pair<std::string, std::int64_t>>& files,
                             const std::string& exceptOpId) {
  std::optional<Statement> carry;
  for (const auto& [path, ctimeBefore] : files) {
    const auto now = FileStamp::of(path);
    if (!now || now->ctimeNs == ctimeBefore) continue;
    if (!carry) {
      carry.emplace(db.prepare("UPDATE operation_entries SET ctime_ns = ? WHERE file_path = ? AND op_id <> ? AND "
                               "size = ? AND mtime_ns = ? AND ctime_ns = ?"));
    }
    carry->reset();
    carry->bind(1, now->ctimeNs)
        .bind(2, path)
        .bind(3, exceptOpId)
        .bind(4, now->size)
        .bind(5, now->mtimeNs)
        .bind(6, ctimeBefore)
        .run();
  }
}

std::string Operations::settledStatus(std::size_t changed, std::size_t notReached, std::size_t failed) {
  if (changed > 0) return notReached + failed > 0 ? "partial" : "done";
  return failed > 0 ? "failed" : "stopped";
}

bool Operations::unchangedSince(const OperationEntry& entry, const std::string& path) {
  return entry.size < 0 || unchangedAs(entry, FileStamp::of(path));
}

bool Operations::unchangedAs(const OperationEntry& entry, const std::optional<FileStamp>& now) {
  if (entry.size < 0) return true;
  return now && now->size == entry.size && now->mtimeNs == entry.mtimeNs && now->ctimeNs == entry.ctimeNs;
}

}  // namespace orvane
