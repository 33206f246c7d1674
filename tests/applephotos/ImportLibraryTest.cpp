/*
 * Runs the photo import against a real library folder on disk, first through the backend and the
 * indexer inside the test process, then through the whole engine as a separate driver process.
 * Failures are provoked by changing local files, by withdrawing the access grant, and by a fault
 * plan whose path travels in an environment variable. The process tests scan before the first
 * import, because imported batches are patched into an index that must already exist. They then
 * compare three records of the same work: the library as the command line tool lists it, the index
 * file and the journal.
 */
#include "applephotos/ApplePhotoImportJournal.h"
#include "applephotos/FileApplePhotoImportJournalStore.h"
#include "applephotos/LivePhotoKitImportBackend.h"
#include "applephotos/PhotoLibraryIndexer.h"

#include "photolib/FaultPlan.h"
#include "photolib/LibraryLocation.h"
#include "photolib/PhotoLibrary.h"
#include "photolibrary/LocalSystemPhotoLibrary.h"

#include "MediaFixtures.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

using namespace photolib;
using Category = ApplePhotoImportFailureCategory;

namespace {

// Paths are built from root at the moment of the call, so once prepare() has moved root, local(),
// data(), journal() and indexFile() all point into the new folder. Helpers that return a value
// check with EXPECT, because ASSERT compiles only in functions returning void; a failure there
// marks the test but lets it run on.
class ImportLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The variable belongs to the whole process and is inherited by the programs launched below.
    // It is cleared on both sides of a test, so that a value from the shell, or one left behind
    // when an ASSERT ends a test early, cannot add faults to the next one.
    qunsetenv(LibraryLocation::kFaultsVariable);
    root = dir.path();
    prepare(root);
  }
  void TearDown() override { qunsetenv(LibraryLocation::kFaultsVariable); }

  // A library, its access file (full access), the program's data folder and the local files.
  void prepare(const QString& folder) {
    root = folder;
    // Only the path is set here. The library folder does not exist yet, and the backend test
    // relies on that when it checks that an empty batch creates nothing.
    options.path = root + "/Photos Library.photoslibrary";
    options.accessFile = root + "/access.json";
    ASSERT_TRUE(AccessStore(options.accessFile).setGrant(PhotoLibrary::kApplicationId, {AuthorizationStatus::Authorized, {}}));
    QDir().mkpath(root + "/local");
    QDir().mkpath(root + "/data");
  }
  QString local(const QString& name) const { return root + "/local/" + name; }
  // Whether another process takes the library's write lock within the time given.
  bool writeLockHeldElsewhere(int withinMs) const {
    const QByteArray lockFile = QFile::encodeName(options.path + "/database/write.lock");
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < withinMs) {
      const int fd = ::open(lockFile.constData(), O_RDONLY | O_CLOEXEC);
      // Opening fails as long as the library has not made its lock file. That counts as not held,
      // and the loop tries again until the time is up.
      if (fd >= 0) {
        // LOCK_NB makes the probe return at once instead of queueing behind the holder. Only
        // EWOULDBLOCK means that somebody else has the lock; another flock error must not pass for
        // it.
        const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        ::close(fd);  // closing also lets go of a lock this probe took
        if (held) return true;
      }
      QThread::msleep(5);
    }
    return false;
  }
  QString data(const QString& name) const { return root + "/data/" + name; }

  // Writes the picture at once and describes it with its true size, so a call inside a braced
  // batch has put the file on disk before importBatch starts. Tests that need a missing or altered
  // file change it after this call.
  ApplePhotoImportCandidate jpeg(const QString& name, int width = 32, int height = 24) {
    EXPECT_TRUE(fixtures::writeJpeg(local(name), width, height));
    return {local(name), name, QFileInfo(local(name)).size(), width, height};
  }
  // 93 photos, a live photo and a video.
  std::vector<ApplePhotoImportCandidate> fixtureSet() {
    std::vector<ApplePhotoImportCandidate> list;
    // Pads the number to four digits, from IMG_0000.JPG to IMG_0092.JPG.
    for (int i = 0; i < 93; ++i) list.push_back(jpeg(QString("IMG_%1.JPG").arg(i, 4, 10, QChar('0'))));
    auto live = jpeg("LIVE_0001.JPG", 48, 36);
    EXPECT_TRUE(fixtures::writeVideo(local("LIVE_0001.MOV"), 1.0, 64, 48));
    live.livePhotoPairPath = local("LIVE_0001.MOV");
    // With batches of 40, position 45 falls in the batch 40 to 80. Everything from IMG_0045 on
    // moves up by one, so IMG_0050.JPG, which the fault plans name, stands at 51 and is also in
    // the second batch.
    list.insert(list.begin() + 45, live);  // in the second batch
    EXPECT_TRUE(fixtures::writeVideo(local("CLIP_0001.MOV"), 1.0, 64, 48));
    list.push_back({local("CLIP_0001.MOV"), "CLIP_0001.MOV", 1, 64, 48, false, QString("video")});
    return list;
  }
  QString writeCandidates(const std::vector<ApplePhotoImportCandidate>& list) {
    const QString path = root + "/candidates.json";
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(json::Codec<std::vector<ApplePhotoImportCandidate>>::encode(list, json::Keys::Fields).toArray()).toJson());
    return path;
  }

  struct Ran {
    int status = -1;
    QJsonObject reply;
    QString out;
  };
  Ran launch(const QString& program, const QStringList& args, const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, args);
    EXPECT_TRUE(process.waitForFinished(120000));
    Ran ran;
    // A process that died from a signal has no usable exit code, so it is reported as -1 and
    // cannot be mistaken for a status the program chose itself.
    ran.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    ran.out = QString::fromUtf8(process.readAllStandardOutput());
    // Output that is not a JSON object leaves the reply empty. The tool's asset list is an array,
    // which is why libraryNames() parses the raw text again.
    ran.reply = QJsonDocument::fromJson(ran.out.toUtf8()).object();
    return ran;
  }
  QStringList driverArgs(const QStringList& rest) const { return QStringList{options.path, options.accessFile, root + "/data"} + rest; }
  Ran driver(const QStringList& rest, const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    return launch(ORVANE_IMPORT_DRIVER_BIN, driverArgs(rest), env);
  }
  Ran photolib(const QStringList& rest) { return launch(ORVANE_PHOTOLIB_BIN, QStringList{"--library", options.path} + rest); }
  // The original names of every resource in the library, as another application lists them.
  QStringList libraryNames() {
    // A live photo contributes two names, its still and its video. The list is sorted because it
    // is compared with expectedNames(), which sorts as well, so the order of assets plays no part
    // while a duplicate still shows.
    QStringList names;
    const Ran listed = photolib({"list", "--json"});
    for (const QJsonValue asset : QJsonDocument::fromJson(listed.out.toUtf8()).array()) {
      for (const QJsonValue resource : asset["resources"].toArray()) names << resource["originalFilename"].toString();
    }
    names.sort();
    return names;
  }
  QJsonObject indexFile() {
    QFile file(data(ApplePhotosManifest::kFileName));
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
  }
  ApplePhotoImportJournal journal() {
    const auto loaded = FileApplePhotoImportJournalStore(data(FileApplePhotoImportJournalStore::kFileName)).loadResult();
    // A journal that cannot be loaded reads as an empty one. The kill test depends on this: it
    // polls while the driver may not have written a journal yet.
    return std::holds_alternative<ApplePhotoImportJournal>(loaded) ? std::get<ApplePhotoImportJournal>(loaded) : ApplePhotoImportJournal{};
  }
  QProcessEnvironment withFaults(const FaultPlan& plan) {
    const QString file = root + "/faults.json";
    EXPECT_TRUE(plan.write(file));
    // The plan goes only into the returned environment. Later driver runs that use the default
    // environment therefore work without faults, although faults.json is still on disk.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(LibraryLocation::kFaultsVariable, file);
    return env;
  }
  static QStringList expectedNames(const std::vector<ApplePhotoImportCandidate>& list) {
    QStringList names;
    for (const auto& c : list) {
      names << c.fileName;
      if (c.livePhotoPairPath) names << QFileInfo(*c.livePhotoPairPath).fileName();
    }
    names.sort();
    return names;
  }

  QTemporaryDir dir;
  QString root;
  PhotoLibrary::Options options;
};

