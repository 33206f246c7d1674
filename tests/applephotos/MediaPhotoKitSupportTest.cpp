/*
 * Checks how library assets become index keys and how local files are written to a photo library
 * in one transaction. The key rules are a table over plain values; the import tests build real
 * media in a temporary folder and drive a LocalSystemPhotoLibrary whose access is granted through
 * an access file first. An import answers with a variant: the new identifiers, a transaction error
 * found before writing, or the library's own PlatformError. One test indexes the same files with
 * orvane::Indexer and compares its keys with those read back from the library.
 */
#include "applephotos/ApplePhotoItem.h"
#include "applephotos/MediaPhotoKitSupport.h"

#include "photolibrary/LocalSystemPhotoLibrary.h"

#include "MediaFixtures.h"
#include "index/Database.h"
#include "index/Indexer.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace photolib;
using Kind = MediaImportTransactionError::Kind;

namespace {

// A width and height of 0 stand for a resource of unknown size, which several key cases depend on.
AssetResource resource(ResourceType type, const QString& name, int width = 0, int height = 0) {
  return {type, name, width, height, {}, 0};
}

// The identifier is the same for all cases, as it has no part in the expected keys.
Asset asset(MediaType type, int width, int height) {
  Asset made;
  made.localIdentifier = "A/L0/001";
  made.mediaType = type;
  made.pixelWidth = width;
  made.pixelHeight = height;
  return made;
}

// A key is the trimmed, lowercased file name, then width and height, joined by bars: "
// IMG_0001.HEIC\n" at 4032 by 3024 gives "img_0001.heic|4032|3024". An asset can yield several
// keys or none.
TEST(MediaAssetKeysTest, FollowTheResourceRules) {
  using T = ResourceType;
  struct Case {
    const char* what;
    Asset asset;
    std::vector<AssetResource> resources;
    QStringList keys;
  };
  // The cases differ mostly in where the size comes from. A lone photo without one borrows the
  // asset's, so p.jpg in a 640 by 480 asset gives "p.jpg|640|480"; beside adjustment data it gets
  // no key, because the asset's size may then be that of the edit. A RAW name at 320 by 213 gives
  // no key, while 6000 by 4000 does. A video asset ignores its poster photo.
  const Case cases[] = {
      {"photo", asset(MediaType::Image, 4032, 3024), {resource(T::Photo, " IMG_0001.HEIC\n", 4032, 3024)},
       {"img_0001.heic|4032|3024"}},
      {"live photo, repeats kept",
       asset(MediaType::Image, 100, 50),
       {resource(T::Photo, "A.JPG", 100, 50), resource(T::PairedVideo, "A.MOV", 64, 48), resource(T::Photo, "A.JPG", 100, 50)},
       {"a.jpg|100|50", "a.mov|64|48", "a.jpg|100|50"}},
      {"one photo without size takes the asset's", asset(MediaType::Image, 640, 480), {resource(T::Photo, "p.jpg")},
       {"p.jpg|640|480"}},
      {"no size with an adjustment: no key",
       asset(MediaType::Image, 640, 480),
       {resource(T::Photo, "p.jpg"), resource(T::AdjustmentData, "Adjustments.plist")},
       {}},
      {"edited photo keys on photo and alternate, never full size",
       asset(MediaType::Image, 640, 480),
       {resource(T::Photo, "p.jpg", 640, 480), resource(T::FullSizePhoto, "FullSizeRender.jpg", 640, 480),
        resource(T::AdjustmentData, "Adjustments.plist"), resource(T::AlternatePhoto, "p.dng", 6000, 4000)},
       {"p.jpg|640|480", "p.dng|6000|4000"}},
      {"full size alone counts", asset(MediaType::Image, 0, 0), {resource(T::FullSizePhoto, "f.jpg", 30, 20)},
       {"f.jpg|30|20"}},
      {"alternate photo never borrows the asset's size", asset(MediaType::Image, 640, 480),
       {resource(T::AlternatePhoto, "p.dng")}, {}},
      {"RAW preview size", asset(MediaType::Image, 320, 213), {resource(T::Photo, "DSC_1.NEF", 320, 213)}, {}},
      {"RAW full size", asset(MediaType::Image, 6000, 4000), {resource(T::Photo, "DSC_1.NEF", 6000, 4000)},
       {"dsc_1.nef|6000|4000"}},
      {"no preferred resource: all but full size and adjustment data",
       asset(MediaType::Image, 10, 10),
       {resource(T::AdjustmentBasePhoto, "base.jpg", 10, 10), resource(T::AdjustmentData, "a.plist", 10, 10)},
       {"base.jpg|10|10"}},
      {"video without any size: the name alone", asset(MediaType::Video, 0, 0), {resource(T::Video, "CLIP.MOV")},
       {"clip.mov"}},
      {"video takes the asset's size", asset(MediaType::Video, 1920, 1080),
       {resource(T::Video, "CLIP.MOV"), resource(T::Photo, "poster.jpg", 10, 10)}, {"clip.mov|1920|1080"}},
      {"blank name skipped", asset(MediaType::Image, 10, 10), {resource(T::Photo, "  ", 10, 10)}, {}},
  };
  // The lists are compared whole, so the order of the resources and their repeats count too.
  for (const Case& c : cases) {
    EXPECT_EQ(MediaPhotoKitSupport::mediaAssetKeys(c.asset, c.resources, MediaPhotoKitSupport::trimmedLowercase), c.keys)
        << c.what;
  }
  // Only the file's own extension decides, in either case of letters: the folder raw.d does not
  // make X.jpg a RAW file.
  EXPECT_TRUE(ApplePhotoItem::hasRAWExtension("/a/b/X.CR3"));
  EXPECT_FALSE(ApplePhotoItem::hasRAWExtension("/a/raw.d/X.jpg"));
}

// Gives each test an empty folder with access already granted. The tests create the library
// themselves, from options they may still change the grant behind.
class MediaImportTest : public ::testing::Test {
 protected:
  // The ASSERT matters here: a fatal failure in SetUp keeps the test body from running without a
  // grant.
  void SetUp() override {
    // The library is only named here, not created, so a test can tell from the path's absence that
    // nothing was written.
    options.path = dir.filePath("Photos Library.photoslibrary");
    options.accessFile = dir.filePath("access.json");
    ASSERT_TRUE(AccessStore(options.accessFile).setGrant(PhotoLibrary::kApplicationId, {AuthorizationStatus::Authorized, {}}));
    // The media get a folder of their own, so that a scan of it does not meet the access file, the
    // index database or the library, which lie beside it.
    sources = dir.filePath("local");
    QDir().mkpath(sources);
  }
  QString file(const QString& name) const { return sources + "/" + name; }
  // The pair is passed on as given, blank text included, since a blank pair and no pair are
  // separate inputs to check.
  static ApplePhotoImportCandidate candidate(const QString& path, std::optional<QString> pair = std::nullopt) {
    ApplePhotoImportCandidate made;
    made.filePath = path;
    made.fileName = QFileInfo(path).fileName();
    made.livePhotoPairPath = std::move(pair);
    return made;
  }
  std::vector<ApplePhotoImportCandidate> candidates(const QStringList& paths) {
    std::vector<ApplePhotoImportCandidate> list;
    for (const QString& path : paths) list.push_back(candidate(path));
    return list;
  }

