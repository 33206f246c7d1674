#include "index/Database.h"
#include "index/Indexer.h"
#include "index/Revision.h"
#include "index/Scanner.h"
#include "media/MediaProbe.h"

#include "MediaFixtures.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>

namespace {

using namespace orvane;
using fixtures::Exif;

struct Row {
  std::string stackId;
  std::optional<std::int64_t> width, height;
  std::optional<std::string> captureTime, captureMonth, camera, lens, livePair;
  std::optional<double> latitude, longitude, duration;
  std::int64_t isRaw = 0;
  std::string mediaType, source;
};

class ScannerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp.isValid());
    root = tmp.path() + "/Photos";
    QDir().mkpath(root);
  }

  std::string at(const QString& relative) const { return (root + "/" + relative).toStdString(); }
  QString file(const QString& relative) const { return root + "/" + relative; }

  IndexSummary scan() { return indexer.scanRoot(root.toStdString(), nullptr); }

  std::map<std::string, Row> rows() {
    std::map<std::string, Row> out;
    auto st = db.reader().prepare(
        "SELECT path, stack_id, width, height, capture_time, capture_month, camera_model, lens_model, "
        "live_photo_pair_path, latitude, longitude, duration_sec, is_raw, media_type, source FROM files");
    while (st.step()) {
      out[st.text(0)] = Row{st.text(1),      st.optInt64(2), st.optInt64(3), st.optText(4), st.optText(5),
                            st.optText(6),   st.optText(7),  st.optText(8),  st.optReal(9), st.optReal(10),
                            st.optReal(11),  st.int64(12),   st.text(13),    st.text(14)};
    }
    return out;
  }

  // display → (raw, live video) of every stack.
  std::map<std::string, std::pair<std::optional<std::string>, std::optional<std::string>>> stacks() {
    std::map<std::string, std::pair<std::optional<std::string>, std::optional<std::string>>> out;
    auto st = db.reader().prepare("SELECT display_path, raw_path, live_video_path FROM stacks");
    while (st.step()) out[st.text(0)] = {st.optText(1), st.optText(2)};
    return out;
  }

  std::int64_t revision() { return Revision::read(db.reader()).dbRevision; }

  QTemporaryDir tmp;
  QString root;
  Database db{(tmp.path() + "/index.sqlite").toStdString()};
  Indexer indexer{db, (tmp.path() + "/service").toStdString()};
};

TEST_F(ScannerTest, IndexesTheFieldsOfEachPhoto) {
  ASSERT_TRUE(fixtures::writeJpeg(file("2024/a.jpg"), 300, 200,
                                  Exif{"2024:06:01 08:30:15", "ILCE-7M4", "FE 24-70mm F2.8 GM II", -33.8568, -70.5}));
  ASSERT_TRUE(fixtures::writeJpeg(file("2024/plain.JPG"), 40, 30));
  ASSERT_TRUE(fixtures::writeJpeg(file("Screenshots/Screenshot 2024.png.jpg"), 900, 300));

  const IndexSummary summary = scan();
  EXPECT_EQ(summary.added, 3);
  const auto all = rows();
  ASSERT_EQ(all.size(), 3u);

  const Row& a = all.at(at("2024/a.jpg"));
  EXPECT_EQ(a.width, 300);
  EXPECT_EQ(a.height, 200);
  EXPECT_EQ(a.captureTime, "2024:06:01 08:30:15");
  EXPECT_EQ(a.captureMonth, "2024-06");
  EXPECT_EQ(a.camera, "ILCE-7M4");
  EXPECT_EQ(a.lens, "FE 24-70mm F2.8 GM II");
  ASSERT_TRUE(a.latitude && a.longitude);
  EXPECT_NEAR(*a.latitude, -33.8568, 1e-4);
  EXPECT_NEAR(*a.longitude, -70.5, 1e-4);
  EXPECT_EQ(a.mediaType, "photo");
  EXPECT_EQ(a.source, "相机");

  // Without EXIF: no capture time, but a timeline month from the file's mtime.
  const Row& plain = all.at(at("2024/plain.JPG"));
  EXPECT_FALSE(plain.captureTime);
  EXPECT_FALSE(plain.camera);
  EXPECT_TRUE(plain.captureMonth);
  EXPECT_EQ(plain.source, "其他");
  EXPECT_EQ(all.at(at("Screenshots/Screenshot 2024.png.jpg")).source, "截图");
}

