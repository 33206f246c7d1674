#include "drives/DriveVerifier.h"

#include "base/PathText.h"
#include "base/Volumes.h"
#include "content/ContentHashes.h"
#include "drives/DriveOverview.h"
#include "drives/VolumeActivity.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

namespace orvane {

namespace {

constexpr const char* kKind = "drive_verify";
// Readers at once: one keeps a disk busy only between its reads, a few keep it streaming.
constexpr unsigned kReaders = 3;
// Digests written per transaction.
constexpr std::size_t kStoreBatch = 512;

struct Target {
  std::string path;
  std::string mount;  // the mounted volume it lies on; empty on this computer's own disks
};

// The indexed files that can be read now: on the local disks, or on a volume mounted now.
std::vector<Target> targets(Connection& db, const std::vector<Volume>& mounted) {
  std::vector<Target> list;
  ReadTransaction read(db);
  auto st = db.prepare("SELECT path, volume FROM files WHERE online = 1 ORDER BY dir, path");
  while (st.step()) {
    std::string path = st.text(0);
    const std::string volume = st.optText(1).value_or("本机");
    const auto on = Volumes::holding(path, mounted);
    if (on) {
      list.push_back({std::move(path), on->mountPath});
    } else if (volume == "本机" || volume.empty()) {
      list.push_back({std::move(path), {}});
    }
  }
  return list;
}

class Run {
 public:
  Run(ServiceContext& context, Job& job) : context_(context), job_(job) {}

  void operator()() {
    job_.setMessage("正在准备核对…");
    const std::vector<Target> files = targets(context_.db.reader(), Volumes::list());
    const auto stored = ContentHashes::loadAll(context_.db.reader());
    // A change found by an earlier check stands against the digest it was found with.
    references_ = ContentHashes::loadMismatches(context_.db.reader());
    job_.setTotal(static_cast<std::int64_t>(files.size()));
    std::atomic<std::size_t> next{0};
    auto reader = [&] {
      for (std::size_t i; !job_.stopRequested() && (i = next.fetch_add(1)) < files.size();) {
        verify(files[i], stored);
        job_.addProcessed();
      }
    };
    std::vector<std::thread> threads;
    for (unsigned n = 0; n < kReaders; ++n) threads.emplace_back(reader);
    for (auto& t : threads) t.join();
    flush();
    job_.setMessage(finalMessage(files.size()));
  }

 private:
  void verify(const Target& target, const std::unordered_map<std::string, ContentHashes::Entry>& stored) {
    std::optional<VolumeActivity::Use> use;
    if (!target.mount.empty()) use.emplace(VolumeActivity::shared(), target.mount);
    const std::optional<FileStamp> stamp = use && !use->granted() ? std::nullopt : FileStamp::of(target.path);
    const auto digests = stamp ? ContentHashes::wholeFile(target.path, stamp->size) : std::nullopt;
    use.reset();
    Batch full;
    {
      std::lock_guard lock(mutex_);
      record(target, stamp, digests, stored);
      if (batch_.hashes.size() >= kStoreBatch) std::swap(full, batch_);
    }
    store(full);
  }

  // What a check writes: the digests read, and the changes found or undone.
  struct Batch {
    std::vector<std::pair<std::string, ContentHashes::Entry>> hashes;
    std::vector<std::pair<std::string, ContentHashes::Digest>> changed;
    std::vector<std::string> restored;
  };

  void store(const Batch& batch) {
    ContentHashes::store(context_.db, batch.hashes);
    ContentHashes::recordMismatches(context_.db, batch.changed, batch.restored);
  }

  // Called with the mutex held.
  void record(const Target& target, const std::optional<FileStamp>& stamp,
              const std::optional<ContentHashes::Digests>& digests,
              const std::unordered_map<std::string, ContentHashes::Entry>& stored) {
    if (!digests) {
      ++missing_;
      if (missingPaths_.size() < DriveVerifier::kListedPaths) missingPaths_.push_back(target.path);
    } else {
      ++hashed_;
      // The digest on record is the reference, and stays it while the file differs from it:
      // the digest read is stored for what the file holds now (matches, duplicates), never
      // as the reference a later check compares with.
      const auto reference = references_.find(target.path);
      const auto it = stored.find(target.path);
      // Another program's edit gives the file a new modification time: the file as found is the
      // reference from now on, as a scan of its folder would take it. Bytes that changed under
      // the same time are damage.
      const bool edited = it != stored.end() && it->second.stamp.mtimeNs != stamp->mtimeNs;
      std::optional<ContentHashes::Digest> expected;
      if (!edited && reference != references_.end()) {
        expected = reference->second;
      } else if (!edited && it != stored.end() && it->second.full != digests->full &&
                 !rewrittenByUs(target.path, *digests)) {
        expected = it->second.full;
      }
      if (expected && *expected != digests->full) {
        ++mismatched_;
        if (mismatchPaths_.size() < DriveVerifier::kListedPaths) mismatchPaths_.push_back(target.path);
        if (reference == references_.end()) batch_.changed.emplace_back(target.path, *expected);
      } else if (reference != references_.end()) {
        batch_.restored.push_back(target.path);
      }
      ContentHashes::Entry entry;
      entry.stamp = *stamp;
      entry.head = digests->head;
      entry.full = digests->full;
      batch_.hashes.emplace_back(target.path, entry);
    }
    publish();
  }