TEST_F(ImportLibraryTest, BackendWritesTheGoodFilesAndReportsEachBadOneOnce) {
  LocalSystemPhotoLibrary library(options);
  const PhotoLibraryIndexer indexer(library, data(ApplePhotosManifest::kFileName));
  LivePhotoKitImportBackend backend(indexer);
  // An empty batch returns before the library is opened, and an empty stop callback is accepted.
  EXPECT_EQ(backend.importBatch({}, {}), ApplePhotoBatchExecutionResult{});
  EXPECT_FALSE(QFileInfo::exists(options.path));

  // A file deleted after the preflight and a live photo without its video are turned away
  // before the library is touched; the rest go in one change block.
  std::vector<ApplePhotoImportCandidate> batch{jpeg("a.jpg"), jpeg("gone.jpg"), jpeg("b.jpg", 40, 30), jpeg("c.jpg")};
  QFile::remove(local("gone.jpg"));
  // Only the still is written; live.mov is named as the pair but never created.
  auto lonely = jpeg("live.jpg");
  lonely.livePhotoPairPath = local("live.mov");
  batch.push_back(lonely);
  auto result = backend.importBatch(batch, [] { return false; });
  // Results and failures keep the order of the batch: a, b and c go in, and gone.jpg is reported
  // before live.jpg.
  EXPECT_EQ(result.importedPaths, (QStringList{local("a.jpg"), local("b.jpg"), local("c.jpg")}));
  EXPECT_EQ(result.resourceKeys, (QStringList{"a.jpg|32|24", "b.jpg|40|30", "c.jpg|32|24"}));
  ASSERT_EQ(result.failures.size(), 2u);
  EXPECT_EQ(result.failures[0].category, Category::FileMissing);
  EXPECT_EQ(result.failures[0].message, "原文件不存在或外接盘未连接");
  EXPECT_FALSE(result.failures[0].rawError);
  EXPECT_EQ(result.failures[1].message, "实况照片缺少配对视频，已拒绝拆开写入");
  EXPECT_EQ(library.fetchAssets(FetchOptions{}).size(), 3u);

  // The library refuses one file: the others go in one by one, the refused one is classified.
  qputenv(LibraryLocation::kFaultsVariable, (root + "/faults.json").toUtf8());
  FaultPlan refuse;
  // The pattern covers bad.jpg here and bad2.jpg in the stop check further down. The library
  // object is older than the variable, so this works only because the plan is looked up after
  // construction.
  refuse.failName = "bad*";
  ASSERT_TRUE(refuse.write(root + "/faults.json"));
  result = backend.importBatch({jpeg("x.jpg"), jpeg("bad.jpg"), jpeg("y.jpg")}, {});
  EXPECT_EQ(result.importedPaths, (QStringList{local("x.jpg"), local("y.jpg")}));
  ASSERT_EQ(result.failures.size(), 1u);
  EXPECT_EQ(result.failures[0].category, Category::UnsupportedFormat);
  EXPECT_EQ(result.failures[0].message, "文件格式不受系统相册支持或原图已损坏");
  // The message shown to the user is the classified one; the library's own wording is kept beside
  // it in rawError. Files turned away by the checks, such as gone.jpg above, have no rawError.
  EXPECT_EQ(result.failures[0].rawError, PlatformError::photos(3302).description);

  // A file changed into something else after the preflight costs only itself.
  qunsetenv(LibraryLocation::kFaultsVariable);
  std::vector<ApplePhotoImportCandidate> changed{jpeg("m.jpg"), jpeg("n.jpg")};
  // The candidate still carries the size and dimensions of the JPEG, but the bytes are now text.
  // With the fault variable cleared, the refusal can only come from the file itself.
  ASSERT_TRUE(fixtures::writeFile(local("m.jpg"), "no longer a photo"));
  result = backend.importBatch(changed, {});
  EXPECT_EQ(result.importedPaths, QStringList{local("n.jpg")});
  ASSERT_EQ(result.failures.size(), 1u);
  EXPECT_EQ(result.failures[0].category, Category::UnsupportedFormat);
  qputenv(LibraryLocation::kFaultsVariable, (root + "/faults.json").toUtf8());

  // A stop during the one-by-one writes keeps what went in and reports nothing of the rest.
  int asked = 0;
  // Five questions are answered with no and the sixth with yes. The refused block has by then sent
  // the backend into single writes, and the stop lands after p.jpg. The number is tied to how
  // often the backend asks, so an added or removed question moves the stop to another file.
  result = backend.importBatch({jpeg("p.jpg"), jpeg("bad2.jpg"), jpeg("q.jpg")}, [&] { return ++asked > 5; });
  EXPECT_EQ(result.importedPaths, QStringList{local("p.jpg")});
  EXPECT_EQ(result.resourceKeys, QStringList{"p.jpg|32|24"});
  EXPECT_TRUE(result.failures.empty());
  // …and a stop during the checks, before anything is written.
  asked = 0;
  // The third question already gets yes, which falls within the checks of the three files, so no
  // change block is started.
  result = backend.importBatch({jpeg("r.jpg"), jpeg("gone2.jpg"), jpeg("s.jpg")}, [&] { return ++asked > 2; });
  QFile::remove(local("gone2.jpg"));
  EXPECT_TRUE(result.importedPaths.isEmpty());

  // A full disk and a library that refuses access: every file fails with its class.
  FaultPlan full;
  full.diskFull = true;
  ASSERT_TRUE(full.write(root + "/faults.json"));
  result = backend.importBatch({jpeg("d1.jpg"), jpeg("d2.jpg")}, {});
  ASSERT_EQ(result.failures.size(), 2u);
  EXPECT_EQ(result.failures[1].category, Category::InsufficientSpace);
  // The fault plan is switched off first, so that the denied grant alone explains the next
  // failure.
  qunsetenv(LibraryLocation::kFaultsVariable);
  ASSERT_TRUE(AccessStore(options.accessFile).setGrant(PhotoLibrary::kApplicationId, {AuthorizationStatus::Denied, {}}));
  result = backend.importBatch({jpeg("e1.jpg")}, {});
  ASSERT_EQ(result.failures.size(), 1u);
  EXPECT_EQ(result.failures[0].category, Category::PermissionDenied);
  EXPECT_EQ(result.failures[0].message, "系统拒绝访问或写入系统相册");
  EXPECT_EQ(library.fetchAssets(FetchOptions{}).size(), 0u);  // nothing visible without access
  ASSERT_TRUE(AccessStore(options.accessFile).setGrant(PhotoLibrary::kApplicationId, {AuthorizationStatus::Authorized, {}}));
  // The seven are a, b and c, then x and y, then n, then p. A file written twice or left over from
  // a failed block would change this number.
  EXPECT_EQ(library.fetchAssets(FetchOptions{}).size(), 7u);
}

