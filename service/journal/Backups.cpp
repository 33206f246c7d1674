#include "journal/Backups.h"

#include "base/SafeFiles.h"
#include "base/WholeNumber.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <filesystem>
#include <thread>
#include <vector>

namespace orvane {

namespace {

std::recursive_mutex backupsMutex;
// Threads freeing the files undos set aside; while one runs, tidy leaves those files to it.
std::atomic<int> freeing{0};

constexpr std::string_view kSpare = ".spare";
bool isSpare(const std::string& name) { return name.ends_with(kSpare); }

constexpr const char* kMaxMb = "ORVANE_BACKUP_MAX_MB";
constexpr const char* kMaxDays = "ORVANE_BACKUP_MAX_DAYS";

// A whole number of at least `least` and at most `most`; none when unset or when it is not one.
std::optional<std::int64_t> numberIn(const char* variable, std::int64_t least, std::int64_t most) {
  const char* text = std::getenv(variable);
  if (!text || !*text) return std::nullopt;
  const auto value = wholeNumber(text);
  if (!value || *value < least || *value > most) return std::nullopt;
  return value;
}

// Far beyond any disk or lifetime, and within the arithmetic of bytes and seconds.
constexpr std::int64_t kMostMb = std::int64_t{1} << 40;
constexpr std::int64_t kMostDays = 1'000'000;

// "yyyy-MM-ddTHH:mm:ss" in this machine's time, as Operations::now() writes it.
std::optional<std::time_t> localTime(const std::string& text) {
  std::tm tm{};
  const char* end = ::strptime(text.c_str(), "%Y-%m-%dT%H:%M:%S", &tm);
  if (!end) return std::nullopt;
  tm.tm_isdst = -1;
  const std::time_t t = std::mktime(&tm);
  return t == -1 ? std::nullopt : std::optional(t);
}

std::vector<std::string> namesIn(const std::string& folder, bool folders) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return names;
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    if (::lstat((folder + "/" + name).c_str(), &st) != 0) continue;
    if (folders ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode)) names.push_back(name);
  }
  ::closedir(dir);
  return names;
}

}  // namespace

Backups::Bound Backups::Bound::fromEnvironment() {
  Bound bound;
  if (const auto mb = numberIn(kMaxMb, 0, kMostMb)) bound.maxBytes = static_cast<std::uint64_t>(*mb) << 20;
  if (const auto days = numberIn(kMaxDays, 1, kMostDays)) bound.maxAgeSeconds = *days * 86400;
  return bound;
}

std::string Backups::Bound::environmentFault() {
  const auto set = [](const char* variable) {
    const char* text = std::getenv(variable);
    return text && *text ? std::optional<std::string>(text) : std::nullopt;
  };
  if (const auto mb = set(kMaxMb); mb && !numberIn(kMaxMb, 0, kMostMb)) {
    return std::string(kMaxMb) + "=" + *mb + " is not a size in MB (digits only: a whole number, 0 or more; unset: 2048)";
  }
  if (const auto days = set(kMaxDays); days && !numberIn(kMaxDays, 1, kMostDays)) {
    if (*days == "0") {
      return std::string(kMaxDays) +
             "=0 would let go of every backup at once, the newest write's too, so nothing could be undone; "
             "keep them 1 day or more (unset: 30)";
    }
    return std::string(kMaxDays) + "=" + *days + " is not a number of days (digits only: a whole number, 1 or more; unset: 30)";
  }
  return {};
}

std::string Backups::pathOf(const std::string& dataDir, const std::string& kind, const std::string& opId,
                            std::size_t seq) {
  return dataDir + "/backups/" + kind + "/" + opId + "/" + std::to_string(seq);
}

std::string Backups::keep(const std::string& file, std::string_view original, const std::string& backup,
                          std::optional<FileStamp>& stamp, const std::string& changed) {
  // A file with other names (the same photo linked into several folders) gets a copy: a second
  // name would share its bytes with those names, which a program may still change in place.
  struct stat st {};
  const bool linked = ::lstat(file.c_str(), &st) == 0 && st.st_nlink > 1;
  if (!linked && ::link(file.c_str(), backup.c_str()) == 0) {
    const auto now = FileStamp::of(file);
    if (!stamp || !now || !now->sameFileUnchanged(*stamp)) return changed;
    stamp = now;
    return {};
  }
  std::string error;
  return createFile(backup, original, 0600, true, error) ? std::string() : "无法备份原文件：" + error;
}

