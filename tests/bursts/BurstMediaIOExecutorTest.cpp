/*
 * Drives the asynchronous resolving of burst frames against a fake disk whose paths can be made to
 * hang. A test latches a path, asks for it with a completion that stores the record, and then
 * either opens the latch or lets the time-out pass. The fake disk's counters then tell how often,
 * and how many at a time, its calls were made. Completions may come from another thread, so the
 * fakes guard their tables with a mutex and tests wait on a condition variable; the coordinator
 * tests wait with runUntil for its records instead. One table-driven test checks how paths are
 * grouped into the domains that share workers and the circuits that trip together.
 */
#include "bursts/BurstFileChecking.h"
#include "bursts/BurstMediaIOExecutor.h"
#include "bursts/BurstMediaResolutionCoordinator.h"
#include "bursts/BurstVolumePaths.h"

#include "EventLoop.h"

#include <QFileInfo>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Every file exists and can be read, every folder lists its frames; calls on a latched path
// (a file or a folder) wait until it is opened, as on a disk that does not answer.
class LatchedChecker final : public BurstFileChecking {
 public:
  bool fileExists(const QString& path) override { return call(path, fileCalls_); }
  bool isReadableFile(const QString& path) override { return call(path, readCalls_); }
  QStringList contentsOfDirectory(const QString& path) override {
    // The latch wait must finish before mutex_ is taken here: call locks the same non-recursive
    // mutex itself. A folder without a listing set yields an empty list.
    call(path, listCalls_);
    const std::lock_guard lock(mutex_);
    return listings_.value(path);
  }

  void latch(const QString& path) {
    const std::lock_guard lock(mutex_);
    latched_.insert(path);
  }
  // Waiters test latched_ under mutex_, so the path is removed under it too. The inner scope ends
  // before the notify, so a woken thread does not run straight into a held lock.
  void open(const QString& path) {
    {
      const std::lock_guard lock(mutex_);
      latched_.remove(path);
    }
    // One condition variable serves waiters with different conditions, workers held on several
    // paths and tests in waitEntered, so waking just one could wake the wrong one.
    changed_.notify_all();
  }
  void openAll() {
    {
      const std::lock_guard lock(mutex_);
      latched_.clear();
    }
    changed_.notify_all();
  }
  void setListing(const QString& dir, const QStringList& names) {
    const std::lock_guard lock(mutex_);
    listings_.insert(dir, names);
  }
  // Applies to calls that get past their latch after this point; the value is atomic because
  // workers read it outside the mutex.
  void setDelay(std::chrono::milliseconds delay) { delay_ = delay; }
  int fileCalls(const QString& path) const { return count(fileCalls_, path); }
  int listCalls(const QString& path) const { return count(listCalls_, path); }
  int inside(const QString& folder) const {
    const std::lock_guard lock(mutex_);
    return insideFolder_.value(folder);
  }
  // Highest number of calls that were in progress at the same time on paths directly inside the
  // folder, over the checker's whole life.
  int peakInside(const QString& folder) const {
    const std::lock_guard lock(mutex_);
    return peakFolder_.value(folder);
  }
  // Waits until a call on the path has begun.
  bool waitEntered(const QString& path, std::chrono::milliseconds limit = 3s) {
    // Counters go up before the latch wait, so this returns true while the call is still held.
    // Only existence and listing calls are looked at, not readability calls. Returns false when
    // the limit passes first.
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return fileCalls_.contains(path) || listCalls_.contains(path); });
  }

  ~LatchedChecker() override { openAll(); }

 private:
  // Runs one disk call: count it, wait for the latch, sleep the delay, then leave the folder
  // count. The result is true for every path, so a test steers the outcome by timing and listings
  // alone. The calls argument is one of the member tables and is touched only under mutex_.
  bool call(const QString& path, QHash<QString, int>& calls) {
    // This is the parent of the path, so listing /a/b counts as a call inside /a, while a check of
    // /a/b/1.jpg counts inside /a/b.
    const QString folder = QFileInfo(path).path();
    {
      std::unique_lock lock(mutex_);
      ++calls[path];
      const int now = ++insideFolder_[folder];
      peakFolder_[folder] = std::max(peakFolder_.value(folder), now);
      // Wakes tests in waitEntered before this thread goes to sleep on the same condition
      // variable.
      changed_.notify_all();
      changed_.wait(lock, [&] { return !latched_.contains(path); });
    }
    // Sleeping without the lock lets calls on other paths overlap, so the folder peak can rise
    // above one if the executor allows it.
    if (const auto delay = delay_.load(); delay.count() > 0) std::this_thread::sleep_for(delay);
    const std::lock_guard lock(mutex_);
    --insideFolder_[folder];
    return true;
  }
  int count(const QHash<QString, int>& calls, const QString& path) const {
    const std::lock_guard lock(mutex_);
    return calls.value(path);
  }

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  QSet<QString> latched_;
  QHash<QString, QStringList> listings_;
  QHash<QString, int> fileCalls_, readCalls_, listCalls_;
  QHash<QString, int> insideFolder_, peakFolder_;
  std::atomic<std::chrono::milliseconds> delay_{0ms};
};

