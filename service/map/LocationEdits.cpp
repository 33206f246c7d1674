#include "map/LocationEdits.h"

#include "base/Parallel.h"
#include "content/ContentHashes.h"
#include "index/Indexer.h"
#include "index/Revision.h"
#include "journal/Backups.h"
#include "journal/UndoSteps.h"
#include "map/GpsWriter.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <set>

namespace orvane {

namespace {

nlohmann::json position(std::optional<double> latitude, std::optional<double> longitude) {
  return {{"latitude", latitude ? nlohmann::json(*latitude) : nlohmann::json(nullptr)},
          {"longitude", longitude ? nlohmann::json(*longitude) : nlohmann::json(nullptr)}};
}

std::optional<double> number(const nlohmann::json& j, const char* key) {
  const auto it = j.find(key);
  if (it == j.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

// The position a write left, as the index holds it: read again from the file (a photo back from
// the Trash, a scan that reads every file anew) it comes from EXIF's ten-thousandths of a second
// or XMP's millionths of a minute, a few millimetres from the number written. No position a
// user picks on the map is that close to another.
bool samePosition(std::optional<double> held, std::optional<double> written) {
  if (!held || !written) return held.has_value() == written.has_value();
  return std::abs(*held - *written) < 1e-6;
}

constexpr const char* kChangedSinceWrite = GpsWriter::kChanged;
constexpr const char* kGone = GpsWriter::kGone;

std::mutex undoMutex;

nlohmann::json beforeOf(const OperationEntry& e) {
  auto before = nlohmann::json::parse(e.beforeValues, nullptr, false);
  return before.is_object() ? before : nlohmann::json::object();
}

// Entries written before files were written too have no "indexed": they are all indexed.
bool indexed(const nlohmann::json& before) { return before.value("indexed", true); }

bool changesFile(const OperationEntry& e) { return e.writeMode == "embedded" || e.writeMode == "sidecar"; }

// A photo of the index whose own bytes its undo puts back.
bool rewritesPhoto(const OperationEntry& e, const nlohmann::json& before) {
  return e.writeMode == "embedded" && indexed(before);
}

// The index as it was before the write, for one photo back: its old position, and for a photo
// whose bytes came back its listing as the file stands, the capture time the write gave it
// taken back, and its digest as what a content check compares with.
void indexAsBefore(Connection& db, const OperationEntry& e, const nlohmann::json& before,
                   const std::optional<ContentHashes::Entry>& digests) {
  if (!indexed(before)) return;
  db.prepare("UPDATE files SET latitude = ?, longitude = ? WHERE path = ?")
      .bind(1, number(before, "latitude"))
      .bind(2, number(before, "longitude"))
      .bind(3, e.indexPath)
      .run();
  if (e.writeMode == "embedded") {
    Indexer::restamp(db, e.indexPath, e.filePath);
    ContentHashes::takeAsReference(db, e.indexPath, digests);
  }
  if (e.writeMode != "db_only" && before.contains("index_time")) {
    const auto& time = before["index_time"];
    std::set<std::string> groups;
    Indexer::setCaptureTime(db, e.indexPath, time.is_string() ? std::optional(time.get<std::string>()) : std::nullopt,
                            groups);
    if (!groups.empty()) Indexer::restackGroups(db, groups);
  }
}

}  // namespace

OperationEntry LocationEdits::entry(const std::string& path, std::optional<double> beforeLatitude,
                                    std::optional<double> beforeLongitude, double latitude, double longitude) {
  OperationEntry e;
  e.filePath = path;
  e.indexPath = path;
  e.status = "success";
  e.writeMode = "db_only";
  e.changedTags = position(latitude, longitude).dump();
  e.beforeValues = position(beforeLatitude, beforeLongitude).dump();
  return e;
}

RestoreOutcome LocationEdits::undo(ServiceContext& context, Operation& op) {
  std::lock_guard lock(undoMutex);
  const auto held = Backups::hold();
  // Read again under the locks: an undo through the other route may have just ended, or the
  // bound let the originals go.
  if (auto fresh = Operations::find(context.db.reader(), op.opId)) op = std::move(*fresh);
  RestoreOutcome outcome;
  std::vector<std::size_t> todo;
  std::vector<std::size_t> files;
  bool anyUndone = false;
  for (std::size_t seq = 0; seq < op.entries.size(); ++seq) {
    const OperationEntry& e = op.entries[seq];
    anyUndone = anyUndone || e.status == "undone";
    if (e.status != "success" && e.status != "undo_conflict") continue;
    todo.push_back(seq);
    if (changesFile(e)) files.push_back(seq);
  }
  if (todo.empty()) {
    outcome.alreadyUndone = anyUndone;
    return outcome;
  }
  UndoSteps::begin(context.db, op, files);
  // A batch at a time, as the write wrote them: the files put back together, then the batch on
  // record with the index of the photos back.
  for (const auto& batch : UndoSteps::inBatches(todo)) {
    const auto refuse = [&](OperationEntry& e, const std::string& reason, std::string error) {
      e.status = "undo_conflict";
      e.error = std::move(error);
      outcome.conflicts.push_back({e.indexPath, reason});
    };
    std::vector<std::size_t> back;
    std::vector<UndoSteps::PutBack> putting;
    {
      // A photo whose position changed since in the index is left as it is, file and all.
      Connection& db = context.db.reader();
      ReadTransaction snapshot(db);
      auto read = db.prepare("SELECT latitude, longitude FROM files WHERE path = ?");
      for (const std::size_t seq : batch) {
        OperationEntry& e = op.entries[seq];
        if (indexed(beforeOf(e))) {
          read.reset();
          read.bind(1, e.indexPath);
          const auto written = nlohmann::json::parse(e.changedTags, nullptr, false);
          if (!read.step()) {
            refuse(e, "missing", "照片已不在图库中，无需还原。");
            continue;
          }
          if (!samePosition(read.optReal(0), number(written, "latitude")) ||
              !samePosition(read.optReal(1), number(written, "longitude"))) {
            refuse(e, "modified", "位置在补全后又被改动过，为保护改动未还原。");
            continue;
          }
        }
        if (changesFile(e)) {
          putting.push_back(GpsWriter::putBackOf(context.dataDir, op, seq));
        } else {
          back.push_back(seq);
        }
      }
    }
    for (const std::size_t seq : back) {
      op.entries[seq].status = "undone";
      op.entries[seq].error.clear();
      outcome.restored.push_back(op.entries[seq].indexPath);
    }
    for (const std::size_t seq : UndoSteps::putBack(op, putting, kGone, kChangedSinceWrite, outcome)) {
      back.push_back(seq);
    }
    std::vector<std::optional<ContentHashes::Entry>> digests(back.size());
    parallelFor(0, back.size(), [&](std::size_t k) {
      const OperationEntry& e = op.entries[back[k]];
      if (rewritesPhoto(e, beforeOf(e))) digests[k] = ContentHashes::readNow(e.filePath);
    });
    UndoSteps::recordBatch(context.db, op, batch, [&](Connection& db) {
      for (std::size_t k = 0; k < back.size(); ++k) {
        const OperationEntry& e = op.entries[back[k]];
        indexAsBefore(db, e, beforeOf(e), digests[k]);
      }
    });
  }
  UndoSteps::finish(context.db, op, "undo_conflict", [&](Connection& db) {
    if (!outcome.restored.empty()) Revision::bump(db, {"gps", "gallery"});
  });
  // An original put back serves nothing more.
  Backups::release(context.dataDir, GpsWriter::kBackupKind, op);
  return outcome;
}

void LocationEdits::settle(ServiceContext& context) {
  std::lock_guard lock(undoMutex);
  UndoSteps::settleAll(context.db, context.dataDir,
                       {.kind = "gps_edit",
                        .backupKind = GpsWriter::kBackupKind,
                        .changed = kChangedSinceWrite,
                        .gone = kGone,
                        .rewritesPhoto = [](const OperationEntry& e) { return rewritesPhoto(e, beforeOf(e)); },
                        .indexBack = [](Connection& db, const OperationEntry& e,
                                        const std::optional<ContentHashes::Entry>& digests) {
                          indexAsBefore(db, e, beforeOf(e), digests);
                        },
                        .revisions = {"gps", "gallery"},
                        .what = "GPS write"});
}

}  // namespace orvane
