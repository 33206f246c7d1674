/*
 * Runs the review store, its page and its photo loading against a local system photo library
 * filled with generated JPEGs. A test adds photos, switches the store to the library and waits for
 * the pool to load before reading it. Data then flows both ways: assets come in as stacks, while
 * favourites and deletions go back and are checked in the library itself. Access is granted during
 * setup, so a test about refusal has to deny it afterwards.
 */
#include "review/NativeReviewView.h"
#include "review/ReviewActionDock.h"
#include "review/ReviewPhotoPane.h"
#include "review/ReviewImageMemory.h"
#include "review/ReviewPhotoImage.h"
#include "review/ReviewStackPaths.h"

#include "photolib/AccessStore.h"
#include "photolib/LibraryLocation.h"
#include "photolib/PhotoLibrary.h"
#include "photolibrary/LocalSystemPhotoLibrary.h"
#include "photolibrary/PhotoPrivacySettingsDialog.h"
#include "photolibrary/SystemSettingsOpener.h"

#include "ReviewStoreFixture.h"

#include <QImage>
#include <QTimeZone>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QAbstractButton>
#include <QToolButton>

using namespace photolib;

namespace {

// The program's system photo library (in the test's own home) with photos added by another
// application, and the review store switched to it.
class ReviewPhotoLibraryFixture : public ReviewStoreFixture {
 protected:
  void SetUp() override {
    grant(AuthorizationStatus::Authorized);
    // The answer is read when the library asks, so a test can change confirmDeletion between two
    // commits.
    library().setDeletionConfirmer([this](int) { return confirmDeletion; });
  }
  // Writes to the access file and not through the library object, so a test can change access
  // while the store is already using the library.
  static void grant(AuthorizationStatus status) {
    ASSERT_TRUE(AccessStore(LibraryLocation::accessFile()).setGrant(PhotoLibrary::kApplicationId, {status, {}}));
  }
  // The cast is to a reference, so a shared library of another kind throws std::bad_cast instead
  // of giving a null.
  static LocalSystemPhotoLibrary& library() { return dynamic_cast<LocalSystemPhotoLibrary&>(SystemPhotoLibrary::shared()); }
  // Photos named <name>.jpg of 1200 × 800, each a day apart in March 2024, the last newest.
  QStringList add(const QStringList& names, bool favorite = false) {
    ChangeSet changes;
    for (int i = 0; i < names.size(); ++i) {
      const QString path = folder.filePath(names[i] + ".jpg");
      QImage image(1200, 800, QImage::Format_RGB32);
      // Hues lie 40 degrees apart, so colours repeat after nine photos.
      image.fill(QColor::fromHsv(i * 40 % 360, 200, 200));
      EXPECT_TRUE(image.save(path, "JPEG"));
      AssetCreation creation{{{ResourceType::Photo, path, {}}}};
      // Each call counts from 1 March again, so "loved" in the favourites test gets the same date
      // as "a". More than 31 names would give an invalid date.
      creation.creationDate = QDateTime(QDate(2024, 3, 1 + i), QTime(10, 0), Qt::UTC);
      creation.isFavorite = favorite;
      changes.creations.push_back(creation);
    }
    auto made = library().performChangesAndWait(changes);
    EXPECT_TRUE(made.ok()) << (made.ok() ? "" : made.error().description.toStdString());
    // The ids come in the order of the names, and tests rely on the first being the oldest photo.
    // After a failure the list is empty and the error is already reported.
    return made.ok() ? made.value() : QStringList();
  }
  void switchToLibrary() {
    store.setSourceMode(ReviewSourceMode::applePhotos);
    // Not loading could also be true before the load has begun, so a completed load is required as
    // well.
    ASSERT_TRUE(runUntil([&] { return !store.pool().isLoadingApple() && store.pool().didLoadAppleOnce(); }));
  }
  bool confirmDeletion = true;
};

}  // namespace