// Answers collected from any thread.
class Answers {
 public:
  // The completion holds a plain pointer to this object, which therefore has to outlive the
  // requests still to be answered.
  BurstMediaIOExecutor::Completion forPath(const QString& path) {
    return [this, path](const BurstResolvedMediaRecord& record) {
      const std::lock_guard lock(mutex_);
      records_[path].append(record);
      changed_.notify_all();
    };
  }
  // Counts the answers for the path since construction, not since this call. A test that already
  // has two answers and asks again must wait for three.
  bool waitFor(const QString& path, int count = 1, std::chrono::milliseconds limit = 5s) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return records_.value(path).size() >= count; });
  }
  QList<BurstResolvedMediaRecord> of(const QString& path) const {
    const std::lock_guard lock(mutex_);
    return records_.value(path);
  }
  // Empty both when no answer has come and when the first answer carries no reason. Comparing it
  // with a text straight after a request therefore also proves that the answer came before the
  // request call returned.
  std::optional<QString> reason(const QString& path) const {
    const auto list = of(path);
    return list.isEmpty() ? std::nullopt : list.front().timeoutReason;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  QHash<QString, QList<BurstResolvedMediaRecord>> records_;
};

// Breaker time that tests can move forward.
struct SkewedClock {
  // Shared, because the function from now() keeps its own copy of the pointer: a later advance is
  // seen by an executor that was given the function at construction.
  std::shared_ptr<std::atomic<std::chrono::steady_clock::duration>> skew =
      std::make_shared<std::atomic<std::chrono::steady_clock::duration>>(std::chrono::steady_clock::duration::zero());
  BurstMediaIOExecutor::Now now() const {
    return [skew = skew] { return std::chrono::steady_clock::now() + skew->load(); };
  }
  // Load and store are two separate steps, so this is meant for a single advancing thread; any
  // number of threads may read.
  void advance(std::chrono::steady_clock::duration by) { *skew = skew->load() + by; }
};

// Far below the 5 s that waitFor allows by default, so a timed-out answer arrives well within a
// test's wait.
constexpr auto kTimeout = 300ms;

class BurstMediaIOExecutorTest : public ::testing::Test {
 protected:
  std::shared_ptr<LatchedChecker> checker = std::make_shared<LatchedChecker>();
  SkewedClock clock;
  // The checker and the clock are declared above because this initializer uses both, and members
  // are built in order of declaration.
  BurstMediaIOExecutor executor{checker, kTimeout, clock.now()};
  Answers answers;

  void ask(const QString& path, qint64 revision = 1) { executor.resolveAsync(path, revision, answers.forPath(path)); }
};