  // Removes the folder when the fixture is destroyed, after the library and database local to a
  // test body are gone.
  QTemporaryDir dir;
  QString sources;
  PhotoLibrary::Options options;
};

TEST_F(MediaImportTest, PreflightNamesTheFirstProblemOfACandidate) {
  ASSERT_TRUE(fixtures::writeJpeg(file("a.jpg"), 30, 20));
  ASSERT_TRUE(fixtures::writeVideo(file("a.mov"), 1.0));
  // An empty reason means that the candidate passes. A reason names the missing main file or the
  // missing pair of a still.
  const struct {
    ApplePhotoImportCandidate candidate;
    std::optional<QString> reason;
  } cases[] = {
      {candidate(file("a.jpg")), std::nullopt},
      {candidate(file("gone.jpg")), "原文件不存在或外接盘未连接"},
      {candidate(file("a.jpg"), file("a.mov")), std::nullopt},
      {candidate(file("a.jpg"), file("gone.mov")), "实况照片缺少配对视频，已拒绝拆开写入"},
      {candidate(file("a.jpg"), " \n"), std::nullopt},  // a blank pair is no pair
      {candidate(file("a.mov"), file("gone.mov")), std::nullopt},  // a video's pair is not looked at
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MediaPhotoKitSupport::preflightCheckMediaCandidate(c.candidate), c.reason) << c.candidate.filePath.toStdString();
  }
}