TEST(ReviewPhotoLibraryStacks, AnAssetBecomesAStackOfTheLibrary) {
  Asset asset;
  asset.localIdentifier = "8A1C/L0/001";
  asset.pixelWidth = 4032;
  asset.pixelHeight = 3024;
  asset.mediaSubtypes = MediaSubtype::Screenshot;
  asset.creationDate = QDateTime(QDate(2024, 5, 17), QTime(8, 30), Qt::UTC);
  // The index counts from 0 and the file name from 1, so 9 gives the name ending in _10.
  const GalleryStack stack = ReviewPoolCoordinator::stackFor(asset, 9);
  EXPECT_EQ(stack.stackId, "phasset:8A1C/L0/001");
  EXPECT_EQ(stack.displayPhoto.filePath, "phasset://8A1C/L0/001");
  EXPECT_EQ(stack.displayPhoto.fileName, "系统相册_10.JPG");
  EXPECT_EQ(stack.displayPhoto.width, 4032);
  EXPECT_EQ(stack.category, "文档与截屏");
  EXPECT_EQ(stack.source, "截图");
  // The month is that of the local time zone, so it is computed here rather than written out: a
  // photo taken near midnight at a month's end can fall in either month.
  EXPECT_EQ(stack.displayPhoto.captureMonth, asset.creationDate->toLocalTime().toString("yyyy-MM"));
  EXPECT_FALSE(stack.displayPhoto.fileSize);
  // Without a creation date the month, capture time and mtime all stay unset; no other date takes
  // their place.
  asset.creationDate.reset();
  asset.mediaSubtypes = MediaSubtype::Panorama;
  const GalleryStack undated = ReviewPoolCoordinator::stackFor(asset, 0);
  EXPECT_FALSE(undated.displayPhoto.captureMonth);
  EXPECT_FALSE(undated.displayPhoto.captureTime);
  EXPECT_FALSE(undated.displayPhoto.mtime);
  EXPECT_EQ(undated.displayPhoto.isPanoramic, 1);
  EXPECT_EQ(undated.source, "系统相册");
}

TEST_F(ReviewPhotoLibraryFixture, TheLibrarySourceListsItsPhotosNewestFirstAndTheHeartTogglesTheLibrarysFavourite) {
  const QStringList ids = add({"a", "b", "c", "d", "e"});
  add({"loved"}, true);
  switchToLibrary();
  // A reference to the store's own list, so it shows the pool as it is now, not as it was when the
  // test began.
  const auto& pool = store.pool().applePhotoStacks();
  ASSERT_EQ(pool.size(), 6u);
  EXPECT_EQ(pool.front().displayPhoto.fileName, "系统相册_1.JPG");
  EXPECT_EQ(pool.back().stackId, "phasset:" + ids.front());  // the oldest last
  EXPECT_EQ(store.items().size(), 6u);
  // Only "loved" was added as a favourite, and the mark came in with the load.
  EXPECT_EQ(store.pool().appleFavoriteIDs().size(), 1);

  // The dock's heart says what it does for the front photo.
  {
    ReviewActionDock dock(store);
    ASSERT_TRUE(store.current());
    const GalleryStack front = *store.current();
    // The texts below depend on the mark, so the front photo is first brought to the unmarked
    // state, whichever photo it is.
    if (store.isAppleFavorite(front)) await(store.toggleAppleFavorite(front));
    EXPECT_EQ(dock.starHelp(), "加入系统相册个人收藏（同步系统相册红心）");
    await(store.toggleAppleFavorite(front));
    EXPECT_EQ(dock.starHelp(), "取消系统相册个人收藏");
    await(store.toggleAppleFavorite(front));
  }

  // Copied out of the pool, so the same stack is used through all the toggles even if the list
  // changes meanwhile.
  const GalleryStack target = pool.back();
  EXPECT_FALSE(store.isAppleFavorite(target));
  await(store.toggleAppleFavorite(target));
  EXPECT_TRUE(store.isAppleFavorite(target));
  EXPECT_EQ(store.notice(), "已加入系统相册个人收藏 ♥");
  // Asks the library and not the store, to show that the mark really reached it.
  EXPECT_TRUE(library().fetchAssets(QStringList{ids.front()}).front().isFavorite);
  await(store.toggleAppleFavorite(target));
  EXPECT_FALSE(library().fetchAssets(QStringList{ids.front()}).front().isFavorite);
  EXPECT_EQ(store.notice(), "已取消系统相册个人收藏");

  // Read-only access: the library refuses, the mark stays and the deck says so.
  grant(AuthorizationStatus::Denied);
  await(store.toggleAppleFavorite(target));
  EXPECT_FALSE(store.isAppleFavorite(target));
  // Only the beginning is compared, as the notice may go on with a reason.
  EXPECT_TRUE(store.notice().startsWith(NativeReviewStore::kFavoriteFailedNotice)) << store.notice().toStdString();
}