TEST_F(BurstMediaIOExecutorTest, ResolvesPairsAndMergesRequestsInFlight) {
  checker->setListing("/home/u/Pictures/a", {"IMG_1.CR3", "IMG_1.JPG"});
  checker->latch("/home/u/Pictures/a/IMG_1.CR3");
  ask("/home/u/Pictures/a/IMG_1.CR3");
  // The first request must be held inside the disk call before the second is made; otherwise it
  // could already be finished and there would be nothing to merge with.
  ASSERT_TRUE(checker->waitEntered("/home/u/Pictures/a/IMG_1.CR3"));
  ask("/home/u/Pictures/a/IMG_1.CR3");
  checker->open("/home/u/Pictures/a/IMG_1.CR3");
  ASSERT_TRUE(answers.waitFor("/home/u/Pictures/a/IMG_1.CR3", 2));
  const auto records = answers.of("/home/u/Pictures/a/IMG_1.CR3");
  EXPECT_EQ(records[0], records[1]);
  EXPECT_EQ(records[0].pair.pairedPath, "/home/u/Pictures/a/IMG_1.JPG");
  EXPECT_TRUE(records[0].primaryReadable);
  EXPECT_FALSE(records[0].timedOut);
  // Two answers from a single existence check: the second request joined the first one instead of
  // starting its own.
  EXPECT_EQ(checker->fileCalls("/home/u/Pictures/a/IMG_1.CR3"), 1);

  // Another revision is another request; the listing of the old one is not reused.
  ask("/home/u/Pictures/a/IMG_1.CR3", 2);
  ASSERT_TRUE(answers.waitFor("/home/u/Pictures/a/IMG_1.CR3", 3));
  EXPECT_EQ(checker->listCalls("/home/u/Pictures/a"), 2);
  // The same revision's listing is.
  ask("/home/u/Pictures/a/IMG_1.JPG", 2);
  ASSERT_TRUE(answers.waitFor("/home/u/Pictures/a/IMG_1.JPG"));
  EXPECT_EQ(checker->listCalls("/home/u/Pictures/a"), 2);
  EXPECT_EQ(answers.of("/home/u/Pictures/a/IMG_1.JPG").front().pair.pairedPath, "/home/u/Pictures/a/IMG_1.CR3");
}

// A card that stops answering trips as a whole, for 15 s, and leaves other volumes alone;
// the same for the macOS-style and the Linux mount roots.
TEST_F(BurstMediaIOExecutorTest, StalledVolumeTripsWhole) {
  for (const QString& card : {QStringLiteral("/Volumes/CARD"), QStringLiteral("/media/u/CARD")}) {
    SCOPED_TRACE(card.toStdString());
    const QString stuck = card + "/DCIM/100/A1.JPG";
    const QString queuedSameFolder = card + "/DCIM/100/A2.JPG";
    const QString queuedOtherFolder = card + "/DCIM/101/B1.JPG";
    // Shares its leading characters with the card's path, so a breaker that compared plain string
    // prefixes would wrongly skip this volume too.
    const QString otherVolume = card + "-2/DCIM/C1.JPG";
    checker->latch(stuck);
    // The stuck frame is asked first and takes the card's only worker, so the next two stay queued
    // behind it. The other volume has a worker allowance of its own.
    for (const QString& path : {stuck, queuedSameFolder, queuedOtherFolder, otherVolume}) ask(path);

    ASSERT_TRUE(answers.waitFor(stuck));
    // The request that was on the disk reports the slow volume; the two that were still queued get
    // a different text, and the untouched file counter shows that they never reached the disk.
    EXPECT_EQ(answers.reason(stuck), "磁盘响应超时（外接卷响应缓慢）");
    ASSERT_TRUE(answers.waitFor(queuedSameFolder) && answers.waitFor(queuedOtherFolder));
    EXPECT_EQ(answers.reason(queuedSameFolder), "目录响应超时或不可用（已跳过阻塞）");
    EXPECT_EQ(answers.reason(queuedOtherFolder), "目录响应超时或不可用（已跳过阻塞）");
    ASSERT_TRUE(answers.waitFor(otherVolume));
    EXPECT_FALSE(answers.of(otherVolume).front().timedOut);
    EXPECT_EQ(checker->fileCalls(queuedSameFolder), 0);

    // For the next 15 s the volume is skipped at once, without touching the disk.
    const QString later = card + "/DCIM/102/D1.JPG";
    clock.advance(14s);
    ask(later);
    // No wait here: an open breaker has to answer before resolveAsync returns.
    ASSERT_EQ(answers.of(later).size(), 1);
    EXPECT_EQ(answers.reason(later), "外接卷响应超时或离线（已跳过阻塞扫描）");
    EXPECT_EQ(checker->fileCalls(later), 0);
    // 14 s + 1.1 s = 15.1 s since the trip, just past the 15 s window. The clock only adds a skew
    // to real time, so time spent in the test counts as well.
    clock.advance(1100ms);
    const QString afterwards = card + "/DCIM/102/D2.JPG";
    checker->openAll();  // the card answers again, and the stuck worker finishes
    ask(afterwards);
    ASSERT_TRUE(answers.waitFor(afterwards));
    EXPECT_FALSE(answers.of(afterwards).front().timedOut);
  }
  // The stuck workers' late results never made a second answer: once every worker has let go of its
  // place, none has an answer left to give.
  ASSERT_TRUE(runUntil([&] { return executor.activeWorkers() == 0; }));
  EXPECT_EQ(answers.of("/Volumes/CARD/DCIM/100/A1.JPG").size(), 1);
  EXPECT_EQ(answers.of("/media/u/CARD/DCIM/100/A1.JPG").size(), 1);
}

