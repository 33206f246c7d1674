/*
 * Runs the client's gallery store against a live core service and a generated photo library,
 * checking what the store shows after paging, filtering, searching, trashing, restoring,
 * restarting and classifying scenes. The fixture scans the library through the service; a test
 * then creates a store, triggers its first load and lets the event loop run until the store is
 * settled. Store calls start asynchronous work, so the state is read only after such a wait.
 * Settings, snapshot and index outlast a store and are reset before each test.
 */
#include "index/Database.h"

#include "core/Paths.h"
#include "core/ServiceHttp.h"
#include "core/Settings.h"
#include "gallery/NativeGalleryStore.h"

#include "CoreServiceProcess.h"
#include "EventLoop.h"
#include "ManualClock.h"
#include "MediaFixtures.h"
#include "QStringPrinter.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <utime.h>

namespace {

using namespace std::chrono_literals;
using fixtures::Exif;

// The gallery store against a real orvane-core over a generated library, the way the
// application runs it.
class NativeGalleryStoreEndToEndTest : public ::testing::Test {
 protected:
  // Leaves six files in five stacks: the CR2 belongs to the stack of IMG_1.JPG, and the phone
  // picture has no video here.
  void SetUp() override {
    // Fixes the default QLocale, so whatever is formatted with it reads the same on every machine.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    Settings::shared().remove(NativeGalleryStore::kPhotographyOnlyKey);
    Settings::shared().remove(NativeGalleryStore::kRawOnlyKey);
    // A new store takes up the last snapshot by itself, so one left by an earlier test would show
    // before the first load.
    QFile::remove(Paths::dataDir() + "/native-gallery-snapshot.json");
    QDir(service.dataDir()).removeRecursively();  // each test starts from an empty index
    ASSERT_TRUE(service.start()) << service.output().toStdString();
    // On the home device, so the home Trash takes the files.
    root = Paths::home() + "/Pictures";
    // Deletes everything under Pictures in the home directory the process runs with, so these
    // tests need a home of their own.
    QDir(root).removeRecursively();
    ASSERT_TRUE(fixtures::writeJpeg(path("Trip/a.jpg"), 300, 200, Exif{"2024:06:01 08:30:15", "ILCE-7M4"}));
    const QByteArray twin = fixtures::jpeg(120, 80, Exif{"2023:05:05 09:00:00", "EOS R5", "RF24-70mm F2.8 L IS USM"});
    ASSERT_TRUE(fixtures::writeFile(path("Trip/IMG_1.JPG"), twin));
    // The same bytes under a RAW name, which makes a pair with equal capture time and camera.
    ASSERT_TRUE(fixtures::writeFile(path("Trip/IMG_1.CR2"), twin));
    ASSERT_TRUE(fixtures::writeJpeg(path("Phone/IMG_2.JPG"), 90, 120, Exif{"2023:07:07 07:07:07", "iPhone 15 Pro"}));
    ASSERT_TRUE(fixtures::writeJpeg(path("WeChat/mmexport1.jpg"), 50, 50));
    ASSERT_TRUE(fixtures::writeJpeg(path("Screenshots/shot.jpg"), 50, 100));
    // Files without EXIF sit on the timeline by their modification time.
    setMtime(path("WeChat/mmexport1.jpg"), QDateTime(QDate(2021, 3, 1), QTime(12, 0)));
    setMtime(path("Screenshots/shot.jpg"), QDateTime(QDate(2021, 1, 1), QTime(12, 0)));
  }
  static void setMtime(const QString& file, const QDateTime& when) {
    const utimbuf times{when.toSecsSinceEpoch(), when.toSecsSinceEpoch()};
    ASSERT_EQ(::utime(file.toUtf8().constData(), &times), 0);
  }
  // The network manager is shared by all tests of the process while each test has its own service,
  // so idle connections to the service that is going away are dropped.
  void TearDown() override { ServiceHttp::network().clearConnectionCache(); }

  QString path(const QString& relative) const { return root + "/" + relative; }
  void scan() { ASSERT_TRUE(service.scanFolder(root)); }
  // Waits until loading, loading more and trashing are all over, then demands that no error is
  // left. A test that expects a load to fail has to wait by itself instead.
  static void settle(const NativeGalleryStore& store) {
    ASSERT_TRUE(runUntil([&] { return !store.isLoading() && !store.isLoadingMore() && !store.isTrashing(); }, 20s));
    // The text after the assertion is evaluated only on failure, that is, when there is a message
    // to dereference.
    ASSERT_FALSE(store.errorMessage()) << store.errorMessage()->toStdString();
  }
  static QStringList names(const NativeGalleryStore& store) {
    QStringList list;
    for (const GalleryStack& stack : store.stacks()) list << stack.fileName();
    return list;
  }
  // Measures the files where they are now. A missing file adds 0, so sizes have to be taken before
  // anything is moved to the Trash.
  static double megabytes(const QStringList& files) {
    qint64 total = 0;
    for (const QString& file : files) total += QFileInfo(file).size();
    return total / 1048576.0;
  }