// A photo taken upright is indexed at its upright size; rows an older version may have written
// on their side (stored wider than tall), without a capture time, or without the orientation
// of a frame shown taller than wide are read again by the first scan after the upgrade, and
// only those.
TEST_F(ScannerTest, TurnedPhotosAreIndexedUprightAndOldRowsAreReadAgain) {
  ASSERT_TRUE(fixtures::writeFile(file("portrait.jpg"),
                                  fixtures::jpegTagged(600, 400, {{"Exif.Image.Orientation", "6"},
                                                                  {"Exif.Photo.DateTimeOriginal", "2024:06:01 08:30:15"}})));
  ASSERT_TRUE(fixtures::writeJpeg(file("landscape.jpg"), 300, 200, Exif{"2024:06:01 09:00:00"}));
  ASSERT_TRUE(fixtures::writeJpeg(file("tall.jpg"), 200, 300, Exif{"2024:06:01 10:00:00"}));
  ASSERT_TRUE(fixtures::writeJpeg(file("square.jpg"), 200, 200, Exif{"2024:06:01 11:00:00"}));
  scan();
  EXPECT_EQ(rows().at(at("portrait.jpg")).width, 400);
  EXPECT_EQ(rows().at(at("portrait.jpg")).height, 600);

  // What the older version kept, then the upgrade's step as it runs at the next start.
  const std::string dbPath = (tmp.path() + "/index.sqlite").toStdString();
  {
    Database old(dbPath);
    old.write([](Connection& c) {
      c.exec("UPDATE files SET width = 600, height = 400 WHERE name = 'portrait.jpg'");
      c.exec("ALTER TABLE files DROP COLUMN orientation");
      c.exec("PRAGMA user_version = 14");
    });
  }
  Database upgraded(dbPath);
  Indexer again(upgraded, (tmp.path() + "/service").toStdString());
  const IndexSummary summary = again.scanRoot(root.toStdString(), nullptr);
  EXPECT_EQ(summary.updated, 3) << "the portrait, the landscape and the tall row, not the square one";
  EXPECT_EQ(summary.unchanged, 1);
  auto st = upgraded.reader().prepare("SELECT width, height, orientation FROM files WHERE name = 'portrait.jpg'");
  ASSERT_TRUE(st.step());
  EXPECT_EQ(st.int64(0), 400);
  EXPECT_EQ(st.int64(1), 600);
  EXPECT_EQ(st.int64(2), 6);
}

