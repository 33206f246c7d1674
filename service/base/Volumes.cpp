#include "base/Volumes.h"

#include "base/PathText.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>

namespace orvane {

namespace {

std::mutex& sourcesMutex() {
  static std::mutex mutex;
  return mutex;
}
Volumes::Sources& currentSources() {
  static Volumes::Sources sources;
  return sources;
}

// mountinfo writes space, tab, newline and backslash as a backslash and three octal digits.
std::string unescaped(const std::string& field) {
  std::string out;
  out.reserve(field.size());
  for (size_t i = 0; i < field.size(); ++i) {
    const bool octal = field[i] == '\\' && i + 3 < field.size() &&
                       std::all_of(field.begin() + static_cast<long>(i) + 1, field.begin() + static_cast<long>(i) + 4,
                                   [](char c) { return c >= '0' && c <= '7'; });
    if (octal) {
      out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

std::string readFirstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

bool isUserFolderMount(const std::string& mountPath, const Volumes::Sources& sources) {
  return std::any_of(sources.userFolders.begin(), sources.userFolders.end(), [&](const std::string& folder) {
    return mountPath.size() > folder.size() && mountPath.rfind(folder, 0) == 0;
  });
}

// The device's sysfs folder (the whole disk's for a partition), and whether it is removable.
struct DeviceFacts {
  std::string bus;
  bool removable = false;
  bool blockDevice = false;
};

DeviceFacts deviceFacts(const Volumes::MountLine& m, const Volumes::Sources& sources) {
  DeviceFacts facts;
  if (m.major == 0) return facts;  // tmpfs, overlays, network shares: no block device
  const std::string link = sources.sysDevBlock + "/" + std::to_string(m.major) + ":" + std::to_string(m.minor);
  std::error_code error;
  const std::filesystem::path real = std::filesystem::canonical(link, error);
  if (error) return facts;
  facts.blockDevice = true;
  std::filesystem::path disk = real;
  if (std::filesystem::exists(real / "partition", error)) disk = real.parent_path();
  facts.removable = readFirstLine((disk / "removable").string()) == "1";
  const std::string where = real.string();
  if (where.find("/usb") != std::string::npos) {
    facts.bus = "USB";
  } else if (where.find("/mmc") != std::string::npos) {
    facts.bus = "SD 卡";
  } else if (where.find("/nvme") != std::string::npos) {
    facts.bus = "NVMe";
  } else if (where.find("/ata") != std::string::npos) {
    facts.bus = "SATA";
  } else if (where.find("/block/loop") != std::string::npos) {
    facts.bus = "磁盘映像";
  } else if (where.find("/virtio") != std::string::npos) {
    facts.bus = "Virtio";
  }
  return facts;
}

// The UUID whose /dev/disk/by-uuid link names the mount's source (or its device number).
std::string uuidOf(const Volumes::MountLine& m, const Volumes::Sources& sources) {
  std::error_code error;
  std::filesystem::directory_iterator it(sources.byUuid, error);
  if (error) return {};
  for (const auto& entry : it) {
    const std::filesystem::path target = std::filesystem::read_symlink(entry.path(), error);
    if (error) continue;
    const std::string device = (target.is_absolute() ? target : (entry.path().parent_path() / target))
                                   .lexically_normal()
                                   .string();
    struct stat st {};
    const bool sameNumber = m.major != 0 && ::stat(entry.path().c_str(), &st) == 0 && S_ISBLK(st.st_mode) &&
                            major(st.st_rdev) == m.major && minor(st.st_rdev) == m.minor;
    if (device == m.source || sameNumber) return entry.path().filename().string();
  }
  return {};
}

std::vector<Volumes::MountLine> userMountLines(const Volumes::Sources& sources) {
  std::vector<Volumes::MountLine> lines;
  std::ifstream in(sources.mountInfo);
  std::string text;
  std::vector<Volumes::MountLine> table;
  Volumes::MountLine systemRoot;
  while (std::getline(in, text)) {
    table.push_back(Volumes::parseMountLine(text));
    if (table.back().mountPath == "/") systemRoot = table.back();
  }
  for (Volumes::MountLine& m : table) {
    if (m.mountPath.empty() || m.mountPath == "/") continue;
    // A later mount on the same point hides the earlier one.
    std::erase_if(lines, [&](const Volumes::MountLine& seen) { return seen.mountPath == m.mountPath; });
    if (!Volumes::isUserVolumeMount(m, systemRoot)) continue;
    const bool userFolder = isUserFolderMount(m.mountPath, sources);
    if (!userFolder && !(m.major != 0 && deviceFacts(m, sources).removable)) continue;
    lines.push_back(std::move(m));
  }
  std::stable_sort(lines.begin(), lines.end(),
                   [](const auto& a, const auto& b) { return a.mountPath.size() > b.mountPath.size(); });
  return lines;
}

}  // namespace

void Volumes::setSources(Sources sources) {
  std::lock_guard lock(sourcesMutex());
  currentSources() = std::move(sources);
}

Volumes::Sources Volumes::sources() {
  std::lock_guard lock(sourcesMutex());
  return currentSources();
}

Volumes::MountLine Volumes::parseMountLine(const std::string& line) {
  // id parent major:minor root mountpoint options [optional fields…] - fstype source superoptions
  std::istringstream fields(line);
  std::string id, parent, numbers, root, mountPoint, options;
  MountLine m;
  if (!(fields >> id >> parent >> numbers >> root >> mountPoint >> options)) return m;
  std::string word;
  while (fields >> word && word != "-") {
  }
  if (word != "-") return m;
  std::string fsType, source;
  if (!(fields >> fsType >> source)) return m;
  if (std::sscanf(numbers.c_str(), "%u:%u", &m.major, &m.minor) != 2) return m;
  m.root = unescaped(root);
  m.readOnly = ("," + options + ",").find(",ro,") != std::string::npos;
  m.mountPath = unescaped(mountPoint);
  m.fsType = fsType;
  m.source = unescaped(source);
  return m;
}

bool Volumes::isUserVolumeMount(const MountLine& m, const MountLine& systemRoot) {
  if (m.root != "/") return false;
  const bool sameAsSystem = !systemRoot.mountPath.empty() && m.major == systemRoot.major && m.minor == systemRoot.minor;
  if (sameAsSystem) return false;
  // The kernel's own file systems never hold photos; a memory file system only when writable
  // (a read-only one is something the system put there, a test card is writable).
  static const std::set<std::string> kKernel = {"proc",   "sysfs",  "devtmpfs", "devpts",     "cgroup",
                                                "cgroup2", "debugfs", "tracefs", "securityfs", "pstore",
                                                "bpf",    "configfs", "mqueue", "hugetlbfs", "nsfs",
                                                "autofs", "efivarfs", "binfmt_misc", "fusectl"};
  static const std::set<std::string> kMemory = {"tmpfs", "ramfs", "overlay"};
  if (kKernel.count(m.fsType)) return false;
  return !(m.readOnly && kMemory.count(m.fsType));
}

std::string Volumes::formatName(const std::string& fsType) {
  static const std::pair<const char*, const char*> kNames[] = {
      {"vfat", "FAT32"}, {"msdos", "FAT"},   {"exfat", "ExFAT"}, {"ntfs", "NTFS"}, {"ntfs3", "NTFS"},
      {"fuseblk", "NTFS"}, {"hfsplus", "HFS+"}, {"apfs", "APFS"}, {"ext4", "ext4"}, {"btrfs", "Btrfs"},
      {"xfs", "XFS"},     {"udf", "UDF"},     {"iso9660", "ISO 9660"}};
  for (const auto& [word, name] : kNames) {
    if (fsType == word) return name;
  }
  return fsType;
}

std::vector<std::string> Volumes::mountPoints() {
  const Sources s = sources();
  const auto read = [&s] {
    std::vector<std::string> points;
    for (auto& m : userMountLines(s)) points.push_back(std::move(m.mountPath));
    return points;
  };
  // Every request that checks a path (a cached thumbnail among them) asks for these; reading
  // the system's table each time was a fifth of such a request's time. The kernel marks an
  // open mountinfo when a mount or unmount changes it, so the points are kept until then.
  static const std::string kSystemTable = "/proc/self/mountinfo";
  if (s.mountInfo != kSystemTable) return read();
  static std::mutex mutex;
  static int watch = -1;
  static pid_t watcher = 0;  // a forked child watches its own table
  static std::optional<std::vector<std::string>> kept;
  static Sources keptFor;
  const std::lock_guard lock(mutex);
  if (watcher != ::getpid()) {
    if (watch >= 0) ::close(watch);
    watch = ::open(kSystemTable.c_str(), O_RDONLY | O_CLOEXEC);
    watcher = ::getpid();
    kept.reset();
  }
  pollfd changed{watch, POLLPRI, 0};
  const bool moved = watch < 0 || ::poll(&changed, 1, 0) < 0 || (changed.revents & (POLLPRI | POLLERR)) != 0;
  const bool stale = moved || !kept || keptFor.sysDevBlock != s.sysDevBlock || keptFor.byUuid != s.byUuid ||
                     keptFor.userFolders != s.userFolders;
  if (stale) {
    kept = read();
    keptFor = s;
  }
  return *kept;
}

std::vector<Volume> Volumes::list() {
  const Sources s = sources();
  std::vector<Volume> volumes;
  for (const MountLine& m : userMountLines(s)) {
    const DeviceFacts facts = deviceFacts(m, s);
    Volume v;
    v.mountPath = m.mountPath;
    v.name = lastPathComponent(m.mountPath);
    v.device = m.source;
    v.fsType = m.fsType;
    v.uuid = facts.blockDevice || m.source.rfind("/dev/", 0) == 0 ? uuidOf(m, s) : std::string();
    v.bus = facts.bus;
    v.removable = facts.removable;
    // UDisks2 unmounts what sits on a block device; tmpfs and network mounts are not its own.
    v.ejectable = facts.blockDevice || m.source.rfind("/dev/", 0) == 0;
    struct statvfs st {};
    if (::statvfs(m.mountPath.c_str(), &st) == 0) {
      const auto unit = static_cast<std::int64_t>(st.f_frsize ? st.f_frsize : st.f_bsize);
      v.totalBytes = static_cast<std::int64_t>(st.f_blocks) * unit;
      v.freeBytes = static_cast<std::int64_t>(st.f_bavail) * unit;
      v.usedBytes = std::max<std::int64_t>(0, v.totalBytes - static_cast<std::int64_t>(st.f_bfree) * unit);
    }
    volumes.push_back(std::move(v));
  }
  return volumes;
}

std::optional<Volume> Volumes::at(const std::string& mountPath) {
  for (Volume& v : list()) {
    if (v.mountPath == mountPath) return std::move(v);
  }
  return std::nullopt;
}

bool Volumes::inUserFolder(const std::string& path) { return isUserFolderMount(path, sources()); }

std::optional<Volume> Volumes::holding(const std::string& path, const std::vector<Volume>& volumes) {
  for (const Volume& v : volumes) {
    if (isUnder(path, v.mountPath)) return v;
  }
  return std::nullopt;
}

}  // namespace orvane