std::string Backups::spareOf(const std::string& backup) { return backup + std::string(kSpare); }

std::unique_lock<std::recursive_mutex> Backups::hold() { return std::unique_lock(backupsMutex); }

bool Backups::serves(const OperationEntry& entry) {
  return entry.writeMode == "embedded" && (entry.status == "success" || entry.status == "undo_conflict");
}

const char* Backups::expiredText() { return "改动前的原文件备份已超出保留期限或空间上限而清理，不能再撤销。"; }

void Backups::release(const std::string& dataDir, const std::string& kind, const Operation& op) {
  const auto held = hold();
  const std::string folder = dataDir + "/backups/" + kind + "/" + op.opId;
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) return;
  for (std::size_t seq = 0; seq < op.entries.size(); ++seq) {
    if (!serves(op.entries[seq])) ::unlink(pathOf(dataDir, kind, op.opId, seq).c_str());
  }
  std::vector<std::string> spares;
  for (const std::string& name : namesIn(folder, false)) {
    if (isSpare(name)) spares.push_back(folder + "/" + name);
  }
  if (spares.empty()) {
    ::rmdir(folder.c_str());  // only once nothing is left in it
    return;
  }
  ++freeing;
  std::thread([folder, spares = std::move(spares)] {
    for (const auto& spare : spares) ::unlink(spare.c_str());
    ::rmdir(folder.c_str());
    --freeing;
  }).detach();
}

void Backups::tidy(Database& db, const std::string& dataDir, const Bound& bound) {
  const auto held = hold();
  struct Kept {
    std::string folder;
    std::string opId;
    std::string createdAt;
    std::int64_t recorded = 0;  // the order operations were put on record in, within a second
    std::uint64_t bytes = 0;
  };
  std::vector<Kept> kept;
  std::error_code ec;
  const std::string root = dataDir + "/backups";
  {
    Connection& reader = db.reader();
    auto find = reader.prepare("SELECT status, created_at, rowid FROM operations WHERE op_id = ?");
    for (const std::string& kind : namesIn(root, true)) {
      for (const std::string& opId : namesIn(root + "/" + kind, true)) {
        const std::string folder = root + "/" + kind + "/" + opId;
        find.reset();
        find.bind(1, opId);
        if (!find.step()) {
          // No operation on record names it: nothing could ever undo from it.
          std::filesystem::remove_all(folder, ec);
          continue;
        }
        if (find.text(0) == "running") continue;
        Kept k{folder, opId, find.text(1), find.int64(2), 0};
        const bool leftOver = freeing == 0;
        for (const std::string& name : namesIn(folder, false)) {
          const std::string file = folder + "/" + name;
          struct stat st {};
          if (isSpare(name)) {
            if (leftOver) ::unlink(file.c_str());
          } else if (::lstat(file.c_str(), &st) == 0) {
            k.bytes += static_cast<std::uint64_t>(st.st_size);
          }
        }
        if (::rmdir(folder.c_str()) == 0) continue;
        kept.push_back(std::move(k));
      }
    }
  }
  std::sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) {
    return a.createdAt != b.createdAt ? a.createdAt < b.createdAt : a.recorded < b.recorded;
  });
  std::uint64_t total = 0;
  for (const Kept& k : kept) total += k.bytes;
  const std::time_t now = std::time(nullptr);
  std::vector<std::string> expired;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    const auto created = localTime(kept[i].createdAt);
    const bool old = created && now - *created > bound.maxAgeSeconds;
    const bool over = total > bound.maxBytes && i + 1 < kept.size();
    if (!old && !over) continue;
    std::filesystem::remove_all(kept[i].folder, ec);
    total -= kept[i].bytes;
    expired.push_back(kept[i].opId);
  }
  if (expired.empty()) return;
  db.write([&](Connection& w) {
    auto expire = w.prepare(
        "UPDATE operation_entries SET status = 'expired', error = ? WHERE op_id = ? AND write_mode = 'embedded' "
        "AND status IN ('success', 'undo_conflict')");
    for (const auto& opId : expired) {
      expire.reset();
      expire.bind(1, expiredText()).bind(2, opId).run();
    }
  });
}

}  // namespace orvane
