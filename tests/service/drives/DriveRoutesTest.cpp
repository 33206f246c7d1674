/*
 * Runs the service inside the test process over a made-up machine and checks its drive routes by
 * HTTP: overview, verification, roles, scan, eject, and what a role does to duplicate cleanup.
 * SetUp builds the machine as files under a temporary folder and points the volume lookup at them
 * before the service starts; plugIn then mounts or unmounts the card by rewriting the mount table
 * alone. Tests usually write photos, scan them into the index, and compare the JSON of later
 * replies with counts that follow from those photos. The eject tests add a private D-Bus with a
 * fake UDisks2 on it.
 */
#include "base/Volumes.h"
#include "drives/VolumeActivity.h"
#include "jobs/JobRegistry.h"

#include "core/ServiceHttp.h"

#include "EventLoop.h"
#include "FakeUDisks2.h"
#include "InProcessService.h"
#include "MediaFixtures.h"
#include "PrivateSessionBus.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <memory>

namespace {

using namespace std::chrono_literals;

// Names the link under by-uuid, so it is the UUID the service finds for the card. Role requests
// must send the same one; "FFFF" is refused.
constexpr const char* kUuid = "1234-ABCD";

// A machine of the test's own: a mount table that lists an exFAT card on USB at
// <tmp>/media/T7 (a plain folder), its sysfs entries and its /dev/disk/by-uuid link. Local
// photos live in <tmp>/home/Pictures.
class DriveRoutesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp.isValid());
    root = tmp.path();
    volume = root + "/media/T7";
    local = root + "/home/Pictures";
    ASSERT_TRUE(QDir().mkpath(volume));
    const QString disk = root + "/sys/devices/pci0000:00/usb2/2-1/block/sdb";
    ASSERT_TRUE(QDir().mkpath(disk + "/sdb1"));
    ASSERT_TRUE(fixtures::writeFile(disk + "/removable", "1\n"));
    ASSERT_TRUE(fixtures::writeFile(disk + "/sdb1/partition", "1\n"));
    ASSERT_TRUE(QDir().mkpath(root + "/sys/dev/block"));
    // 8:17 is also the device number in the card's mount table line. That shared number leads from
    // the mount to sdb1's folder, whose path runs through usb2.
    ASSERT_TRUE(QFile::link(disk + "/sdb1", root + "/sys/dev/block/8:17"));
    ASSERT_TRUE(QDir().mkpath(root + "/by-uuid"));
    // The link points at the source device named in the mount table, which ties the UUID to the
    // card. A symbolic link needs no existing target, so no device node has to be there.
    ASSERT_TRUE(QFile::link("/dev/fake-sdb1", root + "/by-uuid/" + kUuid));
    ASSERT_TRUE(QDir().mkpath(root + "/service"));
    plugIn(true);
    // Replaces the volume sources for the whole process, hence before the service is built.
    // TearDown puts the defaults back, or later tests would read paths in a deleted folder.
    orvane::Volumes::setSources({.mountInfo = (root + "/mountinfo").toStdString(),
                                 .sysDevBlock = (root + "/sys/dev/block").toStdString(),
                                 .byUuid = (root + "/by-uuid").toStdString(),
                                 .userFolders = {(root + "/media/").toStdString()}});
    service = std::make_unique<InProcessService>(root + "/service");
    ASSERT_TRUE(service->start());
  }
  // The service goes first, so that it never runs on the default sources and looks at the real
  // computer's drives.
  void TearDown() override {
    service.reset();
    orvane::Volumes::setSources({});
  }

  // Only the table changes: the card's folder and photos stay on disk when it is "unplugged". A
  // test that wants the files gone has to remove them itself.
  void plugIn(bool mounted) {
    QByteArray table = "28 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n";
    if (mounted) table += "90 28 8:17 / " + volume.toUtf8() + " rw,nosuid - exfat /dev/fake-sdb1 rw\n";
    ASSERT_TRUE(fixtures::writeFile(root + "/mountinfo", table));
  }

  QUrl url(const QString& path) const { return service->url(path); }
  // A wrong status is reported but does not stop the test. A body that is not a JSON object comes
  // back as an empty object, whose values read as 0, false or an empty string.
  QJsonObject get(const QString& path) {
    const HttpReply reply = await(ServiceHttp::get(url(path), 10s));
    EXPECT_EQ(reply.status, 200) << path.toStdString() << reply.body.toStdString();
    return QJsonDocument::fromJson(reply.body).object();
  }
  // Hands back the whole reply without judging it, for the tests that expect 400 or 409.
  HttpReply post(const QString& path, const QJsonObject& body) {
    return await(ServiceHttp::postJson(url(path), body, 30s));
  }
  // Expects status 200, which is not yet success: a refused scan or a busy eject also answers 200,
  // with "success" false in the body. Callers that care check that field.
  QJsonObject postOk(const QString& path, const QJsonObject& body = {}) {
    const HttpReply reply = post(path, body);
    EXPECT_EQ(reply.status, 200) << path.toStdString() << reply.body.toStdString();
    return QJsonDocument::fromJson(reply.body).object();
  }

  // Local photos in two folders, and copies of the first folder's on the card.
  void writeLibrary() {
    // Nine files with six different contents: three photos present on both sides, two only local,
    // one only on the card. The counts 9, 5, 3, 2 and 1 in the tests rest on this, so a photo
    // added here changes them.
    for (int i = 0; i < 3; ++i) {
      const QByteArray photo = fixtures::jpeg(40 + i, 30);
      ASSERT_TRUE(fixtures::writeFile(local + QStringLiteral("/Trip/IMG_%1.jpg").arg(i), photo));
      ASSERT_TRUE(fixtures::writeFile(volume + QStringLiteral("/DCIM/IMG_%1.jpg").arg(i), photo));
    }
    ASSERT_TRUE(fixtures::writeFile(local + "/Only/solo-a.jpg", fixtures::jpeg(64, 48)));
    ASSERT_TRUE(fixtures::writeFile(local + "/Only/solo-b.jpg", fixtures::jpeg(66, 48)));
    // Only on the card.
    ASSERT_TRUE(fixtures::writeFile(volume + "/DCIM/card-only.jpg", fixtures::jpeg(70, 50)));
  }
  void scanLocal() {
    postOk("api/scan/start", {{"scan_mode", "custom"}, {"folder_path", local}});
    waitForScan();
  }
  // The route answers 200 even when it turns the scan down, so "success" is checked before
  // waiting; otherwise the wait would end at once with nothing scanned. The final state tells a
  // finished scan from a stopped one.
  void scanVolume() {
    const QJsonObject start = postOk("api/drives/scan", {{"mount_path", volume}});
    ASSERT_TRUE(start["success"].toBool()) << QJsonDocument(start).toJson().toStdString();
    waitForScan();
    EXPECT_EQ(get("api/scan/status")["state"].toString(), "done");
  }
  // Asks the job registry directly instead of the status route. It returns once no scan runs,
  // however that scan ended. A timeout fails the test, but the ASSERT leaves only this helper, not
  // the caller.
  void waitForScan() {
    ASSERT_TRUE(runUntil([&] { return !service->jobs.running("scan"); }, 30s));
  }
  // Starts a verification, polls until it no longer runs, then fetches the status once more so
  // that the caller gets the final counts. The first run records digests; later runs compare the
  // files with them.
  QJsonObject verify() {
    postOk("api/drives/verify");
    EXPECT_TRUE(runUntil([&] { return !get("api/drives/verify/status")["running"].toBool(); }, 30s));
    return get("api/drives/verify/status");
  }
  // Finds the card's entry by name, T7 being the last part of its mount path. Without an entry the
  // result is an empty object, so a status check on it fails instead of crashing.
  QJsonObject card(const QJsonObject& overview) {
    for (const auto& v : overview["volumes"].toArray()) {
      if (v.toObject()["name"].toString() == "T7") return v.toObject();
    }
    return {};
  }

  // Declared before the service, so it is destroyed after it: the folder outlives whatever still
  // has files open in it.
  QTemporaryDir tmp;
  QString root, volume, local;
  std::unique_ptr<InProcessService> service;
};

