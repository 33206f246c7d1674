/*
 * Runs whole scenarios against a real library on disk: importing, fetching, changing, deleting,
 * failing, crashing, sharing and drawing images. Outcomes are checked from several sides: what
 * fetches return, which files lie under originals and staging, and what verify reports. Faults are
 * described in a plan file named by an environment variable, which an open library heeds without
 * being reopened. Where a state is hard to reach by ordinary calls, such as an old deletion, the
 * SQLite file is edited directly.
 */
#include "LibraryFixture.h"

#include "photolib/FaultPlan.h"
#include "photolib/LibraryDatabase.h"
#include "photolib/LibraryLocation.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <stop_token>

using namespace photolib;
using fixtures::Exif;

namespace {

// An unreadable file gives an empty array, the same as an empty file.
QByteArray bytesOf(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Keeps the order of the assets, so comparing two lists also checks sorting.
QStringList identifiers(const std::vector<Asset>& assets) {
  QStringList ids;
  for (const Asset& asset : assets) ids << asset.localIdentifier;
  return ids;
}

// Local time, because EXIF capture times carry no zone and are read as the machine's own. Expected
// values are turned to UTC from here, so they hold in whatever zone the tests run.
QDateTime local(int y, int mo, int d, int h, int mi) { return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::LocalTime); }

class PhotoLibraryTest : public LibraryFixture {
 protected:
  // Each call overwrites the same plan file, so the latest plan replaces the earlier one whole.
  // TearDown clears the variable.
  void useFaults(const FaultPlan& plan) {
    const QString file = dir.filePath("faults.json");
    ASSERT_TRUE(plan.write(file));
    qputenv(LibraryLocation::kFaultsVariable, file.toUtf8());
  }
  ChangeSet creations(const std::vector<AssetCreation>& list) {
    ChangeSet changes;
    changes.creations = list;
    return changes;
  }
  // Domain and code decide; the description is only printed.
  static void expectError(const Result<QStringList>& result, const QString& domain, qint64 code) {
    // Stops here on an unexpected success, before error() is read from a result that has none.
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().domain, domain);
    EXPECT_EQ(result.error().code, code) << result.error().description.toStdString();
  }
  // Expects an empty library, so it suits only tests that have not yet added anything
  // successfully.
  void expectUntouched(PhotoLibrary& library) {
    EXPECT_TRUE(library.fetchAssets().empty());
    EXPECT_EQ(keptFiles(), QStringList());
    EXPECT_EQ(stagingLeftovers(), QStringList());
    EXPECT_TRUE(library.verify().isClean());
  }
};