TEST_F(ImportLibraryTest, IndexerScansWritesAndPatchesTheIndexFile) {
  LocalSystemPhotoLibrary library(options);
  const QString indexPath = data(ApplePhotosManifest::kFileName);
  const PhotoLibraryIndexer indexer(library, indexPath);
  // With nothing to add, a missing index is no error and no file is made. As soon as there is a
  // batch, the missing index is reported, because a patch needs a scanned base to count from.
  EXPECT_EQ(indexer.appendImportedBatches({}), std::nullopt);
  EXPECT_FALSE(QFileInfo::exists(indexPath));
  EXPECT_EQ(indexer.appendImportedBatches({{"b", 1, {"k"}, {}}})->description(), "系统相册索引不存在，请先扫描一次");
  EXPECT_TRUE(indexer.resourceKeysForLocalIdentifiers({}).isEmpty());

  // 1,001 assets: progress at 500, 1000 and the total.
  jpeg("same.jpg");
  ChangeSet changes;
  // All assets share one source file and differ only in their original name, which carries blanks
  // and capitals on purpose: " Same_0.JPG " has to become the key same_0.jpg|32|24.
  for (int i = 0; i < 1001; ++i) changes.creations.push_back({{{ResourceType::Photo, local("same.jpg"), QString(" Same_%1.JPG ").arg(i)}}});
  ASSERT_TRUE(library.performChangesAndWait(changes).ok());
  std::vector<qint64> reports;
  const auto scanned = indexer.scanManifest([&](qint64 n) { reports.push_back(n); });
  ASSERT_TRUE(std::holds_alternative<ApplePhotosManifest>(scanned));
  const ApplePhotosManifest& manifest = std::get<ApplePhotosManifest>(scanned);
  EXPECT_EQ(reports, (std::vector<qint64>{500, 1000, 1001}));
  EXPECT_EQ(manifest.assetCount, 1001);
  EXPECT_EQ(manifest.keys.first(), "same_0.jpg|32|24");
  EXPECT_EQ(manifest.version, 1);
  // A fresh scan has counted everything in the library, so it starts without applied batches.
  EXPECT_FALSE(manifest.appliedBatchIDs);
  ASSERT_EQ(indexer.writeManifest(manifest), std::nullopt);

  // The scan reads resources in one pass; it gives what the lookups one by one give, and no
  // more than the application may see.
  QStringList ids;
  for (const Asset& asset : library.fetchAssets(FetchOptions{})) ids << asset.localIdentifier;
  // An unknown identifier keeps its place as an empty entry, so position i of the bulk answer
  // always belongs to ids[i].
  ids.prepend("NOPE/L0/001");
  const auto bulk = library.resources(ids);
  ASSERT_EQ(bulk.size(), 1002u);
  EXPECT_TRUE(bulk[0].empty());
  // Steps of 97 from 1 compare eleven of the 1,001 assets.
  for (qsizetype i = 1; i < ids.size(); i += 97) EXPECT_EQ(bulk[static_cast<size_t>(i)], library.resources(ids[i]));
  // The grant is changed under a library object that has already answered, so this fails if the
  // permission is read once and remembered.
  ASSERT_TRUE(AccessStore(options.accessFile).setGrant(PhotoLibrary::kApplicationId, {AuthorizationStatus::Denied, {}}));
  const auto hidden = library.resources(ids);
  EXPECT_TRUE(std::all_of(hidden.begin(), hidden.end(), [](const auto& r) { return r.empty(); }));
  ASSERT_TRUE(AccessStore(options.accessFile).setGrant(PhotoLibrary::kApplicationId, {AuthorizationStatus::Authorized, {}}));

  // The batch claims two assets and two keys, one of which the index already has. The count goes
  // from 1001 to 1003, but the keys only from 1001 to 1002.
  const ApplePhotoPendingIndexBatch batch{"run-b0-40", 2, {"new.jpg|1|1", "same_0.jpg|32|24"}, {"/x"}};
  ASSERT_EQ(indexer.appendImportedBatches({batch}), std::nullopt);
  QFile file(indexPath);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray once = file.readAll();
  file.close();
  const auto patched = ApplePhotosManifest::decode(once);
  ASSERT_TRUE(patched);
  EXPECT_EQ(patched->assetCount, 1003);
  EXPECT_EQ(patched->keys.size(), 1002);
  EXPECT_EQ(patched->appliedBatchIDs, QStringList{"run-b0-40"});
  // The batch ID is already listed as applied, so the second call changes nothing. This is what
  // lets a restart repeat a patch without knowing whether it was done before the end.
  ASSERT_EQ(indexer.appendImportedBatches({batch}), std::nullopt);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), once);  // not even rewritten
  file.close();
  // Keys handed over without a batch get a made-up ID with the prefix legacy-, so they are entered
  // in the same list.
  ASSERT_EQ(indexer.appendImportedKeys({"legacy.jpg|2|2"}, 1), std::nullopt);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const auto legacy = ApplePhotosManifest::decode(file.readAll());
  file.close();
  EXPECT_TRUE(legacy->appliedBatchIDs->last().startsWith("legacy-"));

  // Without access the scan is refused and the file stays as it is.
  ASSERT_TRUE(AccessStore(options.accessFile).setGrant(PhotoLibrary::kApplicationId, {AuthorizationStatus::Denied, {}}));
  const auto denied = indexer.scanManifest({});
  ASSERT_TRUE(std::holds_alternative<PhotoLibraryIndexerError>(denied));
  EXPECT_EQ(std::get<PhotoLibraryIndexerError>(denied).description(), "没有系统相册访问权限");
  ASSERT_TRUE(AccessStore(options.accessFile).setGrant(PhotoLibrary::kApplicationId, {AuthorizationStatus::Authorized, {}}));

  // An unreadable index file is refused with the cause.
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // Valid JSON, but without the other manifest fields, so decoding fails and the patch has no
  // count to build on.
  file.write("{\"version\":1}");
  file.close();
  EXPECT_TRUE(indexer.appendImportedBatches({{"c", 1, {}, {}}})->description().startsWith("更新系统相册索引失败："));

  // This call takes bare paths and reports failures as plain text. It works although the index
  // file was just spoiled, since writing photos does not need it.
  const auto plain = indexer.importBatch({local("same.jpg"), local("nowhere.jpg")});
  EXPECT_EQ(plain.importedPaths, QStringList{local("same.jpg")});
  EXPECT_EQ(plain.failures, QStringList{"nowhere.jpg：文件不存在或硬盘未连接"});
  EXPECT_EQ(plain.resourceKeys, QStringList{"same.jpg|32|24"});
}

