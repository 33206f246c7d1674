/*
 * Checks how a frame finds its partner of the other kind, RAW or rendered, and what is then shown
 * for it. A folder listing and a file checker go into the resolver; the resulting pair picks a
 * path and a label by preference, and a record adds readability and time-out to give the
 * availability. The logic runs on tables of cases with an in-memory checker. A last test repeats
 * the pairing on a real temporary folder, including a dangling link.
 */
#include "bursts/BurstMediaAvailability.h"
#include "bursts/BurstPairedFileResolver.h"
#include "bursts/BurstResolvedMediaRecord.h"
#include "bursts/SystemBurstFileChecker.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Files that exist, and those of them that can be read.
class MapChecker final : public BurstFileChecking {
 public:
  // An unreadable file must be listed in both sets: one that is only in the second counts as
  // missing, not as present but locked.
  MapChecker(QSet<QString> existing, QSet<QString> unreadable = {})
      : existing_(std::move(existing)), unreadable_(std::move(unreadable)) {}
  bool fileExists(const QString& path) override { return existing_.contains(path); }
  bool isReadableFile(const QString& path) override { return existing_.contains(path) && !unreadable_.contains(path); }
  // The resolver receives its listing as an argument in these tests, so the checker has none to
  // offer.
  QStringList contentsOfDirectory(const QString&) override { return {}; }

 private:
  QSet<QString> existing_;
  QSet<QString> unreadable_;
};

// Turns the names of a listing into the full paths MapChecker looks up, so that by default every
// listed name is also on disk.
QSet<QString> inFolder(const QString& dir, const QStringList& names) {
  QSet<QString> out;
  for (const QString& name : names) out.insert(dir + "/" + name);
  return out;
}