// Four assets cover the cases: a dated and placed photo, a turned photo without a date, a live
// pair and a video.
TEST_F(PhotoLibraryTest, KeepsCopiesWithTheSizesDatesAndPlacesOfTheirFiles) {
  const QString dated = photo("IMG_0001.JPG", 120, 80, Exif{"2023:07:14 09:30:00", {}, {}, 48.8584, 2.2945});
  const QString turned = photo("IMG_0002.JPG", 120, 80, {}, 6);  // stored landscape, shown upright
  {
    QFile file(turned);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Set after the picture is written, since writing it would move the time to now.
    ASSERT_TRUE(file.setFileTime(local(2020, 1, 2, 3, 4), QFileDevice::FileModificationTime));
  }
  const QString livePhoto = photo("IMG_0003.JPG", 90, 60, Exif{"2024:02:29 23:59:59"});
  const QString motion = video("IMG_0003.MOV", 1.5, 64, 48);
  const QString clip = video("CLIP.MOV", 2.0, 80, 48);
  const QByteArray original = bytesOf(dated);

  auto library = open(true);
  const auto made = library->performChangesAndWait(
      creations({still(dated), still(turned), live(livePhoto, motion), movie(clip)}));
  ASSERT_TRUE(made.ok()) << made.error().description.toStdString();
  const QStringList ids = made.value();
  ASSERT_EQ(ids.size(), 4);
  // A set drops duplicates, so four entries mean four different identifiers.
  EXPECT_EQ(QSet<QString>(ids.begin(), ids.end()).size(), 4);
  // A 36-character upper-case UUID followed by a fixed ending.
  for (const QString& id : ids) EXPECT_TRUE(QRegularExpression("^[0-9A-F-]{36}/L0/001$").match(id).hasMatch()) << id.toStdString();

  const std::vector<Asset> assets = library->fetchAssets();
  ASSERT_EQ(identifiers(assets), ids);  // the library's order is the order of adding

  EXPECT_EQ(assets[0].mediaType, MediaType::Image);
  EXPECT_EQ(QSize(assets[0].pixelWidth, assets[0].pixelHeight), QSize(120, 80));
  EXPECT_EQ(assets[0].creationDate, local(2023, 7, 14, 9, 30).toUTC());
  ASSERT_TRUE(assets[0].location);
  // EXIF holds coordinates as fractions of degrees, minutes and seconds, so rounding is allowed
  // for; 1e-4 of a degree of latitude is about 11 metres.
  EXPECT_NEAR(assets[0].location->latitude, 48.8584, 1e-4);
  EXPECT_NEAR(assets[0].location->longitude, 2.2945, 1e-4);

  // The asset is shown upright; its resource keeps the stored size. No capture time: the file's.
  EXPECT_EQ(QSize(assets[1].pixelWidth, assets[1].pixelHeight), QSize(80, 120));
  // Orientation 6 means a quarter turn, so 120 by 80 in the file becomes 80 by 120 for the asset.
  EXPECT_EQ(library->resources(ids[1]).front().pixelWidth, 120);
  EXPECT_EQ(assets[1].creationDate, local(2020, 1, 2, 3, 4).toUTC());
  EXPECT_FALSE(assets[1].location);

  EXPECT_EQ(assets[2].mediaType, MediaType::Image);
  // Equality, not a bit test: the live mark must be the only subtype.
  EXPECT_EQ(assets[2].mediaSubtypes, MediaSubtype::Live);
  // Written out because local() takes no seconds. The leap day and the last second of the day must
  // survive the conversion.
  EXPECT_EQ(assets[2].creationDate, QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59), Qt::LocalTime).toUTC());
  const std::vector<AssetResource> pair = library->resources(ids[2]);
  ASSERT_EQ(pair.size(), 2u);
  // A live photo is one asset with two resources, each with the name, size and type of its own
  // file.
  EXPECT_EQ(pair[0], (AssetResource{ResourceType::Photo, "IMG_0003.JPG", 90, 60, "public.jpeg", QFileInfo(livePhoto).size()}));
  EXPECT_EQ(pair[1], (AssetResource{ResourceType::PairedVideo, "IMG_0003.MOV", 64, 48, "com.apple.quicktime-movie",
                                    QFileInfo(motion).size()}));

  EXPECT_EQ(assets[3].mediaType, MediaType::Video);
  EXPECT_EQ(QSize(assets[3].pixelWidth, assets[3].pixelHeight), QSize(80, 48));
  EXPECT_NEAR(assets[3].duration, 2.0, 0.15);

  // Copied, never moved: the source stays, the kept copy has the same bytes.
  EXPECT_EQ(bytesOf(dated), original);
  EXPECT_EQ(bytesOf(library->resourceFilePath(ids[0], 0)), original);
  // One file for each asset and a second for the live photo: 1 + 1 + 2 + 1 = 5.
  EXPECT_EQ(keptFiles().size(), 5);
  EXPECT_TRUE(library->verify().isClean());
}