// The whole engine in its own process over the library: 95 files in three batches.
TEST_F(ImportLibraryTest, DriverImportsNinetyFiveFilesInThreeBatches) {
  const auto list = fixtureSet();
  ASSERT_EQ(list.size(), 95u);
  const QString candidates = writeCandidates(list);
  // The scan writes an index of a library that holds nothing yet, so all 95 assets and their keys
  // below must come from the batch patches.
  ASSERT_EQ(driver({"scan"}).status, 0);
  const Ran imported = driver({"import", "全部", candidates});
  ASSERT_EQ(imported.status, 0) << imported.out.toStdString();
  EXPECT_EQ(imported.reply["committed"].toInt(), 95);
  EXPECT_EQ(imported.reply["status"].toString(), "completed");

  EXPECT_EQ(libraryNames(), expectedNames(list));
  // 94 assets have one file and the live photo has two, which makes 96.
  EXPECT_TRUE(photolib({"verify"}).out.startsWith("clean: 95 assets, 96 files")) << photolib({"verify"}).out.toStdString();
  const QJsonObject index = indexFile();
  EXPECT_EQ(index["asset_count"].toInt(), 95);
  const QJsonArray ids = index["applied_batch_ids"].toArray();
  const QString runID = journal().runID;
  ASSERT_EQ(ids.size(), 3);
  // The ID names the half-open range of positions: 0 to 40, 40 to 80 and 80 to 95, hence 40, 40
  // and 15 files.
  EXPECT_EQ(ids[0].toString(), runID + "-b0-40");
  EXPECT_EQ(ids[2].toString(), runID + "-b80-95");
  QStringList keys;
  for (const QJsonValue key : index["keys"].toArray()) keys << key.toString();
  for (const auto& c : list) EXPECT_TRUE(keys.contains(c.photoIndexKey())) << c.photoIndexKey().toStdString();
  // The paired video has a key of its own with its own dimensions, 64 by 48, not the 48 by 36 of
  // the still.
  EXPECT_TRUE(keys.contains("live_0001.mov|64|48"));

  // Asked again, nothing is missing and nothing is written twice.
  const Ran again = driver({"import", "全部", candidates});
  // The keys in the index filter out every candidate before a batch is formed, so nothing is
  // requested.
  EXPECT_EQ(again.reply["requested"].toInt(), 0);
  EXPECT_EQ(libraryNames().size(), 96);
}