TEST_F(ScannerTest, RawTwinAndShortVideoJoinTheirStillInOneStack) {
  const QByteArray photo = fixtures::jpeg(60, 40, Exif{"2023:01:02 03:04:05", "X-T5"});
  ASSERT_TRUE(fixtures::writeFile(file("IMG_1.JPG"), photo));
  ASSERT_TRUE(fixtures::writeFile(file("IMG_1.RAF"), photo));
  ASSERT_TRUE(fixtures::writeVideo(file("IMG_1.MOV"), 2.0));
  // A RAW alone, a long clip beside a still, and a second still of the same name.
  ASSERT_TRUE(fixtures::writeFile(file("DSC_2.NEF"), photo));
  ASSERT_TRUE(fixtures::writeJpeg(file("CLIP_3.jpg"), 30, 20));
  ASSERT_TRUE(fixtures::writeVideo(file("CLIP_3.mp4"), 12.0));
  ASSERT_TRUE(fixtures::writeJpeg(file("IMG_1.png"), 30, 20));

  scan();
  const auto all = rows();
  ASSERT_EQ(all.size(), 7u);
  EXPECT_NEAR(all.at(at("IMG_1.MOV")).duration.value_or(0), 2.0, 0.2);
  EXPECT_EQ(all.at(at("IMG_1.MOV")).mediaType, "video");
  EXPECT_EQ(all.at(at("IMG_1.RAF")).isRaw, 1);

  const auto s = stacks();
  ASSERT_EQ(s.size(), 5u);
  EXPECT_EQ(s.at(at("IMG_1.JPG")), std::make_pair(std::optional(at("IMG_1.RAF")), std::optional(at("IMG_1.MOV"))));
  EXPECT_EQ(s.at(at("DSC_2.NEF")), std::make_pair(std::optional<std::string>(), std::optional<std::string>()));
  EXPECT_EQ(s.at(at("CLIP_3.jpg")).second, std::nullopt);
  EXPECT_TRUE(s.count(at("CLIP_3.mp4")));
  EXPECT_TRUE(s.count(at("IMG_1.png")));

  const std::string id = all.at(at("IMG_1.JPG")).stackId;
  EXPECT_EQ(id, Indexer::stackIdFor(at("IMG_1.JPG")));
  EXPECT_EQ(all.at(at("IMG_1.RAF")).stackId, id);
  EXPECT_EQ(all.at(at("IMG_1.MOV")).stackId, id);
  EXPECT_EQ(all.at(at("IMG_1.JPG")).livePair, at("IMG_1.MOV"));
  EXPECT_EQ(all.at(at("IMG_1.MOV")).livePair, at("IMG_1.JPG"));

  // The JPEG goes: the RAW leads its stack alone and the video stands on its own.
  ASSERT_TRUE(QFile::remove(file("IMG_1.JPG")));
  scan();
  const auto after = stacks();
  EXPECT_EQ(after.at(at("IMG_1.png")), std::make_pair(std::optional(at("IMG_1.RAF")), std::optional(at("IMG_1.MOV"))));
  EXPECT_FALSE(after.count(at("IMG_1.JPG")));
}

// A batch stacks its files together with the ones of their shot the index already holds.
TEST_F(ScannerTest, FilesArrivingLaterJoinTheStackTheIndexHolds) {
  const QByteArray photo = fixtures::jpeg(60, 40, Exif{"2023:01:02 03:04:05", "X-T5"});
  ASSERT_TRUE(fixtures::writeFile(file("DSC_5.NEF"), photo));
  ASSERT_TRUE(fixtures::writeFile(file("DSC_6.JPG"), photo));
  indexer.registerRoot(root.toStdString(), "custom", "Photos");
  scan();
  ASSERT_EQ(stacks().size(), 2u);

  // A still and a short clip join the RAW that led alone; the still now leads.
  ASSERT_TRUE(fixtures::writeFile(file("DSC_5.JPG"), photo));
  ASSERT_TRUE(fixtures::writeVideo(file("DSC_5.MOV"), 2.0));
  scan();
  // A twin the watcher reports joins its still.
  ASSERT_TRUE(fixtures::writeFile(file("DSC_6.CR2"), photo));
  indexer.indexPaths({at("DSC_6.CR2")});

  const auto s = stacks();
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s.at(at("DSC_5.JPG")), std::make_pair(std::optional(at("DSC_5.NEF")), std::optional(at("DSC_5.MOV"))));
  EXPECT_EQ(s.at(at("DSC_6.JPG")), std::make_pair(std::optional(at("DSC_6.CR2")), std::optional<std::string>()));
  const auto all = rows();
  const std::string id5 = Indexer::stackIdFor(at("DSC_5.JPG"));
  for (const char* name : {"DSC_5.JPG", "DSC_5.NEF", "DSC_5.MOV"}) EXPECT_EQ(all.at(at(name)).stackId, id5) << name;
  EXPECT_EQ(all.at(at("DSC_6.CR2")).stackId, Indexer::stackIdFor(at("DSC_6.JPG")));
  EXPECT_EQ(all.at(at("DSC_5.JPG")).livePair, at("DSC_5.MOV"));
  EXPECT_EQ(all.at(at("DSC_5.MOV")).livePair, at("DSC_5.JPG"));
  EXPECT_FALSE(all.at(at("DSC_5.NEF")).livePair);

  // The gallery reads the display files alone: exactly the two leads, each with its RAW.
  auto shown = db.reader().prepare("SELECT path, stack_has_raw FROM files WHERE display_sort IS NOT NULL ORDER BY path");
  std::vector<std::pair<std::string, std::int64_t>> displays;
  while (shown.step()) displays.emplace_back(shown.text(0), shown.int64(1));
  EXPECT_EQ(displays, (std::vector<std::pair<std::string, std::int64_t>>{{at("DSC_5.JPG"), 1}, {at("DSC_6.JPG"), 1}}));
}