TEST_F(DriveRoutesTest, OverviewMatchesLocalPhotosWithTheCardAfterVerification) {
  writeLibrary();
  scanLocal();
  scanVolume();

  // Before any digest is read nothing can match: every group is unknown.
  QJsonObject overview = get("api/drives/overview");
  // Five local photos and four on the card. The scans index all of them without storing a digest,
  // hence the 0 below.
  EXPECT_EQ(overview["summary"].toObject()["indexed_photos"].toInt(), 9);
  EXPECT_EQ(overview["summary"].toObject()["hashed_photos"].toInt(), 0);

  const QJsonObject status = verify();
  EXPECT_EQ(status["total"].toInt(), 9);
  EXPECT_EQ(status["hashed"].toInt(), 9);
  EXPECT_EQ(status["failed"].toInt(), 0);
  EXPECT_FALSE(status["message"].toString().isEmpty());
  EXPECT_FALSE(status["finished_at"].toString().isEmpty());

  overview = get("api/drives/overview");
  const QJsonObject summary = overview["summary"].toObject();
  EXPECT_EQ(summary["mounted_volumes"].toInt(), 1);
  EXPECT_EQ(summary["hashed_photos"].toInt(), 9);
  EXPECT_EQ(summary["unhashed_photos"].toInt(), 0);
  // Groups count different contents, not files. The local side has five: three in Trip and two in
  // Only. Three of them are also on the connected card, which leaves two local only, and
  // card-only.jpg is the one external group.
  EXPECT_EQ(summary["local_index_hash_groups"].toInt(), 5);
  EXPECT_EQ(summary["connected_index_match_groups"].toInt(), 3);
  EXPECT_EQ(summary["history_only_match_groups"].toInt(), 0);
  EXPECT_EQ(summary["local_only_groups"].toInt(), 2);
  EXPECT_EQ(summary["external_only_groups"].toInt(), 1);
  EXPECT_EQ(summary["cross_device_duplicate_files"].toInt(), 3);
  EXPECT_GT(summary["local_only_bytes"].toInteger(), 0);
  EXPECT_GT(summary["cross_device_duplicate_bytes"].toInteger(), 0);

  const QJsonObject t7 = card(overview);
  EXPECT_EQ(t7["status"].toString(), "connected");
  EXPECT_EQ(t7["mount_path"].toString(), volume);
  EXPECT_EQ(t7["volume_uuid"].toString(), kUuid);
  EXPECT_EQ(t7["format"].toString(), "ExFAT");
  EXPECT_EQ(t7["bus"].toString(), "USB");
  EXPECT_TRUE(t7["ejectable"].toBool());
  EXPECT_TRUE(t7["role_editable"].toBool());
  // The key has to be present and hold null: t7 is const, so a missing key would read as
  // undefined, for which isNull() is false.
  EXPECT_TRUE(t7["role"].isNull());
  // IMG_0 to IMG_2 and card-only.jpg make four files with four contents. The three that have a
  // local twin count as protected.
  EXPECT_EQ(t7["indexed_photos"].toInt(), 4);
  EXPECT_EQ(t7["unique_groups"].toInt(), 4);
  EXPECT_EQ(t7["protected_groups"].toInt(), 3);
  EXPECT_GT(t7["total_bytes"].toInteger(), 0);
  EXPECT_TRUE(t7["last_indexed"].toString().endsWith('Z'));

  // The gap names the folder with no copy on the card, and only that one.
  const QJsonArray risks = overview["at_risk_folders"].toArray();
  ASSERT_EQ(risks.size(), 1);
  EXPECT_EQ(risks[0].toObject()["path"].toString(), local + "/Only");
  EXPECT_EQ(risks[0].toObject()["name"].toString(), "Only");
  EXPECT_EQ(risks[0].toObject()["photos"].toInt(), 2);
  // Either of the two photos may be the sample, so only the folder is checked.
  EXPECT_TRUE(risks[0].toObject()["sample_path"].toString().startsWith(local + "/Only/"));

  // Unplugged, the card stays as index history and its matches count as offline ones.
  plugIn(false);
  overview = get("api/drives/overview");
  EXPECT_EQ(overview["summary"].toObject()["mounted_volumes"].toInt(), 0);
  EXPECT_EQ(overview["summary"].toObject()["history_only_match_groups"].toInt(), 3);
  // "history" because only the index remembers this card. With a saved role the same unplugged
  // card is listed as "saved_role", as the role test shows.
  EXPECT_EQ(card(overview)["status"].toString(), "history");
  EXPECT_EQ(card(overview)["mount_path"].toString(), volume);
  EXPECT_FALSE(card(overview)["role_editable"].toBool());
}

