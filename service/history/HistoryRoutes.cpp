#include "base/JsonText.h"
#include "base/PathText.h"
#include "cull/CullHandoff.h"
#include "history/HistoryRoutes.h"
#include "http/HttpServer.h"
#include "journal/Backups.h"
#include "journal/Operations.h"
#include "journal/UndoSteps.h"
#include "map/GpsWriter.h"
#include "map/LocationEdits.h"
#include "merge/FolderMergeUndo.h"
#include "timeedit/TimeEdit.h"
#include "trash/FreedesktopTrash.h"
#include "trash/TrashBatch.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <optional>
#include <set>

namespace orvane {

namespace {

constexpr long long kDefaultLimit = 120;
constexpr long long kMaxLimit = 500;
const std::set<std::string> kKindWords{"all",          "time_edit",       "gps_edit",        "trash",
                                       "folder_merge", "cull_handoff", "legacy_time_edit"};

// Entry words of a step the service is taking right now, shown as such.
std::string shownStatus(const std::string& status) {
  if (status == "pending" || status == "moving" || status == "restoring" || status == "copying") return "writing";
  return status;
}

// What an operation did, in one line. `folders`: the source folders a merge moved to the Trash,
// which its succeeded entries count beside its copies.
std::string summaryOf(const std::string& kind, std::int64_t total, std::int64_t succeeded, std::int64_t failed,
                      std::int64_t skipped, std::int64_t undone, std::int64_t folders) {
  std::string text;
  if (kind == "trash") {
    text = std::to_string(succeeded) + " 个项目移入回收站";
  } else if (kind == "folder_merge") {
    text = "补齐复制 " + std::to_string(succeeded - folders) + " 个文件";
    if (folders > 0) text += "，源文件夹移入回收站";
  } else {
    text = "共 " + std::to_string(total) + " 个文件，成功 " + std::to_string(succeeded) + " 个";
  }
  if (failed > 0) text += "，" + std::to_string(failed) + " 个失败";
  // A batch the service's end cut short: the files it never reached.
  if (kind == "trash" && skipped > 0) text += "，" + std::to_string(skipped) + " 个未移动";
  if (undone > 0) text += "，已撤销 " + std::to_string(undone) + " 个";
  return text;
}

// Puts back the sidecars a cull hand-off wrote: a new one goes, an old one gets its old text;
// one changed since (a RAW editor wrote to it) is left alone and told, one already as it was
// counts as put back. Every sidecar is marked before the first is touched and each batch's
// outcome is on record as soon as it is put back, so an undo cut short is settled from the
// sidecars as they stand (CullHandoff::settleUndo) and a second undo finishes the rest.
RestoreOutcome undoHandoff(ServiceContext& context, Operation& op) {
  if (auto fresh = Operations::find(context.db.reader(), op.opId)) op = std::move(*fresh);
  CullHandoff::settleUndo(context.db, op);
  RestoreOutcome outcome;
  std::vector<std::size_t> todo;
  for (std::size_t seq = 0; seq < op.entries.size(); ++seq) {
    if (op.entries[seq].status == "success" || op.entries[seq].status == "undo_conflict") todo.push_back(seq);
  }
  if (todo.empty()) {
    outcome.alreadyUndone = std::any_of(op.entries.begin(), op.entries.end(),
                                        [](const OperationEntry& e) { return e.status == "undone"; });
    return outcome;
  }
  const std::string was = op.status;
  context.db.write([&](Connection& db) { UndoSteps::mark(db, op, todo); });
  for (const auto& batch : UndoSteps::inBatches(todo)) {
    std::vector<UndoSteps::PutBack> putting;
    for (const std::size_t seq : batch) {
      OperationEntry& entry = op.entries[seq];
      if (!UndoSteps::sidecarAsBefore(entry)) {
        putting.push_back(GpsWriter::putBackOf(context.dataDir, op, seq));
        continue;
      }
      entry.status = "undone";
      entry.error.clear();
      outcome.restored.push_back(entry.indexPath);
    }
    UndoSteps::putBack(op, putting, GpsWriter::kGone, GpsWriter::kChanged, outcome);
    UndoSteps::recordBatch(context.db, op, batch);
  }
  UndoSteps::finish(context.db, op, was);
  return outcome;
}

// What the history says of each kind of operation and how it is undone. A kind without an
// undo is listed read-only. Every undo keeps the same promises: only files unchanged since the
// operation are touched, nothing standing now is overwritten, and each file refused is told
// with its reason ("missing", "replaced", "modified"). A new kind (the capture-time edit) adds
// its undo here.
using Undo = RestoreOutcome (*)(ServiceContext&, Operation&);
struct KindText {
  const char* kind;
  const char* title;
  const char* limitation;
  Undo undo;
};
constexpr std::array kKinds{
    KindText{"trash", "移到回收站",
             "只放回仍在回收站中的文件；原位置已有同名文件、或文件在回收站中被改动过时跳过，不会覆盖。",
             restoreTrashOperation},
    KindText{"folder_merge", "文件夹合并",
             "撤销先把移入回收站的源文件夹放回原处，再把之后未被改动的副本移入回收站；源文件夹放不回或原文件已不在时，"
             "副本保留。",
             FolderMergeUndo::undo},
    KindText{"time_edit", "批量修改拍摄时间",
             "只还原修改后未再被改动的文件（标签、旁车文件与文件时间）；其他程序改过的文件跳过，不会覆盖。",
             TimeEdit::undo},
    KindText{"gps_edit", "GPS 补全",
             "只还原补全后未再改动位置的照片；之后在别处改过位置的照片跳过，不会覆盖。", LocationEdits::undo},
    KindText{"cull_handoff", "选片交接 XMP",
             "只还原交接后未再被改动的旁车文件：新建的移除，原有的恢复原内容；其他程序改过的跳过，不会覆盖。", undoHandoff},
    KindText{"legacy_time_edit", "旧版改时间任务", "旧版记录只供查阅，不能撤销。", nullptr},
};

const KindText* kindText(const std::string& kind) {
  for (const auto& k : kKinds) {
    if (kind == k.kind) return &k;
  }
  return nullptr;
}

// Whether anything of an operation is still there to undo: a Trash batch whose files left
// the Trash for good, or a merge whose copies are all gone, has nothing left. A merge whose
// source folder is neither in the Trash nor in place has nothing left either: its copies are
// all the library holds of those photos. One per listing, so its statement is prepared once for
// all the rows.
class LeftToUndo {
 public:
  explicit LeftToUndo(Connection& db)
      : entries_(db.prepare("SELECT file_path, trash_path, info_path, write_mode FROM operation_entries "
                            "WHERE op_id = ? AND status IN ('restorable', 'copied', 'undo_conflict')")) {}