TEST_F(ScannerTest, RescanReadsOnlyWhatChangedAndDropsWhatVanished) {
  // More files than one batch holds, spread over three folders.
  constexpr int kFiles = 1100;
  const QByteArray photo = fixtures::jpeg(16, 16);
  for (int i = 0; i < kFiles; ++i) {
    ASSERT_TRUE(fixtures::writeFile(file(QString("d%1/p%2.jpg").arg(i % 3).arg(i)), photo));
  }
  const IndexSummary first = scan();
  EXPECT_EQ(first.added, kFiles);
  EXPECT_GE(first.batches, 2);  // lands in batches, each raising the revision
  const std::int64_t afterFirst = revision();
  EXPECT_EQ(afterFirst, first.batches);

  const IndexSummary again = scan();
  EXPECT_EQ(again.unchanged, kFiles);
  EXPECT_EQ(again.added + again.updated + again.removed, 0);
  EXPECT_EQ(revision(), afterFirst);  // nothing changed, nothing announced

  // One file rewritten with EXIF (new size and mtime), one deleted, one folder gone.
  ASSERT_TRUE(fixtures::writeJpeg(file("d0/p0.jpg"), 16, 16, Exif{"2020:02:02 02:02:02"}));
  ASSERT_TRUE(QFile::remove(file("d1/p1.jpg")));
  ASSERT_TRUE(QDir(file("d2")).removeRecursively());
  const IndexSummary third = scan();
  EXPECT_EQ(third.updated, 1);
  const int inD2 = kFiles / 3;  // i % 3 == 2
  EXPECT_EQ(third.removed, inD2 + 1);
  EXPECT_EQ(third.unchanged, kFiles - inD2 - 2);
  EXPECT_GT(revision(), afterFirst);
  const auto state = Revision::read(db.reader());
  EXPECT_NE(std::find(state.changedDomains.begin(), state.changedDomains.end(), "gallery"), state.changedDomains.end());

  const auto all = rows();
  EXPECT_EQ(all.size(), static_cast<size_t>(kFiles - inD2 - 1));
  EXPECT_EQ(all.at(at("d0/p0.jpg")).captureTime, "2020:02:02 02:02:02");
  EXPECT_EQ(stacks().size(), all.size());
}