// In order of adding, the assets are dated 2022, undated, 2021, 2019 (the video) and 2023, so
// adding order and date order differ and cannot be mistaken for each other.
TEST_F(PhotoLibraryTest, FetchesSortFilterAndLimit) {
  const QString path = photo("a.jpg", 40, 30);
  // The same file serves several assets; only the date given here tells them apart.
  const auto dated = [&](std::optional<QDateTime> date) {
    AssetCreation creation = still(path);
    creation.creationDate = date;
    return creation;
  };
  AssetCreation clip = movie(video("v.mov"));
  clip.creationDate = local(2019, 1, 1, 0, 0);
  auto library = open(true);
  const auto made = library->performChangesAndWait(creations(
      {dated(local(2022, 1, 1, 0, 0)), dated(std::nullopt), dated(local(2021, 1, 1, 0, 0)), clip, dated(local(2023, 1, 1, 0, 0))}));
  ASSERT_TRUE(made.ok());
  const QStringList& id = made.value();
  // An asset without a date of its own takes its file's; clear it to test the order of undated ones.
  {
    // A second connection to the database, closed at the end of the block before the fetches
    // begin.
    LibraryDatabase db(libraryPath + "/database/Photos.sqlite", false);
    db.query("UPDATE asset SET creation_date = NULL WHERE local_id = ?").bind(1, id[1]).exec();
  }

  // A limit of 0 means no limit, and no type means photos and videos alike.
  const auto fetch = [&](FetchOptions::Sort sort, std::optional<MediaType> type, int limit) {
    FetchOptions options;
    options.sort = sort;
    options.mediaType = type;
    options.fetchLimit = limit;
    return identifiers(library->fetchAssets(options));
  };
  using Sort = FetchOptions::Sort;
  EXPECT_EQ(fetch(Sort::Default, {}, 0), id);
  // 2021, 2022, 2023, then the undated one. SQLite by itself puts NULL first when ascending, so
  // the undated asset coming last is a rule of the library.
  EXPECT_EQ(fetch(Sort::CreationDateAscending, MediaType::Image, 0), (QStringList{id[2], id[0], id[4], id[1]}));
  // The dated ones are reversed but the undated one stays last.
  EXPECT_EQ(fetch(Sort::CreationDateDescending, MediaType::Image, 0), (QStringList{id[4], id[0], id[2], id[1]}));
  // The limit applies after sorting: the two newest, not the first two added.
  EXPECT_EQ(fetch(Sort::CreationDateDescending, {}, 2), (QStringList{id[4], id[0]}));
  EXPECT_EQ(fetch(Sort::Default, MediaType::Video, 0), QStringList{id[3]});
  EXPECT_FALSE(library->fetchAssets()[1].creationDate);

  // Fetching by identifier follows the order asked for, leaves out unknown ones and gives a
  // repeated one once.
  EXPECT_EQ(identifiers(library->fetchAssets(QStringList{id[4], "NOPE/L0/001", id[0], id[4]})), (QStringList{id[4], id[0]}));
  // An empty list asks for nothing; it does not mean everything.
  EXPECT_TRUE(library->fetchAssets(QStringList{}).empty());
  EXPECT_TRUE(library->resources("NOPE/L0/001").empty());
}

// Follows two assets through changes, a refused block, deletion, recovery and final removal.
TEST_F(PhotoLibraryTest, ChangesPlacesFavouritesAndDeletionsWhole) {
  auto library = open(true);
  const auto made = library->performChangesAndWait(creations({still(photo("a.jpg", 40, 30)), still(photo("b.jpg", 40, 30))}));
  ASSERT_TRUE(made.ok());
  const QString a = made.value()[0];
  const QString b = made.value()[1];

  ChangeSet change;
  // Two kinds of change to two different assets go in one block and must both arrive.
  change.locationChanges = {{a, Coordinate{-33.8568, 151.2153}}};
  change.favoriteChanges = {{b, true}};
  ASSERT_TRUE(library->performChangesAndWait(change).ok());
  auto assets = library->fetchAssets();
  EXPECT_EQ(assets[0].location, (Coordinate{-33.8568, 151.2153}));
  EXPECT_TRUE(assets[1].isFavorite);

  // One unknown asset spoils the whole block.
  ChangeSet spoiled;
  spoiled.locationChanges = {{a, std::nullopt}};
  spoiled.favoriteChanges = {{"0-0/L0/001", true}};
  expectError(library->performChangesAndWait(spoiled), PlatformError::PhotosDomain, PlatformError::IdentifierNotFound);
  // Removing the place of a was valid by itself, so its still being there shows that the refused
  // block changed nothing.
  EXPECT_TRUE(library->fetchAssets()[0].location);

  ChangeSet clear;
  // No coordinate means remove the place, not leave it alone.
  clear.locationChanges = {{a, std::nullopt}};
  clear.deletions = {b};
  ASSERT_TRUE(library->performChangesAndWait(clear).ok());
  EXPECT_FALSE(library->fetchAssets()[0].location);
  EXPECT_EQ(identifiers(library->fetchAssets()), QStringList{a});
  // A deleted asset is hidden even when asked for by its identifier; only the recently deleted
  // fetch shows it.
  EXPECT_TRUE(library->fetchAssets(QStringList{b}).empty());
  FetchOptions deleted;
  deleted.recentlyDeletedOnly = true;
  ASSERT_EQ(identifiers(library->fetchAssets(deleted)), QStringList{b});
  EXPECT_TRUE(library->fetchAssets(deleted)[0].trashedDate);

  ASSERT_TRUE(library->recoverDeleted({b}).ok());
  // A recovered asset returns to its old position, not to the end.
  EXPECT_EQ(identifiers(library->fetchAssets()), (QStringList{a, b}));

  // Deleted a month ago: the next opening empties it from the library, files included.
  ASSERT_TRUE(library->performChangesAndWait([&] {
    ChangeSet again;
    again.deletions = {b};
    return again;
  }()).ok());
  // Closed before the database is edited, and opened again below because the emptying happens on
  // opening.
  library.reset();
  {
    LibraryDatabase db(libraryPath + "/database/Photos.sqlite", false);
    // The column counts seconds, so this moves the deletion back 31 * 86400 = 2678400 seconds. No
    // condition is needed: NULL minus a number stays NULL in SQL, so an asset without such a date
    // gains none.
    db.query("UPDATE asset SET trashed_date = trashed_date - 31 * 86400").exec();
  }
  library = open(true);
  EXPECT_TRUE(library->fetchAssets(deleted).empty());
  // The file of b is gone from the disk and only that of a remains.
  EXPECT_EQ(keptFiles().size(), 1);
  EXPECT_TRUE(library->verify().isClean());
}