  CoreServiceProcess service;
  ManualClock clock;  // the automatic scene run waits for it, so it starts only when a test says
  QString root;
};

// Walks one store through its second page, the chips of every browse mode, the direct filters,
// both switches and search, over 130 stacks.
TEST_F(NativeGalleryStoreEndToEndTest, PagesFiltersAndSearchFollowTheIndex) {
  // Enough photos of one camera for a second page.
  for (int i = 0; i < 125; ++i) {
    // Each picture gets its own second: number 124 is taken at 10:02:04. All fall in March 2022,
    // after the 2021 pictures and before those of 2023, so the three newest names stay those of
    // SetUp.
    ASSERT_TRUE(fixtures::writeJpeg(path(QStringLiteral("Bulk/b%1.jpg").arg(i, 3, 10, QLatin1Char('0'))), 24, 16,
                                    Exif{QStringLiteral("2022:03:01 10:%1:%2").arg(i / 60, 2, 10, QLatin1Char('0')).arg(i % 60, 2, 10, QLatin1Char('0')),
                                         "ILCE-7M4"}));
  }
  scan();
  NativeGalleryStore store(service.baseUrl(), clock);
  store.loadInitialIfNeeded();
  settle(store);
  // The first page holds 120 of the 130 stacks, which leaves ten for loadMore.
  EXPECT_EQ(store.stacks().size(), 120u);
  EXPECT_EQ(store.totalStacks(), 130);
  EXPECT_EQ(store.libraryTotalStacks(), 130);
  EXPECT_TRUE(store.hasMore());
  EXPECT_EQ(names(store).mid(0, 3), (QStringList{"a.jpg", "IMG_2.JPG", "IMG_1.JPG"}));  // newest first
  EXPECT_EQ(store.statusText(), "已显示 120 / 130 组");

  store.loadMore();
  settle(store);
  EXPECT_EQ(store.stacks().size(), 130u);
  EXPECT_FALSE(store.hasMore());
  const QStringList all = names(store);
  // The set drops duplicates, so 130 distinct names mean that the second page neither repeated nor
  // skipped a stack.
  EXPECT_EQ(QSet<QString>(all.begin(), all.end()).size(), 130);

  // The totals are the library's, file for file.
  QStringList files;
  // Looks one folder deep, which is how the library is laid out. 125 bulk pictures and the six of
  // SetUp make 131 files, one more than the stacks because of the CR2.
  for (const QFileInfo& info : QDir(root).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    for (const QFileInfo& file : QDir(info.filePath()).entryInfoList(QDir::Files)) files << file.filePath();
  }
  EXPECT_EQ(files.size(), 131);
  EXPECT_EQ(store.totalFiles(), 131);
  EXPECT_NEAR(store.totalSizeMB(), megabytes(files), 1e-6);
  EXPECT_EQ(store.aiPending(), 130);
  EXPECT_EQ(store.unclassifiedCount(), 130);

  // Every chip of every browse mode shows exactly the stacks it counted.
  for (const GalleryFilterMode mode : GalleryFilterModes::allCases()) {
    store.setFilterMode(mode);
    settle(store);
    // A copy, because choosing a chip reloads the store; the counts compared below are those shown
    // before any chip was chosen. The first chip stands for everything, so the loop starts at the
    // second.
    const std::vector<GalleryChip> chips = store.chips();
    ASSERT_GE(chips.size(), 2u) << GalleryFilterModes::rawValue(mode).toStdString();
    EXPECT_EQ(chips[0].id, "ALL");
    EXPECT_EQ(chips[0].count, 130);
    for (size_t i = 1; i < chips.size(); ++i) {
      const GalleryChip& chip = chips[i];
      store.selectChip(chip);
      settle(store);
      const std::string label = chip.id.toStdString();
      EXPECT_EQ(store.totalStacks(), chip.count) << label;
      // Only the first page is loaded after a choice. The ILCE-7M4 chip counts 126, the bulk
      // pictures and a.jpg, and shows 120.
      EXPECT_EQ(static_cast<qint64>(store.stacks().size()), std::min<qint64>(chip.count, 120)) << label;
      EXPECT_TRUE(store.chips()[i].selected) << label;
      for (const GalleryStack& stack : store.stacks()) {
        switch (mode) {
          case GalleryFilterMode::camera:
            EXPECT_EQ(stack.camera, chip.id) << label;
            break;
          case GalleryFilterMode::source:
            EXPECT_EQ(stack.source, chip.id) << label;
            break;
          case GalleryFilterMode::scene:
            EXPECT_EQ(stack.category, chip.id) << label;
            break;
          case GalleryFilterMode::timeline:
            // A prefix test fits a year such as 2022 as well as a month such as 2022-03.
            EXPECT_TRUE(stack.displayPhoto.captureMonth.value_or("").startsWith(chip.id)) << label;
            break;
        }
      }
    }
  }

  store.applyCamera("EOS R5");
  settle(store);
  ASSERT_EQ(names(store), QStringList{"IMG_1.JPG"});
  ASSERT_TRUE(store.stacks()[0].rawInfo);
  EXPECT_EQ(store.stacks()[0].rawInfo->filePath, path("Trip/IMG_1.CR2"));
  // IMG_2.JPG comes from another camera, so its return shows that the year replaces the camera
  // filter instead of narrowing it. The source below replaces the year likewise: its picture is
  // from 2021.
  store.applyYear("2023");
  settle(store);
  EXPECT_EQ(names(store), (QStringList{"IMG_2.JPG", "IMG_1.JPG"}));
  store.applySidebarSource("微信");
  settle(store);
  EXPECT_EQ(names(store), QStringList{"mmexport1.jpg"});

  store.clearAllFilters();
  store.setRawOnly(true);
  settle(store);
  EXPECT_EQ(names(store), QStringList{"IMG_1.JPG"});
  // Both switches change before the wait, so what is checked is the state after the last one. Only
  // the screenshot is hidden, which leaves 129 of 130.
  store.setRawOnly(false);
  store.setPhotographyOnly(true);
  settle(store);
  EXPECT_EQ(store.totalStacks(), 129);
  EXPECT_EQ(store.photographyHiddenStacks(), 1);
  EXPECT_FALSE(names(store).contains("shot.jpg"));
  store.setPhotographyOnly(false);
  settle(store);

  store.search("eos");
  settle(store);
  EXPECT_EQ(names(store), QStringList{"IMG_1.JPG"});
  EXPECT_EQ(store.statusText(), "搜索到 1 组");
  store.search("2023-07");
  settle(store);
  EXPECT_EQ(names(store), QStringList{"IMG_2.JPG"});
  // Leaving the search brings back the first page of the full library, 120 stacks of 130.
  store.clearSearch();
  settle(store);
  EXPECT_EQ(store.totalStacks(), 130);
  EXPECT_EQ(store.stacks().size(), 120u);
}

// Follows one batch from selection to the Trash and back, comparing names, totals and bytes with
// those before it.
TEST_F(NativeGalleryStoreEndToEndTest, TrashAndRestore) {
  scan();
  // Read before the move, to compare with the restored file at the end.
  const QByteArray jpegBytes = [&] {
    QFile f(path("Trip/IMG_1.JPG"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }();
  NativeGalleryStore store(service.baseUrl(), clock);
  store.loadInitialIfNeeded();
  settle(store);
  ASSERT_EQ(names(store), (QStringList{"a.jpg", "IMG_2.JPG", "IMG_1.JPG", "mmexport1.jpg", "shot.jpg"}));
  const qint64 files = store.totalFiles();
  const double size = store.totalSizeMB();
  // Taken while the files are still in place. The CR2 counts as well, since trashing a stack moves
  // its RAW file too.
  const double moved = megabytes({path("Trip/a.jpg"), path("Trip/IMG_1.JPG"), path("Trip/IMG_1.CR2")});

  store.setIsBatchSelecting(true);
  // The first and third stacks are a.jpg and IMG_1.JPG: two stacks, but three files with the CR2.
  store.toggleSelection(store.stacks()[0].stackId);
  store.toggleSelection(store.stacks()[2].stackId);
  // The request only opens the confirmation; the files move after confirmTrash.
  store.requestTrash();
  ASSERT_TRUE(store.isConfirmingTrash());
  EXPECT_EQ(store.trashConfirmationTitle(), "将 2 组照片移到回收站？");
  // Connected before the confirmation, so a signal sent early is counted. Waiting for isTrashing
  // alone could end before the result is there.
  QSignalSpy feedback(&store, &NativeGalleryStore::feedbackChanged);
  store.confirmTrash();
  ASSERT_TRUE(runUntil([&] { return feedback.count() > 0 && !store.isTrashing(); }, 20s));
  ASSERT_TRUE(store.feedback());
  EXPECT_EQ(store.feedback()->kind, GalleryFeedback::Kind::success);
  EXPECT_EQ(store.feedback()->text, "已移到回收站：2 组 · 3 个文件");
  EXPECT_EQ(names(store), (QStringList{"IMG_2.JPG", "mmexport1.jpg", "shot.jpg"}));
  EXPECT_TRUE(store.selectedIDs().isEmpty());
  // Six files less three; the size drops by exactly what was measured before the move.
  EXPECT_EQ(store.totalFiles(), files - 3);
  EXPECT_NEAR(store.totalSizeMB(), size - moved, 1e-6);

  // The files are in the home Trash, each with its .trashinfo; the live page agrees.
  const QString trash = qEnvironmentVariable("XDG_DATA_HOME") + "/Trash";
  // The Trash keeps the file under files and its record under info, with .trashinfo added to the
  // full name. The CR2 is checked by itself, since no stack name in the gallery would reveal that
  // it had been left behind.
  for (const QString name : {"a.jpg", "IMG_1.JPG", "IMG_1.CR2"}) {
    EXPECT_FALSE(QFile::exists(path("Trip/") + name)) << name.toStdString();
    EXPECT_TRUE(QFile::exists(trash + "/files/" + name)) << name.toStdString();
    EXPECT_TRUE(QFile::exists(trash + "/info/" + name + ".trashinfo")) << name.toStdString();
  }
  settle(store);
  EXPECT_EQ(store.totalStacks(), 3);
  EXPECT_EQ(store.libraryTotalStacks(), 3);
  EXPECT_EQ(store.totalFiles(), files - 3);
  EXPECT_NEAR(store.totalSizeMB(), size - moved, 1e-6);

  // The batch goes back byte for byte and into the gallery again.
  orvane::Database db((service.dataDir() + "/index.sqlite").toStdString());
  // The newest trash operation comes first, and its id is the batch id the restore route expects.
  auto op = db.reader().prepare("SELECT op_id FROM operations WHERE kind = 'trash' ORDER BY created_at DESC");
  ASSERT_TRUE(op.step());
  const HttpReply restored = await(ServiceHttp::postJson(ServiceHttp::endpoint(service.baseUrl(), "api/trash/restore"),
                                                         QJsonObject{{"batch_id", QString::fromStdString(op.text(0))}},
                                                         60s));
  ASSERT_EQ(restored.status, 200);
  EXPECT_EQ(QJsonDocument::fromJson(restored.body).object().value("restored_count").toInt(), 3);
  QFile back(path("Trip/IMG_1.JPG"));
  ASSERT_TRUE(back.open(QIODevice::ReadOnly));
  EXPECT_EQ(back.readAll(), jpegBytes);
  // The restore went to the service directly, not through the store, so the store has to be told
  // to load again.
  store.reload();
  settle(store);
  EXPECT_EQ(names(store), (QStringList{"a.jpg", "IMG_2.JPG", "IMG_1.JPG", "mmexport1.jpg", "shot.jpg"}));
  EXPECT_EQ(store.totalFiles(), files);
  EXPECT_NEAR(store.totalSizeMB(), size, 1e-9);
}

// One of two chosen stacks cannot be moved; the other must still go, and the feedback must name
// the failure.
TEST_F(NativeGalleryStoreEndToEndTest, AFileTheServiceCannotMoveStaysWithItsReason) {
  scan();
  // Not a regular file any more: the service refuses it, the store's own check lets it pass.
  ASSERT_TRUE(QFile::remove(path("Screenshots/shot.jpg")));
  // Replaced after the scan, so the index still lists shot.jpg as a picture. The link points to an
  // existing file, so a check that follows links finds something there.
  ASSERT_TRUE(QFile::link(path("WeChat/mmexport1.jpg"), path("Screenshots/shot.jpg")));
  NativeGalleryStore store(service.baseUrl(), clock);
  store.loadInitialIfNeeded();
  settle(store);
  std::vector<GalleryStack> chosen;
  for (const GalleryStack& stack : store.stacks()) {
    if (stack.fileName() == "a.jpg" || stack.fileName() == "shot.jpg") chosen.push_back(stack);
  }
  ASSERT_EQ(chosen.size(), 2u);
  // Goes straight to the move, without the confirmation step.
  store.trashImmediately(chosen);
  settle(store);
  ASSERT_TRUE(store.feedback());
  EXPECT_EQ(store.feedback()->kind, GalleryFeedback::Kind::warning);
  EXPECT_TRUE(store.feedback()->text.startsWith("已移走 1 组，1 个文件失败。shot.jpg：")) << store.feedback()->text.toStdString();
  // The text must go on after the colon: a reason has to be given, but its wording is left open.
  EXPECT_GT(store.feedback()->text.size(), QStringLiteral("已移走 1 组，1 个文件失败。shot.jpg：").size());
  // Only the stack that was really moved leaves the list, and the link itself is untouched.
  EXPECT_EQ(names(store), (QStringList{"IMG_2.JPG", "IMG_1.JPG", "mmexport1.jpg", "shot.jpg"}));
  EXPECT_TRUE(QFileInfo(path("Screenshots/shot.jpg")).isSymLink());
  EXPECT_FALSE(QFile::exists(path("Trip/a.jpg")));
}

TEST_F(NativeGalleryStoreEndToEndTest, TheNextStartShowsTheLastGalleryWithoutTheService) {
  scan();
  std::vector<GalleryStack> shown;
  {
    // The scope ends the first store before the next is created, so the second can only know the
    // gallery from what was kept on disk.
    NativeGalleryStore store(service.baseUrl(), clock);
    store.loadInitialIfNeeded();
    settle(store);
    store.applySidebarSource("相机");
    settle(store);
    shown = store.stacks();
  }
  ASSERT_EQ(shown.size(), 3u);
  service.stop();

  NativeGalleryStore next(service.baseUrl(), clock);
  // Checked before any load: the snapshot is up as soon as the store is constructed, with the
  // source filter that was active.
  ASSERT_TRUE(next.isShowingSnapshot());
  EXPECT_EQ(next.stacks(), shown);
  EXPECT_EQ(next.filterMode(), GalleryFilterMode::source);
  EXPECT_EQ(next.sourceFilter(), "相机");
  // The refresh behind it fails; the snapshot stays up with the error.
  next.loadInitialIfNeeded();
  // Waits for loading alone, because settle would fail on the error that is expected here.
  ASSERT_TRUE(runUntil([&] { return !next.isLoading(); }, 30s));
  EXPECT_TRUE(next.errorMessage());
  EXPECT_TRUE(next.isShowingSnapshot());
  EXPECT_EQ(next.stacks(), shown);
}

TEST_F(NativeGalleryStoreEndToEndTest, SceneRunStartsByItselfAndASecondRunChangesNothing) {
  scan();
  // Real time: the store schedules the run 1.2 s after the first page shows unclassified photos.
  NativeGalleryStore store(service.baseUrl());
  // The running flag has to change twice, once on and once off. Testing only that it is off would
  // pass before the scheduled run had begun.
  QSignalSpy running(&store, &NativeGalleryStore::isAISceneRunningChanged);
  store.loadInitialIfNeeded();
  settle(store);
  EXPECT_EQ(store.unclassifiedCount(), 5);
  ASSERT_TRUE(runUntil([&] { return running.count() >= 2 && !store.isAISceneRunning(); }, 60s));
  settle(store);
  EXPECT_FALSE(store.aiSceneError()) << store.aiSceneError()->toStdString();
  EXPECT_DOUBLE_EQ(store.aiSceneProgress(), 1.0);
  EXPECT_EQ(store.unclassifiedCount(), 0);
  ASSERT_TRUE(store.facets().categories);
  // A copy, kept to compare with the facets after the second run.
  const GalleryFacetsFull::Counts categories = *store.facets().categories;
  qint64 classified = 0;
  for (const qint64 count : categories) classified += count;
  // Every stack ends in some category and none is lost; which category each gets is not fixed
  // here.
  EXPECT_EQ(classified, 5);
  for (const GalleryStack& stack : store.stacks()) EXPECT_NE(stack.category, "未分类") << stack.fileName().toStdString();
  EXPECT_EQ(store.aiSceneMessage(), "已识别 5 张");

  // Nothing is unclassified any more, so this run updates no photo and must leave the category
  // counts as they were.
  store.startAISceneRefresh();
  ASSERT_TRUE(runUntil([&] { return !store.isAISceneRunning(); }, 60s));
  settle(store);
  EXPECT_EQ(store.aiSceneUpdated(), 0);
  EXPECT_EQ(store.aiSceneMessage(), "本机可读取的未分类照片已检查完");
  EXPECT_EQ(*store.facets().categories, categories);
}

}  // namespace