// A re-scan matches each folder's listing with the index's rows in byte order: names that sort
// around '/' (a space, '-', '.') and beyond ASCII, and folders beside the root whose names
// start with its own, must neither be taken for new nor for gone.
TEST_F(ScannerTest, RescanTellsNeighbouringNamesAndFoldersApart) {
  const QByteArray photo = fixtures::jpeg(16, 16);
  const QStringList names{"Z.jpg", "a.jpg", "a b.jpg", "a-b.jpg", "a.b.jpg", "é.jpg", "照片.jpg"};
  const QStringList folders{"", "d", "d 2", "d-1", "d.x", "d/e", "d/e/f", "e"};
  for (const auto& folder : folders) {
    for (const auto& name : names) ASSERT_TRUE(fixtures::writeFile(file(folder.isEmpty() ? name : folder + "/" + name), photo));
  }
  // Roots of their own beside this one, their names starting with its name.
  const QStringList besides{tmp.path() + "/Photos-2", tmp.path() + "/Photos.old", tmp.path() + "/Photos 3"};
  for (const auto& other : besides) {
    ASSERT_TRUE(fixtures::writeFile(other + "/x.jpg", photo));
    indexer.registerRoot(other.toStdString(), "custom", "");
    EXPECT_EQ(indexer.scanRoot(other.toStdString(), nullptr).added, 1);
  }
  const auto total = static_cast<std::int64_t>(names.size() * folders.size());
  EXPECT_EQ(scan().added, total);

  const IndexSummary again = scan();
  EXPECT_EQ(again.unchanged, total);
  EXPECT_EQ(again.added + again.updated + again.removed, 0);

  // A folder between two of its neighbours, one below another, and files at both ends of a listing.
  ASSERT_TRUE(QDir(file("d-1")).removeRecursively());
  ASSERT_TRUE(QDir(file("d/e/f")).removeRecursively());
  ASSERT_TRUE(QFile::remove(file("d 2/Z.jpg")));
  ASSERT_TRUE(QFile::remove(file("e/照片.jpg")));
  const IndexSummary third = scan();
  EXPECT_EQ(third.removed, 2 * names.size() + 2);
  EXPECT_EQ(third.unchanged, total - third.removed);
  EXPECT_EQ(third.added + third.updated, 0);
  const auto all = rows();
  EXPECT_EQ(all.size(), static_cast<size_t>(total - third.removed) + besides.size());
  for (const auto& other : besides) EXPECT_TRUE(all.count((other + "/x.jpg").toStdString())) << other.toStdString();
  EXPECT_FALSE(all.count(at("d-1/a.jpg")));
  EXPECT_TRUE(all.count(at("d/e/a.jpg")));
  EXPECT_TRUE(all.count(at("d.x/照片.jpg")));
}

TEST_F(ScannerTest, WatcherCallsUpsertAndRemoveSinglePaths) {
  ASSERT_TRUE(fixtures::writeJpeg(file("a.jpg"), 16, 16));
  ASSERT_TRUE(fixtures::writeJpeg(file("b.jpg"), 16, 16));
  indexer.registerRoot(root.toStdString(), "custom", "Photos");
  EXPECT_EQ(indexer.indexPaths({at("a.jpg"), at("b.jpg"), at("notes.txt")}).added, 2);
  EXPECT_EQ(indexer.indexPaths({at("a.jpg")}).unchanged, 1);

  ASSERT_TRUE(QFile::remove(file("a.jpg")));
  EXPECT_EQ(indexer.indexPaths({at("a.jpg")}).removed, 1);  // a path that is gone leaves
  EXPECT_EQ(indexer.removePaths({root.toStdString()}).removed, 1);  // a folder takes its files along
  EXPECT_TRUE(rows().empty());
  EXPECT_TRUE(stacks().empty());

  ASSERT_TRUE(fixtures::writeJpeg(file("sub/c.jpg"), 16, 16));
  EXPECT_EQ(indexer.rescanFolder(file("sub").toStdString()).added, 1);
  auto st = db.reader().prepare("SELECT source_root FROM files");
  ASSERT_TRUE(st.step());
  EXPECT_EQ(st.text(0), root.toStdString());  // the registered root, not the folder
}

