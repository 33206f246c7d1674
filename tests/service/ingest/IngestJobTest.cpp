#include "base/Volumes.h"
#include "ingest/IngestJob.h"
#include "merge/FolderMerge.h"

#include "core/ServiceHttp.h"

#include "EventLoop.h"
#include "InProcessService.h"
#include "MediaFixtures.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <atomic>
#include <set>

#include <gtest/gtest.h>

#include <fstream>

#include <unistd.h>

#include <fcntl.h>

namespace {

using namespace std::chrono_literals;

class IngestJobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp.isValid());
    root = tmp.path();
    card = root + "/cards/EOS_DIGITAL";
    primary = root + "/Archive";
    backup = root + "/Backup";
    orvane::Volumes::setSources({.mountInfo = (root + "/mountinfo").toStdString(),
                                 .userFolders = {(root + "/media/").toStdString()}});
    ASSERT_TRUE(QDir().mkpath(root + "/service"));
    startService();
  }
  void TearDown() override {
    service.reset();
    orvane::Volumes::setSources({});
  }
  void startService() {
    service.reset();
    service = std::make_unique<InProcessService>(root + "/service");
    ASSERT_TRUE(service->start());
  }
  // Photos on two days, and one without a capture date.
  void writeCard(int perDay) {
    for (int i = 0; i < perDay; ++i) {
      ASSERT_TRUE(fixtures::writeFile(card + QStringLiteral("/DCIM/100CANON/A_%1.JPG").arg(i),
                                      fixtures::jpeg(30 + i, 20, {.dateTimeOriginal = "2024:01:08 09:30:00"})));
      ASSERT_TRUE(fixtures::writeFile(card + QStringLiteral("/DCIM/101CANON/B_%1.JPG").arg(i),
                                      fixtures::jpeg(30 + i, 22, {.dateTimeOriginal = "2024:03:15 16:10:00"})));
    }
  }
  QJsonObject body(const QString& templ, const QString& backupTarget) const {
    return {{"source_path", card}, {"primary_target", primary}, {"backup_target", backupTarget},
            {"template", templ},   {"allow_offline_backup_degrade", false}};
  }
  QJsonObject post(const QString& path, const QJsonObject& b) {
    const HttpReply reply = await(ServiceHttp::postJson(service->url(path), b, 30s));
    EXPECT_EQ(reply.status, 200) << path.toStdString() << reply.body.toStdString();
    return QJsonDocument::fromJson(reply.body).object();
  }
  QJsonObject waitForEnd() {
    EXPECT_TRUE(runUntil([&] { return !service->jobs.running(orvane::IngestJob::kKind); }, 60s));
    const HttpReply reply = await(ServiceHttp::get(service->url("api/ingest/status"), 10s));
    return QJsonDocument::fromJson(reply.body).object();
  }
  // Relative path → bytes of every file under folder.
  std::map<QString, QByteArray> filesUnder(const QString& folder) {
    std::map<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = it.next();
      QFile f(path);
      EXPECT_TRUE(f.open(QIODevice::ReadOnly));
      files[QDir(folder).relativeFilePath(path)] = f.readAll();
    }
    return files;
  }
  QByteArray cardFile(const QString& relative) {
    QFile f(card + "/" + relative);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
  }

  QTemporaryDir tmp;
  QString root, card, primary, backup;
  std::unique_ptr<InProcessService> service;
};

