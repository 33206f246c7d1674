#include "drives/DriveOverview.h"

#include "base/PathText.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <map>
#include <unordered_map>
#include <unordered_set>

namespace orvane {

namespace {

// The index's volume word of files on the machine's own disks.
constexpr const char* kLocalVolume = "本机";

// A stored digest as two numbers: the overview files and compares some 100,000 of them.
struct DigestKey {
  std::uint64_t high = 0;
  std::uint64_t low = 0;
  bool operator==(const DigestKey&) const = default;
};
struct DigestHash {
  std::size_t operator()(const DigestKey& k) const { return k.low ^ (k.high * 0x9E3779B97F4A7C15ull); }
};
using DigestSet = std::unordered_set<DigestKey, DigestHash>;

// 32 lower-case hex digits; empty for anything else.
std::optional<DigestKey> parseDigest(std::string_view text) {
  if (text.size() != 32) return std::nullopt;
  DigestKey key;
  for (std::size_t i = 0; i < 32; ++i) {
    const char c = text[i];
    const int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (v < 0) return std::nullopt;
    std::uint64_t& half = i < 16 ? key.high : key.low;
    half = (half << 4) | static_cast<std::uint64_t>(v);
  }
  return key;
}

struct VolumeTally {
  std::string id;
  std::string name;
  std::string mountPath;
  std::string status;  // "connected", "saved_role", "history"
  const Volume* mounted = nullptr;
  std::string uuid;
  std::string role;
  std::int64_t photos = 0;
  std::int64_t bytes = 0;
  double lastIndexed = 0;
  std::string sample;
  DigestSet hashes;
};

struct LocalFile {
  std::string path;
  std::int64_t size;
  DigestKey hash;
};

// Where a volume known only from the index was mounted: the path up to the component that
// is its volume word ("/media/me/T7/DCIM/a.jpg" with "T7" → "/media/me/T7").
std::string mountOfHistory(const std::string& path, const std::string& volume) {
  const std::string needle = "/" + volume + "/";
  const auto at = path.find(needle);
  return at == std::string::npos ? parentOf(path) : path.substr(0, at + needle.size() - 1);
}

nlohmann::json volumeJson(const VolumeTally& v, const DigestSet& localHashes) {
  std::int64_t matched = 0;
  for (const auto& hash : v.hashes) matched += localHashes.count(hash);
  nlohmann::json j{{"id", v.id},
                   {"name", v.name},
                   {"mount_path", v.mountPath},
                   {"status", v.status},
                   {"format", v.mounted ? Volumes::formatName(v.mounted->fsType) : ""},
                   {"bus", v.mounted ? v.mounted->bus : ""},
                   {"ejectable", v.mounted && v.mounted->ejectable},
                   {"total_bytes", v.mounted ? v.mounted->totalBytes : 0},
                   {"free_bytes", v.mounted ? v.mounted->freeBytes : 0},
                   {"used_bytes", v.mounted ? v.mounted->usedBytes : 0},
                   {"indexed_photos", v.photos},
                   {"indexed_bytes", v.bytes},
                   {"unique_groups", static_cast<std::int64_t>(v.hashes.size())},
                   {"protected_groups", matched},
                   {"last_indexed", v.lastIndexed > 0 ? isoUtc(v.lastIndexed) : ""},
                   {"sample_path", v.sample},
                   {"source_label", v.status == "connected" ? "已连接" : v.status == "saved_role" ? "已保存用途" : "索引历史"},
                   {"role_editable", v.status == "connected" && !v.uuid.empty()}};
  if (!v.uuid.empty()) j["volume_uuid"] = v.uuid;
  j["role"] = v.role.empty() ? nlohmann::json(nullptr) : nlohmann::json(v.role);
  return j;
}

}  // namespace

std::string isoUtc(double seconds) {
  const auto whole = static_cast<std::time_t>(std::floor(seconds));
  std::tm tm{};
  gmtime_r(&whole, &tm);
  char text[64];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return text;
}

nlohmann::json buildDriveOverview(Connection& db, const DriveOverviewInput& input) {
  // Volumes mounted now, keyed by mount path; those known only from the index, by where they
  // were mounted.
  std::vector<VolumeTally> tallies;
  tallies.reserve(input.connected.size());
  for (const Volume& v : input.connected) {
    VolumeTally t;
    t.id = v.uuid.empty() ? "mount:" + v.mountPath : "uuid:" + v.uuid;
    t.name = v.name;
    t.mountPath = v.mountPath;
    t.status = "connected";
    t.mounted = &v;
    t.uuid = v.uuid;
    if (const auto it = input.roles.find(v.uuid); !v.uuid.empty() && it != input.roles.end()) t.role = it->second.role;
    tallies.push_back(std::move(t));
  }
  std::map<std::string, VolumeTally> history;

  std::int64_t indexed = 0;
  std::int64_t hashed = 0;
  std::vector<LocalFile> localHashed;
  std::unordered_map<DigestKey, std::int64_t, DigestHash> localGroupSize;

  {
    ReadTransaction read(db);
    // The digests first, by path, then one pass over the files: two scans in table order
    // instead of an index lookup per file.
    std::unordered_map<std::string, std::pair<std::int64_t, DigestKey>> digests;
    {
      auto count = db.prepare("SELECT COUNT(*) FROM content_hashes");
      if (count.step()) digests.reserve(static_cast<std::size_t>(count.int64(0)));
      auto st = db.prepare("SELECT path, size, full_hash FROM content_hashes WHERE full_hash IS NOT NULL");
      while (st.step()) {
        if (const auto key = parseDigest(st.view(2))) digests.emplace(st.text(0), std::make_pair(st.int64(1), *key));
      }
    }
    // What every mount point starts with: most files of a large library lie elsewhere.
    std::string common = tallies.empty() ? std::string() : tallies.front().mountPath;
    for (const VolumeTally& t : tallies) {
      std::size_t n = 0;
      while (n < common.size() && n < t.mountPath.size() && common[n] == t.mountPath[n]) ++n;
      common.resize(n);
    }
    auto st = db.prepare("SELECT path, size, volume, indexed_at FROM files");
    std::string path;
    while (st.step()) {
      ++indexed;
      path.assign(st.view(0));
      const std::int64_t size = st.int64(1);
      const std::string_view volume = st.isNull(2) ? std::string_view(kLocalVolume) : st.view(2);
      const double indexedAt = st.real(3);
      std::optional<DigestKey> hash;
      if (const auto it = digests.find(path); it != digests.end() && it->second.first == size) hash = it->second.second;
      if (hash) ++hashed;

      VolumeTally* tally = nullptr;
      for (VolumeTally& t : tallies) {
        if (path.compare(0, common.size(), common) != 0) break;
        if (isUnder(path, t.mountPath)) {
          tally = &t;
          break;
        }
      }
      if (!tally && volume != kLocalVolume && !volume.empty()) {
        const std::string mount = mountOfHistory(path, std::string(volume));
        VolumeTally& t = history[mount];
        if (t.id.empty()) {
          t.id = "history:" + mount;
          t.name = volume;
          t.mountPath = mount;
          t.status = "history";
        }
        tally = &t;
      }
      if (tally) {
        ++tally->photos;
        tally->bytes += size;
        tally->lastIndexed = std::max(tally->lastIndexed, indexedAt);
        if (tally->sample.empty()) tally->sample = path;
        if (hash) tally->hashes.insert(*hash);
        continue;
      }
      if (!hash) continue;
      localGroupSize.emplace(*hash, size);
      localHashed.push_back({path, size, *hash});
    }
  }

  // A saved role of a volume that is not mounted: shown with what the index knows of it.
  std::vector<VolumeTally> saved;
  for (const auto& [uuid, role] : input.roles) {
    const bool mounted = std::any_of(tallies.begin(), tallies.end(), [&](const auto& t) { return t.uuid == uuid; });
    if (mounted) continue;
    VolumeTally t;
    if (auto it = history.find(role.mountPath); it != history.end()) {
      t = std::move(it->second);
      history.erase(it);
    }
    t.id = "uuid:" + uuid;
    t.name = role.name.empty() ? lastPathComponent(role.mountPath) : role.name;
    t.mountPath = role.mountPath;
    t.status = "saved_role";
    t.uuid = uuid;
    t.role = role.role;
    saved.push_back(std::move(t));
  }

  DigestSet connectedHashes;
  DigestSet offlineHashes;
  for (const auto& t : tallies) connectedHashes.insert(t.hashes.begin(), t.hashes.end());
  for (const auto& t : saved) offlineHashes.insert(t.hashes.begin(), t.hashes.end());
  for (const auto& [mount, t] : history) offlineHashes.insert(t.hashes.begin(), t.hashes.end());

  DigestSet localHashes;
  std::int64_t connectedMatch = 0, historyOnly = 0, protectedBytes = 0, localOnlyBytes = 0;
  for (const auto& [hash, size] : localGroupSize) {
    localHashes.insert(hash);
    if (connectedHashes.count(hash)) {
      ++connectedMatch;
      protectedBytes += size;
    } else if (offlineHashes.count(hash)) {
      ++historyOnly;
      protectedBytes += size;
    } else {
      localOnlyBytes += size;
    }
  }
  const auto localGroups = static_cast<std::int64_t>(localGroupSize.size());
  const std::int64_t protectedGroups = connectedMatch + historyOnly;
  DigestSet external = connectedHashes;
  external.insert(offlineHashes.begin(), offlineHashes.end());
  std::int64_t externalOnly = 0;
  for (const auto& hash : external) externalOnly += localHashes.count(hash) ? 0 : 1;

  // Local copies of what a volume also holds, and the folders of what none holds.
  std::int64_t crossFiles = 0, crossBytes = 0;
  struct Risk {
    std::int64_t photos = 0;
    std::int64_t bytes = 0;
    std::string sample;
  };
  std::map<std::string, Risk> risks;
  for (const LocalFile& f : localHashed) {
    if (external.count(f.hash)) {
      ++crossFiles;
      crossBytes += f.size;
      continue;
    }
    Risk& r = risks[parentOf(f.path)];
    ++r.photos;
    r.bytes += f.size;
    if (r.sample.empty()) r.sample = f.path;
  }
  std::vector<std::pair<std::string, Risk>> riskList(risks.begin(), risks.end());
  std::stable_sort(riskList.begin(), riskList.end(),
                   [](const auto& a, const auto& b) { return a.second.photos > b.second.photos; });
  if (riskList.size() > kMaxRiskFolders) riskList.resize(kMaxRiskFolders);
  nlohmann::json atRisk = nlohmann::json::array();
  for (const auto& [dir, r] : riskList) {
    atRisk.push_back(
        {{"path", dir}, {"name", lastPathComponent(dir)}, {"photos", r.photos}, {"bytes", r.bytes}, {"sample_path", r.sample}});
  }

  nlohmann::json volumes = nlohmann::json::array();
  for (const auto& t : tallies) volumes.push_back(volumeJson(t, localHashes));
  for (const auto& t : saved) volumes.push_back(volumeJson(t, localHashes));
  for (const auto& [mount, t] : history) volumes.push_back(volumeJson(t, localHashes));

  const std::int64_t hashedGroups = static_cast<std::int64_t>(localHashes.size()) + externalOnly;
  nlohmann::json summary{
      {"connected_index_match_groups", connectedMatch},
      {"history_only_match_groups", historyOnly},
      {"local_index_hash_groups", localGroups},
      {"mounted_volumes", static_cast<std::int64_t>(tallies.size())},
      {"total_volumes", static_cast<std::int64_t>(volumes.size())},
      {"indexed_photos", indexed},
      {"hashed_photos", hashed},
      {"unhashed_photos", indexed - hashed},
      {"hash_coverage", indexed > 0 ? static_cast<double>(hashed) / static_cast<double>(indexed) : 0.0},
      {"hashed_groups", hashedGroups},
      {"protected_groups", protectedGroups},
      {"local_only_groups", localGroups - protectedGroups},
      {"external_only_groups", externalOnly},
      {"protected_ratio", localGroups > 0 ? static_cast<double>(protectedGroups) / static_cast<double>(localGroups) : 0.0},
      {"protected_bytes", protectedBytes},
      {"local_only_bytes", localOnlyBytes},
      {"cross_device_duplicate_files", crossFiles},
      {"cross_device_duplicate_bytes", crossBytes}};
  nlohmann::json overview{{"generated_at", isoUtc(input.now)},
                          {"summary", std::move(summary)},
                          {"volumes", std::move(volumes)},
                          {"at_risk_folders", std::move(atRisk)}};
  overview["role_error"] = input.roleError.empty() ? nlohmann::json(nullptr) : nlohmann::json(input.roleError);
  return overview;
}

}  // namespace orvane