// On an external volume the whole mount trips; here the breaker covers just the folder that holds
// the frame, although its neighbours belong to the same domain.
TEST_F(BurstMediaIOExecutorTest, StalledFolderOnTheSystemDiskTripsOnlyItself) {
  const QString stuck = "/home/ann/Pictures/a/1.jpg";
  checker->latch(stuck);
  ask(stuck);
  ASSERT_TRUE(answers.waitFor(stuck));
  EXPECT_EQ(answers.reason(stuck), "磁盘响应超时（目录访问阻塞）");
  ask("/home/ann/Pictures/a/2.jpg");
  // Read without waiting, since a skipped request is answered within the call.
  EXPECT_EQ(answers.reason("/home/ann/Pictures/a/2.jpg"), "该目录响应超时或离线（已跳过阻塞扫描）");
  // Folder b is in the same domain, /home/ann/Pictures, as folder a. That domain allows two
  // workers, and the stuck one can hold only one place, so this request can still run.
  ask("/home/ann/Pictures/b/1.jpg");
  ASSERT_TRUE(answers.waitFor("/home/ann/Pictures/b/1.jpg"));
  EXPECT_FALSE(answers.of("/home/ann/Pictures/b/1.jpg").front().timedOut);
  EXPECT_TRUE(answers.of("/home/ann/Pictures/b/1.jpg").front().primaryReadable);
}

TEST_F(BurstMediaIOExecutorTest, SlowListingAfterAConfirmedPrimaryShowsTheFrameWithoutTripping) {
  const QString frame = "/srv/photos/2024/1.jpg";
  // Only the folder is latched: the checks on the frame itself pass and the listing after them
  // hangs. When the time-out comes, the file is already known to be readable, so the answer shows
  // it without a partner.
  checker->latch("/srv/photos/2024");
  ask(frame);
  ASSERT_TRUE(answers.waitFor(frame));
  const BurstResolvedMediaRecord record = answers.of(frame).front();
  EXPECT_TRUE(record.primaryReadable);
  EXPECT_FALSE(record.timedOut);
  EXPECT_FALSE(record.pair.pairedPath);
  EXPECT_EQ(record.availability(true), BurstMediaAvailability::available(frame));
  // Not tripped: the next frame of the folder waits for the disk instead of being skipped.
  ask("/srv/photos/2024/2.jpg");
  // A tripped folder would have put an answer here already, so an empty list proves that the
  // request was accepted and is waiting.
  EXPECT_TRUE(answers.of("/srv/photos/2024/2.jpg").isEmpty());
  checker->open("/srv/photos/2024");
  ASSERT_TRUE(answers.waitFor("/srv/photos/2024/2.jpg"));
  EXPECT_FALSE(answers.of("/srv/photos/2024/2.jpg").front().timedOut);
}