TEST(BurstPairedFileResolverTest, FindsThePartnerOfTheOtherKind) {
  struct Case {
    const char* name;
    QString path;
    QStringList listing;
    QSet<QString> unreadable;
    bool primaryIsRAW;
    std::optional<QString> partner;
  };
  // Stems must match as a whole but not in case: IMG_0001 pairs with img_0001, while IMG_1 does
  // not pair with IMG_10. The order of a listing matters: the NEF comes before the CR2 and wins,
  // and B.dng is taken only because B.ARW, listed first, cannot be read. The partner keeps the
  // spelling of the listing.
  const Case cases[] = {
      {"RAW beside its JPEG, names in another case", "/A/IMG_0001.CR3", {"IMG_0001.CR3", "img_0001.jpg"}, {}, true,
       "/A/img_0001.jpg"},
      {"the first RAW in listing order wins", "/A/IMG_0001.JPG", {"IMG_0001.NEF", "IMG_0001.JPG", "IMG_0001.CR2"}, {},
       false, "/A/IMG_0001.NEF"},
      {"same kind is no partner", "/A/IMG_0001.jpg", {"IMG_0001.jpg", "IMG_0001.jpeg", "IMG_0001.png"}, {}, false,
       std::nullopt},
      {"an unreadable partner is passed over", "/A/B.jpg", {"B.ARW", "B.dng"}, {"/A/B.ARW"}, false, "/A/B.dng"},
      {"no extension looks for a RAW", "/A/IMG_7", {"IMG_7", "IMG_7.dng"}, {}, false, "/A/IMG_7.dng"},
      {"gif counts as rendered", "/A/x.gif", {"x.gif", "x.dng"}, {}, false, "/A/x.dng"},
      {"an empty listing", "/A/IMG_1.CR2", {}, {}, true, std::nullopt},
      {"an empty stem", "/A/.jpg", {".jpg", ".dng"}, {}, false, std::nullopt},
      {"other stems do not pair", "/A/IMG_1.CR2", {"IMG_10.JPG", "IMG_1 copy.JPG"}, {}, true, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MapChecker checker(inFolder("/A", c.listing), c.unreadable);
    const BurstPairedFiles pair = BurstPairedFileResolver::resolve(c.path, c.listing, checker);
    EXPECT_EQ(pair.primaryPath, c.path);
    EXPECT_EQ(pair.primaryIsRAW, c.primaryIsRAW);
    EXPECT_EQ(pair.pairedPath, c.partner);
    // Tells the kind that was looked for, so it is the opposite of the primary's kind even when no
    // partner was found. This is why lone JPEGs in the tests below carry true.
    EXPECT_EQ(pair.pairedIsRAW, !c.primaryIsRAW);
    EXPECT_EQ(pair.hasReadablePair(), c.partner.has_value());
  }
  // A listed name that is not on disk (a stale listing) is skipped.
  MapChecker nothing({});
  EXPECT_FALSE(BurstPairedFileResolver::resolve("/A/B.jpg", {"B.dng"}, nothing).pairedPath);
}

TEST(BurstPairedFilesTest, ResolvedPathAndFormatLabel) {
  struct Case {
    const char* name;
    BurstPairedFiles pair;
    bool preferRAW;
    QString resolved;
    QString label;
  };
  // The values are the primary path, whether it is RAW, the partner's path and whether that is
  // RAW.
  const BurstPairedFiles rawPair{"/A/IMG_0001.CR3", true, "/A/img_0001.jpg", false};
  const BurstPairedFiles jpegPair{"/A/IMG_2.JPG", false, "/A/IMG_2.NEF", true};
  // The preference only chooses between two existing files. A lone frame is returned whatever is
  // preferred: X.arw comes back although rendered was wanted. The label follows the file chosen,
  // with its extension in capitals.
  const Case cases[] = {
      {"RAW primary, prefer RAW", rawPair, true, "/A/IMG_0001.CR3", "RAW (CR3)"},
      {"RAW primary, rendered wanted", rawPair, false, "/A/img_0001.jpg", "JPEG/渲染 (JPG)"},
      {"JPEG primary, prefer RAW", jpegPair, true, "/A/IMG_2.NEF", "RAW (NEF)"},
      {"JPEG primary, rendered wanted", jpegPair, false, "/A/IMG_2.JPG", "JPEG/渲染 (JPG)"},
      {"lone RAW", {"/A/X.arw", true, std::nullopt, false}, false, "/A/X.arw", "仅 RAW (ARW)"},
      {"lone HEIC", {"/A/X.heic", false, std::nullopt, true}, true, "/A/X.heic", "仅 HEIC"},
      {"lone file without extension", {"/A/IMG_7", false, std::nullopt, true}, false, "/A/IMG_7", "仅 渲染图"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.pair.resolvedPath(c.preferRAW), c.resolved);
    EXPECT_EQ(c.pair.activeFormatLabel(c.preferRAW), c.label);
  }
}

TEST(BurstResolvedMediaRecordTest, Availability) {
  using A = BurstMediaAvailability;
  const BurstPairedFiles lonelyJpeg{"/A/1.jpg", false, std::nullopt, true};
  const BurstPairedFiles jpegWithRaw{"/A/1.jpg", false, "/A/1.cr2", true};
  struct Case {
    const char* name;
    BurstResolvedMediaRecord record;
    bool preferRAW;
    A expected;
  };
  // After the pair come the readable flag, the timed-out flag and the reason. A time-out outranks
  // the rest: the first case is readable and still unavailable, with a default text. Otherwise the
  // chosen file decides: an unreadable JPEG does not matter when its RAW partner is preferred, but
  // when the JPEG is wanted there is no fallback to the RAW.
  const Case cases[] = {
      {"timed out without reason", {lonelyJpeg, true, true, std::nullopt}, false, A::unavailable("磁盘响应超时或离线")},
      {"timed out with reason", {jpegWithRaw, false, true, "磁盘响应超时（目录访问阻塞）"}, true,
       A::unavailable("磁盘响应超时（目录访问阻塞）")},
      {"unreadable primary, RAW partner preferred", {jpegWithRaw, false, false, std::nullopt}, true, A::available("/A/1.cr2")},
      {"unreadable primary, rendered wanted", {jpegWithRaw, false, false, std::nullopt}, false,
       A::unavailable("原文件离线或不可读")},
      {"preferring RAW without a partner", {lonelyJpeg, true, false, std::nullopt}, true, A::available("/A/1.jpg")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.record.availability(c.preferRAW), c.expected);
  }
  EXPECT_TRUE(A::available("x").isAvailable());
  EXPECT_TRUE(A::resolving().isResolving());
  // Both hold the same text, so the key has to include the state as well as the path or reason.
  EXPECT_NE(A::available("x").key(), A::unavailable("x").key());
  EXPECT_NE(A::available("x").key(), A::available("y").key());
}

TEST(SystemBurstFileCheckerTest, RealFolderWithPairs) {
  QTemporaryDir dir;
  for (const char* name : {"IMG_0001.CR3", "img_0001.jpg", "IMG_0002.JPG"}) {
    // Each file is closed when its turn of the loop ends, so its content is written before the
    // folder is read.
    QFile file(dir.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
  }
  // A partner that is a dangling link does not exist for the checker.
  ASSERT_TRUE(QFile::link(dir.filePath("gone.dng"), dir.filePath("IMG_0002.DNG")));
  SystemBurstFileChecker checker;
  const QStringList listing = checker.contentsOfDirectory(dir.path());
  // Compared as sets, so the order of the listing is left open. The dangling link is expected by
  // name: the listing reports entries without following them.
  EXPECT_EQ(QSet<QString>(listing.begin(), listing.end()),
            (QSet<QString>{"IMG_0001.CR3", "img_0001.jpg", "IMG_0002.JPG", "IMG_0002.DNG"}));
  // A missing folder gives an empty list, the same as a folder without files.
  EXPECT_TRUE(checker.contentsOfDirectory(dir.filePath("missing")).isEmpty());
  EXPECT_FALSE(checker.isReadableFile(dir.path()));  // a folder

  const BurstPairedFiles raw = BurstPairedFileResolver::resolve(dir.filePath("IMG_0001.CR3"), listing, checker);
  EXPECT_EQ(raw.pairedPath, dir.filePath("img_0001.jpg"));
  EXPECT_EQ(raw.activeFormatLabel(true), "RAW (CR3)");
  EXPECT_EQ(raw.activeFormatLabel(false), "JPEG/渲染 (JPG)");
  // IMG_0002.DNG is in the listing and has the right stem, but its target is missing, so the
  // checker turns it down and the JPEG stays alone.
  EXPECT_FALSE(BurstPairedFileResolver::resolve(dir.filePath("IMG_0002.JPG"), listing, checker).pairedPath);
}

}  // namespace
