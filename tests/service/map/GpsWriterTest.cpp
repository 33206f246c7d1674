#include "../LibraryRoutesTest.h"
#include "base/SafeFiles.h"
#include "base/WriteClaim.h"
#include "journal/Backups.h"
#include "journal/Operations.h"
#include "map/GpsWriter.h"

#include "core/Json.h"
#include "history/OperationHistoryRecords.h"

#include "MapServiceFixture.h"

#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <signal.h>
#include <sys/stat.h>

#include <iostream>
#include <thread>

namespace {

using namespace std::chrono_literals;

std::int64_t mtimeNs(const QString& file) {
  struct stat st {};
  ::stat(file.toUtf8().constData(), &st);
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

constexpr double kLat = 31.2304;
constexpr double kLon = 121.4737;

class GpsWriterTest : public LibraryRoutesTest {
 protected:
  HttpReply assign(const QStringList& paths, bool files = true, double lat = kLat, double lon = kLon) {
    const QJsonObject body{{"file_paths", QJsonArray::fromStringList(paths)},
                           {"latitude", lat},
                           {"longitude", lon},
                           {"write_exif", files},
                           {"update_file_time", false}};
    return await(ServiceHttp::postJson(service.url("api/map/assign-gps"), body, 60s));
  }
  static QJsonObject object(const HttpReply& reply) { return QJsonDocument::fromJson(reply.body).object(); }
  std::optional<std::pair<double, double>> indexed(const QString& file) {
    auto st = service.db.reader().prepare("SELECT latitude, longitude FROM files WHERE path = ?");
    st.bind(1, file.toStdString());
    if (!st.step() || st.isNull(0)) return std::nullopt;
    return std::pair(st.real(0), st.real(1));
  }
  QString reasonFor(const QJsonObject& reply, const QString& file) {
    for (const auto& item : reply.value("skipped_items").toArray()) {
      if (item.toObject().value("path").toString() == file) return item.toObject().value("reason").toString();
    }
    return {};
  }
};

TEST(GpsWriterText, CoordinatesCarryIntoMinutesAndDegrees) {
  EXPECT_EQ(orvane::GpsWriter::xmpDegrees(31.2304, 'N', 'S'), "31,13.824000N");
  EXPECT_EQ(orvane::GpsWriter::xmpDegrees(-121.4737, 'E', 'W'), "121,28.422000W");
  EXPECT_EQ(orvane::GpsWriter::xmpDegrees(0.0, 'N', 'S'), "0,0.000000N");
  EXPECT_EQ(orvane::GpsWriter::xmpDegrees(31.9999999999, 'N', 'S'), "32,0.000000N");
  EXPECT_EQ(orvane::GpsWriter::exifDegrees(31.2304), "31/1 13/1 494400/10000");
  EXPECT_EQ(orvane::GpsWriter::exifDegrees(59.99999999999), "60/1 0/1 0/10000");
}

// The main road: EXIF in place for JPEG and PNG, a merged sidecar for a RAW, read back by
// exiftool, recorded in the index and the history, and undone from there byte for byte.
TEST_F(GpsWriterTest, WritesFilesInPlaceAndSidecarsAndTheHistoryUndoesThemByteForByte) {
  write("a.jpg", fixtures::jpeg(40, 30, {.dateTimeOriginal = "2024:05:02 10:00:00"}));
  QImage picture(40, 30, QImage::Format_RGB32);
  picture.fill(Qt::darkCyan);
  ASSERT_TRUE(picture.save(path("b.png"), "PNG"));
  const QByteArray raw = QByteArray("II*\0", 4) + QByteArray(30000, 'r');
  write("c.nef", raw);
  // The RAW's sidecar already holds a rating and a label from culling.
  const QByteArray oldSidecar =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
      "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\" "
      "xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmp:Rating=\"4\" xmp:Label=\"Green\"/></rdf:RDF></x:xmpmeta>\n";
  write("c.xmp", oldSidecar);
  scan();
  const QStringList files{path("a.jpg"), path("b.png"), path("c.nef")};
  const QByteArray jpegBefore = read(files[0]), pngBefore = read(files[1]);
  const std::int64_t mtimeBefore = mtimeNs(files[0]);

  const HttpReply reply = assign(files);
  ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
  const QJsonObject done = object(reply);
  EXPECT_EQ(done.value("exif_updated").toInt(), 2);
  EXPECT_EQ(done.value("xmp_written").toInt(), 1);
  EXPECT_EQ(done.value("failed").toInt(), 0) << reply.body.toStdString();
  EXPECT_EQ(done.value("updated").toInt(), 3);
  for (const QString& file : {files[0], files[1]}) {
    const auto read = exiftoolPosition(file);
    ASSERT_TRUE(read) << file.toStdString();
    EXPECT_NEAR(read->first, kLat, 1e-6);
    EXPECT_NEAR(read->second, kLon, 1e-6);
  }
  EXPECT_EQ(mtimeNs(files[0]), mtimeBefore) << "the file time stays";
  EXPECT_EQ(read(files[2]), raw) << "a RAW is never rewritten";
  const QByteArray sidecar = read(path("c.xmp"));
  EXPECT_TRUE(sidecar.contains("31,13.824000N")) << sidecar.toStdString();
  EXPECT_TRUE(sidecar.contains("121,28.422000E"));
  EXPECT_TRUE(sidecar.contains("Rating=\"4\"") && sidecar.contains("Green")) << "the sidecar is merged, not replaced";
  for (const QString& file : files) EXPECT_EQ(indexed(file), std::pair(kLat, kLon));
  EXPECT_FALSE(QFileInfo::exists(orvane::tempTwin(files[0].toStdString()).c_str()));

  const QString op = done.value("op_id").toString();
  // The history tells each file's new position as tag name to text, as its reader takes them.
  const HttpReply detail = await(ServiceHttp::get(service.url("api/history/operations/" + op), 30s));
  const QJsonArray entries = object(detail).value("entries").toArray();
  ASSERT_EQ(entries.size(), 3) << detail.body.toStdString();
  const QJsonObject tags = entries.at(0).toObject().value("changed_tags").toObject();
  EXPECT_EQ(tags.value("latitude").toString(), "31.2304") << detail.body.toStdString();
  EXPECT_EQ(tags.value("longitude").toString(), "121.4737");
  const auto decoded = json::decode<OperationHistoryDetailResponse>(detail.body);
  ASSERT_TRUE(decoded.has_value()) << "the history's reader takes it";
  EXPECT_EQ(decoded->entries.size(), 3u);

  const HttpReply undo = await(ServiceHttp::postEmpty(service.url("api/history/operations/" + op + "/undo"), 30s));
  ASSERT_EQ(undo.status, 200) << undo.body.toStdString();
  EXPECT_EQ(object(undo).value("restored").toInt(), 3);
  EXPECT_EQ(read(files[0]), jpegBefore);
  EXPECT_EQ(read(files[1]), pngBefore);
  EXPECT_EQ(read(path("c.xmp")), oldSidecar);
  EXPECT_EQ(mtimeNs(files[0]), mtimeBefore);
  for (const QString& file : files) EXPECT_EQ(indexed(file), std::nullopt);
}

// Only JPEG, TIFF and PNG are rewritten in place: a DNG, like every RAW, keeps its bytes and
// gets the position in its XMP sidecar, as the studio's option promises RAW files; so does
// any other image.
TEST_F(GpsWriterTest, OnlyJpegTiffAndPngAreRewrittenEveryOtherFileGetsASidecar) {
  for (const char* name : {"a.jpg", "b.JPEG", "c.tif", "d.TIFF", "e.png"}) {
    EXPECT_TRUE(orvane::GpsWriter::rewritesInPlace(name)) << name;
  }
  for (const char* name : {"f.dng", "g.DNG", "h.cr3", "i.heic", "j.heif", "k.webp", "l.gif", "m.bmp", "n"}) {
    EXPECT_FALSE(orvane::GpsWriter::rewritesInPlace(name)) << name;
  }
  const QByteArray raw = QByteArray("II*\0", 4) + QByteArray(30000, 'd');
  write("d.dng", raw);
  write("i.heic", QByteArray(2000, 'h'));
  write("k.webp", QByteArray(2000, 'w'));
  scan();
  const HttpReply reply = assign({path("d.dng"), path("i.heic"), path("k.webp")});
  ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
  const QJsonObject done = object(reply);
  // Counted by kind: a HEIC photo's sidecar is no RAW file's.
  EXPECT_EQ(done.value("xmp_written").toInt(), 3) << reply.body.toStdString();
  EXPECT_EQ(done.value("xmp_written_raw").toInt(), 1);
  EXPECT_EQ(done.value("xmp_written_heic").toInt(), 1);
  EXPECT_TRUE(read(path("i.heic.xmp")).contains("31,13.824000N"));
  EXPECT_EQ(done.value("exif_updated").toInt(), 0);
  EXPECT_EQ(read(path("d.dng")), raw) << "the DNG itself is never rewritten";
  EXPECT_TRUE(read(path("d.xmp")).contains("31,13.824000N"));
}

// A name near the file system's 255 bytes (eighty Chinese characters) leaves no room for the
// hidden twin's dot and suffix: the twin's name is shortened, the same way each time and apart
// from another long name that begins alike, and the photo is written and undone as any other.
TEST_F(GpsWriterTest, APhotoWithANameNearTheLimitIsWrittenAndUndone) {
  QString stem;
  for (int i = 0; i < 80; ++i) stem += QChar(0x590F);
  const QString name = stem + ".jpg", other = stem + QChar(0x79CB) + ".jpg";
  const std::string twin = orvane::tempTwin(path(name).toStdString());
  const std::string twinName = twin.substr(twin.rfind('/') + 1);
  EXPECT_LE(twinName.size(), 255u);
  EXPECT_TRUE(QString::fromUtf8(twinName.c_str()).toUtf8().toStdString() == twinName) << "cut at a character";
  EXPECT_EQ(orvane::tempTwin(path(name).toStdString()), twin);
  EXPECT_NE(orvane::tempTwin(path(other).toStdString()), twin);
  EXPECT_EQ(orvane::tempTwin("/a/b.jpg"), "/a/.b.jpg.orvane-tmp");

  write(name, fixtures::jpeg(40, 30));
  scan();
  const QByteArray before = read(path(name));
  const QJsonObject done = object(assign({path(name)}));
  EXPECT_EQ(done.value("exif_updated").toInt(), 1) << QJsonDocument(done).toJson().toStdString();
  EXPECT_TRUE(exiftoolPosition(path(name)).has_value());
  const HttpReply undo = await(
      ServiceHttp::postEmpty(service.url("api/history/operations/" + done.value("op_id").toString() + "/undo"), 30s));
  EXPECT_EQ(object(undo).value("restored").toInt(), 1) << undo.body.toStdString();
  EXPECT_EQ(read(path(name)), before);
}

TEST_F(GpsWriterTest, ANewSidecarIsRemovedAgainByTheUndo) {
  const QByteArray raw = QByteArray("II*\0", 4) + QByteArray(30000, 's');
  write("d.nef", raw);
  scan();
  const QJsonObject done = object(assign({path("d.nef")}));
  ASSERT_EQ(done.value("xmp_written").toInt(), 1);
  ASSERT_TRUE(QFileInfo::exists(path("d.xmp")));
  const QString op = done.value("op_id").toString();
  ASSERT_EQ(await(ServiceHttp::postEmpty(service.url("api/history/operations/" + op + "/undo"), 30s)).status, 200);
  EXPECT_FALSE(QFileInfo::exists(path("d.xmp")));
  EXPECT_EQ(read(path("d.nef")), raw);
}

// The bound's age and folders of no operation: an operation past the age loses its originals
// (its entries say so, and its undo is refused) even when it is the newest; a running one is
// never touched.
TEST_F(GpsWriterTest, BackupsPastTheirAgeAndFoldersOfNoOperationGo) {
  write("old.jpg", fixtures::jpeg(40, 30));
  scan();
  const QString op = object(assign({path("old.jpg")})).value("op_id").toString();
  const QString backups = QString::fromStdString(service.context.dataDir) + "/backups/gps/";
  ASSERT_TRUE(QFileInfo::exists(backups + op + "/0"));
  ASSERT_TRUE(fixtures::writeFile(backups + "gps-of-no-record/0", "x"));
  ASSERT_TRUE(fixtures::writeFile(backups + "gps-running/0", "x"));
  service.db.write([&](orvane::Connection& db) {
    db.prepare("UPDATE operations SET created_at = '2000-01-01T00:00:00' WHERE op_id = ?").bind(1, op.toStdString()).run();
    orvane::Operations::record(db, {"gps-running", "gps_edit", "running", "2000-01-01T00:00:00", "2000-01-01T00:00:00", {}});
  });

  orvane::Backups::tidy(service.db, service.context.dataDir);
  EXPECT_FALSE(QFileInfo::exists(backups + op));
  EXPECT_FALSE(QFileInfo::exists(backups + "gps-of-no-record"));
  EXPECT_TRUE(QFileInfo::exists(backups + "gps-running/0"));
  const auto expired = orvane::Operations::find(service.db.reader(), op.toStdString());
  ASSERT_TRUE(expired && expired->entries.size() == 1);
  EXPECT_EQ(expired->entries[0].status, "expired");
  const HttpReply undo = await(ServiceHttp::postEmpty(service.url("api/history/operations/" + op + "/undo"), 30s));
  EXPECT_EQ(undo.status, 409);
  EXPECT_TRUE(exiftoolPosition(path("old.jpg"))) << "what the write did stands";
}

// A restart settles a sidecar write cut short: the sidecar counts as written only when it is
// no longer the file that was there (or, in a record from before the sidecar's own inode was
// kept, no longer holds its old text).
TEST_F(GpsWriterTest, ARestartTellsAWrittenSidecarFromOneNeverReplaced) {
  write("e.nef", QByteArray("II*\0", 4) + QByteArray(30000, 'e'));
  const QByteArray oldSidecar = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>\n";
  write("e.xmp", oldSidecar);
  scan();
  const QJsonObject done = object(assign({path("e.nef")}));
  ASSERT_EQ(done.value("xmp_written").toInt(), 1) << QJsonDocument(done).toJson().toStdString();
  const std::string opId = done.value("op_id").toString().toStdString();
  struct stat st {};
  ASSERT_EQ(::stat(path("e.xmp").toUtf8().constData(), &st), 0);
  const auto inode = static_cast<std::int64_t>(st.st_ino);
  const auto recorded = orvane::Operations::find(service.db.reader(), opId);
  ASSERT_TRUE(recorded && recorded->entries.size() == 1);
  const auto written = nlohmann::json::parse(recorded->entries[0].beforeValues);
  ASSERT_TRUE(written.contains("sidecar_inode")) << "a new record keeps the sidecar's own inode";
  ASSERT_NE(written.value("inode", std::int64_t{-1}), inode);
  struct Case {
    const char* what;
    std::optional<std::int64_t> sidecarInode;  // none: an older record
    QByteArray sidecarNow;
    const char* settled;
  };
  const Case cases[] = {
      {"the sidecar there is the one that was", inode, {}, "skipped"},
      {"a new sidecar took its name", inode + 1, {}, "success"},
      {"older record, old text still there", std::nullopt, oldSidecar, "skipped"},
      {"older record, new text there", std::nullopt, "<x:xmpmeta new/>", "success"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.sidecarNow.isEmpty()) write("e.xmp", c.sidecarNow);
    auto op = recorded;
    auto before = written;
    if (c.sidecarInode) {
      before["sidecar_inode"] = *c.sidecarInode;
    } else {
      before.erase("sidecar_inode");
    }
    op->status = "running";
    op->entries[0].status = "pending";
    op->entries[0].beforeValues = before.dump();
    service.db.write([&](orvane::Connection& db) {
      orvane::Operations::update(db, *op);
      orvane::Operations::updateEntry(db, opId, 0, op->entries[0]);
    });
    orvane::GpsWriter::recover(service.context);
    const auto settled = orvane::Operations::find(service.db.reader(), opId);
    ASSERT_TRUE(settled);
    EXPECT_EQ(settled->entries[0].status, c.settled);
    EXPECT_NE(settled->status, "running");
  }
}

// A restart settles a write cut short: the originals of files that landed stay for their undo,
// those of files never replaced go.
TEST_F(GpsWriterTest, ARestartLetsGoOfTheOriginalsOfFilesThatNeverChanged) {
  write("landed.jpg", fixtures::jpeg(40, 30));
  write("never.jpg", fixtures::jpeg(41, 30));
  scan();
  const QJsonObject done = object(assign({path("landed.jpg"), path("never.jpg")}));
  ASSERT_EQ(done.value("exif_updated").toInt(), 2);
  const std::string opId = done.value("op_id").toString().toStdString();
  auto op = orvane::Operations::find(service.db.reader(), opId);
  ASSERT_TRUE(op && op->entries.size() == 2);
  // As if the service stopped before never.jpg was renamed: its file is the one that was there.
  struct stat st {};
  ASSERT_EQ(::stat(path("never.jpg").toUtf8().constData(), &st), 0);
  auto before = nlohmann::json::parse(op->entries[1].beforeValues);
  before["inode"] = static_cast<std::int64_t>(st.st_ino);
  op->entries[1].beforeValues = before.dump();
  op->status = "running";
  for (auto& entry : op->entries) entry.status = "pending";
  service.db.write([&](orvane::Connection& db) {
    orvane::Operations::update(db, *op);
    for (std::size_t seq = 0; seq < 2; ++seq) orvane::Operations::updateEntry(db, opId, seq, op->entries[seq]);
  });

  orvane::GpsWriter::recover(service.context);
  const QString backups = QString::fromStdString(service.context.dataDir) + "/backups/gps/" + QString::fromStdString(opId);
  EXPECT_TRUE(QFileInfo::exists(backups + "/0"));
  EXPECT_FALSE(QFileInfo::exists(backups + "/1"));
  const auto settled = orvane::Operations::find(service.db.reader(), opId);
  EXPECT_EQ(settled->entries[0].status, "success");
  EXPECT_EQ(settled->entries[1].status, "skipped");
}

// Bad files keep every byte and say why; the index takes the position only where the file
// is the one the user saw.
TEST_F(GpsWriterTest, BadFilesAreLeftAsTheyAreWithTheirReason) {
  write("ro.jpg", fixtures::jpeg(40, 30));
  write("broken.jpg", fixtures::jpegTagged(40, 30, {{"Exif.Image.Make", std::string(3000, 'm')}}).left(200));
  write("changed.jpg", fixtures::jpeg(41, 30));
  write("gone.jpg", fixtures::jpeg(42, 30));
  write("ok.jpg", fixtures::jpeg(43, 30));
  write("note.txt", "not a photo");
  scan();
  ASSERT_EQ(::chmod(path("ro.jpg").toUtf8().constData(), 0444), 0);
  writeEdited("changed.jpg", fixtures::jpeg(41, 30) + QByteArray(100, 'x'));
  ASSERT_TRUE(QFile::remove(path("gone.jpg")));
  const QByteArray readOnly = read(path("ro.jpg")), broken = read(path("broken.jpg")), changed = read(path("changed.jpg"));

  const QStringList files{path("ro.jpg"), path("broken.jpg"), path("changed.jpg"), path("gone.jpg"), path("ok.jpg"),
                          "/etc/hostname"};
  const HttpReply reply = assign(files);
  ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
  const QJsonObject done = object(reply);
  EXPECT_EQ(done.value("exif_updated").toInt(), 1);
  EXPECT_EQ(done.value("skipped_offline").toInt(), 1);
  EXPECT_EQ(done.value("failed").toInt(), 4) << reply.body.toStdString();
  const struct {
    QString file;
    const char* reason;
    QByteArray bytes;
    bool indexTakesIt;
  } table[] = {
      {path("ro.jpg"), "只读", readOnly, true},
      {path("broken.jpg"), "未改动", broken, true},
      {path("changed.jpg"), "列出后被改动", changed, false},
      {"/etc/hostname", "不在个人文件夹", {}, false},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.file.toStdString());
    EXPECT_TRUE(reasonFor(done, row.file).contains(QString::fromUtf8(row.reason))) << reasonFor(done, row.file).toStdString();
    if (!row.bytes.isEmpty()) { EXPECT_EQ(read(row.file), row.bytes); }
    if (row.file.startsWith(root)) { EXPECT_EQ(indexed(row.file).has_value(), row.indexTakesIt); }
  }
  EXPECT_EQ(indexed(path("gone.jpg")), std::pair(kLat, kLon)) << "an offline file gets the index position alone";
  EXPECT_TRUE(exiftoolPosition(path("ok.jpg")).has_value());

  // A file it could not write took the position in the index alone, as its history entry says;
  // the undo takes that position back out and has nothing of the file to restore.
  const std::string op = done.value("op_id").toString().toStdString();
  const auto recorded = orvane::Operations::find(service.db.reader(), op);
  ASSERT_TRUE(recorded.has_value());
  for (const auto& entry : recorded->entries) {
    if (entry.filePath == path("broken.jpg").toStdString() || entry.filePath == path("ro.jpg").toStdString()) {
      EXPECT_EQ(entry.writeMode, "db_only") << entry.filePath;
    }
  }
  const HttpReply undo =
      await(ServiceHttp::postEmpty(service.url("api/history/operations/" + QString::fromStdString(op) + "/undo"), 30s));
  ASSERT_EQ(undo.status, 200) << undo.body.toStdString();
  EXPECT_EQ(object(undo).value("failed").toInt(), 0) << undo.body.toStdString();
  for (const char* file : {"ro.jpg", "broken.jpg", "ok.jpg", "gone.jpg"}) EXPECT_FALSE(indexed(path(file)).has_value()) << file;
  EXPECT_EQ(read(path("broken.jpg")), broken);
  EXPECT_FALSE(exiftoolPosition(path("ok.jpg")).has_value());

  // A position off the globe, or the 0°, 0° of no fix, changes nothing at all.
  const QByteArray okBefore = read(path("ok.jpg"));
  for (const auto& [lat, lon] : {std::pair(91.0, 10.0), std::pair(10.0, -180.5), std::pair(0.0, 0.0)}) {
    const HttpReply refused = assign({path("ok.jpg")}, true, lat, lon);
    EXPECT_EQ(refused.status, 400) << lat << "," << lon;
    EXPECT_FALSE(refused.detail().value_or("").isEmpty());
  }
  EXPECT_EQ(read(path("ok.jpg")), okBefore);
  EXPECT_EQ(assign({"relative/a.jpg"}).status, 400);
}

// A service killed while it writes leaves each file old or new, never half written, and
// settles the write when it starts again.
TEST(GpsWriterKill, AKilledWriteLeavesEachFileOldOrNew) {
  QTemporaryDir tmp;
  CoreServiceProcess service;
  QDir(service.dataDir()).removeRecursively();
  ASSERT_TRUE(service.start()) << service.output().toStdString();
  const QString root = tmp.path() + "/Library";
  QStringList files;
  std::map<QString, QByteArray> before;
  for (int i = 0; i < 400; ++i) {
    const QString file = root + QStringLiteral("/k%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
    const QByteArray bytes = fixtures::jpeg(40 + i % 20, 30, {.dateTimeOriginal = "2024:05:02 10:00:00"}) +
                             QByteArray(200000, char('a' + i % 26));
    ASSERT_TRUE(fixtures::writeFile(file, bytes));
    files << file;
    before[file] = bytes;
  }
  ASSERT_TRUE(service.scanFolder(root));
  const QJsonObject body{{"file_paths", QJsonArray::fromStringList(files)}, {"latitude", kLat}, {"longitude", kLon},
                         {"write_exif", true}};
  auto task = ServiceHttp::postJson(ServiceHttp::endpoint(service.baseUrl(), "api/map/assign-gps"), body, 60s);
  // Kill as soon as the first file has been replaced.
  runUntil(
      [&] {
        for (const QString& f : files) {
          if (QFileInfo(f).size() != before[f].size()) return true;
        }
        return false;
      },
      20s);
  ::kill(static_cast<pid_t>(service.processId()), SIGKILL);
  service.waitForStopped(5000);
  int written = 0;
  for (const QString& f : files) {
    const QByteArray now = LibraryRoutesTest::read(f);
    if (now == before[f]) continue;
    ++written;
    const auto position = exiftoolPosition(f);
    ASSERT_TRUE(position) << f.toStdString() << " is neither old nor new";
    EXPECT_NEAR(position->first, kLat, 1e-6);
  }
  EXPECT_GT(written, 0);
  std::cout << "killed after " << written << " of " << files.size() << " files were written" << std::endl;
  // Started again, the service settles the write: no hidden twins stay behind.
  ASSERT_TRUE(service.start()) << service.output().toStdString();
  for (const QString& f : files) EXPECT_FALSE(QFileInfo::exists(orvane::tempTwin(f.toStdString()).c_str())) << f.toStdString();
  const HttpReply history =
      await(ServiceHttp::get(ServiceHttp::endpoint(service.baseUrl(), "api/history/operations", {{"kind", "gps_edit"}}), 20s));
  const QJsonArray ops = QJsonDocument::fromJson(history.body).object().value("operations").toArray();
  ASSERT_FALSE(ops.isEmpty()) << history.body.toStdString();
  EXPECT_NE(ops[0].toObject().value("status").toString(), "running");
  // Only the files that landed keep their originals: the rest could never be undone.
  const QDir backups(service.dataDir() + "/backups/gps/" + ops[0].toObject().value("op_id").toString());
  EXPECT_EQ(int(backups.entryList(QDir::Files).size()), written);
  ServiceHttp::network().clearConnectionCache();
  (void)task;
}

// Another of our writers holds a.jpg (a capture-time edit between its read and its rename):
// the position goes to the index, the file keeps its bytes and the reply says why; the undo of
// a write leaves a held file as it is and says so rather than restoring it under the writer.
TEST_F(GpsWriterTest, AFileAnotherWriterHoldsIsLeftAndSaidSo) {
  write("a.jpg", fixtures::jpeg(40, 30, {.dateTimeOriginal = "2024:05:02 10:00:00"}));
  write("b.jpg", fixtures::jpeg(41, 30, {.dateTimeOriginal = "2024:05:02 10:00:00"}));
  scan();
  const QByteArray before = read(path("a.jpg"));
  QJsonObject done;
  {
    const auto held = orvane::WriteClaim::take(path("a.jpg").toStdString());
    ASSERT_TRUE(held);
    const HttpReply reply = assign({path("a.jpg"), path("b.jpg")});
    ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
    done = object(reply);
  }
  EXPECT_EQ(done.value("exif_updated").toInt(), 1);
  EXPECT_EQ(done.value("failed").toInt(), 1);
  EXPECT_EQ(reasonFor(done, path("a.jpg")), orvane::WriteClaim::kBusy);
  EXPECT_EQ(read(path("a.jpg")), before);
  EXPECT_EQ(indexed(path("a.jpg")), std::pair(kLat, kLon)) << "the index still takes the position";
  EXPECT_TRUE(exiftoolPosition(path("b.jpg")));

  const QByteArray written = read(path("b.jpg"));
  const QString undoUrl = "api/history/operations/" + done.value("op_id").toString() + "/undo";
  {
    const auto held = orvane::WriteClaim::take(path("b.jpg").toStdString());
    const HttpReply undo = await(ServiceHttp::postEmpty(service.url(undoUrl), 30s));
    EXPECT_EQ(object(undo).value("failed").toInt(), 1) << undo.body.toStdString();
    EXPECT_TRUE(undo.body.contains(orvane::WriteClaim::kBusy)) << undo.body.toStdString();
    EXPECT_EQ(read(path("b.jpg")), written);
  }
  const HttpReply undo = await(ServiceHttp::postEmpty(service.url(undoUrl), 30s));
  EXPECT_EQ(undo.status, 200) << undo.body.toStdString();
  EXPECT_FALSE(exiftoolPosition(path("b.jpg"))) << "once free, the undo goes through";
}

// A photo trashed and brought back by the program itself is the file the write left, though the
// two renames moved its change time: its write is still undone. One edited meanwhile, even with
// its modification time set back, is not.
TEST_F(GpsWriterTest, APhotoBackFromTheTrashIsStillUndoneUnlessItWasEdited) {
  write("a.jpg", fixtures::jpeg(40, 30, {.dateTimeOriginal = "2024:05:02 10:00:00"}));
  write("b.jpg", fixtures::jpeg(41, 30, {.dateTimeOriginal = "2024:05:02 10:00:00"}));
  scan();
  const QByteArray before = read(path("a.jpg"));
  const QJsonObject done = object(assign({path("a.jpg"), path("b.jpg")}));
  ASSERT_EQ(done.value("exif_updated").toInt(), 2);
  // b.jpg is edited in place, its size and modification time kept.
  const std::int64_t bTime = mtimeNs(path("b.jpg"));
  QByteArray edited = read(path("b.jpg"));
  edited[edited.size() - 10] = char(edited[edited.size() - 10] ^ 0x5a);
  ASSERT_TRUE(fixtures::writeFile(path("b.jpg"), edited));
  ASSERT_TRUE(orvane::setModificationTime(path("b.jpg").toStdString(), bTime));

  const QJsonObject files{{"file_paths", QJsonArray{path("a.jpg"), path("b.jpg")}}};
  const HttpReply trashed = await(ServiceHttp::postJson(service.url("api/macos/trash"), files, 30s));
  ASSERT_EQ(object(trashed).value("trashed_count").toInt(), 2) << trashed.body.toStdString();
  const QJsonObject batch{{"batch_id", object(trashed).value("batch_id")}};
  const HttpReply back = await(ServiceHttp::postJson(service.url("api/trash/restore"), batch, 30s));
  ASSERT_EQ(object(back).value("restored_count").toInt(), 2) << back.body.toStdString();

  const HttpReply undo = await(ServiceHttp::postEmpty(
      service.url("api/history/operations/" + done.value("op_id").toString() + "/undo"), 30s));
  EXPECT_EQ(object(undo).value("restored").toInt(), 1) << undo.body.toStdString();
  EXPECT_EQ(read(path("a.jpg")), before);
  const QJsonArray conflicts = object(undo).value("conflicts").toArray();
  ASSERT_EQ(conflicts.size(), 1) << undo.body.toStdString();
  EXPECT_EQ(conflicts[0].toObject().value("path").toString(), path("b.jpg"));
  EXPECT_EQ(read(path("b.jpg")), edited);
}

}  // namespace