TEST_F(BurstMediaIOExecutorTest, WorkerLimits) {
  // Eight frames in eight domains: six run at once.
  QStringList paths;
  // The domain of /d0/f/x.jpg is /d0/f, so each path has a domain to itself. The limit per domain
  // therefore never applies, and only the overall cap of six can hold requests back.
  for (int i = 0; i < 8; ++i) paths.append(QString("/d%1/f/x.jpg").arg(i));
  // Two folders of one card: one at a time; three folders of one home: two at a time.
  const QStringList card = {"/media/u/CARD/a/1.jpg", "/media/u/CARD/b/1.jpg"};
  const QStringList home = {"/home/u/Pictures/a/1.jpg", "/home/u/Pictures/b/1.jpg", "/home/u/Pictures/c/1.jpg"};
  for (const QStringList& group : {paths, card, home}) {
    for (const QString& path : group) checker->latch(path);
  }
  // With the fixture's 300 ms the latched requests could time out while they are being counted, so
  // these executors get 10 s.
  BurstMediaIOExecutor wide{checker, 10s};
  for (const QString& path : paths) wide.resolveAsync(path, 1, answers.forPath(path));
  // Workers start as requests are asked, and every one started waits on the disk: no more can start.
  EXPECT_EQ(wide.activeWorkers(), 6);
  checker->openAll();
  for (const QString& path : paths) ASSERT_TRUE(answers.waitFor(path));
  // Read after the last two requests have run too: they took freed places and did not raise the
  // peak.
  EXPECT_EQ(wide.peakWorkers(), 6);

  for (const auto& [group, limit] : {std::pair{card, 1}, std::pair{home, 2}}) {
    // openAll has cleared the latches of all groups by now, so each group is latched again before
    // its own pool starts.
    for (const QString& path : group) checker->latch(path);
    BurstMediaIOExecutor pool{checker, 10s};
    for (const QString& path : group) pool.resolveAsync(path, 1, answers.forPath(path));
    EXPECT_EQ(pool.activeWorkers(), limit);
    checker->openAll();
    for (const QString& path : group) ASSERT_TRUE(answers.waitFor(path));
    EXPECT_EQ(pool.peakWorkers(), limit);
  }
}

// Thirteen frames of one folder run one after another, each bound by its own time-out from
// when it was asked: the ones still queued when theirs passes time out and trip the folder.
TEST_F(BurstMediaIOExecutorTest, OneFolderRunsOneAtATimeWithTimeOutsFromQueueing) {
  QStringList frames;
  for (int i = 0; i < 13; ++i) frames.append(QString("/home/u/Pictures/burst/%1.jpg").arg(i));
  checker->setDelay(10ms);
  // Time runs from the request, so the last frame also pays for the twelve before it. 1200 ms has
  // room for 120 calls of 10 ms in a row, about nine per frame.
  BurstMediaIOExecutor patient{checker, 1200ms};
  for (const QString& frame : frames) patient.resolveAsync(frame, 1, answers.forPath(frame));
  for (const QString& frame : frames) ASSERT_TRUE(answers.waitFor(frame));
  EXPECT_EQ(checker->peakInside("/home/u/Pictures/burst"), 1);
  for (const QString& frame : frames) EXPECT_FALSE(answers.of(frame).front().timedOut);

  // Slower frames against a shorter time-out: the first are shown, those still queued when
  // their time passes time out without a confirmed file and trip the folder.
  const QString slow = "/home/u/Pictures/slow";
  // Even with one delayed call per frame, thirteen frames in a row need 13 × 60 = 780 ms. That is
  // well past the fixture's 300 ms, so the frames at the end cannot all be reached in time.
  checker->setDelay(60ms);
  QStringList slowFrames;
  for (int i = 0; i < 13; ++i) slowFrames.append(QString("%1/%2.jpg").arg(slow).arg(i));
  for (const QString& frame : slowFrames) ask(frame);
  int timedOut = 0;
  for (const QString& frame : slowFrames) {
    ASSERT_TRUE(answers.waitFor(frame));
    // A frame that timed out must not be answered again by a worker that gets to it later.
    EXPECT_EQ(answers.of(frame).size(), 1);
    if (answers.of(frame).front().timedOut) ++timedOut;
  }
  EXPECT_FALSE(answers.of(slowFrames.front()).front().timedOut);
  EXPECT_GT(timedOut, 0);
  ask(slow + "/late.jpg");
  EXPECT_EQ(answers.reason(slow + "/late.jpg"), "该目录响应超时或离线（已跳过阻塞扫描）");
  // Calls that have not yet reached their sleep go straight through, so leftover workers end
  // sooner.
  checker->setDelay(0ms);
}

