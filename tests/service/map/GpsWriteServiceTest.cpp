#include "MapServiceFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QThread>

#include <chrono>

// The GPS writer on a real orvane-core over real files: what it leaves on disk, in the index
// and in the history, and what it answers.
namespace {

using namespace std::chrono_literals;

constexpr double kLat = -16.8;
constexpr double kLon = 179.95;

QByteArray read(const QString& file) {
  QFile f(file);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Bytes a scan lists as a RAW of the given maker; never a picture anyone decodes.
QByteArray raw(char fill) { return QByteArray("II*\0", 4) + QByteArray(30000, fill); }

// A little-endian TIFF of a 4 × 4 grey picture whose one strip claims `stripBytes`.
QByteArray tiffClaiming(quint32 stripBytes) {
  QByteArray t("II*\0\x08\0\0\0", 8);
  const auto u16 = [&](quint16 v) { t.append(char(v & 0xff)).append(char(v >> 8)); };
  const auto u32 = [&](quint32 v) { u16(quint16(v & 0xffff)), u16(quint16(v >> 16)); };
  const quint16 entries = 9;
  const quint32 pixels = 8 + 2 + entries * 12 + 4;
  u16(entries);
  const auto entry = [&](quint16 tag, quint16 type, quint32 value) {
    u16(tag), u16(type), u32(1);
    type == 3 ? (u16(quint16(value)), u16(0)) : u32(value);
  };
  entry(256, 3, 4);           // width
  entry(257, 3, 4);           // height
  entry(258, 3, 8);           // bits per sample
  entry(259, 3, 1);           // no compression
  entry(262, 3, 1);           // black is zero
  entry(273, 4, pixels);      // strip offset
  entry(277, 3, 1);           // samples per pixel
  entry(278, 3, 4);           // rows per strip
  entry(279, 4, stripBytes);  // strip byte count
  u32(0);
  return t + QByteArray(1000, char(0x80));
}

class GpsWriteServiceTest : public MapServiceFixture {
 protected:
  HttpReply assign(const QStringList& paths, bool files = true, const QJsonObject& captureTimes = {}) {
    QJsonObject body{{"file_paths", QJsonArray::fromStringList(paths)},
                     {"latitude", kLat},
                     {"longitude", kLon},
                     {"write_exif", files},
                     {"update_file_time", !captureTimes.isEmpty()}};
    if (!captureTimes.isEmpty()) body.insert("capture_times", captureTimes);
    return post("api/map/assign-gps", body);
  }
  static QJsonObject object(const HttpReply& reply) { return QJsonDocument::fromJson(reply.body).object(); }
  HttpReply undo(const QString& opId) { return post("api/history/operations/" + opId + "/undo"); }
  QJsonObject historyOf(const QString& opId) {
    for (const auto& op : object(get("api/history/operations", {{"kind", "gps_edit"}})).value("operations").toArray()) {
      if (op.toObject().value("op_id").toString() == opId) return op.toObject();
    }
    return {};
  }
  QString backups(const QString& opId) const { return service.dataDir() + "/backups/gps/" + opId; }
  int backupCount(const QString& opId) const { return int(QDir(backups(opId)).entryList(QDir::Files).size()); }
  // Whether an operation's backups are gone: the files its undo set aside are freed after the
  // undo has answered, which this waits for.
  bool backupsGone(const QString& opId) const {
    for (int i = 0; i < 1000 && QFileInfo::exists(backups(opId)); ++i) QThread::msleep(10);
    return !QFileInfo::exists(backups(opId));
  }
  // The missing photos the service lists now, by path, with their capture times.
  std::map<QString, QString> missing() {
    std::map<QString, QString> out;
    const QJsonObject body = object(get("api/map/missing-gps", {{"limit", "150"}, {"refresh", "1"}}));
    for (const auto& c : body.value("clusters").toArray()) {
      for (const auto& p : c.toObject().value("photos").toArray()) {
        out[p.toObject().value("file_path").toString()] = p.toObject().value("capture_time").toString();
      }
    }
    return out;
  }
  static QString reasonFor(const QJsonObject& reply, const QString& file) {
    for (const auto& item : reply.value("skipped_items").toArray()) {
      if (item.toObject().value("path").toString() == file) return item.toObject().value("reason").toString();
    }
    return {};
  }
};

// Unticking "同步无损写入原图 EXIF" keeps the position in the index alone: no file, no sidecar,
// no hidden twin, and a clean success in the reply and the history.
TEST_F(GpsWriteServiceTest, APositionKeptInTheIndexAloneTouchesNoFile) {
  photo("Day/a.jpg", QStringLiteral("2024:05:02 09:00:00"));
  ASSERT_TRUE(fixtures::writeFile(path("Day/b.nef"), raw('b')));
  scan();
  const QByteArray a = read(path("Day/a.jpg")), b = read(path("Day/b.nef"));

  const HttpReply reply = assign({path("Day/a.jpg"), path("Day/b.nef")}, false);
  ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
  const QJsonObject done = object(reply);
  EXPECT_EQ(done.value("updated").toInt(), 2);
  EXPECT_EQ(done.value("failed").toInt(), 0) << reply.body.toStdString();
  EXPECT_TRUE(done.value("skipped_items").toArray().isEmpty());
  EXPECT_EQ(read(path("Day/a.jpg")), a);
  EXPECT_EQ(read(path("Day/b.nef")), b);
  EXPECT_EQ(QDir(path("Day")).entryList(QDir::Files | QDir::Hidden).size(), 2) << "no sidecar, no twin";
  EXPECT_EQ(historyOf(done.value("op_id").toString()).value("status").toString(), "done");
  EXPECT_TRUE(missing().empty());
}

// Write, undo, write again: the undo gives the files their bytes back and the index its listing
// (size, time, the capture time a film scan took), so the next write is not refused.
TEST_F(GpsWriteServiceTest, AnUndoLeavesTheIndexAsBeforeSoTheNextWriteIsTaken) {
  photo("Day/a.jpg", QStringLiteral("2024:05:02 09:00:00"));
  photo("Day/b.jpg", QStringLiteral("2024:05:02 09:05:00"));
  scan();
  const QStringList files{path("Day/a.jpg"), path("Day/b.jpg")};
  const QByteArray a = read(files[0]), b = read(files[1]);

  const HttpReply first = assign(files, true, {{files[1], "2024-05-02 11:00:00"}});
  ASSERT_EQ(first.status, 200) << first.body.toStdString();
  ASSERT_EQ(object(first).value("exif_updated").toInt(), 2);
  ASSERT_EQ(object(first).value("time_updated").toInt(), 1);
  const QString op = object(first).value("op_id").toString();
  EXPECT_EQ(backupCount(op), 2);
  const HttpReply undone = undo(op);
  ASSERT_EQ(undone.status, 200) << undone.body.toStdString();
  EXPECT_EQ(read(files[0]), a);
  EXPECT_EQ(read(files[1]), b);
  const auto listed = missing();
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed.at(files[1]), "2024-05-02 09:05:00") << "the capture time the write gave goes back";
  EXPECT_TRUE(backupsGone(op)) << "an original put back serves nothing more";

  const HttpReply second = assign(files);
  ASSERT_EQ(second.status, 200) << second.body.toStdString();
  EXPECT_EQ(object(second).value("exif_updated").toInt(), 2) << second.body.toStdString();
  EXPECT_EQ(object(second).value("failed").toInt(), 0);
}

// A write that placed no photo is refused with the first reason; one that placed some says
// which were left without a position.
TEST_F(GpsWriteServiceTest, AWriteThatPlacesNothingIsNoSuccess) {
  photo("Day/a.jpg", QStringLiteral("2024:05:02 09:00:00"));
  photo("Day/b.jpg", QStringLiteral("2024:05:02 09:05:00"));
  scan();
  // Another program changes a.jpg after the scan listed it.
  ASSERT_TRUE(fixtures::writeFile(path("Day/a.jpg"), read(path("Day/a.jpg")) + QByteArray(64, 'x')));
  const QByteArray a = read(path("Day/a.jpg"));

  const HttpReply refused = assign({path("Day/a.jpg")});
  EXPECT_EQ(refused.status, 409) << refused.body.toStdString();
  EXPECT_TRUE(refused.detail().value_or("").contains("列出后被改动")) << refused.body.toStdString();
  EXPECT_EQ(read(path("Day/a.jpg")), a);

  const HttpReply partly = assign({path("Day/a.jpg"), path("Day/b.jpg")});
  ASSERT_EQ(partly.status, 200) << partly.body.toStdString();
  const QJsonArray skipped = object(partly).value("skipped_items").toArray();
  ASSERT_EQ(skipped.size(), 1);
  EXPECT_EQ(skipped[0].toObject().value("path").toString(), path("Day/a.jpg"));
  EXPECT_EQ(skipped[0].toObject().value("placed"), QJsonValue(false));
  EXPECT_EQ(missing().size(), 1u);
}

// RAW files of different cameras that share a name each get a sidecar of their own, in
// Chinese when anything goes wrong; a sidecar of the shared name is nobody's and stays.
TEST_F(GpsWriteServiceTest, RawFilesSharingANameEachGetTheirOwnSidecar) {
  const QStringList exts{"CR2", "NEF", "ARW"};
  QStringList files;
  for (int i = 0; i < exts.size(); ++i) {
    files << path("Day/SAME." + exts[i]);
    ASSERT_TRUE(fixtures::writeFile(files.back(), raw(char('a' + i))));
  }
  const QByteArray shared = fixtures::xmpPosition(31.0, 121.0);
  ASSERT_TRUE(fixtures::writeFile(path("Day/SAME.xmp"), shared));
  scan();

  const HttpReply reply = assign(files);
  ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
  const QJsonObject done = object(reply);
  EXPECT_EQ(done.value("xmp_written").toInt(), 3) << reply.body.toStdString();
  EXPECT_EQ(done.value("failed").toInt(), 0);
  for (const QString& file : files) {
    const QByteArray sidecar = read(file + ".xmp");
    EXPECT_TRUE(sidecar.contains("16,48.000000S") && sidecar.contains("179,57.000000E")) << file.toStdString();
  }
  EXPECT_EQ(read(path("Day/SAME.xmp")), shared);
  EXPECT_FALSE(QDir(path("Day")).entryList(QDir::Hidden | QDir::Files).join(' ').contains("orvane-tmp"));

  ASSERT_EQ(undo(done.value("op_id").toString()).status, 200);
  for (const QString& file : files) EXPECT_FALSE(QFileInfo::exists(file + ".xmp")) << file.toStdString();
  EXPECT_EQ(read(path("Day/SAME.xmp")), shared);
}

// A TIFF whose strip claims more than the file holds is not what exiv2 can write back whole:
// it keeps its bytes and says why.
TEST_F(GpsWriteServiceTest, ATiffWhoseStripRunsPastItsEndIsSkipped) {
  const QByteArray tiff = tiffClaiming(0xFFFFFF00u);
  ASSERT_TRUE(fixtures::writeFile(path("Day/strip.tif"), tiff));
  ASSERT_TRUE(fixtures::writeFile(path("Day/whole.tif"), tiffClaiming(16)));
  scan();

  const HttpReply reply = assign({path("Day/strip.tif"), path("Day/whole.tif")});
  ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
  const QJsonObject done = object(reply);
  EXPECT_EQ(done.value("exif_updated").toInt(), 1) << reply.body.toStdString();
  EXPECT_EQ(done.value("failed").toInt(), 1);
  EXPECT_TRUE(reasonFor(done, path("Day/strip.tif")).contains("超出文件末尾")) << reply.body.toStdString();
  EXPECT_EQ(read(path("Day/strip.tif")), tiff);
  EXPECT_TRUE(exiftoolPosition(path("Day/whole.tif")));
}

// A file whose new bytes could not be written keeps its own and says why in Chinese; its
// original, kept before, serves nothing and goes.
TEST_F(GpsWriteServiceTest, AFileThatCouldNotBeWrittenKeepsNoOriginal) {
  photo("Day/a.jpg", QStringLiteral("2024:05:02 09:00:00"));
  photo("Day/b.jpg", QStringLiteral("2024:05:02 09:05:00"));
  scan();
  // Something else holds the name a.jpg's new bytes would be written to.
  ASSERT_TRUE(QDir().mkpath(path("Day/.a.jpg.orvane-tmp")));
  const QByteArray a = read(path("Day/a.jpg"));

  const HttpReply reply = assign({path("Day/a.jpg"), path("Day/b.jpg")});
  ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
  const QJsonObject done = object(reply);
  EXPECT_EQ(done.value("exif_updated").toInt(), 1);
  EXPECT_EQ(reasonFor(done, path("Day/a.jpg")), "目标位置已有同名文件，未覆盖。");
  EXPECT_EQ(read(path("Day/a.jpg")), a);
  EXPECT_EQ(backupCount(done.value("op_id").toString()), 1) << "b.jpg's original alone";
}

// Backups live while they can serve an undo, and those kept are bounded: past the bound the
// oldest operation's go, and the history says it can no longer be undone.
TEST_F(GpsWriteServiceTest, KeptBackupsStayWithinTheirBoundOldestFirst) {
  service.stop();
  qputenv("ORVANE_BACKUP_MAX_MB", "1");
  const bool started = service.start();
  qunsetenv("ORVANE_BACKUP_MAX_MB");
  ASSERT_TRUE(started) << service.output().toStdString();
  QStringList older, newer;
  for (int i = 0; i < 4; ++i) {
    const QString file = path(QStringLiteral("Day/%1.jpg").arg(i));
    ASSERT_TRUE(fixtures::writeFile(file, fixtures::jpeg(40 + i, 30) + QByteArray(400000, char('a' + i))));
    (i < 2 ? older : newer) << file;
  }
  scan();

  const QString first = object(assign(older)).value("op_id").toString();
  ASSERT_FALSE(first.isEmpty());
  EXPECT_EQ(backupCount(first), 2);
  const HttpReply written = assign(newer);
  const QString second = object(written).value("op_id").toString();
  ASSERT_FALSE(second.isEmpty()) << written.body.toStdString();
  EXPECT_EQ(backupCount(second), 2) << written.body.toStdString();
  EXPECT_FALSE(QFileInfo::exists(backups(first))) << "1.6 MB kept against a bound of 1 MB: the oldest go";

  const QJsonObject listed = historyOf(first);
  EXPECT_FALSE(listed.value("can_undo").toBool());
  EXPECT_EQ(listed.value("succeeded").toInt(), 2);
  EXPECT_TRUE(listed.value("limitation").toString().contains("不能再撤销")) << listed.value("limitation").toString().toStdString();
  const HttpReply refused = undo(first);
  EXPECT_EQ(refused.status, 409);
  EXPECT_TRUE(refused.detail().value_or("").contains("不能再撤销"));
  EXPECT_TRUE(exiftoolPosition(older[0])) << "what the write did stands";
  EXPECT_EQ(undo(second).status, 200);
  EXPECT_TRUE(backupsGone(second));
}

}  // namespace
