/*
 * Checks the value types around an import without touching a photo library: how platform errors
 * become a category and a message, how candidates and failures are written as JSON and read back,
 * and how the preflight counts files, sizes and problems. The expected messages are compared word
 * for word, so a change of wording has to be made here too. The preflight asks about existence,
 * readability and free space through an inspector, which a fake replaces, while the size of a live
 * photo's video is read from a real temporary file.
 */
#include "applephotos/ApplePhotoImportCandidate.h"
#include "applephotos/ApplePhotoImportErrorClassifier.h"
#include "applephotos/ApplePhotoImportFailure.h"
#include "applephotos/ApplePhotoPreflightBuilder.h"
#include "applephotos/ApplePhotoPreflightInspecting.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <QTimeZone>

#include <gtest/gtest.h>

using photolib::PlatformError;
using Category = ApplePhotoImportFailureCategory;

namespace {

TEST(ImportErrorClassifierTest, DomainsCodesThenTextRules) {
  const QString missing = "原文件不存在或所在外接硬盘未连接";
  const QString noRead = "没有读取原文件的权限";
  const QString noSpace = "系统相册所在磁盘空间不足";
  // Known pairs of domain and code decide first, with the placeholder text "x" showing that the
  // description is not needed. The later rows have unlisted codes and fall to the text rules.
  // DiskOfflineDomain has a description that says nothing of a disk, so its domain name makes the
  // match. The last two rows match no rule: the description is passed on, or the code is named if
  // it is empty.
  const struct {
    PlatformError error;
    Category category;
    QString message;
  } cases[] = {
      {{PlatformError::CocoaDomain, 4, "x"}, Category::FileMissing, missing},
      {{PlatformError::CocoaDomain, 260, "x"}, Category::FileMissing, missing},
      {{PlatformError::CocoaDomain, 257, "x"}, Category::FileUnreadable, noRead},
      {{PlatformError::CocoaDomain, 640, "x"}, Category::InsufficientSpace, noSpace},
      {{PlatformError::CocoaDomain, 3072, "x"}, Category::Cancelled, "导入已被取消"},
      {{PlatformError::CocoaDomain, 513, "You don’t have permission to save the file."}, Category::PermissionDenied,
       "没有权限读取文件或写入系统相册"},
      {{PlatformError::PosixDomain, 1, ""}, Category::FileUnreadable, noRead},
      {{PlatformError::PosixDomain, 13, ""}, Category::FileUnreadable, noRead},
      {{PlatformError::PosixDomain, 2, ""}, Category::FileMissing, missing},
      {{PlatformError::PosixDomain, 28, ""}, Category::InsufficientSpace, noSpace},
      {PlatformError::photos(3302), Category::UnsupportedFormat, "文件格式不受系统相册支持或原图已损坏"},
      {PlatformError::photos(3303), Category::UnsupportedFormat, "文件格式不受系统相册支持或原图已损坏"},
      {PlatformError::photos(3310), Category::PermissionDenied, "系统拒绝访问或写入系统相册"},
      {PlatformError::photos(3311), Category::PermissionDenied, "系统拒绝访问或写入系统相册"},
      {PlatformError::photos(3072), Category::Cancelled, "导入已被取消"},
      {{PlatformError::PhotosDomain, 3999, "The file is Corrupt."}, Category::UnsupportedFormat,
       "文件格式不受系统相册支持或文件已损坏"},
      {{"DiskOfflineDomain", 1, "Something happened."}, Category::FileMissing, missing},
      {{"Other", 5, "No space left on device"}, Category::InsufficientSpace, noSpace},
      {{"Other", 5, "磁盘空间不足"}, Category::InsufficientSpace, noSpace},
      {{"Other", 7, ""}, Category::PhotoKitError, "系统相册返回错误（代码 7）"},
      {{"Other", 7, "The library said no."}, Category::PhotoKitError, "The library said no."},
  };
  for (const auto& c : cases) {
    const auto [category, message] = ApplePhotoImportErrorClassifier::classify(c.error, "/any/path.jpg");
    // The domain and code are printed because the loop gives no other hint which row failed.
    EXPECT_EQ(category, c.category) << c.error.domain.toStdString() << " " << c.error.code;
    EXPECT_EQ(message, c.message) << c.error.domain.toStdString() << " " << c.error.code;
  }
}

TEST(ImportCandidateTest, KeysVideosAndJson) {
  ApplePhotoImportCandidate candidate{"/p/IMG_0001.HEIC", "IMG_0001.HEIC", 10, 4032, 3024};
  EXPECT_EQ(candidate.photoIndexKey(), "img_0001.heic|4032|3024");
  candidate.width.reset();
  candidate.height.reset();
  // Unknown dimensions become 0 in the key, so such a file can match only an entry that lacks them
  // too.
  EXPECT_EQ(candidate.photoIndexKey(), "img_0001.heic|0|0");

  ApplePhotoImportCandidate video{"/p/clip.bin", "clip.bin"};
  // The file extension .bin says nothing, so the media type decides, whatever its case. Being a
  // video also overrules the pair path: a video with one is not treated as a live photo.
  video.mediaType = "VIDEO";
  video.livePhotoPairPath = "/p/clip.mov";
  EXPECT_TRUE(video.isVideo());
  EXPECT_FALSE(video.isPairedLivePhoto());

  // Absent optionals are left out; the three required keys are required.
  EXPECT_EQ(json::encode(candidate, json::Keys::Fields),
            R"({"fileName":"IMG_0001.HEIC","filePath":"/p/IMG_0001.HEIC","fileSize":10,"isRAW":false})");
  // Written without naming a key mode and read with Fields, so the two must agree on the keys of
  // this type. The video has no file size and still reads back equal.
  EXPECT_EQ(json::decode<ApplePhotoImportCandidate>(json::encode(video), json::Keys::Fields), video);
  // What is lacking here is isRAW. The missing size is no reason to refuse, as the video above
  // shows.
  EXPECT_FALSE(json::decode<ApplePhotoImportCandidate>(R"({"filePath":"/a","fileName":"a"})", json::Keys::Fields));
}

TEST(ImportFailureTest, JsonFormAndCategories) {
  ApplePhotoImportFailure failure{"/p/a.jpg", "a.jpg", Category::FileUnreadable, "m", std::nullopt,
                                  QDateTime(QDate(2025, 3, 1), QTime(8, 15, 30), Qt::UTC)};
  // The keys come out in alphabetical order and rawError is left out while it is empty, which
  // makes the text comparable byte for byte.
  const QByteArray text = json::encode(failure, json::Keys::Fields);
  EXPECT_EQ(text, R"({"category":"fileUnreadable","fileName":"a.jpg","filePath":"/p/a.jpg","message":"m","occurredAt":"2025-03-01T08:15:30Z"})");
  EXPECT_EQ(json::decode<ApplePhotoImportFailure>(text, json::Keys::Fields), failure);
  failure.rawError = "raw";
  EXPECT_EQ(json::decode<ApplePhotoImportFailure>(json::encode(failure, json::Keys::Fields), json::Keys::Fields), failure);

  QByteArray unknown = text;
  // A category that is not known makes the whole record fail instead of falling back to a default.
  unknown.replace("fileUnreadable", "gone");
  EXPECT_FALSE(json::decode<ApplePhotoImportFailure>(unknown, json::Keys::Fields));
  // Only whole seconds in UTC with T and Z are read. Fractions, a numeric offset and a blank in
  // place of the T are each refused.
  for (const char* date : {"2025-03-01T08:15:30.000Z", "2025-03-01T08:15:30+01:00", "2025-03-01 08:15:30Z"}) {
    QByteArray other = text;
    other.replace("2025-03-01T08:15:30Z", date);
    EXPECT_FALSE(json::decode<ApplePhotoImportFailure>(other, json::Keys::Fields)) << date;
  }
  QStringList titles;
  for (const Category category : kAllImportFailureCategories) {
    // Each category must survive the way to its raw text and back, since that text is what the
    // JSON stores. The joined titles below also pin the order and the number of categories.
    EXPECT_EQ(importFailureCategoryFromRaw(rawValue(category)), category);
    titles << title(category);
  }
  EXPECT_EQ(titles.join("/"), "文件缺失或硬盘离线/文件不可读或无权限/目标图库空间不足/系统相册权限不足/格式不支持或文件损坏/系统相册写入失败/已取消");
}

// Every file exists and is readable unless its path is listed, so the made-up paths below need no
// files. An unset free value stands for a volume whose space cannot be determined.
class FakeInspector : public ApplePhotoPreflightInspecting {
 public:
  QSet<QString> missing, unreadable;
  std::optional<qint64> free;
  bool fileExists(const QString& path) const override { return !missing.contains(path); }
  bool isReadableFile(const QString& path) const override { return !unreadable.contains(path); }
  std::optional<qint64> rootVolumeAvailableBytes() const override { return free; }
};

ApplePhotoImportCandidate file(const QString& path, std::optional<qint64> size, bool raw = false) {
  // The name is the part after the last slash. An empty size means unknown, which the preflight
  // counts separately.
  ApplePhotoImportCandidate made{path, path.section('/', -1), size};
  made.isRAW = raw;
  return made;
}

TEST(ImportPreflightTest, CountsRepeatsRawSizesAndProblems) {
  FakeInspector inspector;
  inspector.free = 10'000'000'000;
  const auto repeated = ApplePhotoPreflightBuilder::build("L", {file("/a", 5), file("/a", 5), file("/a", 5)}, false, &inspector);
  // Repeats are dropped by path before counting, so three times /a is one requested file and not
  // one eligible out of three.
  EXPECT_EQ(repeated.totalRequestedBeforeFilter, 1);
  EXPECT_EQ(repeated.candidates.size(), 1u);
  EXPECT_EQ(repeated.label, "L");

  const std::vector<ApplePhotoImportCandidate> mixed{file("/r1.nef", 1, true), file("/r2.nef", 1, true), file("/j.jpg", std::nullopt)};
  const auto skipping = ApplePhotoPreflightBuilder::build("L", mixed, true, &inspector);
  EXPECT_EQ(skipping.skippedRawCount, 2);
  EXPECT_EQ(skipping.eligibleCount, 1);
  EXPECT_EQ(skipping.unknownSizeCount, 1);
  // The only eligible file has no size, so there is nothing to estimate and the text says so
  // instead of showing a tiny number.
  EXPECT_EQ(skipping.estimatedSizeText(), "大小未知");
  const auto keeping = ApplePhotoPreflightBuilder::build("L", mixed, false, &inspector);
  EXPECT_EQ(keeping.skippedRawCount, 0);
  EXPECT_EQ(keeping.eligibleCount, 3);

  // A live photo adds its video's size, read from the disk, and counts once when a file is gone.
  QTemporaryDir dir;
  const QString video = dir.filePath("v.mov");
  QFile out(video);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(QByteArray(2 * 1048576, 'v'));
  // QFile buffers its writes, so the file has to be closed before its size is read from the disk.
  out.close();
  auto live = file("/still.heic", 3 * 1048576);
  live.livePhotoPairPath = video;
  auto brokenLive = file("/still2.heic", 1);
  brokenLive.livePhotoPairPath = "/gone.mov";
  inspector.missing = {"/gone.mov", "/gone.jpg"};
  inspector.unreadable = {"/locked.jpg", "/locked2.jpg"};
  const auto checked = ApplePhotoPreflightBuilder::build(
      "L", {live, brokenLive, file("/gone.jpg", 1), file("/locked.jpg", 1), file("/locked2.jpg", 1)}, false, &inspector);
  // The live photo gives 3 MB plus 2 MB for its video. The other four give their one byte each,
  // and the missing video adds nothing.
  EXPECT_EQ(checked.estimatedBytes, 5 * 1048576 + 4);
  EXPECT_EQ(checked.missingFileCount, 2);
  EXPECT_EQ(checked.unreadableFileCount, 2);
  // Files with problems stay in the list. The preflight only announces them, and the import skips
  // and records them.
  EXPECT_EQ(checked.candidates.size(), 5u);
  EXPECT_EQ(checked.unreadableAdvisoryMessage(), "预检发现 2 张原文件缺失或外接盘未连接、2 张原文件无读取权限，导入时将自动跳过并记录到失败清单。");
}

TEST(ImportPreflightTest, BytesAndAdvisories) {
  const struct {
    qint64 bytes;
    // Units are steps of 1024. KB and MB are rounded to whole numbers, so 1.5 becomes 2, while GB
    // keeps two decimals. The smallest result is 1 KB, even for zero and negative input.
    const char* text;
  } sizes[] = {{1536, "2 KB"}, {1572864, "2 MB"}, {1610612736, "1.50 GB"}, {1000, "1 KB"}, {0, "1 KB"}, {-5, "1 KB"}};
  for (const auto& s : sizes) EXPECT_EQ(ApplePhotoImportPreflight::formatBytes(s.bytes), s.text) << s.bytes;

  ApplePhotoImportPreflight p;
  p.estimatedBytes = 5'200'000'000;
  p.rootVolumeAvailableBytes = 6'000'000'000;
  // The warning comes before the space is used up: 5.2 of 6.0 thousand million bytes would still
  // fit but already warns, while 5.0 does not.
  EXPECT_TRUE(p.mayExceedRootVolume());
  EXPECT_EQ(p.spaceAdvisoryMessage(),
            "预计需写入约 4.84 GB，当前系统盘剩余约 5.59 GB。若系统相册位于系统盘，空间可能不足；若系统相册位于外接硬盘，"
            "则以该外接盘剩余空间为准，可继续由系统相册实际校验。");
  p.estimatedBytes = 5'000'000'000;
  EXPECT_FALSE(p.mayExceedRootVolume());
  EXPECT_EQ(p.spaceAdvisoryMessage(),
            "预计需写入约 4.66 GB（按当前筛选后原文件体积估算；系统盘当前剩余约 5.59 GB，若图库在外置盘以图库所在卷为准）。");
  p.estimatedBytes = 5'200'000'000;
  p.rootVolumeAvailableBytes = 10'000'000'000;
  EXPECT_FALSE(p.mayExceedRootVolume());
  p.rootVolumeAvailableBytes.reset();
  // Unknown free space raises no warning by itself; the advisory text says that it could not be
  // determined.
  EXPECT_FALSE(p.mayExceedRootVolume());
  EXPECT_FALSE(p.rootVolumeAvailableText());
  EXPECT_EQ(p.spaceAdvisoryMessage(), "无法获取本机磁盘剩余空间，请确保系统相册所在卷空间充足；写入过程将以系统相册的实际校验结果为准。");

  p.missingFileCount = 0;
  p.unreadableFileCount = 2;
  // Only counts above zero appear in the sentence, and with both at zero there is no message at
  // all.
  EXPECT_EQ(p.unreadableAdvisoryMessage(), "预检发现 2 张原文件无读取权限，导入时将自动跳过并记录到失败清单。");
  p.unreadableFileCount = 0;
  EXPECT_FALSE(p.unreadableAdvisoryMessage());
}

}  // namespace