// Covers the ways a stored digest and a file can part: bytes altered under an unchanged time, a
// file deleted, and a volume that cannot be read. The first verify() records the digests that the
// later runs compare with.
TEST_F(DriveRoutesTest, VerificationReportsAlteredAndUnreadableFilesAndMarksNothingItDidNotRead) {
  writeLibrary();
  scanLocal();
  scanVolume();
  verify();

  // One byte changed in place under the same size and modification time, as a failing disk
  // changes it (a new modification time is an edit); one file gone.
  const QString altered = volume + "/DCIM/IMG_1.jpg";
  struct stat was {};
  ASSERT_EQ(::stat(altered.toUtf8().constData(), &was), 0);
  QFile file(altered);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  ASSERT_TRUE(file.seek(file.size() - 3));
  ASSERT_EQ(file.write("\x11", 1), 1);
  file.close();
  // Writing moved the modification time, so the old one is put back after the file is closed, to
  // the nanosecond. With a new time the change would count as an edit and not be reported as a
  // mismatch.
  const struct timespec times[2] = {was.st_atim, was.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, altered.toUtf8().constData(), times, 0), 0);
  ASSERT_TRUE(QFile::remove(local + "/Only/solo-b.jpg"));

  QJsonObject status = verify();
  EXPECT_EQ(status["mismatched"].toInt(), 1);
  EXPECT_EQ(status["mismatch_paths"].toArray(), QJsonArray{altered});
  EXPECT_EQ(status["missing"].toInt(), 1);
  EXPECT_EQ(status["missing_paths"].toArray(), QJsonArray{local + "/Only/solo-b.jpg"});
  // Nine indexed files less the deleted one. The altered file was read too, so it counts as hashed
  // as well as mismatched.
  EXPECT_EQ(status["hashed"].toInt(), 8);
  EXPECT_TRUE(status["message"].toString().contains("1 个内容与记录不符")) << status["message"].toString().toStdString();

  // A card going away while it is read (its gate closed, as an eject does): what could not be
  // read is missing, and its stored digests stay as they were.
  auto storedHash = [&](const QString& path) {
    auto st = service->db.reader().prepare("SELECT full_hash FROM content_hashes WHERE path = ?");
    st.bind(1, path.toStdString());
    return st.step() ? st.text(0) : std::string();
  };
  const std::string before = storedHash(volume + "/DCIM/IMG_0.jpg");
  // Another picture now lies under the indexed path. If the verification read it despite the
  // closed gate, it would find a different digest, so the unchanged one checked below shows that
  // the file was left alone.
  ASSERT_TRUE(QFile::remove(volume + "/DCIM/IMG_0.jpg"));
  ASSERT_TRUE(fixtures::writeFile(volume + "/DCIM/IMG_0.jpg", fixtures::jpeg(99, 99)));
  // closeAndDrain must succeed before the verification starts, or reads of the card could still
  // get through. The gate belongs to an object shared by the process, so it is reopened right
  // after the run and does not stay shut for later tests.
  ASSERT_TRUE(orvane::VolumeActivity::shared().closeAndDrain(volume.toStdString(), 1s));
  status = verify();
  orvane::VolumeActivity::shared().reopen(volume.toStdString());
  EXPECT_EQ(status["missing"].toInt(), 5);  // the card's four files and the deleted one
  // IMG_1 is still altered and IMG_0 has been replaced, yet neither is a mismatch, because neither
  // was read.
  EXPECT_EQ(status["mismatched"].toInt(), 0);
  EXPECT_EQ(storedHash(volume + "/DCIM/IMG_0.jpg"), before);
}

