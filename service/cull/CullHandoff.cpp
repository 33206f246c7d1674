#include "cull/CullHandoff.h"

#include "base/JsonText.h"
#include "base/PathText.h"
#include "base/SafeFiles.h"
#include "base/WriteClaim.h"
#include "content/ContentHashes.h"
#include "index/Database.h"
#include "index/PathGuard.h"
#include "journal/Operations.h"
#include "journal/UndoSteps.h"
#include "media/MediaProbe.h"
#include "media/XmpSidecar.h"

#include <exiv2/exiv2.hpp>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <stdexcept>

namespace orvane {

namespace {

constexpr std::size_t kSampleSelected = 12;
// A sidecar larger than this is no sidecar.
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

CullHandoff::CullHandoff(std::string sessionId, std::string sessionName, std::string folder, std::string dataDir,
                         Database* journal)
    : id_(std::move(sessionId)),
      name_(std::move(sessionName)),
      folder_(std::move(folder)),
      dataDir_(std::move(dataDir)),
      journal_(journal) {}

bool CullHandoff::kept(const CullDecisionValue& d) { return d.flag == "pick"; }

CullHandoff::Written CullHandoff::written(const CullDecisionValue& d, bool includeRating1) {
  Written w;
  if (d.flag == "reject") {
    w.rating = -1;
    w.label = "Red";  // the sheet promises rejects a red label
    return w;
  }
  if (d.rating >= 1) {
    w.rating = static_cast<int>(d.rating);
  } else if (kept(d) && includeRating1) {
    w.leastRating = 1;
  }
  if (const auto label = kLabels.find(d.color); label != kLabels.end()) w.label = label->second;
  return w;
}

std::vector<std::string> CullHandoff::existingSidecars(const CullSessions::PhotoRow& photo, bool sharedStem) {
  std::vector<std::string> found;
  std::vector<std::string> candidates;
  // A stem shared with another photo names no sidecar of this one alone.
  for (const std::string& file : {photo.path, photo.rawPath}) {
    if (file.empty()) continue;
    if (!sharedStem) {
      candidates.push_back(withoutExtension(file) + ".xmp");
      candidates.push_back(withoutExtension(file) + ".XMP");
    }
    candidates.push_back(file + ".xmp");
  }
  std::set<std::string> seen;
  for (const auto& c : candidates) {
    if (seen.insert(c).second && isFile(c)) found.push_back(c);
  }
  return found;
}

std::string CullHandoff::newSidecar(const CullSessions::PhotoRow& photo, bool sharedStem) {
  const bool raw = photo.isRaw || !photo.rawPath.empty();
  return raw && !sharedStem ? withoutExtension(photo.path) + ".xmp" : photo.path + ".xmp";
}

std::optional<std::string> CullHandoff::updatedPacket(const std::string& packet, const Written& written) {
  MediaProbe::initializeLibraries();
  Exiv2::XmpData xmp;
  if (!packet.empty() && Exiv2::XmpParser::decode(xmp, packet) != 0) {
    throw std::runtime_error("旁车文件无法读取，未改动。");
  }
  bool changed = packet.empty();
  const auto set = [&](const char* key, const std::string& value) {
    const auto found = xmp.findKey(Exiv2::XmpKey(key));
    if (found != xmp.end() && found->toString() == value) return;
    xmp[key] = value;
    changed = true;
  };
  std::optional<int> rating = written.rating;
  if (!rating && written.leastRating) {
    // A rating that is no number is no rating.
    const auto found = xmp.findKey(Exiv2::XmpKey("Xmp.xmp.Rating"));
    const std::string had = found != xmp.end() ? found->toString() : std::string();
    char* end = nullptr;
    const long value = had.empty() ? 0 : std::strtol(had.c_str(), &end, 10);
    if (had.empty() || *end != '\0' || value < *written.leastRating) rating = written.leastRating;
  }
  if (rating) set("Xmp.xmp.Rating", std::to_string(*rating));
  if (written.label) set("Xmp.xmp.Label", *written.label);
  if (!changed) return std::nullopt;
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
  // Each hand-off backs up into a folder of its own, made when the first backup is due; a
  // second hand-off in the same second gets the next free name.
  std::string backupDir;
  const auto reserveBackupDir = [&]() -> bool {
    if (!backupDir.empty()) return true;
    std::filesystem::create_directories(dataDir_ + "/backups", ec);
    for (int n = 1; n < 1000; ++n) {
      const std::string candidate = dataDir_ + "/backups/" + stamp + (n > 1 ? "-" + std::to_string(n) : "");
      if (::mkdir(candidate.c_str(), 0755) == 0) {
        backupDir = candidate;
        return true;
      }
      if (errno != EEXIST) return false;
    }
    return false;
  };
  const PathGuard inFolder({folder_});

  // Stems of every photo's files, to tell a sidecar name two photos would share.
  std::map<std::string, int> stemUse;
  for (const auto& photo : photos) {
    std::set<std::string> own{withoutExtension(photo.path)};
    if (!photo.rawPath.empty()) own.insert(withoutExtension(photo.rawPath));
    for (const auto& stem : own) ++stemUse[stem];
  }

  // What each sidecar becomes, written first to its hidden twin.
  struct Pending {
    std::string sidecar;
    std::string temp;
    std::string photo;
    std::optional<FileStamp> was;  // the sidecar as it was read; none for a new one
    std::string old;               // its text then
    nlohmann::json tags;           // what the decision wrote
    WriteClaim claim;              // from the read to the rename
  };
  std::vector<Pending> pending;
  std::set<std::string> folders;
  nlohmann::json listed = nlohmann::json::array();
  std::string selectedText;
  const auto fail = [&](const std::string& path, const std::string& error) { report.errors.push_back({path, error}); };

  for (const auto& photo : photos) {
    const CullDecisionValue& d = photo.decision;
    const bool keep = kept(d);
    const Written write = written(d, options.includeRating1);
    const bool sharedStem = stemUse[withoutExtension(photo.path)] > 1 ||
                            (!photo.rawPath.empty() && stemUse[withoutExtension(photo.rawPath)] > 1);
    if (keep) {
      ++report.selected;
      selectedText += photo.path + "\n";
      if (!photo.rawPath.empty()) selectedText += photo.rawPath + "\n";
      if (report.sampleSelected.size() < kSampleSelected) report.sampleSelected.push_back(photo.path);
    }
    if (d.flag == "reject") ++report.rejected;
    nlohmann::json sidecars = nlohmann::json::array();
    // A photo without a decision keeps whatever sidecar it has, byte for byte.
    if (options.writeXmp && !write.empty()) {
      std::vector<std::string> targets = existingSidecars(photo, sharedStem);
      const bool fresh = targets.empty();
      if (fresh) targets.push_back(newSidecar(photo, sharedStem));
      for (const auto& sidecar : targets) {
        // Read and written where it resolves to, the place that was checked.
        const auto real = inFolder.realFileInside(sidecar);
        if (!real) {
          fail(photo.path, "旁车文件不在会话的文件夹中，未改动。");
          continue;
        }
        const std::string& file = *real;
        WriteClaim claim = WriteClaim::take(file);
        if (!claim) {
          fail(photo.path, WriteClaim::kBusy);
          continue;
        }
        const std::optional<FileStamp> was = fresh ? std::nullopt : FileStamp::of(file);
        std::string packet;
        std::string error;
        if (!fresh && !readFile(file, packet, error)) {
          fail(photo.path, error);
          continue;
        }
        std::optional<std::string> made;
        try {
          made = updatedPacket(packet, write);
        } catch (const std::exception& e) {
          fail(photo.path, exceptionText(e));
          continue;
        }
        if (!made) continue;  // it already says so
        const std::string& updated = *made;
        if (!fresh) {
          const std::string relative =
              sidecar.rfind(folder_ + "/", 0) == 0 ? sidecar.substr(folder_.size() + 1) : lastPathComponent(sidecar);
          if (!reserveBackupDir()) {
            fail(photo.path, "旁车文件无法备份：备份文件夹无法创建。");
            continue;
          }
          const std::string backup = backupDir + "/" + relative;
          std::filesystem::create_directories(parentOf(backup), ec);
          if (!createFile(backup, packet, 0644, false, error)) {
            fail(photo.path, "旁车文件无法备份：" + error);
            continue;
          }
          ++report.backups;
        }
        struct stat st {};
        const mode_t mode = !fresh && ::stat(file.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
        const std::string temp = tempTwin(file);
        if (!writeNewFile(temp, updated, mode, false, error)) {
          fail(photo.path, error);
          continue;
        }
        nlohmann::json tags = nlohmann::json::object();
        if (write.rating) tags["rating"] = *write.rating;
        if (write.leastRating) tags["least_rating"] = *write.leastRating;
        if (write.label) tags["label"] = *write.label;
        pending.push_back({file, temp, photo.path, was, packet, std::move(tags), std::move(claim)});
        folders.insert(parentOf(file));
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

  // Everything on disk first (the backups too, wherever the data folder lies), then each
  // sidecar replaced in one step.
  if (!backupDir.empty()) syncFolderEntries(backupDir, true);
  for (const auto& dir : folders) syncFolderEntries(dir, true);
  // On record before any sidecar is replaced: what each held, so the history can put it back.
  Operation op{Operations::newId("cull-handoff"), kOperationKind, "running", at, at, {}};
  for (const auto& p : pending) {
    OperationEntry entry;
    entry.filePath = p.sidecar;
    entry.indexPath = p.photo;
    entry.writeMode = "sidecar";
    entry.status = "pending";
    entry.changedTags = jsonText(p.tags);
    nlohmann::json before{{"sidecar", p.sidecar}, {"sidecar_existed", p.was.has_value()}};
    if (p.was) {
      before["sidecar_old"] = p.old;
      before["sidecar_inode"] = static_cast<std::int64_t>(p.was->inode);
    }
    entry.beforeValues = jsonText(before);
    op.entries.push_back(std::move(entry));
  }
  if (journal_ && !pending.empty()) {
    try {
      journal_->write([&](Connection& db) { Operations::record(db, op); });
      report.opId = op.opId;
    } catch (const DatabaseError&) {
      for (const auto& p : pending) {
        fail(p.photo, "操作记录无法写入，旁车文件未改动。");
        ::unlink(p.temp.c_str());
      }
      pending.clear();
      op.entries.clear();
    }
  }
  for (std::size_t i = 0; i < pending.size(); ++i) {
    const Pending& p = pending[i];
    OperationEntry& entry = op.entries[i];
    // A sidecar another program wrote or created since the read is never written over.
    const auto now = FileStamp::of(p.sidecar);
    int err = 0;
    if (p.was ? !now || !now->sameFileUnchanged(*p.was) : now.has_value()) {
      err = EEXIST;
    } else if (p.was) {
      err = ::rename(p.temp.c_str(), p.sidecar.c_str()) == 0 ? 0 : errno;
    } else {
      err = renameNoReplace(p.temp, p.sidecar);
    }
    if (err == 0) {
      ++report.xmpFiles;
      entry.status = "success";
      Operations::stamp(entry, p.sidecar);
    } else {
      entry.error = err == EEXIST ? "旁车文件在写入前被其他程序改动，未覆盖。" : errnoText(err, p.sidecar);
      entry.status = "failed";
      fail(p.photo, entry.error);
      ::unlink(p.temp.c_str());
    }
  }
  for (const auto& dir : folders) syncFolderEntries(dir, false);
  if (!report.opId.empty()) {
    const auto written = static_cast<std::size_t>(report.xmpFiles);
    op.status = written == 0 ? "failed" : (written < op.entries.size() ? "partial" : "done");
    op.finishedAt = Operations::now();
    try {
      journal_->write([&](Connection& db) { Operations::save(db, op); });
    } catch (const DatabaseError&) {
      // Left running: the next start settles it from what lies on disk.
    }
  }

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

bool CullHandoff::settleUndo(Database& database, Operation& op) {
  bool any = false;
  for (auto& entry : op.entries) {
    if (entry.status != "restoring") continue;
    any = true;
    const auto before = nlohmann::json::parse(entry.beforeValues, nullptr, false);
    const std::string sidecar = before.is_object() ? before.value("sidecar", std::string()) : std::string();
    // A put-back cut short before its rename; the twin is left while another writer holds it.
    if (const WriteClaim claim = sidecar.empty() ? WriteClaim() : WriteClaim::take(sidecar)) {
      ::unlink(tempTwin(sidecar).c_str());
    }
    entry.status = UndoSteps::sidecarAsBefore(entry) ? "undone" : "success";
    entry.error.clear();
  }
  if (!any) return false;
  op.status = UndoSteps::statusAfter(op, op.status);
  op.finishedAt = Operations::now();
  database.write([&](Connection& db) { Operations::save(db, op); });
  return true;
}

void CullHandoff::recover(Database& database) {
  for (const auto& id : Operations::unfinished(database.reader(), kOperationKind)) {
    auto op = Operations::find(database.reader(), id);
    if (!op) continue;
    std::int64_t landed = 0;
    for (auto& entry : op->entries) {
      if (entry.status != "pending") {
        landed += entry.status == "success";
        continue;
      }
      const auto before = nlohmann::json::parse(entry.beforeValues, nullptr, false);
      const std::string sidecar = before.is_object() ? before.value("sidecar", std::string()) : std::string();
      if (!sidecar.empty()) ::unlink(tempTwin(sidecar).c_str());
      const bool existed = before.is_object() && before.value("sidecar_existed", false);
      const auto inode = existed ? before.value("sidecar_inode", std::int64_t{-1}) : std::int64_t{-1};
      if (Operations::replacedOnDisk(sidecar, existed, inode)) {
        entry.status = "success";
        Operations::stamp(entry, sidecar);
        ++landed;
      } else {
        entry.status = "skipped";
        entry.error = "交接在替换这个旁车文件前中断，未改动。";
      }
    }
    op->status = landed == 0 ? "failed" : "partial";
    op->finishedAt = Operations::now();
    database.write([&](Connection& db) { Operations::save(db, *op); });
  }
  for (Operation& op : UndoSteps::cutShort(database.reader(), kOperationKind)) {
    if (!settleUndo(database, op)) continue;
    const auto undone = std::count_if(op.entries.begin(), op.entries.end(),
                                      [](const OperationEntry& e) { return e.status == "undone"; });
    std::cerr << "orvane-core: the undo of the hand-off " << op.opId << " was interrupted; " << undone
              << " sidecars are back as they were" << std::endl;
  }
}

}  // namespace orvane