// The domain is the unit that shares workers, the circuit the unit that trips. On external volumes
// both are the mount itself; elsewhere the circuit is the folder that holds the file.
TEST(BurstVolumePathsTest, BucketsAndCircuits) {
  struct Case {
    QString path;
    // Mount point supplied by the caller, for volumes mounted where the path alone does not show
    // it, such as /home/ann/nas. Empty means that the path decides.
    QString externalMount;
    QString domain;
    bool external;
    QString circuit;
  };
  // A leading /private is dropped, so /private/tmp/x/a.jpg and /tmp/x/b.jpg meet in circuit
  // /tmp/x. Below a home the domain has three parts, as in /home/ann/Pictures;
  // /srv/photos/2024/1.jpg gives two, /srv/photos. A path with fewer parts is its own domain, as
  // /a.jpg shows.
  const Case cases[] = {
      {"/private/tmp/x/a.jpg", "", "/tmp", false, "/tmp/x"},
      {"/tmp/x/b.jpg", "", "/tmp", false, "/tmp/x"},
      {"/Volumes/CARD/DCIM/100/a.jpg", "", "/Volumes/CARD", true, "/Volumes/CARD"},
      {"/media/u/CARD/DCIM/a.jpg", "", "/media/u/CARD", true, "/media/u/CARD"},
      {"/run/media/u/CARD/DCIM/a.jpg", "", "/run/media/u/CARD", true, "/run/media/u/CARD"},
      {"/mnt/nas/2024/a.jpg", "", "/mnt/nas", true, "/mnt/nas"},
      {"/home/ann/nas/2024/a.jpg", "/home/ann/nas", "/home/ann/nas", true, "/home/ann/nas"},
      {"/Users/ann/Pictures/a/1.jpg", "", "/Users/ann/Pictures", false, "/Users/ann/Pictures/a"},
      {"/home/ann/Pictures/a/1.jpg", "", "/home/ann/Pictures", false, "/home/ann/Pictures/a"},
      {"/home/ann", "", "/home/ann", false, "/home"},
      {"/srv/photos/2024/1.jpg", "", "/srv/photos", false, "/srv/photos/2024"},
      {"/a.jpg", "", "/a.jpg", false, "/"},
      {"/private/var/x/y.jpg", "", "/var/x", false, "/var/x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    const auto bucket = BurstVolumePaths::volumeBucket(c.path, c.externalMount);
    EXPECT_EQ(bucket.domain, c.domain);
    EXPECT_EQ(bucket.isExternalVolume, c.external);
    EXPECT_EQ(BurstVolumePaths::circuit(c.path, bucket), c.circuit);
    EXPECT_EQ(BurstVolumePaths::domainLimit(bucket), c.external ? 1 : 2);
  }
}

class BurstMediaResolutionCoordinatorTest : public ::testing::Test {
 protected:
  std::shared_ptr<LatchedChecker> checker = std::make_shared<LatchedChecker>();
  BurstMediaResolutionCoordinator coordinator{checker, kTimeout};
};

TEST_F(BurstMediaResolutionCoordinatorTest, RevisionSwitchDropsLateResults) {
  // A path nobody has asked for reads as still resolving, not as unavailable.
  EXPECT_EQ(coordinator.availability("/never/asked.jpg", false, 1), BurstMediaAvailability::resolving());
  BurstMediaResolutionCoordinator patient{checker, 10s};
  const QString late = "/home/u/Pictures/a/late.jpg";
  const QString next = "/home/u/Pictures/b/next.jpg";
  checker->latch(late);
  // The repeated path must lead to one request and the empty string must do no harm; the existence
  // counter at the end checks the first.
  patient.requestResolve({late, late, ""}, 1);
  ASSERT_TRUE(checker->waitEntered(late));
  // Attached after the first request, so the count covers only what the change of revision emits.
  // The next frame's record cannot be there yet, as it is delivered later through the event loop.
  QSignalSpy changes(&patient, &BurstMediaResolutionCoordinator::recordsChanged);
  patient.requestResolve({next}, 2);
  EXPECT_EQ(changes.count(), 1);  // emptied
  checker->open(late);
  ASSERT_TRUE(runUntil([&] { return patient.record(next, 2).has_value(); }));
  // Every worker has let go, so the late answer has been posted: delivered, it is dropped.
  ASSERT_TRUE(runUntil([&] { return patient.executor().activeWorkers() == 0; }));
  drainEvents();
  EXPECT_FALSE(patient.record(late, 1).has_value());
  EXPECT_EQ(patient.records().size(), 1);
  EXPECT_EQ(patient.activeRevision(), 2);
  EXPECT_EQ(checker->fileCalls(late), 1);  // asked once though listed twice
}

TEST_F(BurstMediaResolutionCoordinatorTest, RevisionSwitchClosesBreakers) {
  const QString stuck = "/home/u/Pictures/b/stuck.jpg";
  const QString sibling = "/home/u/Pictures/b/sibling.jpg";
  checker->latch(stuck);
  coordinator.requestResolve({stuck}, 1);
  ASSERT_TRUE(runUntil([&] { return coordinator.record(stuck, 1).has_value(); }));
  EXPECT_EQ(coordinator.availability(stuck, false, 1),
            BurstMediaAvailability::unavailable("磁盘响应超时（目录访问阻塞）"));
  // Opening the latch lets the worker go but does not close the breaker: the sibling is still
  // skipped under revision 1, without an existence check.
  checker->open(stuck);
  coordinator.requestResolve({sibling}, 1);
  ASSERT_TRUE(runUntil([&] { return coordinator.record(sibling, 1).has_value(); }));
  EXPECT_TRUE(coordinator.record(sibling, 1)->timedOut);
  EXPECT_EQ(checker->fileCalls(sibling), 0);

  // The new revision closes the breaker at once. This coordinator is given no test clock, so
  // waiting for the window to pass would take real seconds.
  coordinator.requestResolve({sibling}, 2);
  ASSERT_TRUE(runUntil([&] { return coordinator.record(sibling, 2).has_value(); }));
  EXPECT_EQ(coordinator.availability(sibling, false, 2), BurstMediaAvailability::available(sibling));
}

TEST_F(BurstMediaResolutionCoordinatorTest, RecordTableAndListingCacheAreCapped) {
  // All 600 folders lie in the domain /home/u/Pictures, which runs two workers at a time. Time
  // counts from the request, so the last frames need a time-out that covers the whole queue.
  BurstMediaResolutionCoordinator patient{checker, 20s};
  QStringList paths;
  for (int i = 0; i < 600; ++i) paths.append(QString("/home/u/Pictures/f%1/x.jpg").arg(i));
  int largest = 0;
  // Sampled at every change, because the table has already been emptied by the time the loop below
  // ends.
  QObject::connect(&patient, &BurstMediaResolutionCoordinator::recordsChanged,
          [&] { largest = std::max(largest, int(patient.records().size())); });
  patient.requestResolve(paths, 7);
  // The table fills to 513 records, is emptied, and keeps the remaining 600 − 513 = 87. It also
  // passes 87 on its first rise, so the check that the last path has been reached is needed to
  // tell the two moments apart.
  ASSERT_TRUE(runUntil([&] { return checker->fileCalls(paths.back()) == 1 && patient.records().size() == 87; }));
  EXPECT_LE(largest, 513);

  // Listings of 600 folders: the cache was emptied on the way, so an early folder is
  // listed again and a recent one is not.
  const int early = checker->listCalls("/home/u/Pictures/f0");
  // A new name in the old folder: no stored record can answer it, so the listing counter shows
  // whether the folder's listing was still cached.
  patient.requestResolve({"/home/u/Pictures/f0/y.jpg"}, 7);
  ASSERT_TRUE(runUntil([&] { return patient.record("/home/u/Pictures/f0/y.jpg", 7).has_value(); }));
  EXPECT_EQ(checker->listCalls("/home/u/Pictures/f0"), early + 1);
}

}  // namespace