TEST_F(DriveRoutesTest, RoleIsSavedByUuidAndOutlivesARestartAndTheUnplug) {
  writeLibrary();
  scanVolume();
  const QJsonObject saved = postOk("api/drives/role", {{"mount_path", volume}, {"volume_uuid", kUuid}, {"role", "work"}});
  EXPECT_EQ(saved["role"].toString(), "work");

  // Unknown words and someone else's UUID are refused.
  EXPECT_EQ(post("api/drives/role", {{"mount_path", volume}, {"volume_uuid", kUuid}, {"role", "boss"}}).status, 400);
  // The path is the card's own and the role is a known one; only the UUID differs from what is
  // mounted there.
  EXPECT_EQ(post("api/drives/role", {{"mount_path", volume}, {"volume_uuid", "FFFF"}, {"role", "work"}}).status, 400);

  // Reset on a line of its own, because a plain assignment would build the second service while
  // the first is still alive on the same data folder. The role then has to come from what was
  // stored there.
  service.reset();
  service = std::make_unique<InProcessService>(root + "/service");
  ASSERT_TRUE(service->start());
  EXPECT_EQ(card(get("api/drives/overview"))["role"].toString(), "work");

  plugIn(false);
  const QJsonObject away = card(get("api/drives/overview"));
  EXPECT_EQ(away["status"].toString(), "saved_role");
  EXPECT_EQ(away["role"].toString(), "work");
  EXPECT_EQ(away["volume_uuid"].toString(), kUuid);
  EXPECT_EQ(away["indexed_photos"].toInt(), 4);  // what the index knows of it
  // The card is known twice, from the index and from its saved role, but must appear as one
  // volume.
  EXPECT_EQ(get("api/drives/overview")["volumes"].toArray().size(), 1);

  plugIn(true);
  // "unassigned" is the word that clears a role; the overview then reports null, not the word.
  postOk("api/drives/role", {{"mount_path", volume}, {"volume_uuid", kUuid}, {"role", "unassigned"}});
  EXPECT_TRUE(card(get("api/drives/overview"))["role"].isNull());
}

