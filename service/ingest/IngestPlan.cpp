#include "ingest/IngestPlan.h"

#include "base/PathText.h"
#include "base/Volumes.h"
#include "content/ContentHashes.h"
#include "http/RequestBody.h"
#include "index/PathGuard.h"
#include "media/MediaProbe.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <set>

namespace orvane {

namespace {

namespace fs = std::filesystem;

bool isFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string checkedFolderPath(const std::string& text, const char* what) {
  if (const char* fault = PathGuard::textFault(text)) throw http::Refusal(400, std::string(what) + fault);
  return withoutTrailingSlashes(PathGuard::resolve(text));
}

// "YYYY-MM-DD" of an EXIF capture time ("yyyy:MM:dd HH:mm:ss").
std::optional<std::string> dateOfCaptureTime(const std::optional<std::string>& captureTime) {
  if (!captureTime || captureTime->size() < 10) return std::nullopt;
  std::string date = captureTime->substr(0, 10);
  if (date[4] != ':' || date[7] != ':') return std::nullopt;
  date[4] = '-';
  date[7] = '-';
  return date;
}

std::string localDate(std::time_t seconds) {
  std::tm tm{};
  localtime_r(&seconds, &tm);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &tm);
  return text;
}

// "IMG_1.JPG" → "IMG_1 (2).JPG" for n = 2: the names the folder merge's copier gives.
std::string numbered(const std::string& name, int n) {
  const auto dot = name.rfind('.');
  const std::string number = " (" + std::to_string(n) + ")";
  if (dot == std::string::npos || dot == 0) return name + number;
  return name.substr(0, dot) + number + name.substr(dot);
}

bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

bool IngestRequest::isTemplate(const std::string& word) {
  return word == "flat_ymd" || word == "yyyy_ymd" || word == "yyyy_mm_ymd";
}

IngestRequest IngestRequest::read(const http::Body& body) {
  IngestRequest r;
  r.folderTemplate = body.text("template");
  if (!isTemplate(r.folderTemplate)) throw http::Refusal(400, "未知的目录模板：" + r.folderTemplate);
  r.allowOfflineBackupDegrade = body.boolean("allow_offline_backup_degrade", false);
  r.source = checkedFolderPath(body.text("source_path"), "源目录");
  if (!isFolder(r.source)) throw http::Refusal(400, "源目录不存在：" + r.source);
  r.primary = checkedFolderPath(body.text("primary_target"), "主目标");
  const std::string backup = body.text("backup_target", "");
  if (!backup.empty()) r.backup = checkedFolderPath(backup, "备份目标");
  for (const std::string* target : {&r.primary, &r.backup}) {
    if (target->empty()) continue;
    if (isUnder(*target, r.source)) throw http::Refusal(400, "目标文件夹不能在源卡里：" + *target);
    if (isUnder(r.source, *target)) throw http::Refusal(400, "源卡不能在目标文件夹里：" + *target);
    if (*target == "/" || PathGuard::isSystemPlace(*target)) throw http::Refusal(400, "不能写入系统文件夹：" + *target);
  }
  if (!r.backup.empty() && r.backup == r.primary) throw http::Refusal(400, "主目标和备份目标不能是同一个文件夹。");
  return r;
}

SourceWalk IngestPlanner::walk(const std::string& source) {
  SourceWalk walked;
  std::vector<std::string> folders{source};
  while (!folders.empty()) {
    const std::string folder = std::move(folders.back());
    folders.pop_back();
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error) {
      walked.unread.push_back(folder);
      continue;
    }
    for (; it != fs::directory_iterator(); it.increment(error)) {
      const std::string name = it->path().filename().string();
      if (name.empty() || name.front() == '.') continue;
      std::error_code typeError;
      const fs::file_status status = it->symlink_status(typeError);
      if (typeError) {
        walked.unread.push_back(it->path().string());
        continue;
      }
      if (fs::is_directory(status)) {
        folders.push_back(it->path().string());
        continue;
      }
      if (!fs::is_regular_file(status)) continue;
      const MediaKind kind = MediaProbe::kindOf(name);
      if (kind == MediaKind::None) continue;
      IngestItem item;
      item.source = it->path().string();
      item.name = name;
      struct stat st {};
      if (::stat(item.source.c_str(), &st) != 0) {
        walked.unread.push_back(item.source);
        continue;
      }
      item.size = st.st_size;
      const auto info = MediaProbe::probe(item.source, kind);
      if (const auto date = dateOfCaptureTime(info ? info->captureTime : std::nullopt)) {
        item.date = *date;
      } else {
        item.date = localDate(st.st_mtim.tv_sec);
        item.dateFallback = true;
      }
      walked.items.push_back(std::move(item));
    }
    // A listing cut short by an error: the rest of the folder was never seen.
    if (error) walked.unread.push_back(folder);
  }
  std::sort(walked.items.begin(), walked.items.end(), [](const auto& a, const auto& b) { return a.source < b.source; });
  std::sort(walked.unread.begin(), walked.unread.end());
  return walked;
}

std::string IngestPlanner::dateFolder(const std::string& folderTemplate, const std::string& date) {
  const std::string year = date.substr(0, 4);
  if (folderTemplate == "yyyy_ymd") return year + "/" + date;
  if (folderTemplate == "yyyy_mm_ymd") return year + "/" + date.substr(5, 2) + "/" + date;
  return date;
}

namespace {

// The nearest folder of a path that exists: where it would be created.
std::string nearestFolder(const std::string& path) {
  std::string folder = path;
  while (!isFolder(folder) && folder != "/") folder = parentOf(folder);
  return folder;
}

std::uint64_t fileSystemOf(const std::string& path) {
  struct stat st {};
  return ::stat(nearestFolder(path).c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_dev) : 0;
}

}  // namespace

