#include "map/LocationEdits.h"

#include "index/Indexer.h"
#include "index/Revision.h"
#include "journal/Backups.h"
#include "map/GpsWriter.h"

#include <nlohmann/json.hpp>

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

std::mutex undoMutex;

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
  bool anyLeft = false;
  bool anyUndone = false;
  for (const auto& e : op.entries) {
    anyLeft = anyLeft || e.status == "success" || e.status == "undo_conflict";
    anyUndone = anyUndone || e.status == "undone";
  }
  if (!anyLeft) {
    outcome.alreadyUndone = anyUndone;
    return outcome;
  }
  context.db.write([&](Connection& db) {
    auto read = db.prepare("SELECT latitude, longitude FROM files WHERE path = ?");
    auto put = db.prepare("UPDATE files SET latitude = ?, longitude = ? WHERE path = ?");
    auto restamp = db.prepare("UPDATE files SET size = ?, mtime = ? WHERE path = ?");
    std::set<std::string> groups;
    for (std::size_t seq = 0; seq < op.entries.size(); ++seq) {
      OperationEntry& e = op.entries[seq];
      if (e.status != "success" && e.status != "undo_conflict") continue;
      const auto written = nlohmann::json::parse(e.changedTags, nullptr, false);
      const auto before = nlohmann::json::parse(e.beforeValues, nullptr, false);
      // Entries written before files were written too have no "indexed": they are all indexed.
      const bool indexed = !before.is_object() || before.value("indexed", true);
      if (indexed) {
        read.reset();
        read.bind(1, e.indexPath);
        if (!read.step()) {
          e.status = "undo_conflict";
          e.error = "照片已不在图库中，无需还原。";
          outcome.conflicts.push_back({e.indexPath, "missing"});
          continue;
        }
        if (!samePosition(read.optReal(0), number(written, "latitude")) ||
            !samePosition(read.optReal(1), number(written, "longitude"))) {
          e.status = "undo_conflict";
          e.error = "位置在补全后又被改动过，为保护改动未还原。";
          outcome.conflicts.push_back({e.indexPath, "modified"});
          continue;
        }
      }
      if (e.writeMode == "embedded" || e.writeMode == "sidecar") {
        std::string conflict;
        const std::string error = GpsWriter::restoreFile(context.dataDir, op.opId, seq, e, conflict);
        if (!error.empty()) {
          e.error = error;
          if (conflict.empty()) {
            outcome.failures.push_back({e.indexPath, error});
          } else {
            e.status = "undo_conflict";
            outcome.conflicts.push_back({e.indexPath, conflict});
          }
          continue;
        }
      }
      if (indexed) {
        put.reset();
        put.bind(1, number(before, "latitude")).bind(2, number(before, "longitude")).bind(3, e.indexPath).run();
        // The file has its old bytes and time again: the index lists it as it did before the
        // write, and a capture time the write gave it goes back too.
        if (e.writeMode == "embedded" && before.contains("index_size") && before.contains("index_mtime")) {
          restamp.reset();
          restamp.bind(1, before.value("index_size", std::int64_t{0}))
              .bind(2, before.value("index_mtime", 0.0))
              .bind(3, e.indexPath)
              .run();
        }
        if (e.writeMode != "db_only" && before.contains("index_time")) {
          const auto& time = before["index_time"];
          Indexer::setCaptureTime(db, e.indexPath, time.is_string() ? std::optional(time.get<std::string>()) : std::nullopt,
                                  groups);
        }
      }
      e.status = "undone";
      e.error.clear();
      outcome.restored.push_back(e.indexPath);
    }
    std::size_t undone = 0;
    std::size_t left = 0;
    for (const auto& e : op.entries) {
      undone += e.status == "undone";
      left += e.status == "success" || e.status == "undo_conflict";
    }
    op.status = undone == 0 ? "undo_conflict" : (left == 0 ? "undone" : "partial_undone");
    op.finishedAt = Operations::now();
    Operations::save(db, op);
    if (!groups.empty()) Indexer::restackGroups(db, groups);
    if (!outcome.restored.empty()) Revision::bump(db, {"gps", "gallery"});
  });
  // An original put back serves nothing more.
  Backups::release(context.dataDir, GpsWriter::kBackupKind, op);
  return outcome;
}

}  // namespace orvane