// Switches the card's role back and forth over one index, with no scan in between, so a role has
// to take effect on photos that are already indexed.
TEST_F(DriveRoutesTest, CopiesOnADriveGivenTheBackupRoleAreKeptOutOfEveryCleanup) {
  writeLibrary();
  scanLocal();
  scanVolume();
  // Every volume in view, its copies not protected as such: what the duplicates offer.
  const ServiceHttp::Query policy{{"scope", "all"}, {"protect_external_backups", "false"}};
  auto reply = [&](const QString& route) {
    return QJsonDocument::fromJson(await(ServiceHttp::get(ServiceHttp::endpoint(url(""), route, policy), 10s)).body).object();
  };
  // Sums up each duplicate group as copies to delete "+" backups kept. With three shared photos
  // and no role the result is three times "1+0": one copy stays and the other is offered for
  // deletion. With the backup role each becomes "0+1". Photos with a single copy form no group.
  auto shapes = [&] {
    QStringList out;
    for (const auto& g : reply("api/duplicates/strict")["exact_duplicates"].toArray()) {
      const QJsonObject group = g.toObject();
      out << QString::number(group["to_delete"].toArray().size()) + "+" + QString::number(group["kept_backups"].toArray().size());
    }
    return out;
  };
  EXPECT_EQ(shapes(), (QStringList{"1+0", "1+0", "1+0"}));
  postOk("api/drives/role", {{"mount_path", volume}, {"volume_uuid", kUuid}, {"role", "archive_backup"}});
  EXPECT_EQ(shapes(), (QStringList{"0+1", "0+1", "0+1"}));
  EXPECT_EQ(reply("api/duplicates/cleanup-plan")["total_delete_files"].toInt(), 0);
  postOk("api/drives/role", {{"mount_path", volume}, {"volume_uuid", kUuid}, {"role", "work"}});
  EXPECT_EQ(shapes(), (QStringList{"1+0", "1+0", "1+0"}));
}