// The process ends around each commit of the second batch; a restart leaves every batch
// either whole in the library and the journal or wholly absent, and imports the rest once.
TEST_F(ImportLibraryTest, AnEndAroundEveryCommitOfBatchTwoIsSettledOnRestart) {
  struct Case {
    const char* what;
    std::function<void(FaultPlan&)> fault;
    // Extra driver arguments that end the process around the index patch of the given batch. The
    // first two cases leave them empty and use a fault plan inside the library instead.
    QStringList exitAt;
    int inLibrary;    // assets right after the end
    bool blocks;      // the write of batch two is uncertain
    int restImported;
  };
  // Batch one always holds 40. An end before the commit leaves 40 and 55 to go; an end at any
  // later point leaves 80 and 15 to go. Only ends inside the library write block, since the
  // journal cannot tell then whether the batch went in.
  const Case cases[] = {
      {"before the library commits", [](FaultPlan& f) { f.crashBeforeCommit = true; }, {}, 40, true, 55},
      {"after the library commits", [](FaultPlan& f) { f.crashAfterCommit = true; }, {}, 80, true, 15},
      {"before the index patch", {}, {"--exit-at", "before:2"}, 80, false, 15},
      {"after the index patch", {}, {"--exit-at", "after:2"}, 80, false, 15},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets its own folder, and with it a new library, index and journal.
    prepare(dir.filePath(QString("case%1").arg(n++)));
    const auto list = fixtureSet();
    const QString candidates = writeCandidates(list);
    ASSERT_EQ(driver({"scan"}).status, 0);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (c.fault) {
      FaultPlan plan;
      c.fault(plan);
      // Ties the fault to the change block that contains this photo, so batch one commits
      // undisturbed.
      plan.blockName = "IMG_0050.JPG";
      env = withFaults(plan);
    }
    const Ran ended = driver(QStringList{"import", "全部", candidates} + c.exitAt, env);
    ASSERT_EQ(ended.status, FaultPlan::kCrashExitStatus) << ended.out.toStdString();
    // Opening the library repairs a change block cut short: no copy is left behind.
    EXPECT_TRUE(photolib({"verify"}).out.startsWith(QString("clean: %1 assets").arg(c.inLibrary))) << photolib({"verify"}).out.toStdString();
    const ApplePhotoImportJournal left = journal();
    // In the second case the library has 80 assets while the journal vouches for 40, because the
    // process ended before the success was recorded.
    EXPECT_EQ(left.succeededCount(), c.inLibrary == 40 || c.blocks ? 40 : 80);
    EXPECT_EQ(left.hasUncertainInFlight(), c.blocks);

    if (c.blocks) {
      // Status 3 is the refusal. Importing now could write the 40 uncertain photos twice, so the
      // driver waits for a scan, which compares the library with the journal and lifts the block.
      const Ran refused = driver({"import", "全部", candidates});
      EXPECT_EQ(refused.status, 3);
      EXPECT_TRUE(refused.reply["block"].toString().startsWith("上次导入中断时有 40 张")) << refused.out.toStdString();
      const Ran scanned = driver({"scan"});
      EXPECT_EQ(scanned.reply["status"].toString(), "cancelled");
      EXPECT_FALSE(scanned.reply["blocked"].toBool());
    }
    // The same full list is passed again. What the index already holds is dropped, so only the
    // remainder is committed.
    const Ran rest = driver({"import", "其余", candidates});
    ASSERT_EQ(rest.status, 0) << rest.out.toStdString();
    EXPECT_EQ(rest.reply["committed"].toInt(), c.restImported);
    EXPECT_EQ(libraryNames(), expectedNames(list));
    EXPECT_TRUE(photolib({"verify"}).out.startsWith("clean: 95 assets"));
    // Without a scan in the last two cases, the second batch must end up in the index exactly
    // once: missing it would give 55, patching it twice 135.
    EXPECT_EQ(indexFile()["asset_count"].toInt(), 95);
  }
}