  bool operator()(const std::string& opId, const std::string& kind) {
    if (kind != "trash" && kind != "folder_merge") return true;
    entries_.reset();
    entries_.bind(1, opId);
    bool copies = false;
    std::optional<bool> source;
    while (entries_.step()) {
      struct stat info {};
      const bool inTrash = trash_.holds({entries_.text(0), entries_.text(1), entries_.text(2)});
      if (kind == "trash") {
        if (inTrash) return true;
      } else if (entries_.text(3) == "trash") {
        source = inTrash || ::lstat(entries_.text(0).c_str(), &info) == 0;
      } else {
        copies = copies || ::lstat(entries_.text(0).c_str(), &info) == 0;
      }
    }
    return source.value_or(copies);
  }

 private:
  Statement entries_;
  const FreedesktopTrash trash_;
};

// Undos run one at a time: each must see the operation as the last one left it.
std::mutex undoMutex;

void sendSummaries(httplib::Response& res, Connection& db, const std::string& kind, long long limit) {
  ReadTransaction snapshot(db);
  const bool every = kind == "all";
  auto count = db.prepare(every ? "SELECT COUNT(*) FROM operations" : "SELECT COUNT(*) FROM operations WHERE kind = ?1");
  if (!every) count.bind(1, kind);
  count.step();
  const std::int64_t total = count.int64(0);
  // The newest operations first, read in the order of an index, then their entries counted by
  // state.
  const std::string newest = every ? "SELECT rowid AS r, * FROM operations INDEXED BY operations_created"
                                   : "SELECT rowid AS r, * FROM operations INDEXED BY operations_kind WHERE kind = ?1";
  auto st = db.prepare(R"sql(
    SELECT o.op_id, o.kind, o.status, o.created_at, o.finished_at, COUNT(e.seq),
      COALESCE(SUM(e.status IN ('restorable', 'undone', 'undo_conflict', 'copied', 'success', 'restoring', 'expired')), 0),
      COALESCE(SUM(e.status = 'failed'), 0), COALESCE(SUM(e.status = 'skipped'), 0),
      COALESCE(SUM(e.status = 'undone'), 0), COALESCE(SUM(e.status = 'undo_conflict'), 0),
      COALESCE(SUM(e.status IN ('restorable', 'copied', 'success', 'undo_conflict')), 0),
      COALESCE(MIN(CASE WHEN e.status = 'failed' AND e.error <> '' THEN e.error END), ''),
      COALESCE(SUM(e.status = 'expired'), 0),
      COALESCE(SUM(o.kind = 'folder_merge' AND e.write_mode = 'trash' AND
                   e.status IN ('restorable', 'undone', 'undo_conflict', 'restoring')), 0)
    FROM ()sql" + newest + R"sql( ORDER BY created_at DESC, rowid DESC LIMIT ?2) AS o
    LEFT JOIN operation_entries AS e ON e.op_id = o.op_id
    GROUP BY o.op_id ORDER BY o.created_at DESC, o.r DESC)sql");
  if (!every) st.bind(1, kind);
  st.bind(2, static_cast<std::int64_t>(limit));
  LeftToUndo leftToUndo(db);
  nlohmann::json operations = nlohmann::json::array();
  while (st.step()) {
    const std::string opKind = st.text(1);
    const std::string status = st.text(2);
    const KindText* text = kindText(opKind);
    const bool canUndo = text && text->undo && status != "running" && status != "uncertain" && st.int64(11) > 0 &&
                         leftToUndo(st.text(0), opKind);
    // Its originals went to the backups' bound: what it changed stands for good.
    const bool expired = st.int64(13) > 0 && st.int64(11) == 0;
    std::string limitation = text ? text->limitation : "";
    if (status == "uncertain") limitation = "服务在这次操作进行中停止，已完成的部分以磁盘上的文件为准。";
    if (expired) limitation = std::string("这次操作") + Backups::expiredText();
    operations.push_back({{"op_id", st.text(0)},
                          {"kind", opKind},
                          {"title", text ? text->title : opKind},
                          {"summary", summaryOf(opKind, st.int64(5), st.int64(6), st.int64(7), st.int64(8), st.int64(9), st.int64(14))},
                          {"created_at", st.text(3)},
                          {"finished_at", st.text(4)},
                          {"status", status},
                          {"total", st.int64(5)},
                          {"succeeded", st.int64(6)},
                          {"failed", st.int64(7)},
                          {"skipped", st.int64(8)},
                          {"undone", st.int64(9)},
                          {"conflict_count", st.int64(10)},
                          {"undo_capability", text && text->undo ? "full" : "read_only"},
                          {"can_undo", canUndo},
                          {"limitation", limitation},
                          {"error", st.text(12)}});
  }
  http::sendJson(res, {{"operations", std::move(operations)}, {"total", total}});
}

nlohmann::json detailOf(const Operation& op) {
  nlohmann::json entries = nlohmann::json::array();
  // A merge's source folder first: whether it is in the Trash, back, or why it cannot come back
  // says what its undo does with every copy below it.
  std::vector<const OperationEntry*> shown;
  for (const auto& e : op.entries) shown.push_back(&e);
  if (op.kind == "folder_merge") {
    std::stable_partition(shown.begin(), shown.end(), [](const OperationEntry* e) { return e->writeMode == "trash"; });
  }
  for (const OperationEntry* each : shown) {
    const OperationEntry& e = *each;
    nlohmann::json entry{{"file_path", e.indexPath.empty() ? e.filePath : e.indexPath},
                         {"status", shownStatus(e.status)},
                         {"write_mode", e.writeMode},
                         {"error", e.error}};
    if (!e.sourcePath.empty()) entry["source_path"] = e.sourcePath;
    if (!e.trashPath.empty()) entry["trash_path"] = e.trashPath;
    if (!e.changedTags.empty()) {
      const auto tags = nlohmann::json::parse(e.changedTags, nullptr, false);
      // Tag name to text, as the history's reader takes them: a position or a rating is kept
      // as a number and told as its text.
      if (tags.is_object()) {
        nlohmann::json shown = nlohmann::json::object();
        for (const auto& [name, value] : tags.items()) {
          if (value.is_null()) continue;
          if (value.is_string()) {
            shown[name] = value.get<std::string>();
          } else if (value.is_number_float()) {
            // Six decimals: a tenth of a metre in a position.
            char text[40];
            std::snprintf(text, sizeof text, "%.6f", value.get<double>());
            std::string trimmed = text;
            while (trimmed.back() == '0') trimmed.pop_back();
            if (trimmed.back() == '.') trimmed.pop_back();
            shown[name] = trimmed;
          } else {
            shown[name] = jsonText(value);
          }
        }
        entry["changed_tags"] = std::move(shown);
      }
    }
    entries.push_back(std::move(entry));
  }
  return {{"op_id", op.opId}, {"kind", op.kind}, {"entries", std::move(entries)}};
}

}  // namespace

void installHistoryRoutes(httplib::Server& server, ServiceContext& context) {
  // A merge the service stopped in cannot be told file by file: it shows as uncertain.
  for (const auto& id : Operations::unfinished(context.db.reader(), "folder_merge")) {
    context.db.write([&](Connection& db) {
      db.prepare("UPDATE operations SET status = 'uncertain', finished_at = ? WHERE op_id = ?")
          .bind(1, Operations::now())
          .bind(2, id)
          .run();
    });
  }

  // The newest operations of one kind ("all": every kind), with their counts and what an
  // undo can do for them.
  server.Get("/api/history/operations", [&context](const httplib::Request& req, httplib::Response& res) {
    const std::string kind = http::query(req, "kind", "all");
    if (!kKindWords.contains(kind)) return http::sendError(res, 400, "未知的操作类型。");
    const long long limit = http::queryInt(req, "limit", kDefaultLimit);
    if (limit < 1 || limit > kMaxLimit) return http::sendError(res, 400, "limit 超出范围。");
    sendSummaries(res, context.db.reader(), kind, limit);
  });

  const std::string one = R"(/api/history/operations/([A-Za-z0-9_-]{1,120}))";
  server.Get(one, [&context](const httplib::Request& req, httplib::Response& res) {
    const auto op = Operations::find(context.db.reader(), req.matches[1]);
    if (!op) return http::sendError(res, 404, "找不到这条操作记录。");
    http::sendJson(res, detailOf(*op));
  });

  // The safe undo: 409 with the reason when nothing can be undone now; a repeat of a finished
  // undo answers already_undone.
  server.Post(one + "/undo", [&context](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(undoMutex);
    auto op = Operations::find(context.db.reader(), req.matches[1]);
    if (!op) return http::sendError(res, 404, "找不到这条操作记录。");
    const KindText* text = kindText(op->kind);
    if (!text || !text->undo) return http::sendError(res, 409, "这类操作只有记录，不能撤销。");
    if (op->status == "running") return http::sendError(res, 409, "这次操作仍在进行，请等它结束后再撤销。");
    if (op->status == "uncertain") return http::sendError(res, 409, "这次操作被中断，无法逐个核对文件，不能自动撤销。");
    const auto left = std::count_if(op->entries.begin(), op->entries.end(), [](const OperationEntry& e) {
      return e.status == "success" || e.status == "undo_conflict" || e.status == "restorable" || e.status == "copied";
    });
    const auto expired = std::count_if(op->entries.begin(), op->entries.end(),
                                       [](const OperationEntry& e) { return e.status == "expired"; });
    if (left == 0 && expired > 0) return http::sendError(res, 409, std::string("这次操作") + Backups::expiredText());
    const RestoreOutcome outcome = text->undo(context, *op);
    if (outcome.alreadyUndone) {
      return http::sendJson(res, {{"op_id", op->opId},
                                  {"already_undone", true},
                                  {"restored", 0},
                                  {"failed", 0},
                                  {"conflict_count", 0},
                                  {"message", "该记录已完成撤销"}});
    }
    nlohmann::json conflicts = nlohmann::json::array();
    for (const auto& c : outcome.conflicts) conflicts.push_back({{"path", c.path}, {"reason", c.reason}});
    nlohmann::json failures = nlohmann::json::array();
    for (const auto& f : outcome.failures) failures.push_back({{"path", f.path}, {"error", f.reason}});
    // Nothing put back is no success: 409 with the reason the first file gave.
    if (const std::string reason = nothingRestoredReason(*op, outcome); !reason.empty()) {
      return http::sendJson(res, {{"detail", reason},
                                  {"op_id", op->opId},
                                  {"conflicts", std::move(conflicts)},
                                  {"failures", std::move(failures)},
                                  {"status", op->status}},
                            409);
    }
    std::cout << "orvane-core: undo of " << op->opId << ": " << outcome.restored.size() << " restored, "
              << outcome.conflicts.size() << " refused, " << outcome.failures.size() << " failed" << std::endl;
    http::sendJson(res, {{"op_id", op->opId},
                         {"already_undone", false},
                         {"restored", static_cast<std::int64_t>(outcome.restored.size())},
                         {"failed", static_cast<std::int64_t>(outcome.failures.size())},
                         {"conflict_count", static_cast<std::int64_t>(outcome.conflicts.size())},
                         {"conflicts", std::move(conflicts)},
                         {"failures", std::move(failures)},
                         {"status", op->status}});
  });
}

}  // namespace orvane