// Goes through bad creations on one library; it must be empty again after each case for the next
// to start from nothing.
TEST_F(PhotoLibraryTest, RefusesFilesItCannotKeepAndWritesNothing) {
  const QString jpeg = photo("good.jpg", 40, 30);
  const QString clip = video("clip.mov");
  const QString text = sources + "/notes.jpg";
  // The name says JPEG but the content is text, so a refusal must come from reading the file.
  ASSERT_TRUE(fixtures::writeFile(text, "not a picture"));
  const QString folder = sources + "/folder.jpg";
  // A folder with a picture's name, to show that existing is not enough.
  QDir().mkpath(folder);
  // One refused creation and the error expected for it; what labels the case in a failure message.
  struct Case {
    const char* what;
    std::vector<ResourceCreation> resources;
    QString domain;
    qint64 code;
  };
  // Three kinds of refusal: a missing file gives a Cocoa error, a file that cannot serve as its
  // declared type gives 3302, and a wrong set or order of resources gives 3300.
  const Case cases[] = {
      {"missing file", {{ResourceType::Photo, sources + "/gone.jpg", {}}}, PlatformError::CocoaDomain, 4},
      {"a folder", {{ResourceType::Photo, folder, {}}}, PlatformError::PhotosDomain, 3302},
      {"undecodable", {{ResourceType::Photo, text, {}}}, PlatformError::PhotosDomain, 3302},
      {"video as photo", {{ResourceType::Photo, clip, {}}}, PlatformError::PhotosDomain, 3302},
      {"photo as paired video", {{ResourceType::Photo, jpeg, {}}, {ResourceType::PairedVideo, jpeg, {}}},
       PlatformError::PhotosDomain, 3302},
      {"video before photo", {{ResourceType::Video, clip, {}}, {ResourceType::Photo, jpeg, {}}},
       PlatformError::PhotosDomain, 3300},
      {"no resource", {}, PlatformError::PhotosDomain, 3300},
  };
  auto library = open(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AssetCreation bad;
    bad.resources = c.resources;
    // A good asset before the bad one goes nowhere either.
    expectError(library->performChangesAndWait(creations({still(jpeg), bad})), c.domain, c.code);
    expectUntouched(*library);
  }
  // A block with no changes succeeds, unlike a creation with no resources.
  EXPECT_TRUE(library->performChangesAndWait(ChangeSet{}).ok());
}