// A backup is never the copy that stays while a working copy exists elsewhere, whichever the
// index learnt first: a drive with the backup role scanned before the working drive, a folder
// named as a backup on this computer beside a working copy on a drive. Copies that all lie in
// backups keep the usual order (this computer's first).
TEST_F(DriveRoutesTest, TheWorkingCopyStaysWhereverTheIndexLearntTheBackupFirst) {
  const QString work = root + "/media/Work";
  ASSERT_TRUE(QDir().mkpath(work));
  ASSERT_TRUE(QFile::link("/dev/fake-sdc1", root + "/by-uuid/5678-EF01"));
  // Writes the whole table because plugIn knows only the card: calling it from here on would
  // unmount the second drive. The two mounts need different device numbers, 8:17 and 8:33.
  ASSERT_TRUE(fixtures::writeFile(root + "/mountinfo", "28 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n90 28 8:17 / " +
                                                           volume.toUtf8() + " rw,nosuid - exfat /dev/fake-sdb1 rw\n91 28 8:33 / " +
                                                           work.toUtf8() + " rw,nosuid - exfat /dev/fake-sdc1 rw\n"));
  // The first two pairs set a backup against a working copy on the Work drive: one backup by its
  // folder's name, one by its drive's role. In the third both copies are backups, so the one on
  // this computer stays.
  const struct {
    QString first, second;  // the copy the index learns first, and the other
    QString stays;
  } pairs[] = {
      {local + "/旧照片备份/IMG_0.jpg", work + "/Trip/IMG_0.jpg", work + "/Trip/IMG_0.jpg"},
      {volume + "/DCIM/IMG_1.jpg", work + "/Trip/IMG_1.jpg", work + "/Trip/IMG_1.jpg"},
      {local + "/旧照片备份/IMG_2.jpg", volume + "/DCIM/IMG_2.jpg", local + "/旧照片备份/IMG_2.jpg"},
  };
  // Copies keep their file's time, so the index's order is what tells them apart.
  const auto copied = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 30);
  for (int i = 0; i < 3; ++i) {
    const QByteArray photo = fixtures::jpeg(40 + i, 30);
    // Both paths of a pair get the same bytes and the same time, while each pair gets its own
    // picture. That gives three duplicate groups of two files.
    for (const QString& path : {pairs[i].first, pairs[i].second}) {
      ASSERT_TRUE(fixtures::writeFile(path, photo));
      std::filesystem::last_write_time(path.toStdString(), copied);
    }
  }
  // The order from here on is the point of the test. The role is saved first, then local, card and
  // Work are scanned in turn, so each pair's first path is indexed before its second. Swapping the
  // scans would let the right copy win merely by coming first.
  postOk("api/drives/role", {{"mount_path", volume}, {"volume_uuid", kUuid}, {"role", "archive_backup"}});
  scanLocal();
  scanVolume();
  const QJsonObject start = postOk("api/drives/scan", {{"mount_path", work}});
  ASSERT_TRUE(start["success"].toBool()) << QJsonDocument(start).toJson().toStdString();
  waitForScan();

  const ServiceHttp::Query policy{{"scope", "all"}, {"protect_external_backups", "false"}};
  const auto reply = [&](const QString& route) {
    return QJsonDocument::fromJson(await(ServiceHttp::get(ServiceHttp::endpoint(url(""), route, policy), 10s)).body).object();
  };
  // Keyed by the path that stays. Two groups keeping the same path would fall together, and the
  // size check below would catch it.
  QMap<QString, QJsonObject> groupByKept;
  for (const auto& g : reply("api/duplicates/strict")["exact_duplicates"].toArray()) {
    groupByKept.insert(g.toObject()["keep"].toObject()["file_path"].toString(), g.toObject());
  }
  ASSERT_EQ(groupByKept.size(), 3) << QStringList(groupByKept.keys()).join(", ").toStdString();
  for (const auto& pair : pairs) {
    ASSERT_TRUE(groupByKept.contains(pair.stays)) << pair.stays.toStdString();
    const QJsonObject group = groupByKept.value(pair.stays);
    EXPECT_TRUE(group["to_delete"].toArray().isEmpty()) << pair.stays.toStdString();
    ASSERT_EQ(group["kept_backups"].toArray().size(), 1) << pair.stays.toStdString();
    // The copy that does not stay must be listed as a kept backup, even in the pair where both are
    // backups.
    const QString other = pair.stays == pair.first ? pair.second : pair.first;
    EXPECT_EQ(group["kept_backups"][0].toObject()["file_path"].toString(), other);
  }
  const QJsonObject plan = reply("api/duplicates/cleanup-plan");
  EXPECT_EQ(plan["total_delete_files"].toInt(), 0) << QJsonDocument(plan).toJson().toStdString();
}