  // One of our own writers rewrote the file since the check began: the row on record now is
  // what it stored of the bytes just read.
  bool rewrittenByUs(const std::string& path, const ContentHashes::Digests& digests) {
    const auto now = ContentHashes::find(context_.db.reader(), path);
    return now && now->full == digests.full;
  }

  // Called with the mutex held.
  void publish() {
    job_.setExtra("hashed", hashed_);
    job_.setExtra("failed", missing_ + mismatched_);
    job_.setExtra("missing", missing_);
    job_.setExtra("mismatched", mismatched_);
    job_.setExtra("missing_paths", missingPaths_);
    job_.setExtra("mismatch_paths", mismatchPaths_);
    job_.setMessage("正在核对内容：已读取 " + std::to_string(hashed_ + missing_) + " 个文件…");
  }

  void flush() {
    Batch rows;
    {
      std::lock_guard lock(mutex_);
      std::swap(rows, batch_);
    }
    store(rows);
  }

  std::string finalMessage(std::size_t total) const {
    if (job_.stopRequested()) return "已停止核对，已读取 " + std::to_string(hashed_ + missing_) + " 个文件。";
    if (total == 0) return "没有可以核对的文件。";
    std::string text = "核对完成：已读取 " + std::to_string(hashed_) + " 个文件";
    if (mismatched_ == 0 && missing_ == 0) return text + "，内容与记录一致。";
    if (mismatched_ > 0) text += "，" + std::to_string(mismatched_) + " 个内容与记录不符";
    if (missing_ > 0) text += "，" + std::to_string(missing_) + " 个无法读取";
    return text + "。";
  }

  ServiceContext& context_;
  Job& job_;
  std::mutex mutex_;
  std::int64_t hashed_ = 0;
  std::int64_t missing_ = 0;
  std::int64_t mismatched_ = 0;
  std::vector<std::string> missingPaths_;
  std::vector<std::string> mismatchPaths_;
  std::unordered_map<std::string, ContentHashes::Digest> references_;
  Batch batch_;
};

}  // namespace

std::shared_ptr<Job> DriveVerifier::start(ServiceContext& context) {
  auto work = [&context](Job& job) { Run(context, job)(); };
  if (auto job = context.jobs.start(kKind, work)) {
    // The reply that starts the job already has something to say.
    if (job->status() == "running") job->setMessage("正在准备核对…");
    return job;
  }
  return context.jobs.running(kKind);
}

nlohmann::json DriveVerifier::status(const std::shared_ptr<Job>& job) {
  if (!job) {
    return {{"running", false}, {"processed", 0}, {"total", 0}, {"hashed", 0}, {"failed", 0}, {"message", ""}};
  }
  const nlohmann::json j = job->toJson();
  const bool running = j.value("status", "") == "running";
  std::string message = j.value("message", "");
  if (j.value("status", "") == "error") message = "核对中断：" + j.value("error", std::string("未知错误"));
  nlohmann::json status{{"running", running},
                        {"processed", j.value("processed", std::int64_t{0})},
                        {"total", j.value("total", std::int64_t{0})},
                        {"hashed", j.value("hashed", std::int64_t{0})},
                        {"failed", j.value("failed", std::int64_t{0})},
                        {"missing", j.value("missing", std::int64_t{0})},
                        {"mismatched", j.value("mismatched", std::int64_t{0})},
                        {"missing_paths", j.value("missing_paths", nlohmann::json::array())},
                        {"mismatch_paths", j.value("mismatch_paths", nlohmann::json::array())},
                        {"message", message},
                        {"started_at", isoUtc(j.value("started_at", 0.0))}};
  status["finished_at"] = j["finished_at"].is_number() ? nlohmann::json(isoUtc(j["finished_at"].get<double>()))
                                                       : nlohmann::json(nullptr);
  return status;
}

}  // namespace orvane