// Fails the same five creations in two ways on one open library, then lets them through.
TEST_F(PhotoLibraryTest, AFailureAtTheThirdOfFiveCreationsLeavesNoAssetAndNoFile) {
  std::vector<AssetCreation> five;
  for (const char* name : {"first.jpg", "second.jpg", "third.jpg", "fourth.jpg", "fifth.jpg"}) {
    // Padded to 300 KiB each, with orientation 1 so that the metadata is left alone.
    five.push_back(still(photo(name, 64, 48, {}, 1, 300 * 1024)));
  }
  auto library = open(true);
  FaultPlan plan;
  // Matches third.jpg although the case differs. The first two files come before it in the block,
  // so their copies must be undone too.
  plan.failName = "THIRD*";
  plan.failError = PlatformError::photos(3302);
  useFaults(plan);
  expectError(library->performChangesAndWait(creations(five)), PlatformError::PhotosDomain, 3302);
  expectUntouched(*library);

  FaultPlan full;
  // A fresh plan, so the failing name above no longer applies and only the full disk does.
  full.diskFull = true;
  useFaults(full);
  expectError(library->performChangesAndWait(creations(five)), PlatformError::PosixDomain, ENOSPC);
  expectUntouched(*library);

  qunsetenv(LibraryLocation::kFaultsVariable);
  // The same request on the same library now succeeds, so the failed blocks left nothing that
  // stands in its way.
  ASSERT_TRUE(library->performChangesAndWait(creations(five)).ok());
  EXPECT_EQ(library->fetchAssets().size(), 5u);
}

