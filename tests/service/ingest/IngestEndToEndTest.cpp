#include "core/Paths.h"
#include "core/ServiceHttp.h"

#include "CoreServiceProcess.h"
#include "EventLoop.h"
#include "MediaFixtures.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <gtest/gtest.h>

#include <csignal>
#include <map>

#include <sys/stat.h>

namespace {

using namespace std::chrono_literals;

// Card ingests through a real service: what it tells of a job that ended, what a resume
// writes, and what it says after being killed in the middle of a copy.
class IngestEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QDir(service->dataDir()).removeRecursively();
    base = Paths::home() + "/IngestEndToEnd";
    QDir(base).removeRecursively();
    card = base + "/Card/EOS_DIGITAL";
    primary = base + "/Pictures/Import";
    backup = base + "/Pictures/Mirror";
    ASSERT_TRUE(service->start()) << service->output().toStdString();
  }
  void TearDown() override { QDir(base).removeRecursively(); }

  // Photos of their own sizes (`padding` bytes more each), taken a minute apart.
  void writeCard(int count, int padding = 0) {
    for (int i = 0; i < count; ++i) {
      const QString time = QStringLiteral("2024:05:02 %1:%2:00").arg(8 + i / 60, 2, 10, QLatin1Char('0')).arg(i % 60, 2, 10, QLatin1Char('0'));
      ASSERT_TRUE(fixtures::writeFile(card + QStringLiteral("/DCIM/100EOS/IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0')),
                                      fixtures::jpeg(40 + i % 50, 30 + i / 50, {.dateTimeOriginal = time, .model = "EOS R5"}) +
                                          QByteArray(padding, char('a' + i % 26))));
    }
  }
  QJsonObject body(const QString& backupTarget, bool degrade = false) const {
    return {{"source_path", card}, {"primary_target", primary}, {"backup_target", backupTarget},
            {"template", "flat_ymd"}, {"allow_offline_backup_degrade", degrade}};
  }
  QJsonObject post(const QString& path, const QJsonObject& b) {
    const HttpReply reply = await(ServiceHttp::postJson(ServiceHttp::endpoint(service->baseUrl(), path), b, 60s));
    EXPECT_EQ(reply.status, 200) << path.toStdString() << reply.body.toStdString();
    return QJsonDocument::fromJson(reply.body).object();
  }
  QJsonObject get(const QString& path) {
    const HttpReply reply = await(ServiceHttp::get(ServiceHttp::endpoint(service->baseUrl(), path), 10s));
    EXPECT_EQ(reply.status, 200) << path.toStdString() << reply.body.toStdString();
    return QJsonDocument::fromJson(reply.body).object();
  }
  QJsonObject waitForEnd() {
    QJsonObject status;
    EXPECT_TRUE(runUntil([&] {
      status = get("api/ingest/status");
      return status.value("status").toString() != "running";
    }, 120s));
    return status;
  }
  // Bytes the service has handed to write() so far.
  qint64 bytesWritten() const {
    QFile io(QStringLiteral("/proc/%1/io").arg(service->processId()));
    if (!io.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : io.readAll().split('\n')) {
      if (line.startsWith("wchar:")) return line.mid(6).trimmed().toLongLong();
    }
    return -1;
  }
  // Final name → inode of every copy under a folder.
  static std::map<QString, ino_t> copiesUnder(const QString& folder) {
    std::map<QString, ino_t> copies;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = it.next();
      struct stat st {};
      if (::stat(path.toUtf8().constData(), &st) == 0) copies[path] = st.st_ino;
    }
    return copies;
  }

  std::unique_ptr<CoreServiceProcess> service = std::make_unique<CoreServiceProcess>();
  QString base, card, primary, backup;
};

TEST_F(IngestEndToEndTest, AFinishedIngestIsToldWithItsReasonItsBurstAndWhatToHandOn) {
  // A five-frame burst a fifth of a second apart, and two photos on their own.
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(fixtures::writeJpeg(card + QStringLiteral("/DCIM/100EOS/BURST_%1.JPG").arg(i), 96 + i, 64,
                                    {.dateTimeOriginal = "2024:05:01 10:00:00", .model = "EOS R5",
                                     .subSecTimeOriginal = QString::number(i * 2)}));
  }
  ASSERT_TRUE(fixtures::writeJpeg(card + "/DCIM/100EOS/LONE_1.JPG", 90, 60, {.dateTimeOriginal = "2024:05:01 12:00:00", .model = "EOS R5"}));
  ASSERT_TRUE(fixtures::writeJpeg(card + "/DCIM/100EOS/LONE_2.JPG", 91, 60, {.dateTimeOriginal = "2024:05:02 09:00:00", .model = "EOS R5"}));

  post("api/ingest/start", body(backup));
  const QJsonObject status = waitForEnd();
  EXPECT_EQ(status.value("status").toString(), "completed");
  // A job that ended is no idle service: the sheet shows its panel and hand-offs.
  EXPECT_FALSE(status.value("idle").toBool(true));
  EXPECT_FALSE(status.value("message").toString().isEmpty());
  EXPECT_EQ(get("api/ingest/cards").value("status").toObject().value("job_id"), status.value("job_id"));

  const QJsonObject after = status.value("post_ingest").toObject();
  EXPECT_EQ(after.value("indexed_count").toInt(), 7);
  EXPECT_EQ(after.value("committed_paths").toArray().size(), 7);
  EXPECT_EQ(after.value("burst_groups_count").toInt(), 1);
  QSet<QString> burst;
  for (const auto& path : after.value("burst_paths").toArray()) burst << path.toString();
  QSet<QString> expected;
  for (int i = 0; i < 5; ++i) expected << primary + QStringLiteral("/2024-05-01/BURST_%1.JPG").arg(i);
  EXPECT_EQ(burst, expected);

  // The bursts workspace finds the same group in the same files.
  QJsonObject bursts;
  ASSERT_TRUE(runUntil([&] {
    bursts = get("api/bursts");
    return !bursts.contains("measuring");
  }, 60s));
  QList<QSet<QString>> groups;
  for (const auto& group : bursts.value("burst_groups").toArray()) {
    QSet<QString> frames;
    for (const auto& frame : group.toArray()) frames << frame.toObject().value("file_path").toString();
    groups << frames;
  }
  EXPECT_TRUE(groups.contains(expected)) << QJsonDocument(bursts).toJson().toStdString();
}

