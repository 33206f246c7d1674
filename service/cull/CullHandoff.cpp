#include "cull/CullHandoff.h"

#include "base/PathText.h"
#include "base/SafeFiles.h"
#include "index/PathGuard.h"
#include "journal/Operations.h"
#include "media/MediaProbe.h"
#include "media/XmpSidecar.h"

#include <exiv2/exiv2.hpp>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>

namespace orvane {

namespace {

constexpr std::size_t kSampleSelected = 12;
// A sidecar larger than this is no sidecar.
constexpr off_t kMaxSidecarBytes = 32 << 20;
const std::map<std::string, std::string> kLabels{
    {"red", "Red"}, {"yellow", "Yellow"}, {"green", "Green"}, {"blue", "Blue"}, {"purple", "Purple"}};

bool isFile(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The whole sidecar, never through a symbolic link.
bool readFile(const std::string& path, std::string& out, std::string& error) {
  if (readWholeFile(path, out, error, kMaxSidecarBytes)) return true;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return false;
  if (S_ISLNK(st.st_mode)) {
    error = "旁车文件是一个链接，未改动。";
  } else if (!S_ISREG(st.st_mode) || st.st_size > kMaxSidecarBytes) {
    error = "旁车文件不是普通文件，未改动。";
  }
  return false;
}

}  // namespace

CullHandoff::CullHandoff(std::string sessionId, std::string sessionName, std::string folder, std::string dataDir)
    : id_(std::move(sessionId)), name_(std::move(sessionName)), folder_(std::move(folder)), dataDir_(std::move(dataDir)) {}

bool CullHandoff::kept(const CullDecisionValue& d, bool includeRating1) {
  if (d.flag == "reject") return false;
  return d.flag == "pick" || d.rating >= (includeRating1 ? 1 : 2);
}

std::vector<std::string> CullHandoff::existingSidecars(const CullSessions::PhotoRow& photo) {
  std::vector<std::string> found;
  const std::string stem = withoutExtension(photo.path);
  std::vector<std::string> candidates{stem + ".xmp", stem + ".XMP", photo.path + ".xmp"};
  if (!photo.rawPath.empty()) {
    candidates.push_back(withoutExtension(photo.rawPath) + ".xmp");
    candidates.push_back(withoutExtension(photo.rawPath) + ".XMP");
    candidates.push_back(photo.rawPath + ".xmp");
  }
  std::set<std::string> seen;
  for (const auto& c : candidates) {
    if (seen.insert(c).second && isFile(c)) found.push_back(c);
  }
  return found;
}

std::string CullHandoff::newSidecar(const CullSessions::PhotoRow& photo) { return withoutExtension(photo.path) + ".xmp"; }

std::string CullHandoff::updatedPacket(const std::string& packet, const CullDecisionValue& decision) {
  MediaProbe::initializeLibraries();
  Exiv2::XmpData xmp;
  if (!packet.empty() && Exiv2::XmpParser::decode(xmp, packet) != 0) {
    throw std::runtime_error("旁车文件无法读取，未改动。");
  }
  xmp["Xmp.xmp.Rating"] = std::to_string(decision.flag == "reject" ? -1 : decision.rating);
  const auto label = kLabels.find(decision.color);
  if (label != kLabels.end()) {
    xmp["Xmp.xmp.Label"] = label->second;
  } else if (auto old = xmp.findKey(Exiv2::XmpKey("Xmp.xmp.Label")); old != xmp.end()) {
    xmp.erase(old);
  }
  return encodeSidecarPacket(xmp);
}

CullHandoff::Report CullHandoff::run(const std::vector<CullSessions::PhotoRow>& photos, const Options& options) const {
  Report report;
  const std::string at = Operations::now();
  std::error_code ec;
  std::filesystem::create_directories(dataDir_, ec);
  std::string stamp = at;
  for (char& c : stamp) {
    if (c == ':') c = '-';
  }
  const std::string backupDir = dataDir_ + "/backups/" + stamp;
  const PathGuard inFolder({folder_});

  // What each sidecar becomes, written first to its hidden twin.
  struct Pending {
    std::string sidecar;
    std::string temp;
    std::string photo;
  };
  std::vector<Pending> pending;
  std::set<std::string> folders;
  nlohmann::json listed = nlohmann::json::array();
  std::string selectedText;
  const auto fail = [&](const std::string& path, const std::string& error) { report.errors.push_back({path, error}); };

  for (const auto& photo : photos) {
    const CullDecisionValue& d = photo.decision;
    const bool keep = kept(d, options.includeRating1);
    const bool decided = d.flag != "none" || d.rating > 0 || !d.color.empty();
    if (keep) {
      ++report.selected;
      selectedText += photo.path + "\n";
      if (!photo.rawPath.empty()) selectedText += photo.rawPath + "\n";
      if (report.sampleSelected.size() < kSampleSelected) report.sampleSelected.push_back(photo.path);
    }
    if (d.flag == "reject") ++report.rejected;
    nlohmann::json sidecars = nlohmann::json::array();
    if (options.writeXmp) {
      std::vector<std::string> targets = existingSidecars(photo);
      const bool fresh = targets.empty();
      // A photo without a decision keeps whatever sidecar it has; one is only made for a decision.
      if (fresh && decided) targets.push_back(newSidecar(photo));
      for (const auto& sidecar : targets) {
        if (!inFolder.realFileInside(sidecar)) {
          fail(photo.path, "旁车文件不在会话的文件夹中，未改动。");
          continue;
        }
        std::string packet;
        std::string error;
        if (!fresh && !readFile(sidecar, packet, error)) {
          fail(photo.path, error);
          continue;
        }
        std::string updated;
        try {
          updated = updatedPacket(packet, d);
        } catch (const std::exception& e) {
          fail(photo.path, e.what());
          continue;
        }
        if (!fresh) {
          const std::string relative =
              sidecar.rfind(folder_ + "/", 0) == 0 ? sidecar.substr(folder_.size() + 1) : lastPathComponent(sidecar);
          const std::string backup = backupDir + "/" + relative;
          std::filesystem::create_directories(parentOf(backup), ec);
          if (!writeNewFile(backup, packet, 0644, false, error)) {
            fail(photo.path, "旁车文件无法备份：" + error);
            continue;
          }
          ++report.backups;
        }
        struct stat st {};
        const mode_t mode = !fresh && ::stat(sidecar.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
        const std::string temp = tempTwin(sidecar);
        if (!writeNewFile(temp, updated, mode, false, error)) {
          fail(photo.path, error);
          continue;
        }
        pending.push_back({sidecar, temp, photo.path});
        folders.insert(parentOf(sidecar));
        sidecars.push_back(sidecar);
      }
    }
    listed.push_back({{"path", photo.path},
                      {"raw_path", photo.rawPath},
                      {"flag", d.flag},
                      {"rating", d.rating},
                      {"color", d.color},
                      {"kept", keep},
                      {"sidecars", std::move(sidecars)}});
  }

  // Everything on disk first, then each sidecar replaced in one step.
  syncFolderEntries(backupDir, false);
  for (const auto& dir : folders) syncFolderEntries(dir, true);
  for (const auto& p : pending) {
    if (::rename(p.temp.c_str(), p.sidecar.c_str()) == 0) {
      ++report.xmpFiles;
    } else {
      fail(p.photo, errnoText(errno));
      ::unlink(p.temp.c_str());
    }
  }
  for (const auto& dir : folders) syncFolderEntries(dir, false);

  report.manifestPath = dataDir_ + "/cull-manifest.json";
  report.selectedTxt = dataDir_ + "/selected.txt";
  nlohmann::json errors = nlohmann::json::array();
  for (const auto& e : report.errors) errors.push_back({{"path", e.path}, {"error", e.error}});
  const nlohmann::json manifest{{"session_id", id_},
                                {"name", name_},
                                {"folder_path", folder_},
                                {"handed_off_at", at},
                                {"write_xmp", options.writeXmp},
                                {"include_rating_1", options.includeRating1},
                                {"selected", report.selected},
                                {"rejected", report.rejected},
                                {"xmp_files", report.xmpFiles},
                                {"backups", report.backups},
                                {"backup_folder", report.backups > 0 ? backupDir : ""},
                                {"photos", std::move(listed)},
                                {"errors", std::move(errors)}};
  std::string error;
  if (!replaceFile(report.manifestPath, manifest.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n",
                   0644, error)) {
    fail(report.manifestPath, error);
  }
  if (!replaceFile(report.selectedTxt, selectedText, 0644, error)) fail(report.selectedTxt, error);
  return report;
}

}  // namespace orvane