DestinationPlan IngestPlanner::plan(const std::vector<IngestItem>& items, const std::string& target,
                                    const std::string& folderTemplate) {
  DestinationPlan plan;
  std::set<std::string> taken;
  for (const IngestItem& item : items) {
    const std::string folder = joinPath(target, dateFolder(folderTemplate, item.date));
    plan.folders.push_back(folder);
    std::optional<std::string> final;
    std::string present;
    bool renamed = false;
    for (int n = 0; n < 10000 && !final; ++n) {
      const std::string candidate = joinPath(folder, n == 0 ? item.name : numbered(item.name, n + 1));
      if (taken.count(candidate)) {
        renamed = true;
        continue;
      }
      if (!exists(candidate)) {
        final = candidate;
        break;
      }
      // Already there with the same bytes, read side by side: nothing to copy.
      if (ContentHashes::compare(item.source, candidate) == ContentHashes::Comparison::Same) {
        present = candidate;
        break;
      }
      renamed = true;
    }
    plan.present.push_back(present);
    if (!final) {
      ++plan.skipCount;
      plan.targets.push_back(std::nullopt);
      continue;
    }
    if (renamed) ++plan.conflictRenameCount;
    taken.insert(*final);
    plan.needBytes += item.size;
    plan.targets.push_back(final);
  }
  plan.freeBytes = freeBytesFor(target);
  plan.fileSystem = fileSystemOf(target);
  return plan;
}

std::int64_t IngestPlanner::freeBytesFor(const std::string& path) {
  struct statvfs st {};
  if (::statvfs(nearestFolder(path).c_str(), &st) != 0) return 0;
  return static_cast<std::int64_t>(st.f_bavail) * static_cast<std::int64_t>(st.f_frsize ? st.f_frsize : st.f_bsize);
}

void IngestPlanner::shareDisk(DestinationPlan& primary, DestinationPlan& backup) {
  if (primary.fileSystem == 0 || primary.fileSystem != backup.fileSystem) return;
  primary.sharedNeedBytes = backup.needBytes;
  backup.sharedNeedBytes = primary.needBytes;
}

bool IngestPlanner::backupOffline(const IngestRequest& request) {
  // Where volumes are mounted, a folder that is there proves nothing: the bare mount point of
  // a drive that is away (an fstab entry under /mnt) is a folder of the machine's own disk.
  if (request.backup.empty()) return false;
  const auto mounts = Volumes::mountPoints();
  const bool onMountedVolume =
      std::any_of(mounts.begin(), mounts.end(), [&](const std::string& m) { return isUnder(request.backup, m); });
  const auto folders = Volumes::sources().userFolders;
  const bool underVolumeFolders = std::any_of(folders.begin(), folders.end(), [&](const std::string& f) {
    return isUnder(request.backup, withoutTrailingSlashes(f));
  });
  return underVolumeFolders && !onMountedVolume;
}

nlohmann::json IngestRequest::toJson() const {
  return {{"source_path", source},
          {"primary_target", primary},
          {"backup_target", backup},
          {"template", folderTemplate},
          {"allow_offline_backup_degrade", allowOfflineBackupDegrade}};
}

IngestRequest IngestRequest::fromJson(const nlohmann::json& j) {
  IngestRequest r;
  r.source = j.value("source_path", "");
  r.primary = j.value("primary_target", "");
  r.backup = j.value("backup_target", "");
  r.folderTemplate = j.value("template", "");
  r.allowOfflineBackupDegrade = j.value("allow_offline_backup_degrade", false);
  return r;
}

nlohmann::json IngestPlanner::planJson(const IngestRequest& request) {
  const std::vector<IngestItem> items = walk(request.source).items;
  const std::int64_t fallbacks = std::count_if(items.begin(), items.end(), [](const auto& i) { return i.dateFallback; });
  DestinationPlan primary = plan(items, request.primary, request.folderTemplate);

  const bool backupConfigured = !request.backup.empty();
  // A backup on a user volume that is not mounted is offline; elsewhere a missing folder is
  // simply made by the copy.
  bool backupOffline = false;
  std::string reason = backupConfigured ? "" : "未设置备份目标";
  DestinationPlan backup;
  if (backupConfigured) {
    backupOffline = IngestPlanner::backupOffline(request);
    if (backupOffline) {
      reason = request.allowOfflineBackupDegrade ? "备份盘未连接，将只写入主目标并标记为降级。"
                                                 : "备份盘未连接。";
    } else {
      backup = plan(items, request.backup, request.folderTemplate);
      shareDisk(primary, backup);
      if (!backup.spaceOk()) reason = "备份目标空间不足。";
    }
  }
  return {{"source_path", request.source},
          {"primary_target", request.primary},
          {"backup_target", request.backup},
          {"template", request.folderTemplate},
          {"total_files", static_cast<std::int64_t>(items.size())},
          {"date_fallback_count", fallbacks},
          {"primary_need_bytes", primary.needBytes},
          {"primary_free_bytes", primary.freeBytes},
          {"primary_space_ok", primary.spaceOk()},
          {"primary_skip_count", primary.skipCount},
          {"conflict_rename_count", primary.conflictRenameCount},
          {"backup_configured", backupConfigured},
          {"backup_available", backupConfigured && !backupOffline},
          {"backup_offline", backupOffline},
          {"backup_reason", reason},
          {"backup_need_bytes", backup.needBytes},
          {"backup_free_bytes", backup.freeBytes},
          {"backup_space_ok", backup.spaceOk()},
          {"backup_skip_count", backup.skipCount}};
}

}  // namespace orvane
