#include "content/BackupPlaces.h"
#include "content/ContentHashes.h"
#include "content/DuplicateFinder.h"
#include "duplicates/DuplicateReplies.h"
#include "duplicates/DuplicateRoutes.h"
#include "http/HttpServer.h"
#include "http/RequestBody.h"
#include "index/Indexer.h"
#include "trash/TrashBatch.h"

#include <algorithm>

namespace orvane {

namespace {

constexpr double kBytesPerMb = 1048576.0;
constexpr long long kDefaultPageSize = 60;
constexpr long long kMaxPageSize = 500;

// The storage scope, protection and photography switches of a request, and the user's
// backup folders as they stand now.
DuplicatePolicy policyOf(const httplib::Request& req, ServiceContext& context) {
  DuplicatePolicy policy;
  const std::string scope = http::query(req, "scope", "local");
  if (scope != "local" && scope != "all") throw http::Refusal(400, "scope 应为 local 或 all。");
  policy.allVolumes = scope == "all";
  policy.protectExternalBackups = http::queryFlag(req, "protect_external_backups", true);
  policy.photographyOnly = http::queryFlag(req, "photography_only", false);
  policy.backups = BackupPlaces::now(context.db.reader(), context.dataDir);
  return policy;
}

// Whether a redundant copy may go now: it must still hold exactly the bytes of the copy that
// stays. Read right before the move, so an edit since the search keeps the file. Paths whose
// disk state disagrees with the index go to `changed`.
std::optional<std::string> verifyRedundant(Connection& db, const std::string& copy, const std::string& keep,
                                           std::vector<std::string>& changed) {
  const auto keepStamp = FileStamp::of(keep);
  if (!keepStamp) {
    changed.push_back(keep);
    return "保留的母本已不在原处，副本未移入回收站。";
  }
  const auto copyStamp = FileStamp::of(copy);
  if (!copyStamp) {
    changed.push_back(copy);
    return "文件不存在。";
  }
  if (copyStamp->device == keepStamp->device && copyStamp->inode == keepStamp->inode) {
    return "与保留的母本是同一个文件，未移入回收站。";
  }
  const auto stored = ContentHashes::find(db, copy);
  const bool copyUnchanged = stored && stored->stamp.sameContentKey(*copyStamp);
  ContentHashes::Digest digest{};
  switch (ContentHashes::compare(copy, keep, &digest)) {
    case ContentHashes::Comparison::Unreadable:
      return "无法读取文件，未移入回收站。";
    case ContentHashes::Comparison::Different:
      changed.push_back(copy);
      changed.push_back(keep);
      return copyUnchanged ? "保留的母本在查找重复后已改动，副本未移入回收站。"
                           : "文件在查找重复后已改动，未移入回收站。";
    case ContentHashes::Comparison::Same:
      break;
  }
  if (copyUnchanged && stored->full && *stored->full != digest) {
    changed.push_back(copy);
    return "文件内容与记录的校验值不符，未移入回收站。";
  }
  return std::nullopt;
}

std::string refusalFor(DuplicateListing::Role role) {
  switch (role) {
    case DuplicateListing::Role::Keep:
      return "这是要保留的母本，未移入回收站。";
    case DuplicateListing::Role::Backup:
      return "这是受保护的外接硬盘备份，未移入回收站。";
    case DuplicateListing::Role::Redundant:
    case DuplicateListing::Role::KeptBackup:
      break;
  }
  return {};
}

}  // namespace

void installDuplicateRoutes(httplib::Server& server, ServiceContext& context) {
  DuplicateFinder& finder = DuplicateFinder::attach(context.db);

  // One page of byte-identical groups under the storage policy, with the totals of all of
  // them and the index revision they were found at.
  server.Get("/api/duplicates/strict", [&context, &finder](const httplib::Request& req, httplib::Response& res) {
    const DuplicatePolicy policy = policyOf(req, context);
    const long long limit = std::clamp(http::queryInt(req, "limit", kDefaultPageSize), 1LL, kMaxPageSize);
    const long long askedOffset = std::max(0LL, http::queryInt(req, "offset", 0));
    const auto listing = finder.listing(policy);
    const auto total = static_cast<long long>(listing->groups.size());
    // Past the end is the end: so offset + limit cannot overflow.
    const long long offset = std::min(askedOffset, total);
    nlohmann::json groups = nlohmann::json::array();
    for (long long i = offset; i < std::min(total, offset + limit); ++i) {
      groups.push_back(duplicates::groupJson(listing->groups[static_cast<std::size_t>(i)]));
    }
    const auto shown = static_cast<std::int64_t>(groups.size());
    http::sendJson(res, {{"exact_duplicates", std::move(groups)},
                         {"protected_format_count", listing->protectedFormatCount},
                         {"reclaimable_mb", static_cast<double>(listing->reclaimBytes) / kBytesPerMb},
                         {"total_exact_groups", total},
                         {"shown_exact_groups", shown},
                         {"has_more", offset + shown < total},
                         {"kept_backup_files", listing->keptBackupFiles},
                         {"db_revision", listing->revision}});
  });

  // What a cleanup of every group would move: only redundant copies, never a kept copy, a
  // protected backup, a copy in a backup the user keeps on purpose or a shot kept in two formats.
  server.Get("/api/duplicates/cleanup-plan", [&context, &finder](const httplib::Request& req, httplib::Response& res) {
    const DuplicatePolicy policy = policyOf(req, context);
    const auto listing = finder.listing(policy);
    nlohmann::json groups = nlohmann::json::array();
    std::int64_t files = 0;
    std::int64_t keptOnly = 0;
    for (const auto& group : listing->groups) {
      if (group.toDelete.empty()) {
        ++keptOnly;
        continue;
      }
      nlohmann::json paths = nlohmann::json::array();
      for (const auto* f : group.toDelete) paths.push_back(f->path);
      files += static_cast<std::int64_t>(group.toDelete.size());
      groups.push_back({{"keep_path", group.keep->path}, {"delete_paths", std::move(paths)}, {"delete_bytes", group.reclaimBytes}});
    }
    const auto cleaned = static_cast<std::int64_t>(groups.size());
    http::sendJson(res, {{"groups", std::move(groups)},
                         {"clean_group_count", cleaned},
                         {"protected_group_count", listing->backupOnlyGroups + listing->protectedFormatCount + keptOnly},
                         {"total_delete_files", files},
                         {"cleanup_mb", static_cast<double>(listing->reclaimBytes) / kBytesPerMb},
                         {"kept_backup_files", listing->keptBackupFiles},
                         {"db_revision", listing->revision}});
  });

  // Moves redundant copies to the desktop Trash as one undoable batch. A path goes only when
  // it is a redundant copy (or a copy in a backup the user kept, picked by the user) under the
  // request's policy now and, read right before the move, still holds the same bytes as the
  // copy that stays; every other path is reported.
  server.Post("/api/duplicates/trash", [&context, &finder](const httplib::Request& req, httplib::Response& res) {
    const DuplicatePolicy policy = policyOf(req, context);
    std::vector<std::string> paths = http::Body(req).texts("file_paths", {.required = true, .unique = true});
    std::erase(paths, std::string());

    const auto listing = finder.listing(policy);
    std::vector<std::string> changed;
    const nlohmann::json reply = trashAsBatch(context, paths, [&](const std::string& path) -> std::optional<std::string> {
      const auto place = listing->placeOf(path);
      if (!place) return "已不在重复组中，未移入回收站。";
      if (const std::string refused = refusalFor(place->role); !refused.empty()) return refused;
      const DuplicateGroup& group = listing->groups[place->group];
      return verifyRedundant(context.db.reader(), path, group.keep->path, changed);
    });
    if (!changed.empty()) {
      // The disk moved on without the index: bring the index up to date, so the next search
      // sees the files as they are.
      Indexer(context.db, context.dataDir).indexPaths(changed);
      finder.invalidate();
    }
    http::sendJson(res, reply);
  });
}

}  // namespace orvane
