#include "index/ScanJob.h"

#include "index/Indexer.h"

namespace orvane {

namespace {

// A scan the user asked for takes the files under the root as they are: a change a content
// check found there is accepted, and the digest the check read becomes the reference.
// Without such a change there is nothing to write.
void acceptContentUnder(Database& db, const std::string& root) {
  const auto under = [&](Connection& c, const char* sql) {
    auto st = c.prepare(sql);
    st.bind(1, root).bind(2, root == "/" ? "/" : root + "/").bind(3, root == "/" ? "0" : root + "0");
    return st;
  };
  if (!under(db.reader(), "SELECT 1 FROM content_mismatches WHERE path = ?1 OR (path > ?2 AND path < ?3) LIMIT 1").step()) {
    return;
  }
  db.write([&](Connection& c) {
    under(c, "DELETE FROM content_mismatches WHERE path = ?1 OR (path > ?2 AND path < ?3)").run();
  });
}

}  // namespace

std::shared_ptr<Job> startScanJob(ServiceContext& context, const std::vector<ScanRoot>& roots, const std::string& mode,
                                  nlohmann::json params) {
  for (const auto& root : roots) params["roots"].push_back(root.path);
  auto work = [&context, roots](Job& job) {
    Indexer indexer(context.db, context.dataDir);
    IndexSummary total;
    for (const auto& root : roots) {
      if (job.stopRequested()) break;
      total += indexer.scanRoot(root.path, &job);
      if (!job.stopRequested()) acceptContentUnder(context.db, root.path);
    }
    job.setExtra("summary", {{"seen", total.seen},
                             {"added", total.added},
                             {"updated", total.updated},
                             {"unchanged", total.unchanged},
                             {"removed", total.removed},
                             {"unreadable", total.unreadable},
                             {"non_utf8_names", total.nonUtf8Names},
                             {"empty_files", total.emptyFiles},
                             {"too_long_paths", total.tooLongPaths}});
    std::string message = job.stopRequested() ? "扫描已停止" : "扫描完成";
    if (total.nonUtf8Names > 0) {
      message += "，有 " + std::to_string(total.nonUtf8Names) +
                 " 个照片或视频未能收录：文件名或所在文件夹名不是 UTF-8 编码（常见于旧相机存储卡），请在文件管理器中改名后重新扫描";
    }
    job.setMessage(message);
  };
  // The roots are registered before the job starts, so the job sees them, and only when it
  // does start: a refused request leaves no root behind.
  return context.jobs.start("scan", work, params, [&] {
    Indexer indexer(context.db, context.dataDir);
    for (const auto& root : roots) indexer.registerRoot(root.path, mode, root.label);
  });
}

}  // namespace orvane