TEST_F(MediaImportTest, OneBadCandidateRefusesTheWholeListBeforeTheLibraryIsTouched) {
  ASSERT_TRUE(fixtures::writeJpeg(file("a.jpg"), 30, 20));
  ASSERT_TRUE(fixtures::writeJpeg(file("b.jpg"), 30, 20));
  ASSERT_TRUE(fixtures::writeJpeg(file("c.jpg"), 30, 20));
  LocalSystemPhotoLibrary library(options);
  // Two good files come before the bad one, so a transaction that wrote as it went would already
  // have created the library by the time it failed.
  auto list = candidates({file("a.jpg"), file("b.jpg")});
  // The pair lies in a folder that was never made. The error carries its whole path, while the
  // text shown to the user has only c.mov.
  list.push_back(candidate(file("c.jpg"), file("sub/c.mov")));
  const auto refused = MediaPhotoKitSupport::importMediaCandidatesTransaction(library, list);
  ASSERT_TRUE(std::holds_alternative<MediaImportTransactionError>(refused));
  const auto& error = std::get<MediaImportTransactionError>(refused);
  EXPECT_EQ(error, MediaImportTransactionError(Kind::LivePhotoPairMissing, "c.jpg", file("sub/c.mov")));
  EXPECT_EQ(error.description(), "实况照片「c.jpg」缺少配对视频（c.mov），为防止拆成孤立图片，已拒绝写入。");
  EXPECT_FALSE(QFileInfo::exists(options.path));

  // std::get throws when the variant holds another alternative, so a wrong kind of answer fails
  // the test here as well.
  const auto missing = MediaPhotoKitSupport::importMediaCandidatesTransaction(library, candidates({file("a.jpg"), file("x.jpg")}));
  EXPECT_EQ(std::get<MediaImportTransactionError>(missing).description(), "原文件离线或不存在：x.jpg");
  // The two unreadable kinds are built by hand: only their texts are checked, not the detection.
  EXPECT_EQ(MediaImportTransactionError(Kind::PrimaryFileUnreadable, "x.jpg", "/p/x.jpg").description(), "原文件无读取权限：x.jpg");
  EXPECT_EQ(MediaImportTransactionError(Kind::LivePhotoPairUnreadable, "c.jpg", "/p/c.mov").description(),
            "实况照片「c.jpg」的配对视频不可读（c.mov），为防止拆分已拒绝写入。");

  // An empty list is a success with no identifiers, not an error.
  const auto empty = MediaPhotoKitSupport::importMediaCandidatesTransaction(library, {});
  EXPECT_EQ(std::get<QStringList>(empty), QStringList());
  // The library's own refusal comes back unchanged.
  ASSERT_TRUE(AccessStore(options.accessFile).setGrant(PhotoLibrary::kApplicationId, {AuthorizationStatus::Denied, {}}));
  // a.jpg exists and passes the checks on files, so this refusal can only come from the library,
  // which notices the grant changed after it was constructed.
  const auto denied = MediaPhotoKitSupport::importMediaCandidatesTransaction(library, candidates({file("a.jpg")}));
  EXPECT_EQ(std::get<PlatformError>(denied), PlatformError::photos(PlatformError::AccessUserDenied));
}