TEST_F(IngestEndToEndTest, AResumeOverAFinishedIngestWritesNoCopyAgain) {
  constexpr int kFiles = 20;
  constexpr int kPadding = 200000;
  writeCard(kFiles, kPadding);
  post("api/ingest/start", body(backup));
  ASSERT_EQ(waitForEnd().value("status").toString(), "completed");
  const auto before = copiesUnder(base + "/Pictures");

  const qint64 written = bytesWritten();
  ASSERT_GE(written, 0);
  post("api/ingest/resume", {{"job_id", ""}});
  const QJsonObject status = waitForEnd();
  EXPECT_EQ(status.value("status").toString(), "completed");
  const QJsonObject summary = status.value("summary").toObject();
  EXPECT_EQ(summary.value("primary_skipped").toInt(), kFiles);
  EXPECT_EQ(summary.value("backup_skipped").toInt(), kFiles);
  // The copies already there were read, not written again: far less than one card's bytes.
  EXPECT_LT(bytesWritten() - written, qint64(kFiles) * kPadding / 4);
  EXPECT_EQ(copiesUnder(base + "/Pictures"), before);
  // Every copy of the card is still the ingest's to hand on.
  EXPECT_EQ(status.value("post_ingest").toObject().value("indexed_count").toInt(), kFiles);
}

TEST_F(IngestEndToEndTest, AKilledIngestIsToldAsOneToResumeAndTheResumeIndexesEveryCopy) {
  constexpr int kFiles = 150;
  writeCard(kFiles, 60000);
  post("api/ingest/start", body(backup));
  // Killed once the copy is under way, before it is over.
  QJsonObject seen;
  ASSERT_TRUE(runUntil([&] {
    seen = get("api/ingest/status");
    return seen.value("summary").toObject().value("processed").toInt() >= 3;
  }, 60s));
  ASSERT_LT(seen.value("summary").toObject().value("processed").toInt(), kFiles);
  ::kill(static_cast<pid_t>(service->processId()), SIGKILL);
  ASSERT_TRUE(service->waitForStopped(5000));
  service = std::make_unique<CoreServiceProcess>();
  ASSERT_TRUE(service->start()) << service->output().toStdString();

  // Back, the service tells of the cut run as one stopped there, with why, to be resumed.
  const QJsonObject told = get("api/ingest/status");
  EXPECT_FALSE(told.value("idle").toBool(true));
  EXPECT_EQ(told.value("status").toString(), "stopped");
  EXPECT_TRUE(told.value("message").toString().contains("没有完成")) << told.value("message").toString().toStdString();
  EXPECT_EQ(told.value("primary_target").toString(), primary);
  EXPECT_EQ(get("api/ingest/cards").value("status").toObject().value("status").toString(), "stopped");
  const auto placed = copiesUnder(primary);
  ASSERT_FALSE(placed.empty());

  post("api/ingest/resume", {{"job_id", told.value("job_id").toString()}});
  const QJsonObject status = waitForEnd();
  EXPECT_EQ(status.value("status").toString(), "completed");
  // Every verified copy of the card is indexed and handed on, the killed run's too, and
  // none of those was written again.
  const QJsonObject after = status.value("post_ingest").toObject();
  EXPECT_EQ(after.value("indexed_count").toInt(), kFiles);
  EXPECT_EQ(after.value("committed_paths").toArray().size(), kFiles);
  const auto now = copiesUnder(primary);
  EXPECT_EQ(now.size(), size_t(kFiles));
  for (const auto& [path, inode] : placed) EXPECT_EQ(now.at(path), inode) << path.toStdString();
}

TEST_F(IngestEndToEndTest, ARefusalBeforeCopyingSaysWhyAndCountsTheCard) {
  writeCard(3);
  // A backup on a user volume that is not mounted, without leave to go on without it.
  const QString away = "/media/OrvaneTestDriveAway/Photos";
  ASSERT_FALSE(QFileInfo::exists("/media/OrvaneTestDriveAway"));
  post("api/ingest/start", body(away));
  const QJsonObject status = waitForEnd();
  EXPECT_EQ(status.value("status").toString(), "failed");
  EXPECT_FALSE(status.value("idle").toBool(true));
  EXPECT_TRUE(status.value("message").toString().contains("备份盘未连接")) << status.value("message").toString().toStdString();
  const QJsonObject summary = status.value("summary").toObject();
  EXPECT_EQ(summary.value("total").toInt(), 3);
  EXPECT_EQ(summary.value("processed").toInt(), 0);
  EXPECT_EQ(summary.value("primary_pending").toInt(), 3);
  EXPECT_FALSE(QDir(primary).exists());
}

}  // namespace