TEST_F(IngestJobTest, CopiesToPrimaryAndBackupByTemplateVerifiedAndIndexed) {
  writeCard(2);
  const QJsonObject started = post("api/ingest/start", body("yyyy_mm_ymd", backup));
  EXPECT_FALSE(started["job_id"].toString().isEmpty());
  const QJsonObject status = waitForEnd();
  EXPECT_EQ(status["status"].toString(), "completed") << QJsonDocument(status).toJson().toStdString();
  EXPECT_FALSE(status["idle"].toBool());  // an ended job is told, not idle
  const QJsonObject summary = status["summary"].toObject();
  EXPECT_EQ(summary["total"].toInt(), 4);
  EXPECT_EQ(summary["primary_copied"].toInt(), 4);
  EXPECT_EQ(summary["backup_copied"].toInt(), 4);
  EXPECT_TRUE(summary["backup_fully_completed"].toBool());

  const std::map<QString, QByteArray> expected{
      {"2024/01/2024-01-08/A_0.JPG", cardFile("DCIM/100CANON/A_0.JPG")},
      {"2024/01/2024-01-08/A_1.JPG", cardFile("DCIM/100CANON/A_1.JPG")},
      {"2024/03/2024-03-15/B_0.JPG", cardFile("DCIM/101CANON/B_0.JPG")},
      {"2024/03/2024-03-15/B_1.JPG", cardFile("DCIM/101CANON/B_1.JPG")}};
  EXPECT_EQ(filesUnder(primary), expected);
  EXPECT_EQ(filesUnder(backup), expected);

  const QJsonObject after = status["post_ingest"].toObject();
  EXPECT_EQ(after["indexed_count"].toInt(), 4);
  EXPECT_EQ(after["committed_paths"].toArray().size(), 4);
  EXPECT_EQ(after["missing_gps_count"].toInt(), 4);
  auto st = service->db.reader().prepare("SELECT COUNT(*) FROM files WHERE path LIKE ?");
  st.bind(1, (primary + "/%").toStdString());
  ASSERT_TRUE(st.step());
  EXPECT_EQ(st.int64(0), 4);

  // A second run over the same card copies nothing.
  post("api/ingest/start", body("yyyy_mm_ymd", backup));
  const QJsonObject again = waitForEnd()["summary"].toObject();
  EXPECT_EQ(again["primary_skipped"].toInt(), 4);
  EXPECT_EQ(again["backup_skipped"].toInt(), 4);
  EXPECT_EQ(filesUnder(primary), expected);
}