TEST_F(ScannerTest, WalkSkipsHiddenTrashOwnFoldersAndBadNames) {
  ASSERT_TRUE(fixtures::writeJpeg(file("keep.jpg"), 16, 16));
  ASSERT_TRUE(fixtures::writeJpeg(file(".hidden/a.jpg"), 16, 16));
  ASSERT_TRUE(fixtures::writeJpeg(file(".Trash-1000/files/b.jpg"), 16, 16));
  ASSERT_TRUE(fixtures::writeJpeg(file("._c.jpg"), 16, 16));
  ASSERT_TRUE(fixtures::writeFile(file("notes.txt"), "text"));
  // The system photo library: its package by name, and where it was moved away from that name.
  ASSERT_TRUE(fixtures::writeJpeg(file("Photos Library.PhotosLibrary/originals/0/A/e.jpg"), 16, 16));
  ASSERT_TRUE(fixtures::writeJpeg(file("moved-library/originals/0/B/f.jpg"), 16, 16));
  qputenv("ORVANE_PHOTOS_LIBRARY", file("moved-library/").toUtf8());
  // The service's own folder inside the scanned tree.
  Indexer inside(db, at("service-data"));
  qunsetenv("ORVANE_PHOTOS_LIBRARY");
  ASSERT_TRUE(fixtures::writeJpeg(file("service-data/thumbs/d.jpg"), 16, 16));
  EXPECT_FALSE(inside.walkReaches(root.toStdString(), at("Photos Library.PhotosLibrary/originals")));
  // A name that is not UTF-8 cannot travel in JSON: counted, not indexed.
  const std::string badName = root.toStdString() + "/bad-\xff\xfe.jpg";
  const int fd = ::open(badName.c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "x", 1), 1);
  ::close(fd);
  ASSERT_EQ(::symlink(at("keep.jpg").c_str(), at("link.jpg").c_str()), 0);

  const IndexSummary summary = inside.scanRoot(root.toStdString(), nullptr);
  EXPECT_EQ(summary.nonUtf8Names, 1);
  const auto all = rows();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_TRUE(all.count(at("keep.jpg")));
  // Nor does a single path from the watcher get in.
  inside.indexPaths({at("Photos Library.PhotosLibrary/originals/0/A/e.jpg"), at("moved-library/originals/0/B/f.jpg")});
  EXPECT_EQ(rows().size(), 1u);
}

// Damaged and hostile files: the scan finishes, each is indexed without metadata or
// skipped, and nothing crashes or hangs.
TEST_F(ScannerTest, BrokenFilesNeverStopTheScan) {
  const QByteArray good = fixtures::jpeg(64, 48, Exif{"2022:02:02 10:00:00", "EOS R5"});
  QByteArray badOffsets("\xFF\xD8\xFF\xE1\x00\x1A" "Exif\0\0" "II*\0\xF0\xFF\xFF\x7F" "\0\0\0\0\0\0\0\0", 26);
  badOffsets += good.mid(2);
  // IFD0 with one ASCII entry that claims two gigabytes.
  QByteArray hugeCount("\xFF\xD8\xFF\xE1\x00\x24" "Exif\0\0" "II*\0\x08\0\0\0" "\x01\0" "\x10\x01\x02\0\xFF\xFF\xFF\x7F\x1A\0\0\0"
                       "\0\0\0\0",
                       38);
  hugeCount += good.mid(2);
  QByteArray hugePng("\x89PNG\r\n\x1a\n\0\0\0\x0DIHDR\x7F\xFF\xFF\xFF\x7F\xFF\xFF\xFF\x08\x02\0\0\0\0\0\0\0", 33);
  QByteArray tiffGarbage("II*\0\x08\0\0\0\xFF\xFF", 10);
  tiffGarbage += QByteArray(2000, '\x7f');
  const QByteArray video = [&] {
    fixtures::writeVideo(file("src/v.mov"), 1.0);
    QFile f(file("src/v.mov"));
    f.open(QIODevice::ReadOnly);
    const QByteArray bytes = f.readAll();
    QDir(file("src")).removeRecursively();
    return bytes;
  }();

  const struct {
    const char* name;
    QByteArray bytes;
    bool indexed;
  } cases[] = {
      {"truncated.jpg", good.left(good.size() / 3), true},
      {"empty.jpg", QByteArray(), false},
      {"garbage.jpg", QByteArray(5000, '\x5a'), true},
      {"garbage.CR2", tiffGarbage, true},
      {"bad-offsets.jpg", badOffsets, true},
      {"huge-count.jpg", hugeCount, true},
      {"huge.png", hugePng, true},
      {"garbage.mov", QByteArray(3000, '\x01'), true},
      {"truncated.mov", video.left(video.size() / 2), true},
      {"heic-header.heic", QByteArray("\0\0\0\x18" "ftypheic\0\0\0\0mif1heic\xFF\xFF\xFF\xFF" "meta", 32), true},
  };
  for (const auto& c : cases) ASSERT_TRUE(fixtures::writeFile(file(c.name), c.bytes)) << c.name;

  const auto started = std::chrono::steady_clock::now();
  const IndexSummary summary = scan();
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
  EXPECT_EQ(summary.emptyFiles, 1);
  const auto all = rows();
  for (const auto& c : cases) {
    EXPECT_EQ(all.count(at(c.name)) == 1, c.indexed) << c.name;
  }
  for (const char* name : {"garbage.jpg", "garbage.CR2", "bad-offsets.jpg", "huge.png", "garbage.mov"}) {
    const Row& row = all.at(at(name));
    EXPECT_FALSE(row.captureTime) << name;
    EXPECT_FALSE(row.camera) << name;
    EXPECT_FALSE(row.width && *row.width > 1'000'000) << name;
  }
}

