#include "base/PathText.h"
#include "bursts/BurstDetector.h"
#include "bursts/BurstRoutes.h"
#include "http/HttpServer.h"
#include "http/RequestBody.h"
#include "index/AnalyzedFolders.h"
#include "index/Indexer.h"
#include "index/PathGuard.h"
#include "index/Revision.h"
#include "index/Scanner.h"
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
// new revision only measures what is new.
class LibraryBursts {
 public:
  explicit LibraryBursts(ServiceContext& context) : context_(context) {}

  std::string answer(bool refresh) {
    std::lock_guard lock(mutex_);
    bool indexUpdated = false;
    if (refresh) {
      ensureCurrent();
      indexUpdated = dropGoneFrames();
    }
    ensureCurrent();
    if (!indexUpdated) return body_;
    return R"({"burst_groups":)" + groups_.dump() + R"(,"index_updated":true})";
  }

 private:
  void ensureCurrent() {
    const std::int64_t revision = Revision::read(context_.db.reader()).dbRevision;
    if (revision == revision_ && !body_.empty()) return;
    groups_ = BurstDetector::detect(context_.db, BurstDetector::indexedFrames(context_.db.reader()));
    body_ = R"({"burst_groups":)" + groups_.dump() + R"(,"index_updated":false})";
    revision_ = revision;
  }

  // Rescans the folders of frames whose files are gone, which takes them out of the index
  // (files of a volume that is not mounted stay, offline). Whether anything left.
  bool dropGoneFrames() {
    std::set<std::string> folders;
    for (const auto& group : groups_) {
      for (const auto& frame : group) {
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
  nlohmann::json groups_ = nlohmann::json::array();
  std::string body_;  // the answer while the revision stays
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
    AnalyzedFolders::add(folder);
    auto groups = BurstDetector::detect(context.db, folderFrames(folder, context.dataDir));
    http::sendJson(res, {{"burst_groups", std::move(groups)}, {"folder_path", asked}, {"index_updated", false}});
  });
}

}  // namespace orvane
