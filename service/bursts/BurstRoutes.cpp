#include "base/JsonText.h"
#include "base/PathText.h"
#include "bursts/BurstDetector.h"
#include "bursts/BurstRegrouper.h"
#include "bursts/BurstRoutes.h"
#include "http/HttpServer.h"
#include "http/RequestBody.h"
#include "index/AnalyzedFolders.h"
#include "index/Indexer.h"
#include "index/PathGuard.h"
#include "index/Revision.h"
#include "index/Scanner.h"
#include "jobs/JobRegistry.h"
#include "media/MediaProbe.h"

#include <dirent.h>
#include <sys/stat.h>

#include <mutex>
#include <set>

namespace orvane {

namespace {

// A folder analysis reads at most this many photos.
constexpr std::size_t kMaxFolderPhotos = 20000;

// The whole library's bursts, worked out once per index revision: while the revision stays,
// every call gets the same bytes. Measures of photos survive revisions (BurstMeasures), so a
// new revision only measures what is new. Measuring is slow (a large frame takes tens of
// milliseconds), so it never runs in a request: a job measures in the background and saves
// as it goes, and until it is done each answer groups what is measured so far (the rest with
// neutral measures) and says how far it is ("measuring").
class LibraryBursts {
 public:
  static constexpr const char* kJobKind = "burst_measures";

  explicit LibraryBursts(ServiceContext& context) : context_(context) {}

  std::string answer(bool refresh) {
    std::lock_guard lock(mutex_);
    bool indexUpdated = false;
    if (refresh) {
      ensureCurrent();
      indexUpdated = dropGoneFrames();
    }
    ensureCurrent();
    if (!indexUpdated && !body_.empty()) return body_;
    nlohmann::json rest{{"index_updated", indexUpdated}};
    if (pending_ > 0) rest["measuring"] = {{"total", candidates_}, {"measured", candidates_ - pending_}};
    return withGroups(rest);
  }

 private:
  void ensureCurrent() {
    const std::int64_t revision = Revision::read(context_.db.reader()).dbRevision;
    // The duplicate search adds digests without a new revision: backups merge once it has.
    const std::int64_t digests = digestCount();
    if (revision == revision_ && digests == digests_ && pending_ == 0 && !body_.empty()) return;
    auto frames = BurstDetector::indexedFrames(context_.db.reader());
    BurstRegrouper::Result regrouped = regrouper_.regroup(context_.db, std::move(frames));
    mergeBackupCopies(regrouped.groups);
    revision_ = revision;
    digests_ = digests;
    pending_ = regrouped.unmeasured.size();
    candidates_ = 0;
    for (const auto& group : groups_) candidates_ += group->frames.size();
    candidates_ = std::max(candidates_, pending_);
    body_.clear();
    if (pending_ == 0) {
      body_ = withGroups(nlohmann::json{{"index_updated", false}});
      return;
    }
    measureInBackground(std::move(regrouped.unmeasured));
  }

  // Bursts that copy one listed before them leave; the one they copy counts them on its frames.
  void mergeBackupCopies(std::vector<std::shared_ptr<const BurstRegrouper::Group>>& groups) {
    std::vector<const nlohmann::json*> list;
    list.reserve(groups.size());
    for (const auto& group : groups) list.push_back(&group->frames);
    const auto copies = BurstDetector::backupCopies(context_.db.reader(), list);
    groups_.clear();
    for (std::size_t i = 0; i < groups.size(); ++i) {
      if (copies[i] < 0) continue;
      if (copies[i] > 0) {
        auto merged = std::make_shared<BurstRegrouper::Group>(*groups[i]);
        for (auto& frame : merged->frames) frame["burst_backup_copies"] = copies[i];
        merged->text = jsonText(merged->frames);
        groups_.push_back(std::move(merged));
      } else {
        groups_.push_back(std::move(groups[i]));
      }
    }
  }

  // The reply: "burst_groups" (written from the groups' own texts) and the other members,
  // in the order of their names as a whole JSON object is written.
  std::string withGroups(const nlohmann::json& rest) const {
    std::size_t size = 64;
    for (const auto& group : groups_) size += group->text.size() + 1;
    std::string text;
    text.reserve(size);
    text += R"({"burst_groups":[)";
    for (std::size_t i = 0; i < groups_.size(); ++i) {
      if (i > 0) text += ',';
      text += groups_[i]->text;
    }
    text += ']';
    const std::string others = jsonText(rest);  // "{...}", names after "burst_groups"
    if (others.size() > 2) text += ',' + others.substr(1);
    else text += '}';
    return text;
  }

  std::int64_t digestCount() {
    auto st = context_.db.reader().prepare("SELECT count(full_hash) FROM content_hashes");
    return st.step() ? st.int64(0) : 0;
  }