TEST_F(ReviewPhotoLibraryFixture, ACommitMovesTheCutsToRecentlyDeletedAndARefusalKeepsTheMarks) {
  add({"a", "b", "c", "d", "e", "f"});
  switchToLibrary();
  decide(ReviewDecision::remove);
  decide(ReviewDecision::remove);
  // Copied before the commit, because a successful one empties the deck's own list.
  const std::vector<GalleryStack> cuts = store.deck().deleteItems();
  store.showSummary();

  // The user says no to the library's own question: nothing moves, the marks stay.
  confirmDeletion = false;
  store.commitDeletion();
  // A refusal is known by its notice, so the test waits for that text to appear.
  ASSERT_TRUE(runUntil([&] { return !store.notice().isEmpty(); }));
  EXPECT_EQ(store.notice(), "已取消，系统相册未作改动。");
  EXPECT_EQ(store.phase(), ReviewPhase::summary);
  EXPECT_EQ(store.deck().deleteItems().size(), 2u);
  EXPECT_EQ(library().fetchAssets(FetchOptions{}).size(), 6u);

  // Another application deletes one of them meanwhile: the notice counts what this one moved.
  confirmDeletion = true;
  ChangeSet elsewhere;
  // Deletions take the library's bare identifier, not the stack id with its "phasset:" prefix.
  elsewhere.deletions << *ReviewStackPaths::appleLocalIdentifier(cuts[0]);
  ASSERT_TRUE(library().performChangesAndWait(elsewhere).ok());
  store.commitDeletion();
  // The notice of the refusal may still be showing, so waiting for a text could end too soon; the
  // commit flag is watched instead.
  ASSERT_TRUE(runUntil([&] { return !store.isCommitting(); }));
  EXPECT_EQ(store.notice(), "已移至系统相册「最近删除」：1 张");
  FetchOptions trashed;
  trashed.recentlyDeletedOnly = true;
  std::vector<QString> deleted;
  for (const Asset& asset : library().fetchAssets(trashed)) deleted.push_back("phasset:" + asset.localIdentifier);
  // Both cuts are among the recently deleted, one moved from elsewhere and one by this commit,
  // although the notice counts just 1.
  ASSERT_EQ(deleted.size(), 2u);
  for (const GalleryStack& cut : cuts) EXPECT_NE(std::find(deleted.begin(), deleted.end(), cut.stackId), deleted.end());
  EXPECT_EQ(store.phase(), ReviewPhase::deck);
  // Six photos less the two cuts. The one deleted elsewhere leaves the deck too, and no mark is
  // left behind.
  EXPECT_EQ(store.items().size(), 4u);
  EXPECT_TRUE(store.deck().decisions().isEmpty());
}