// Runs checks in a child process that has no right to read every file, also when the tests
// run as root (CI does). The checks return what went wrong, empty when all held.
std::string withoutReadEverything(const std::function<std::string()>& checks) {
  if (::geteuid() != 0) return checks();
  int report[2];
  if (::pipe(report) != 0) return "pipe failed";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(report[0]);
    constexpr uid_t kNobody = 65534;
    std::string failure = ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0 ? checks() : "cannot drop root";
    [[maybe_unused]] const ssize_t n = ::write(report[1], failure.data(), failure.size());
    ::_exit(0);
  }
  ::close(report[1]);
  std::string failure;
  char buf[256];
  for (ssize_t n; (n = ::read(report[0], buf, sizeof buf)) > 0;) failure.append(buf, static_cast<size_t>(n));
  ::close(report[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status)) failure += " child crashed";
  return failure;
}

// An unreadable file is counted and left out; an unreadable folder keeps what the index
// already holds under it, since its files may well still be there.
TEST_F(ScannerTest, UnreadableFilesAndFoldersAreNotFatal) {
  if (::geteuid() == 0 && !TestEnvironment::othersReachScratch()) {
    GTEST_SKIP() << "run as root, this check is made as another user, who cannot reach the temporary folder "
                    "(TMPDIR, /tmp, /var/tmp and /dev/shm are all closed to other users)";
  }
  const QString work = tmp.path() + "/shared";
  ASSERT_TRUE(fixtures::writeJpeg(work + "/Photos/open.jpg", 16, 16));
  ASSERT_TRUE(fixtures::writeJpeg(work + "/Photos/locked.jpg", 16, 16));
  ASSERT_TRUE(fixtures::writeJpeg(work + "/Photos/closed/kept.jpg", 16, 16));
  ASSERT_EQ(::chmod(tmp.path().toUtf8().constData(), 0755), 0);
  if (::geteuid() == 0) {
    for (const QString& path : {work, work + "/Photos", work + "/Photos/open.jpg", work + "/Photos/locked.jpg",
                                work + "/Photos/closed", work + "/Photos/closed/kept.jpg"}) {
      ASSERT_EQ(::chown(path.toUtf8().constData(), 65534, 65534), 0);
    }
  }
  const std::string photos = (work + "/Photos").toStdString();
  const std::string failure = withoutReadEverything([&]() -> std::string {
    try {
      Database own(work.toStdString() + "/index.sqlite");
      Indexer indexer(own, work.toStdString() + "/service");
      if (indexer.scanRoot(photos, nullptr).added != 3) return "first scan did not add 3";
      ::chmod((photos + "/locked.jpg").c_str(), 0);
      ::chmod((photos + "/closed").c_str(), 0);
      ::utimensat(AT_FDCWD, (photos + "/locked.jpg").c_str(), nullptr, 0);  // changed: read again
      const IndexSummary again = indexer.scanRoot(photos, nullptr);
      ::chmod((photos + "/closed").c_str(), 0755);
      if (again.unreadable != 1) return "unreadable " + std::to_string(again.unreadable);
      if (again.removed != 0) return "removed " + std::to_string(again.removed);
      auto st = own.reader().prepare("SELECT COUNT(*) FROM files WHERE path = ?");
      st.bind(1, photos + "/closed/kept.jpg");
      if (!st.step() || st.int64(0) != 1) return "the file under the closed folder left the index";
      return {};
    } catch (const std::exception& e) {
      return e.what();
    }
  });
  EXPECT_EQ(failure, "");
}