  // One job at a time; frames it did not take are taken by the next one.
  void measureInBackground(std::vector<BurstMeasures::Stamp> stamps) {
    if (context_.jobs.running(kJobKind)) return;
    Database& db = context_.db;
    context_.jobs.start(kJobKind, [&db, stamps = std::move(stamps)](Job& job) {
      job.setTotal(static_cast<std::int64_t>(stamps.size()));
      job.setMessage("正在测量连拍帧");
      BurstMeasures::measureAndStore(
          db, stamps, [&job](std::size_t n) { job.addProcessed(static_cast<std::int64_t>(n)); },
          [&job] { return job.stopRequested(); });
      job.finish(job.stopRequested() ? "stopped" : "done");
    });
  }

  // Rescans the folders of frames whose files are gone, which takes them out of the index
  // (files of a volume that is not mounted stay, offline). Whether anything left.
  bool dropGoneFrames() {
    std::set<std::string> folders;
    for (const auto& group : groups_) {
      for (const auto& frame : group->frames) {
        const std::string path = frame.at("file_path").get<std::string>();
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) folders.insert(parentOf(path));
      }
    }
    std::int64_t gone = 0;
    Indexer indexer(context_.db, context_.dataDir);
    for (const auto& folder : folders) {
      const IndexSummary summary = indexer.rescanFolder(folder);
      gone += summary.removed + summary.wentOffline;
    }
    return gone > 0;
  }

  ServiceContext& context_;
  std::mutex mutex_;
  std::int64_t revision_ = -1;
  std::int64_t digests_ = -1;
  BurstRegrouper regrouper_;
  std::vector<std::shared_ptr<const BurstRegrouper::Group>> groups_;
  std::size_t candidates_ = 0;  // frames of the groups, measured or not
  std::size_t pending_ = 0;     // of them not measured yet
  std::string body_;            // the answer while the revision stays and all is measured
};

bool isListableFolder(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  DIR* dir = ::opendir(path.c_str());
  if (!dir) return false;
  ::closedir(dir);
  return true;
}

// The photos of a folder and its sub-folders (a card's DCIM/100XXX), read from the files
// themselves; the index is not consulted nor changed.
std::vector<BurstFrameInput> folderFrames(const std::string& folder, const std::string& dataDir) {
  const Scanner scanner(Indexer::excludedFolders(dataDir));
  WalkResult walked = scanner.walk(folder, {}, true);
  std::vector<BurstFrameInput> frames;
  for (const auto& file : walked.files) {
    if (frames.size() >= kMaxFolderPhotos) break;
    const MediaKind kind = MediaProbe::kindOf(lastPathComponent(file.path));
    if (kind != MediaKind::Photo && kind != MediaKind::Raw) continue;
    const auto info = MediaProbe::probe(file.path, kind);
    if (!info || !info->captureTime || !info->cameraModel || info->cameraModel->empty()) continue;
    BurstFrameInput f;
    f.path = file.path;
    f.name = lastPathComponent(file.path);
    f.folder = parentOf(file.path);
    f.camera = *info->cameraModel;
    f.captureTime = *info->captureTime;
    f.subSecMs = info->subSecMs;
    f.size = file.size;
    f.width = info->width;
    f.height = info->height;
    f.mtime = file.mtime;
    frames.push_back(std::move(f));
  }
  return frames;
}

}  // namespace

void installBurstRoutes(httplib::Server& server, ServiceContext& context) {
  auto library = std::make_shared<LibraryBursts>(context);

  // The whole library's bursts in one answer; refresh=1 first drops frames whose files are gone.
  server.Get("/api/bursts", [library](const httplib::Request& req, httplib::Response& res) {
    res.set_content(library->answer(http::query(req, "refresh") == "1"), "application/json");
  });

  // The bursts of one folder, read from its files; the index stays as it is.
  server.Post("/api/bursts/from_folder", [&context](const httplib::Request& req, httplib::Response& res) {
    const std::string asked = PathGuard::requestPath(http::Body(req).text("folder_path"), "folder_path");
    const std::string folder = withoutTrailingSlashes(PathGuard::resolve(asked));
    if (!isListableFolder(folder)) return http::sendError(res, 400, "无法读取这个文件夹。");
    if (!PathGuard::isUserPlace(context.db.reader(), context.dataDir, folder)) {
      return http::sendError(res, 403, "只能分析个人文件夹、外接磁盘或图库里的文件夹。");
    }
    std::vector<BurstFrameInput> frames = folderFrames(folder, context.dataDir);
    std::vector<std::string> shown;
    shown.reserve(frames.size());
    for (const auto& frame : frames) shown.push_back(frame.path);
    AnalyzedFolders::add(folder, std::move(shown));
    auto groups = BurstDetector::detect(context.db, std::move(frames));
    http::sendJson(res, {{"burst_groups", std::move(groups)}, {"folder_path", asked}, {"index_updated", false}});
  });
}

}  // namespace orvane