// Kills a child process on either side of the commit, then checks that the next opening finishes
// or undoes its block.
TEST_F(PhotoLibraryTest, ACrashBeforeTheCommitLeavesNothingAndAfterItEverything) {
  // Three assets but four files, since the live photo brings two.
  const std::vector<AssetCreation> three{still(photo("a.jpg", 64, 48)), still(photo("b.jpg", 64, 48)),
                                         live(photo("c.jpg", 64, 48), video("c.mov"))};
  // Creates the library, because the child opens it only if it exists.
  open(true).reset();
  for (const bool afterCommit : {false, true}) {
    SCOPED_TRACE(afterCommit ? "after the commit" : "before the commit");
    FaultPlan plan;
    plan.crashBeforeCommit = !afterCommit;
    plan.crashAfterCommit = afterCommit;
    const QString faults = dir.filePath("crash.json");
    ASSERT_TRUE(plan.write(faults));
    // The library opened here closes at the end of the statement, before the fork; an SQLite
    // connection must not be carried into a child process.
    const std::size_t before = open(true)->fetchAssets().size();
    const qsizetype filesBefore = keptFiles().size();

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child sets the fault for itself alone, so the parent's later openings are not hit. It
    // must leave through _exit: an ordinary exit or return could run clean-up that belongs to the
    // parent, such as removing the temporary folder.
    if (child == 0) {
      ::setenv(LibraryLocation::kFaultsVariable, faults.toUtf8().constData(), 1);
      auto opened = PhotoLibrary::open(options(true), PhotoLibrary::OpenMode::ExistingOnly);
      if (opened.ok()) opened.value()->performChangesAndWait(creations(three));
      ::_exit(1);  // the fault never fired
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // Tells a crash made by the plan from status 1, which the child gives when no fault stopped
    // it.
    ASSERT_EQ(WEXITSTATUS(status), FaultPlan::kCrashExitStatus);
    // The dead block's copies are still where it left them, moved in but maybe not committed.
    EXPECT_EQ(stagingLeftovers().size(), 1);
    // All four files are already in originals on both passes: files are moved in before the
    // commit, and the staging folder is cleared only after it.
    EXPECT_EQ(keptFiles().size(), filesBefore + 4);

    auto library = open(true);  // repairs
    // Before the commit the assets and files go back to the earlier counts; after it they grow by
    // 3 and 4. Either way the staging folder goes.
    EXPECT_EQ(library->fetchAssets().size(), before + (afterCommit ? 3 : 0));
    EXPECT_EQ(keptFiles().size(), filesBefore + (afterCommit ? 4 : 0));
    EXPECT_EQ(stagingLeftovers(), QStringList());
    EXPECT_TRUE(library->verify().isClean());
    library.reset();
    QString output;
    // The command opens the repaired library in its own process and must find nothing wrong
    // either.
    EXPECT_EQ(command({"verify"}, &output), 0) << output.toStdString();
  }
}

// Fills a real file system instead of simulating the error, so it needs the right to mount and is
// skipped without it.
TEST_F(PhotoLibraryTest, OutOfSpaceOnASmallDiskWritesNothingHalfWay) {
  const QString small = dir.filePath("small");
  QDir().mkpath(small);
  if (::mount("tmpfs", small.toUtf8().constData(), "tmpfs", 0, "size=3m") != 0) {
    GTEST_SKIP() << "mounting a tmpfs is not permitted here";
  }
  // Must be set before the first opening. Only the library moves to the small disk; the source
  // photos stay in the temporary folder and take no space from it.
  libraryPath = small + "/Photos Library.photoslibrary";
  {
    // The inner block closes the library before the disk is detached.
    auto library = open(true);
    const QString big = photo("big.jpg", 64, 48, {}, 1, 1024 * 1024);
    ASSERT_TRUE(library->performChangesAndWait(creations({still(big)})).ok());
    // One photo of 1 MiB is already kept. Two more would make 3 MiB, the whole disk, with no room
    // left for the database, so the block cannot fit.
    const auto full = library->performChangesAndWait(
        creations({still(photo("big2.jpg", 64, 48, {}, 1, 1024 * 1024)), still(photo("big3.jpg", 64, 48, {}, 1, 1024 * 1024))}));
    ASSERT_FALSE(full.ok());
    // The full disk may be reported as the Cocoa error or as the POSIX one; both count.
    EXPECT_TRUE((full.error() == PlatformError::cocoa(PlatformError::FileWriteOutOfSpace)) ||
                (full.error().domain == PlatformError::PosixDomain && full.error().code == ENOSPC))
        << full.error().description.toStdString();
    // The photo from the earlier block survives, and neither of the two new ones is kept in part.
    EXPECT_EQ(library->fetchAssets().size(), 1u);
    EXPECT_EQ(keptFiles().size(), 1);
    EXPECT_EQ(stagingLeftovers(), QStringList());
    EXPECT_TRUE(library->verify().isClean());
  }
  ::umount2(small.toUtf8().constData(), MNT_DETACH);
}

// Opens one library twice, as another application and as the program, and changes the grant
// between checks without reopening either.
TEST_F(PhotoLibraryTest, AccessDecidesWhatTheProgramSeesAndChanges) {
  const QString path = photo("a.jpg", 40, 30);
  auto owner = open(true);
  // Added through the owner's view, so these two do not count as the program's own.
  const QStringList theirs = owner->performChangesAndWait(creations({still(path), still(path)})).value();
  grant(AuthorizationStatus::Authorized);
  auto program = open(false);
  // Added by the program itself, which matters under limited access.
  const QString mine = program->performChangesAndWait(creations({still(path)})).value().front();

  // The grant with the assets picked for it, what the program then sees in library order, and the
  // error for a write; no error means that writing works.
  struct Case {
    AuthorizationStatus status;
    QStringList picked;
    QStringList sees;
    std::optional<qint64> writeError;
  };
  // Limited access shows the picked asset and also the program's own, which was not picked.
  const Case cases[] = {
      {AuthorizationStatus::NotDetermined, {}, {}, PlatformError::AccessUserDenied},
      {AuthorizationStatus::Denied, {}, {}, PlatformError::AccessUserDenied},
      {AuthorizationStatus::Restricted, {}, {}, PlatformError::AccessRestricted},
      {AuthorizationStatus::Limited, {theirs[1]}, {theirs[1], mine}, std::nullopt},
      {AuthorizationStatus::Authorized, {}, {theirs[0], theirs[1], mine}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(statusWord(c.status).toStdString());
    grant(c.status, c.picked);
    EXPECT_EQ(program->authorizationStatus(), c.status);
    EXPECT_EQ(identifiers(program->fetchAssets()), c.sees);
    // Asking by identifier must not get round the grant: the same assets come back as from the
    // open fetch.
    EXPECT_EQ(identifiers(program->fetchAssets(QStringList{theirs[0], theirs[1], mine})), c.sees);
    // An asset out of sight has no resources and no image, the same answer as for one that does
    // not exist.
    EXPECT_EQ(program->resources(theirs[0]).empty(), !c.sees.contains(theirs[0]));
    EXPECT_EQ(program->requestImage(theirs[0], QSize(64, 64)).image.isNull(), !c.sees.contains(theirs[0]));
    ChangeSet favourite;
    // Changes the program's own asset, which is visible whenever writing is allowed, so the status
    // alone decides the outcome.
    favourite.favoriteChanges = {{mine, true}};
    const auto written = program->performChangesAndWait(favourite);
    if (c.writeError) {
      expectError(written, PlatformError::PhotosDomain, *c.writeError);
    } else {
      EXPECT_TRUE(written.ok());
    }
  }
  // Limited access changes only what it sees.
  grant(AuthorizationStatus::Limited, {theirs[1]});
  ChangeSet favourite;
  favourite.favoriteChanges = {{theirs[0], true}};
  // The answer is not found rather than denied, so the program does not learn that the asset
  // exists.
  expectError(program->performChangesAndWait(favourite), PlatformError::PhotosDomain, PlatformError::IdentifierNotFound);
  favourite.favoriteChanges = {{theirs[1], true}};
  EXPECT_TRUE(program->performChangesAndWait(favourite).ok());
  // A damaged access file grants nothing.
  ASSERT_TRUE(fixtures::writeFile(accessFile, "{\"org.orvane.native\": {\"readwrite\": 3"));
  // The JSON breaks off in the middle, and the status falls back to the one for no decision.
  EXPECT_EQ(program->authorizationStatus(), AuthorizationStatus::NotDetermined);
  EXPECT_TRUE(program->fetchAssets().empty());
  // The test switch overrides the access file.
  grant(AuthorizationStatus::Authorized);
  qputenv(LibraryLocation::kAuthorizationVariable, "denied");
  EXPECT_TRUE(program->fetchAssets().empty());
  // This block still targets the asset picked earlier, which the file's full grant would allow, so
  // the refusal comes from the variable.
  EXPECT_FALSE(program->performChangesAndWait(favourite).ok());
}

// Three shell scripts and this process import the same eight files at once, and none may fail or
// lose an asset.
TEST_F(PhotoLibraryTest, TheProgramAndTheCommandWriteAtOnce) {
  constexpr int kEach = 8;
  QStringList files;
  for (int i = 0; i < kEach; ++i) files << photo(QStringLiteral("p%1.jpg").arg(i), 64, 48);
  // Opened before the scripts start, so the library already exists when the first command reaches
  // it.
  auto library = open(true);
  // Each command holds the library locked a while when it commits, so the writers collide.
  FaultPlan slow;
  slow.delayMs = 25;
  const QString faults = dir.filePath("slow.json");
  ASSERT_TRUE(slow.write(faults));
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // The delay goes only into the environment of the commands; this process commits without it.
  env.insert(LibraryLocation::kFaultsVariable, faults);
  env.insert("XDG_CONFIG_HOME", dir.filePath("config-home"));
  // Held by pointer because a QProcess can be neither copied nor moved.
  std::vector<std::unique_ptr<QProcess>> writers;
  for (int w = 0; w < 3; ++w) {
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(env);
    // Makes a script stop at its first failed import and exit with that status, which is checked
    // at the end.
    QString script = "set -e\n";
    for (const QString& file : files) {
      // The quotes are needed because the library's name contains a space. Only standard output is
      // dropped, so errors can still be shown.
      script += QStringLiteral("'%1' --library '%2' import '%3' >/dev/null\n").arg(ORVANE_PHOTOLIB_BIN, libraryPath, file);
    }
    process->start("sh", {"-c", script});
    writers.push_back(std::move(process));
  }
  QStringList mine;
  for (const QString& file : files) {
    const auto made = library->performChangesAndWait(creations({still(file)}));
    ASSERT_TRUE(made.ok()) << made.error().description.toStdString();
    mine << made.value();
    ChangeSet favourite;
    // A second block for each file doubles this process's commits and marks its assets apart from
    // those of the scripts.
    favourite.favoriteChanges = {{made.value().front(), true}};
    ASSERT_TRUE(library->performChangesAndWait(favourite).ok());
  }
  for (auto& writer : writers) {
    ASSERT_TRUE(writer->waitForFinished(120000));
    EXPECT_EQ(writer->exitCode(), 0) << writer->readAllStandardError().toStdString();
  }
  const std::vector<Asset> all = library->fetchAssets();
  // Three scripts and this process with 8 imports each make 4 * 8 = 32. The same file imported
  // four times stays four assets.
  EXPECT_EQ(all.size(), 4u * kEach);
  // Exactly the 8 marked here: no mark was lost and none landed on an asset of the scripts.
  EXPECT_EQ(std::count_if(all.begin(), all.end(), [](const Asset& a) { return a.isFavorite; }), kEach);
  EXPECT_EQ(keptFiles().size(), 4 * kEach);
  const VerifyReport report = library->verify();
  EXPECT_TRUE(report.isClean()) << report.databaseProblems.join("; ").toStdString();
}

// Checks the sizes of requested images first, then what is kept on disk, then cancelling, unknown
// assets and the stored bytes.
TEST_F(PhotoLibraryTest, ImagesFitTheirTargetAndAreKeptForTheNextRequest) {
  const QString wide = photo("wide.jpg", 600, 400);
  auto library = open(true);
  const QStringList ids =
      library->performChangesAndWait(creations({still(wide), still(photo("turned.jpg", 120, 80, {}, 6)), movie(video("v.mov", 1, 96, 64))}))
          .value();
  using Options = ImageRequestOptions;
  // Only the size is compared; a request that gives no image shows up as an empty size.
  const auto request = [&](const QString& id, QSize target, Options::ContentMode mode, Options::ResizeMode resize) {
    Options options;
    options.contentMode = mode;
    options.resizeMode = resize;
    return library->requestImage(id, target, options).image.size();
  };
  using Mode = Options::ContentMode;
  using Resize = Options::ResizeMode;
  // The longer side decides when fitting: 240 / 600 = 0.4, and 400 * 0.4 = 160.
  EXPECT_EQ(request(ids[0], {240, 240}, Mode::AspectFit, Resize::Fast), QSize(240, 160));
  // 100 / 600 of 400 is 66.7, rounded to 67.
  EXPECT_EQ(request(ids[0], {100, 100}, Mode::AspectFit, Resize::Exact), QSize(100, 67));
  // Filling lets the shorter side decide: 100 / 400 = 0.25, so the width is 150 and goes past the
  // target.
  EXPECT_EQ(request(ids[0], {100, 100}, Mode::AspectFill, Resize::Exact), QSize(150, 100));
  EXPECT_EQ(request(ids[0], {100, 100}, Mode::AspectFill, Resize::Fast), QSize(240, 160));  // the kept 240 covers it
  EXPECT_EQ(request(ids[0], {}, Mode::AspectFit, Resize::Fast), QSize(600, 400));        // as large as kept
  EXPECT_EQ(request(ids[1], {240, 240}, Mode::AspectFit, Resize::Fast), QSize(80, 120));   // upright, never enlarged
  EXPECT_FALSE(request(ids[2], {120, 120}, Mode::AspectFit, Resize::Fast).isEmpty());    // a video's first frame

  // The kept file is named by the part of the identifier before the first slash and sits in a
  // folder named by its first character.
  const QString uuid = ids[0].section('/', 0, 0);
  const QString kept = QStringLiteral("%1/derivatives/%2/%3_240.jpg").arg(libraryPath, uuid.left(1), uuid);
  ASSERT_TRUE(QFileInfo::exists(kept));
  QFile::remove(library->resourceFilePath(ids[0], 0));  // the next request is answered from what was kept
  // 200 is within the kept 240, and a fast request returns that image as it is instead of scaling
  // it down.
  EXPECT_EQ(request(ids[0], {200, 200}, Mode::AspectFit, Resize::Fast), QSize(240, 160));

  std::stop_source stop;
  // Stopped before the request begins, so it must give no image even though a kept one would
  // answer it.
  stop.request_stop();
  const ImageResult cancelled = library->requestImage(ids[0], {240, 240}, {}, stop.get_token());
  EXPECT_TRUE(cancelled.cancelled);
  EXPECT_TRUE(cancelled.image.isNull());
  const ImageResult unknown = library->requestImage("NOPE/L0/001", {240, 240});
  EXPECT_EQ(unknown.error, PlatformError::photos(PlatformError::IdentifierNotFound));

  const auto data = library->requestImageData(ids[1]);
  ASSERT_TRUE(data.ok());
  // Image data is the kept file byte for byte, with the turned photo's pixels still as stored.
  EXPECT_EQ(data.value().data, bytesOf(library->resourceFilePath(ids[1], 0)));
  EXPECT_EQ(data.value().uniformType, "public.jpeg");
  EXPECT_EQ(data.value().originalFilename, "turned.jpg");
  // A video has no image data, although requestImage does give a frame of it.
  EXPECT_EQ(library->requestImageData(ids[2]).error().code, PlatformError::RequestNotSupportedForAsset);
}

}  // namespace