TEST_F(ImportLibraryTest, AKilledImportIsSettledOnRestart) {
  const auto list = fixtureSet();
  const QString candidates = writeCandidates(list);
  ASSERT_EQ(driver({"scan"}).status, 0);
  FaultPlan slow;
  slow.delayMs = 3000;
  slow.blockName = "IMG_0050.JPG";
  QProcess process;
  // Only this process is slowed down. The three seconds keep batch two's write open long enough
  // for the probe to find the lock and the kill to land inside it.
  process.setProcessEnvironment(withFaults(slow));
  process.start(ORVANE_IMPORT_DRIVER_BIN, driverArgs({"import", "全部", candidates}));
  ASSERT_TRUE(process.waitForStarted());
  // Killed while the library holds its write lock for batch two.
  QElapsedTimer waited;
  waited.start();
  while (!journal().inFlightBatchID.value_or(QString()).endsWith("-b40-80") && waited.elapsed() < 60000) QThread::msleep(20);
  // The journal marks the batch as in flight before the library is written, so the mark alone is
  // too early. The lock alone would not do either, as batch one takes it too.
  ASSERT_TRUE(writeLockHeldElsewhere(60000));
  ::kill(static_cast<pid_t>(process.processId()), SIGKILL);
  ASSERT_TRUE(process.waitForFinished());
  // SIGKILL gives the process no chance to clean up, so the restart has only the files on disk to
  // go by.
  EXPECT_EQ(process.exitStatus(), QProcess::CrashExit);

  EXPECT_EQ(driver({"import", "全部", candidates}).status, 3);
  ASSERT_EQ(driver({"scan"}).status, 0);
  const Ran rest = driver({"import", "其余", candidates});
  // None of batch two was committed, so 95 less the 40 of batch one remain.
  EXPECT_EQ(rest.reply["committed"].toInt(), 55) << rest.out.toStdString();
  EXPECT_EQ(libraryNames(), expectedNames(list));
  EXPECT_TRUE(photolib({"verify"}).out.startsWith("clean: 95 assets"));
}

}  // namespace