TEST_F(DriveRoutesTest, MountPathsTheOverviewDidNotListAreRefusedWithTheirReason) {
  const QString home = qEnvironmentVariable("HOME");
  // Each path with a fragment that the refusal must contain. The third leads back to the card
  // itself but is refused for its "..", the fourth is relative, and the last two are existing
  // folders that are not mounts: one on the system disk, one the parent of the card's mount.
  const struct {
    QString path;
    const char* reason;
  } cases[] = {
      {"/", "根目录"},
      {home, "个人文件夹"},
      {volume + "/../T7", ".."},
      {"media/T7", "绝对路径"},
      {local, "不是已连接的外接硬盘"},
      {root + "/media", "不是已连接的外接硬盘"},
  };
  for (const QString route : {"api/drives/scan", "api/drives/eject", "api/drives/role"}) {
    for (const auto& c : cases) {
      // One body serves all three routes. UUID and role are valid ones, so the path is the only
      // thing left to refuse. A reply without a detail text fails the check below.
      const HttpReply reply = post(route, {{"mount_path", c.path}, {"volume_uuid", kUuid}, {"role", "work"}});
      EXPECT_EQ(reply.status, 400) << route.toStdString() << " " << c.path.toStdString();
      EXPECT_TRUE(reply.detail().value_or("").contains(QString::fromUtf8(c.reason)))
          << route.toStdString() << " " << c.path.toStdString() << " " << reply.body.toStdString();
    }
  }
}

TEST_F(DriveRoutesTest, ScanOfTheVolumeIsRefusedWhileAScanRunsAndBlocksItsEject) {
  // A scan of the card that runs until stopped holds the one scan slot.
  service->jobs.start(
      "scan",
      [](orvane::Job& job) {
        while (!job.stopRequested()) std::this_thread::sleep_for(10ms);
      },
      {{"roots", {volume.toStdString()}}});
  // A second scan is turned down with status 200 and "success" false, whereas the eject further
  // down gets a 409.
  const QJsonObject refused = postOk("api/drives/scan", {{"mount_path", volume}});
  EXPECT_FALSE(refused["success"].toBool());
  EXPECT_EQ(refused["job"].toObject()["message"].toString(), "已有扫描任务在运行，请稍后再试。");
  EXPECT_EQ(get("api/scan/status")["state"].toString(), "running");

  const HttpReply eject = post("api/drives/eject", {{"mount_path", volume}});
  EXPECT_EQ(eject.status, 409);
  EXPECT_TRUE(eject.detail().value_or("").contains("停止扫描"));

  // The job above ends only when asked to stop, so this request is what frees the scan slot. The
  // state must then be "stopped", not "done".
  postOk("api/scan/stop");
  waitForScan();
  EXPECT_EQ(get("api/scan/status")["state"].toString(), "stopped");
}