// The keys the library gives back for imported files are the keys the core service's index
// gives the same files, so a file once imported is never offered again.
TEST_F(MediaImportTest, ImportedFilesReadBackWithTheKeysOfTheServicesIndex) {
  ASSERT_TRUE(fixtures::writeJpeg(file("IMG_0001.JPG"), 120, 80, {"2023:01:02 03:04:05"}));
  // JPEG data under a RAW name. At 640 by 480 it must still get a key, unlike the 320 by 213
  // preview in the key table.
  ASSERT_TRUE(fixtures::writeFile(file("DSC_0002.NEF"), fixtures::jpeg(640, 480)));
  ASSERT_TRUE(fixtures::writeJpeg(file("IMG_0003.JPG"), 90, 60));
  ASSERT_TRUE(fixtures::writeVideo(file("IMG_0003.MOV"), 1.5, 64, 48));
  ASSERT_TRUE(fixtures::writeVideo(file("CLIP_0004.MOV"), 3.0, 80, 48));

  // The service's reading of the folder, as the Photos-gap list would carry it.
  orvane::Database db(dir.filePath("index.sqlite").toStdString());
  orvane::Indexer indexer(db, dir.filePath("service").toStdString());
  indexer.scanRoot(sources.toStdString(), nullptr);
  std::vector<ApplePhotoImportCandidate> list;
  // The order by path fixes the positions used below: CLIP_0004.MOV, DSC_0002.NEF, IMG_0001.JPG,
  // IMG_0003.JPG.
  auto rows = db.reader().prepare("SELECT path, width, height, media_type, live_photo_pair_path FROM files ORDER BY path");
  while (rows.step()) {
    ApplePhotoImportCandidate made = candidate(QString::fromStdString(rows.text(0)));
    made.width = rows.optInt64(1);
    made.height = rows.optInt64(2);
    made.mediaType = QString::fromStdString(rows.text(3));
    if (const auto pair = rows.optText(4)) made.livePhotoPairPath = QString::fromStdString(*pair);
    // The still carries its video; the video does not travel on its own.
    if (made.fileName == "IMG_0003.MOV") continue;
    list.push_back(made);
  }
  // Five files were written, and the paired video is left out as an entry of its own.
  ASSERT_EQ(list.size(), 4u);

  LocalSystemPhotoLibrary library(options);
  const auto made = MediaPhotoKitSupport::importMediaCandidatesTransaction(library, list);
  ASSERT_TRUE(std::holds_alternative<QStringList>(made));
  const QStringList ids = std::get<QStringList>(made);
  ASSERT_EQ(ids.size(), 4);
  // The loop below compares assets[i] with list[i], so identifiers must come back in the order of
  // the candidates and assets in the order of the identifiers.
  const std::vector<Asset> assets = library.fetchAssets(ids);
  ASSERT_EQ(assets.size(), 4u);
  for (size_t i = 0; i < list.size(); ++i) {
    const QStringList keys = MediaPhotoKitSupport::mediaAssetKeys(library, assets[i], MediaPhotoKitSupport::trimmedLowercase);
    // Contains rather than equals, because a live photo has a second key for its video.
    EXPECT_TRUE(keys.contains(list[i].photoIndexKey()))
        << list[i].photoIndexKey().toStdString() << " not in " << keys.join(", ").toStdString();
  }
  EXPECT_EQ(list[2].photoIndexKey(), "img_0001.jpg|120|80");
  EXPECT_EQ(list[1].photoIndexKey(), "dsc_0002.nef|640|480");
  const auto live = std::find_if(assets.begin(), assets.end(), [](const Asset& a) { return a.mediaSubtypes & MediaSubtype::Live; });
  ASSERT_NE(live, assets.end());
  EXPECT_EQ(MediaPhotoKitSupport::mediaAssetKeys(library, *live, MediaPhotoKitSupport::trimmedLowercase),
            (QStringList{"img_0003.jpg|90|60", "img_0003.mov|64|48"}));

  // Every image first, then every video, each once.
  // CLIP_0004.MOV was added first.
  const std::vector<Asset> all = MediaPhotoKitSupport::fetchAllMediaAssets(library);
  ASSERT_EQ(all.size(), 4u);
  // The clip has the first identifier yet comes last here, which shows that images go ahead of
  // videos whatever the order of import.
  EXPECT_EQ(all.back().localIdentifier, ids[0]);
  // The live photo counts as one image, and its paired video is not an asset of its own.
  EXPECT_EQ(std::count_if(all.begin(), all.end(), [](const Asset& a) { return a.mediaType == MediaType::Image; }), 3);
}

TEST_F(MediaImportTest, BlankPairsAndVideosAreWrittenAsOneResource) {
  ASSERT_TRUE(fixtures::writeJpeg(file("a.jpg"), 30, 20));
  ASSERT_TRUE(fixtures::writeVideo(file("v.mov"), 1.0));
  LocalSystemPhotoLibrary library(options);
  // The pair does not exist, but a video's pair is ignored, so it neither refuses the import nor
  // adds a resource.
  auto video = candidate(file("v.mov"), file("missing.mov"));
  const auto made = MediaPhotoKitSupport::importMediaCandidatesTransaction(library, {candidate(file("a.jpg"), "  "), video});
  ASSERT_TRUE(std::holds_alternative<QStringList>(made));
  const QStringList ids = std::get<QStringList>(made);
  // The size is asserted before the first resource is read, as indexing an empty vector is
  // undefined.
  ASSERT_EQ(library.resources(ids[0]).size(), 1u);
  EXPECT_EQ(library.resources(ids[0])[0].type, ResourceType::Photo);
  ASSERT_EQ(library.resources(ids[1]).size(), 1u);
  EXPECT_EQ(library.resources(ids[1])[0].type, ResourceType::Video);
  EXPECT_EQ(library.resources(ids[1])[0].originalFilename, "v.mov");
}

}  // namespace