// A folder that disappears while the walk runs is passed over, not reported as unreadable.
TEST_F(ScannerTest, FolderVanishingMidWalkIsPassedOver) {
  for (const char* name : {"a/1.jpg", "b/2.jpg", "b/deep/3.jpg", "c/4.jpg"}) {
    ASSERT_TRUE(fixtures::writeJpeg(file(name), 16, 16));
  }
  int calls = 0;
  const Scanner scanner({}, 2);
  // The stop check runs before each folder is listed: once the root is listed, "b" goes.
  const WalkResult result = scanner.walk(root.toStdString(), [&] {
    if (++calls == 2) QDir(file("b")).removeRecursively();
    return false;
  });
  std::vector<std::string> found;
  for (const auto& f : result.files) found.push_back(f.path);
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{at("a/1.jpg"), at("c/4.jpg")}));
  EXPECT_TRUE(result.unreadableFolders.empty());
}

// A card's folder of thousands of files: a stop takes effect inside it, not after it.
TEST_F(ScannerTest, AStopTakesEffectWithinALargeFolder) {
  constexpr int kFiles = 3000;
  for (int i = 0; i < kFiles; ++i) {
    QFile f(file(QStringLiteral("IMG_%1.jpg").arg(i, 5, 10, QLatin1Char('0'))));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
  }
  int calls = 0;
  const Scanner scanner({}, 1);
  const WalkResult result = scanner.walk(root.toStdString(), [&] { return ++calls > 1; });
  EXPECT_GT(result.files.size(), 0u);
  EXPECT_LT(result.files.size(), 1000u);
}

TEST(MediaProbeTest, TimeAndLocationTexts) {
  EXPECT_EQ(MediaProbe::normalizeExifTime("2024:06:01 08:30:15"), "2024:06:01 08:30:15");
  EXPECT_EQ(MediaProbe::normalizeExifTime("2024-06-01T08:30:15+0800"), "2024:06:01 08:30:15");
  for (const char* bad : {"0000:00:00 00:00:00", "2024:13:01 00:00:00", "    :  :     :  :  ", "2024:06:01"}) {
    EXPECT_FALSE(MediaProbe::normalizeExifTime(bad)) << bad;
  }
  double lat = 0;
  double lon = 0;
  ASSERT_TRUE(MediaProbe::parseIso6709("+37.7858-122.4064+000.000/", lat, lon));
  EXPECT_DOUBLE_EQ(lat, 37.7858);
  EXPECT_DOUBLE_EQ(lon, -122.4064);
  EXPECT_FALSE(MediaProbe::parseIso6709("+97.0+10.0/", lat, lon));
  EXPECT_FALSE(MediaProbe::parseIso6709("garbage", lat, lon));
  EXPECT_EQ(MediaProbe::kindOf("x.Cr3"), MediaKind::Raw);
  EXPECT_EQ(MediaProbe::kindOf("x.M4V"), MediaKind::Video);
  EXPECT_EQ(MediaProbe::kindOf("x.xmp"), MediaKind::None);
  EXPECT_EQ(MediaProbe::kindOf(".jpg"), MediaKind::None);
}

}  // namespace