// An ingest or a merge that copies to or from the volume blocks its eject as a scan does: between
// two files nothing of the volume is open, and an unmount would succeed mid-job.
TEST_F(DriveRoutesTest, ACopyJobToOrFromTheVolumeBlocksItsEject) {
  struct Case {
    const char* kind;
    nlohmann::json params;
  };
  // Each case names the volume in just one field: as a backup target below it, as the source
  // itself, and as a merge target below it. The other paths lie elsewhere, so a field that the
  // eject overlooked would show up as a missing 409.
  const Case cases[] = {
      {"card_ingest", {{"source_path", "/elsewhere/card"}, {"primary_target", "/elsewhere/Archive"},
                       {"backup_target", (volume + "/Backup").toStdString()}}},
      {"card_ingest", {{"source_path", volume.toStdString()}, {"primary_target", "/elsewhere/Archive"}}},
      {"folder_merge", {{"target_folder", (volume + "/Photos").toStdString()}, {"source_folder", "/elsewhere/old"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params.dump());
    auto job = service->jobs.start(
        c.kind,
        [](orvane::Job& j) {
          while (!j.stopRequested()) std::this_thread::sleep_for(10ms);
        },
        c.params);
    ASSERT_TRUE(job);
    const HttpReply eject = post("api/drives/eject", {{"mount_path", volume}});
    EXPECT_EQ(eject.status, 409);
    EXPECT_TRUE(eject.detail().value_or("").contains("入库或合并")) << eject.body.toStdString();
    // The job has to be gone before the next round: two cases share the kind card_ingest, and a
    // leftover job would also block the next eject in place of the one under test.
    job->requestStop();
    ASSERT_TRUE(runUntil([&] { return !service->jobs.running(c.kind); }));
  }
}

// The eject speaks to UDisks2, here a fake one on a bus of the test's own.
class DriveEjectTest : public DriveRoutesTest {
 protected:
  // The order matters: the bus gives the address, the variable must be set before the base class
  // starts the service, and the base class fills in the volume path that the fake is built with.
  // The fake is up before a test can send an eject.
  void SetUp() override {
    ASSERT_TRUE(bus.start()) << "dbus-daemon is missing";
    qputenv("ORVANE_UDISKS_BUS_ADDRESS", bus.address().toUtf8());
    DriveRoutesTest::SetUp();
    udisks = std::make_unique<FakeUDisks2>(bus.address().toStdString(), volume.toStdString());
    ASSERT_TRUE(udisks->start());
  }
  // The service is stopped first, while the fake and its bus can still answer it. The variable is
  // removed so that other tests do not inherit the address of a dead bus.
  void TearDown() override {
    DriveRoutesTest::TearDown();
    udisks.reset();
    qunsetenv("ORVANE_UDISKS_BUS_ADDRESS");
  }

  PrivateSessionBus bus;
  std::unique_ptr<FakeUDisks2> udisks;
};

TEST_F(DriveEjectTest, EjectUnmountsTheVolumesBlockObjectThenPowersItsDriveOff) {
  // The trailing slash is deliberate: the path must still be recognised as the card's mount.
  const QJsonObject reply = postOk("api/drives/eject", {{"mount_path", volume + "/"}});
  EXPECT_TRUE(reply["success"].toBool());
  EXPECT_EQ(reply["message"].toString(), "已安全推出「T7」，现在可以拔下。");
  // Compared as a whole, so the order counts and an extra call fails too. Lookups of the managed
  // objects are not recorded by the fake and need no entry here.
  const std::vector<FakeUDisks2::Call> expected{{FakeUDisks2::kBlock, "Unmount"}, {FakeUDisks2::kDrive, "PowerOff"}};
  EXPECT_EQ(udisks->calls(), expected);
}

TEST_F(DriveEjectTest, ABusyVolumeStaysMountedAndTheReplySaysWhy) {
  udisks->refuseUnmount(true);
  const QJsonObject reply = postOk("api/drives/eject", {{"mount_path", volume}});
  EXPECT_FALSE(reply["success"].toBool());
  // UDisks2's own words ("target is busy") stay in the log.
  EXPECT_EQ(reply["message"].toString(), "无法推出「T7」：仍有程序在使用它，请关闭后重试。");
  // The refused Unmount is recorded, and no PowerOff may follow it: the drive must keep its power
  // while it is mounted.
  const std::vector<FakeUDisks2::Call> expected{{FakeUDisks2::kBlock, "Unmount"}};
  EXPECT_EQ(udisks->calls(), expected);
}

}  // namespace