// An old camera's card may name a file in bytes that are no UTF-8: its copy keeps those bytes,
// and the job, its status and its record carry on around the name.
TEST_F(IngestJobTest, AFileNamedInBytesThatAreNoUtf8IsCopiedAndTheJobCarriesOn) {
  writeCard(1);
  const QByteArray photo = fixtures::jpeg(40, 30, {.dateTimeOriginal = "2024:01:08 10:00:00"});
  const std::string odd = (card + "/DCIM/100CANON/").toStdString() + "IMG_\xff\xfe.JPG";
  {
    std::ofstream out(odd, std::ios::binary);
    out.write(photo.constData(), photo.size());
  }
  post("api/ingest/start", body("flat_ymd", backup));
  const QJsonObject status = waitForEnd();
  EXPECT_EQ(status["summary"].toObject()["total"].toInt(), 3) << QJsonDocument(status).toJson().toStdString();
  for (const QString& target : {primary, backup}) {
    std::ifstream in(target.toStdString() + "/2024-01-08/IMG_\xff\xfe.JPG", std::ios::binary);
    const std::string copied((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(QByteArray::fromStdString(copied), photo) << target.toStdString();
  }
  // The record of the run reads back, and the service still answers.
  startService();
  const HttpReply again = await(ServiceHttp::get(service->url("api/ingest/status"), 10s));
  EXPECT_EQ(again.status, 200);
}

TEST_F(IngestJobTest, TheFlatAndYearTemplatesLayTheFoldersOut) {
  writeCard(1);
  post("api/ingest/start", body("flat_ymd", ""));
  EXPECT_EQ(waitForEnd()["status"].toString(), "completed");
  EXPECT_TRUE(QFileInfo::exists(primary + "/2024-01-08/A_0.JPG"));
  EXPECT_TRUE(QFileInfo::exists(primary + "/2024-03-15/B_0.JPG"));
  primary = root + "/ByYear";
  post("api/ingest/start", body("yyyy_ymd", ""));
  EXPECT_EQ(waitForEnd()["status"].toString(), "completed");
  EXPECT_TRUE(QFileInfo::exists(primary + "/2024/2024-01-08/A_0.JPG"));
  EXPECT_TRUE(QFileInfo::exists(primary + "/2024/2024-03-15/B_0.JPG"));
}

TEST_F(IngestJobTest, AfterAKilledServiceTheResumeClearsLeftoversAndCopiesOnlyWhatIsMissing) {
  writeCard(3);
  post("api/ingest/start", body("flat_ymd", ""));
  EXPECT_EQ(waitForEnd()["status"].toString(), "completed");
  // As if the service died mid-copy: one file never placed, a hidden temporary left behind.
  const QString kept = primary + "/2024-01-08/A_0.JPG";
  struct stat before {};
  ASSERT_EQ(::stat(kept.toUtf8().constData(), &before), 0);
  ASSERT_TRUE(QFile::remove(primary + "/2024-03-15/B_2.JPG"));
  ASSERT_TRUE(fixtures::writeFile(primary + "/2024-03-15/.orvane-merge-abc123", "half"));
  startService();

  const QJsonObject resumed = post("api/ingest/resume", {{"job_id", ""}});
  EXPECT_FALSE(resumed["job_id"].toString().isEmpty());
  const QJsonObject status = waitForEnd();
  EXPECT_EQ(status["status"].toString(), "completed");
  EXPECT_EQ(status["summary"].toObject()["primary_copied"].toInt(), 1);
  EXPECT_EQ(status["summary"].toObject()["primary_skipped"].toInt(), 5);
  EXPECT_FALSE(QFileInfo::exists(primary + "/2024-03-15/.orvane-merge-abc123"));
  EXPECT_EQ(filesUnder(primary)["2024-03-15/B_2.JPG"], cardFile("DCIM/101CANON/B_2.JPG"));
  struct stat after {};
  ASSERT_EQ(::stat(kept.toUtf8().constData(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);  // never copied again
}

TEST_F(IngestJobTest, AStopEndsBetweenFilesAndKeepsWhatWasVerified) {
  writeCard(40);
  post("api/ingest/start", body("flat_ymd", backup));
  post("api/ingest/stop", {});
  const QJsonObject status = waitForEnd();
  const QString word = status["status"].toString();
  ASSERT_TRUE(word == "stopped" || word == "completed") << word.toStdString();
  // Whatever was placed is whole; no temporary remains under a final name.
  for (const auto& [name, bytes] : filesUnder(primary)) {
    EXPECT_FALSE(QFileInfo(name).fileName().startsWith('.')) << name.toStdString();
    const QString source = QFileInfo(name).fileName().startsWith('A') ? "DCIM/100CANON/" : "DCIM/101CANON/";
    EXPECT_EQ(bytes, cardFile(source + QFileInfo(name).fileName()));
  }
  post("api/ingest/resume", {{"job_id", status["job_id"].toString()}});
  const QJsonObject done = waitForEnd();
  EXPECT_EQ(done["status"].toString(), "completed");
  EXPECT_EQ(filesUnder(primary).size(), 80u);
  EXPECT_EQ(filesUnder(backup).size(), 80u);
}

TEST_F(IngestJobTest, ACardPulledMidCopyStopsTheJobNamesTheUnreadFilesAndPlacesNoneOfThem) {
  writeCard(20);
  const QString away = root + "/pulled";
  std::atomic<bool> pulled{false};
  // The card goes away while the first file's copy is being checked.
  orvane::FolderMerge::setSourceReadHookForTests([&](const std::string&) {
    if (!pulled.exchange(true)) {
      ASSERT_EQ(::rename(card.toUtf8().constData(), away.toUtf8().constData()), 0);
    }
  });
  post("api/ingest/start", body("flat_ymd", ""));
  const QJsonObject status = waitForEnd();
  orvane::FolderMerge::setSourceReadHookForTests({});
  ASSERT_TRUE(pulled);
  ASSERT_EQ(::rename(away.toUtf8().constData(), card.toUtf8().constData()), 0);  // put back

  EXPECT_EQ(status["status"].toString(), "failed");
  const QJsonObject summary = status["summary"].toObject();
  EXPECT_LT(summary["processed"].toInt(), summary["total"].toInt());  // the rest not tried
  const std::map<QString, QByteArray> placed = filesUnder(primary);
  std::set<QString> placedNames;
  for (const auto& [name, bytes] : placed) placedNames.insert(QFileInfo(name).fileName());
  const QJsonArray failures = status["failures"].toArray();
  ASSERT_FALSE(failures.isEmpty());
  EXPECT_EQ(summary["primary_failed"].toInt(), failures.size());
  for (const auto& f : failures) {
    const QString name = f.toObject()["file_name"].toString();
    EXPECT_TRUE(name.startsWith("A_") || name.startsWith("B_")) << name.toStdString();
    EXPECT_EQ(f.toObject()["primary_status"].toString(), "failed");
    EXPECT_EQ(f.toObject()["primary_error"].toString(), "无法读取源文件（储存卡可能已拔出），未复制。");
    EXPECT_FALSE(placedNames.count(name)) << name.toStdString();
  }
  for (const auto& [name, bytes] : placed) {
    const QString file = QFileInfo(name).fileName();
    EXPECT_FALSE(file.startsWith('.')) << name.toStdString();
    EXPECT_EQ(bytes, cardFile((file.startsWith('A') ? "DCIM/100CANON/" : "DCIM/101CANON/") + file));
  }

  // With the card back, the resume copies the rest.
  post("api/ingest/resume", {{"job_id", status["job_id"].toString()}});
  EXPECT_EQ(waitForEnd()["status"].toString(), "completed");
  EXPECT_EQ(filesUnder(primary).size(), 40u);
}

// A folder of the card that cannot be read (here: so deep that its path is longer than the
// system takes) is named as a failure and the ingest never says every file was verified: a
// photographer formats the card after "completed".
TEST_F(IngestJobTest, AFolderTheCardWillNotShowIsNamedAndTheIngestIsNotComplete) {
  writeCard(1);
  const std::string segment(200, 'd');
  int fd = ::open((card + "/DCIM").toUtf8().constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  std::vector<int> chain{fd};
  for (int depth = 0; depth < 24; ++depth) {
    ASSERT_EQ(::mkdirat(chain.back(), segment.c_str(), 0755), 0);
    chain.push_back(::openat(chain.back(), segment.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_GE(chain.back(), 0);
  }
  const QByteArray deep = fixtures::jpeg(30, 20, {.dateTimeOriginal = "2024:01:08 09:30:00"});
  const int photo = ::openat(chain.back(), "DEEP.JPG", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(photo, 0);
  ASSERT_EQ(::write(photo, deep.constData(), static_cast<size_t>(deep.size())), deep.size());
  ::close(photo);
  // Taken down from the bottom through the open folders: no path reaches that far.
  const auto takeDown = [&] {
    ::unlinkat(chain.back(), "DEEP.JPG", 0);
    for (size_t i = chain.size() - 1; i > 0; --i) {
      ::close(chain[i]);
      ::unlinkat(chain[i - 1], segment.c_str(), AT_REMOVEDIR);
    }
    ::close(chain[0]);
  };

  post("api/ingest/start", body("flat_ymd", backup));
  const QJsonObject status = waitForEnd();
  takeDown();
  EXPECT_EQ(status["status"].toString(), "partial_warning") << QJsonDocument(status).toJson().toStdString();
  const QJsonObject summary = status["summary"].toObject();
  EXPECT_EQ(summary["total"].toInt(), 3);
  EXPECT_EQ(summary["primary_copied"].toInt(), 2);
  EXPECT_EQ(summary["primary_failed"].toInt(), 1);
  EXPECT_FALSE(summary["backup_fully_completed"].toBool());
  const QJsonArray failures = status["failures"].toArray();
  ASSERT_EQ(failures.size(), 1);
  EXPECT_TRUE(failures[0].toObject()["file_name"].toString().startsWith("DCIM/" + QString::fromStdString(segment)));
  EXPECT_EQ(failures[0].toObject()["primary_error"].toString(), "储存卡上的这个文件或文件夹无法读取，未复制。");
}

TEST_F(IngestJobTest, AnOfflineBackupIsRefusedUnlessTheUserAllowedTheDegrade) {
  writeCard(1);
  const QString gone = root + "/media/Backup2/Photos";
  QJsonObject b = body("flat_ymd", gone);
  post("api/ingest/start", b);
  QJsonObject status = waitForEnd();
  EXPECT_EQ(status["status"].toString(), "failed");
  EXPECT_FALSE(QDir(primary).exists());
  b["allow_offline_backup_degrade"] = true;
  post("api/ingest/start", b);
  status = waitForEnd();
  EXPECT_EQ(status["status"].toString(), "partial_warning");
  EXPECT_EQ(status["summary"].toObject()["backup_offline"].toInt(), 2);
  EXPECT_EQ(status["summary"].toObject()["primary_copied"].toInt(), 2);

  // The bare mount point of a drive that is away is a folder too; nothing is written into it.
  const QString bare = root + "/media/Backup3";
  ASSERT_TRUE(QDir().mkpath(bare));
  b = body("flat_ymd", bare);
  post("api/ingest/start", b);
  EXPECT_EQ(waitForEnd()["status"].toString(), "failed");
  EXPECT_TRUE(QDir(bare).isEmpty());
}

}  // namespace