TEST_F(ReviewPhotoLibraryFixture, SharingExportsTheOriginalIntoAPrivateFolderThatGoesWithTheDeck) {
  add({"IMG_0001", "IMG_0002"});
  QString folder;
  {
    // A separate store in its own block, so that the test can destroy it and look at the folder
    // afterwards. The fixture's store lives until the test ends.
    NativeReviewStore own(gallery, clock, {}, &loader);
    own.setSourceMode(ReviewSourceMode::applePhotos);
    ASSERT_TRUE(runUntil([&] { return own.pool().didLoadAppleOnce() && !own.items().empty(); }));
    const std::vector<GalleryStack>& pool = own.pool().applePhotoStacks();
    const QString first = await(own.shareableFile(pool[0]));
    const QString second = await(own.shareableFile(pool[1]));
    ASSERT_FALSE(first.isEmpty());
    EXPECT_NE(first, second);
    EXPECT_TRUE(first.endsWith(".jpg"));
    // The exported file keeps the original name and not the numbered one that the stack shows. The
    // last digit is left out, so the check holds for either photo.
    EXPECT_TRUE(QFileInfo(first).fileName().startsWith("IMG_000"));
    // Kept outside the block, because the path is needed once the store is gone.
    folder = QFileInfo(first).absolutePath();
    EXPECT_EQ(QFileInfo(folder).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
    // Rules out an empty or cut-off file that merely has the right name.
    EXPECT_GT(QFileInfo(first).size(), 1000);
  }
  EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST_F(ReviewPhotoLibraryFixture, WithoutAccessThePageAsksForIt) {
  add({"a"});
  // Denied only after a photo was added, so the empty page below comes from the missing access and
  // not from an empty library.
  grant(AuthorizationStatus::Denied);
  NativeReviewView view(store);
  view.resize(1280, 860);
  view.show();
  view.findChild<QAbstractButton*>("review.source.applePhotos")->click();
  ASSERT_TRUE(runUntil([&] { return store.pool().appleAuthDenied() && !store.pool().isLoadingApple(); }));
  // Any load still running (the local pool's too) shows the loading state first.
  ASSERT_TRUE(runUntil([&] { return view.emptyTitle() == "需要系统相册访问权限"; })) << view.emptyTitle().toStdString();
  EXPECT_TRUE(store.items().empty());
  // The hint names the place in Orvane's own settings, and the button opens it.
  EXPECT_TRUE(view.findChild<QLabel*>("review.empty.hint")->text().contains("设置 › 权限与数据 › 系统相册权限"));
  auto* action = view.findChild<QPushButton*>("review.empty.action");
  EXPECT_EQ(action->text(), "打开系统相册权限设置");
  action->click();
  ASSERT_NE(SystemSettingsOpener::photosPrivacyDialog(), nullptr);
  EXPECT_TRUE(SystemSettingsOpener::photosPrivacyDialog()->isVisible());
  SystemSettingsOpener::photosPrivacyDialog()->close();
  // The closed dialog may go away only after some turns of the event loop; this lets it finish
  // before the next click.
  runUntil([] { return SystemSettingsOpener::photosPrivacyDialog() == nullptr; });
  view.findChild<QAbstractButton*>("review.source.local")->click();
  EXPECT_EQ(store.sourceMode(), ReviewSourceMode::local);
}

// A library photo has no file here: its information names the library and offers nothing that
// would reveal a file.
TEST_F(ReviewPhotoLibraryFixture, ALibraryPhotosInformationNamesTheLibraryInsteadOfAPath) {
  add({"a", "b", "c", "d"});
  NativeReviewView view(store);
  view.resize(1280, 860);
  view.show();
  switchToLibrary();
  ASSERT_TRUE(store.current());
  view.dock()->toggleInfo();
  QFrame* panel = view.dock()->infoPanel();
  ASSERT_TRUE(panel);
  // Widgets are found by object name, and findChild gives null when there is none. The two checks
  // for the path and the reveal button build on that.
  const auto* note = panel->findChild<QLabel*>("review.info.note");
  ASSERT_TRUE(note);
  EXPECT_EQ(note->text(), ReviewActionDock::kLibraryNote);
  EXPECT_FALSE(panel->findChild<QLabel*>("review.info.path"));
  EXPECT_FALSE(panel->findChild<QPushButton*>("review.info.reveal"));
  QStringList texts;
  // Collects the text of every label, so the internal "phasset" path would be noticed in whichever
  // row it turned up.
  for (QLabel* label : panel->findChildren<QLabel*>()) texts << label->text();
  EXPECT_FALSE(texts.join('\n').contains("phasset")) << texts.join('\n').toStdString();
}

// A photo kept only in the cloud: a quick preview, then the download with its progress, then
// the sharp picture; without download or without network, the preview and its badge.
TEST_F(ReviewPhotoLibraryFixture, ACloudOnlyPhotoShowsItsPreviewThenItsProgressThenSharpens) {
  add({"cloud-1", "here"});
  const QString plan = folder.filePath("cloud.json");
  // Rewrites the same file each time, so the environment variable set once below also serves the
  // later run without a network.
  const auto writePlan = [&](bool network) {
    QFile file(plan);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The pattern covers "cloud-1" but not "here", and the 400 ms leave time for progress to be
    // reported.
    file.write(QJsonDocument(QJsonObject{{"cloudOnly", "cloud-*"}, {"network", network}, {"downloadMs", 400}}).toJson());
  };
  writePlan(true);
  // Set before the switch, so the plan is in place when the store first loads the library.
  qputenv("ORVANE_PHOTOS_CLOUD", plan.toUtf8());
  switchToLibrary();
  GalleryStack cloud;
  for (const GalleryStack& s : store.pool().applePhotoStacks()) {
    if (s.displayPhoto.fileName == "系统相册_2.JPG") cloud = s;  // the older one: "cloud-1"
  }
  ASSERT_FALSE(cloud.stackId.isEmpty());

  // Clears what earlier loads left in memory, which could otherwise answer at once and skip the
  // download. The two later runs do the same.
  ReviewImageMemory::clearAll();
  ReviewPhotoImage photo(cloud, {380, 494}, 1, ReviewMediaTarget::ContentMode::fill, &loader);
  std::vector<ReviewPhotoStatus::Kind> seen;
  std::vector<QString> badges;
  // The signal may come many times in one state, so a status kind or badge is recorded only when
  // it differs from the last one.
  QObject::connect(&photo, &ReviewPhotoImage::changed, [&] {
    if (seen.empty() || seen.back() != photo.status().kind) seen.push_back(photo.status().kind);
    const QString badge = ReviewPhotoPane::badgeText(photo.status());
    if (!badge.isEmpty() && (badges.empty() || badges.back() != badge)) badges.push_back(badge);
  });
  photo.load();
  ASSERT_TRUE(runUntil([&] { return photo.status().kind == ReviewPhotoStatus::Kind::ready; }));
  // Looks for the state anywhere in the list instead of expecting an exact sequence, as other
  // states may come between.
  EXPECT_NE(std::find(seen.begin(), seen.end(), ReviewPhotoStatus::Kind::downloadingCloud), seen.end());
  ASSERT_GE(badges.size(), 2u);
  EXPECT_EQ(badges.front(), "正在加载清晰图…");
  // The first badge has no number because progress starts low; later ones carry a percent, so at
  // least two different texts must have appeared.
  EXPECT_TRUE(badges.back().startsWith("正在加载清晰图 ") && badges.back().endsWith("%"));
  ASSERT_TRUE(photo.frameToDraw());
  EXPECT_FALSE(photo.frameToDraw()->isDegraded);
  EXPECT_GT(photo.frameToDraw()->maxPixelSide(), 400);

  // Not allowed to download (a day-grid tile): the preview with its badge.
  ReviewImageMemory::clearAll();
  ReviewPhotoImage tile(cloud, {120, 120}, 1, ReviewMediaTarget::ContentMode::fill, &loader);
  tile.setAllowCloudDownload(false);
  tile.load();
  // A forbidden download and a failed one end in the same state, so the run without a network
  // below waits for this kind too.
  ASSERT_TRUE(runUntil([&] { return tile.status().kind == ReviewPhotoStatus::Kind::cloudUnavailablePreviewOnly; }));
  ASSERT_TRUE(tile.frameToDraw());
  EXPECT_TRUE(tile.frameToDraw()->isDegraded);
  EXPECT_EQ(ReviewPhotoPane::badgeText(tile.status()), "仅本地低清预览 · 系统相册清晰图暂不可用");

  // No network: the download fails and the preview stays.
  writePlan(false);
  ReviewImageMemory::clearAll();
  // A new object, because the first one has already reached ready.
  ReviewPhotoImage offline(cloud, {380, 494}, 1, ReviewMediaTarget::ContentMode::fill, &loader);
  offline.load();
  ASSERT_TRUE(runUntil([&] { return offline.status().kind == ReviewPhotoStatus::Kind::cloudUnavailablePreviewOnly; }));
  // The variable belongs to the whole process, so it is removed before other tests use the
  // library.
  qunsetenv("ORVANE_PHOTOS_CLOUD");
}

TEST(ReviewCloudBadge, ProgressShowsAsAPercentOnlyPastTwoHundredths) {
  EXPECT_EQ(ReviewPhotoPane::badgeText(ReviewPhotoStatus::downloadingCloud(0.02)), "正在加载清晰图…");
  // The percent is cut, not rounded: 0.025 is 2.5 and shows 2, and 0.999 further down shows 99.
  // Exactly 0.02 still gives the line without a number.
  EXPECT_EQ(ReviewPhotoPane::badgeText(ReviewPhotoStatus::downloadingCloud(0.025)), "正在加载清晰图 2%");
  EXPECT_EQ(ReviewPhotoPane::badgeText(ReviewPhotoStatus::ready()), "");
  // Without a preview the line goes under the spinner, in longer words.
  EXPECT_EQ(ReviewPhotoPane::downloadText(ReviewPhotoStatus::downloadingCloud(0.02)), "正在从系统相册加载清晰图…");
  EXPECT_EQ(ReviewPhotoPane::downloadText(ReviewPhotoStatus::downloadingCloud(0.999)), "正在从系统相册加载清晰图 99%");
  // An empty text means there is nothing to show, here because no download is running.
  EXPECT_EQ(ReviewPhotoPane::downloadText(ReviewPhotoStatus::loadingLocal()), "");
}
