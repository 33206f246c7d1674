#include "base/Volumes.h"
#include "ingest/IngestPlan.h"

#include "core/ServiceHttp.h"

#include "EventLoop.h"
#include "InProcessService.h"
#include "MediaFixtures.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/mount.h>

namespace {

using namespace std::chrono_literals;

// A card folder of three photos (two with a capture date, one without), and a primary
// archive that already holds one of them and a different file under another's name.
class IngestPlanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp.isValid());
    root = tmp.path();
    card = root + "/cards/EOS_DIGITAL";
    primary = root + "/Archive";
    a = fixtures::jpeg(40, 30, {.dateTimeOriginal = "2024:01:08 09:30:00"});
    ASSERT_TRUE(fixtures::writeFile(card + "/DCIM/100CANON/a.jpg", a));
    ASSERT_TRUE(fixtures::writeFile(card + "/DCIM/100CANON/b.jpg", fixtures::jpeg(42, 30)));
    ASSERT_TRUE(fixtures::writeFile(card + "/DCIM/100CANON/c.jpg", fixtures::jpeg(44, 30, {.dateTimeOriginal = "2024:03:15 16:10:00"})));
    ASSERT_TRUE(fixtures::writeFile(card + "/DCIM/.hidden.jpg", a));
    ASSERT_TRUE(fixtures::writeFile(primary + "/2024/01/2024-01-08/a.jpg", a));
    ASSERT_TRUE(fixtures::writeFile(primary + "/2024/03/2024-03-15/c.jpg", fixtures::jpeg(50, 50)));
    orvane::Volumes::setSources({.mountInfo = (root + "/mountinfo").toStdString(),
                                 .userFolders = {(root + "/media/").toStdString()}});
    ASSERT_TRUE(QDir().mkpath(root + "/service"));
    service = std::make_unique<InProcessService>(root + "/service");
    ASSERT_TRUE(service->start());
  }
  void TearDown() override {
    service.reset();
    orvane::Volumes::setSources({});
  }
  HttpReply plan(const QString& templ, const QString& backup = {}, const QString& target = {}) {
    const QJsonObject body{{"source_path", card},
                           {"primary_target", target.isEmpty() ? primary : target},
                           {"backup_target", backup},
                           {"template", templ},
                           {"allow_offline_backup_degrade", true}};
    return await(ServiceHttp::postJson(service->url("api/ingest/plan"), body, 30s));
  }

  QTemporaryDir tmp;
  QString root, card, primary;
  QByteArray a;
  std::unique_ptr<InProcessService> service;
};

TEST_F(IngestPlanTest, PlanCountsFilesFallbacksSkipsRenamesAndAnOfflineBackup) {
  const HttpReply reply = plan("yyyy_mm_ymd", root + "/media/Backup2/Photos");
  ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
  const QJsonObject p = QJsonDocument::fromJson(reply.body).object();
  EXPECT_EQ(p.size(), 19);
  EXPECT_EQ(p["total_files"].toInt(), 3);
  EXPECT_EQ(p["date_fallback_count"].toInt(), 1);
  EXPECT_EQ(p["primary_skip_count"].toInt(), 1);
  EXPECT_EQ(p["conflict_rename_count"].toInt(), 1);
  EXPECT_EQ(p["primary_need_bytes"].toInteger(), QFileInfo(card + "/DCIM/100CANON/b.jpg").size() +
                                                     QFileInfo(card + "/DCIM/100CANON/c.jpg").size());
  EXPECT_TRUE(p["primary_space_ok"].toBool());
  EXPECT_TRUE(p["backup_configured"].toBool());
  EXPECT_TRUE(p["backup_offline"].toBool());
  EXPECT_FALSE(p["backup_available"].toBool());
  EXPECT_FALSE(p["backup_reason"].toString().isEmpty());
  EXPECT_EQ(p["template"].toString(), "yyyy_mm_ymd");
  // Nothing was made.
  EXPECT_FALSE(QDir(primary + "/2024/01/2024-01-08").exists("b.jpg"));
  EXPECT_EQ(QDir(primary + "/2024/03/2024-03-15").entryList(QDir::Files), QStringList{"c.jpg"});

  // Under the flat template the archive holds none of them.
  const QJsonObject flat = QJsonDocument::fromJson(plan("flat_ymd").body).object();
  EXPECT_EQ(flat["primary_skip_count"].toInt(), 0);
  EXPECT_EQ(flat["conflict_rename_count"].toInt(), 0);
  EXPECT_FALSE(flat["backup_configured"].toBool());
  EXPECT_EQ(flat["backup_reason"].toString(), "未设置备份目标");
}

TEST_F(IngestPlanTest, RequestsThatCannotBeServedAreRefusedWithTheirReason) {
  const struct {
    QString templ, backup, target;
    const char* reason;
  } cases[] = {
      {"by_camera", "", "", "未知的目录模板"},
      {"flat_ymd", "", card + "/Archive", "不能在源卡里"},
      {"flat_ymd", primary, "", "不能是同一个文件夹"},
      {"flat_ymd", "", "Archive", "主目标应为绝对路径"},
      {"flat_ymd", "", primary + "/../x", "主目标不能含有“..”"},
      {"flat_ymd", "", primary + QChar(0) + "x", "主目标不能含有空字符"},
      {"flat_ymd", primary + "/B" + QChar(0), "", "备份目标不能含有空字符"},
      // Copies land only in the user's places: not elsewhere on the system, not in the service's
      // own folder, not in the Trash.
      {"flat_ymd", "", "/etc/orvane-ingest", "不在个人文件夹"},
      {"flat_ymd", "", root + "/service/core/copies", "不在个人文件夹"},
      {"flat_ymd", "", qEnvironmentVariable("XDG_DATA_HOME") + "/Trash/files/copies", "不在个人文件夹"},
  };
  for (const auto& c : cases) {
    const HttpReply reply = plan(c.templ, c.backup, c.target);
    EXPECT_EQ(reply.status, 400) << c.reason;
    EXPECT_TRUE(reply.detail().value_or("").contains(QString::fromUtf8(c.reason))) << reply.body.toStdString();
  }
}

// Two destinations on one disk must fit together: each alone fits on a small disk, both do not.
TEST_F(IngestPlanTest, DestinationsOnOneDiskMustFitTogether) {
  const QString disk = root + "/disk";
  ASSERT_TRUE(QDir().mkpath(disk));
  if (::mount("tmpfs", disk.toUtf8().constData(), "tmpfs", 0, "size=1m") != 0) GTEST_SKIP() << "no tmpfs here";
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(fixtures::writeFile(card + QStringLiteral("/DCIM/100CANON/big%1.jpg").arg(i),
                                    fixtures::jpeg(40 + i, 30) + QByteArray(200000, char('a' + i))));
  }
  const QJsonObject alone = QJsonDocument::fromJson(plan("flat_ymd", {}, disk + "/A").body).object();
  const QJsonObject both = QJsonDocument::fromJson(plan("flat_ymd", disk + "/B", disk + "/A").body).object();
  ::umount2(disk.toUtf8().constData(), MNT_DETACH);
  EXPECT_TRUE(alone["primary_space_ok"].toBool()) << QJsonDocument(alone).toJson().toStdString();
  EXPECT_FALSE(both["primary_space_ok"].toBool()) << QJsonDocument(both).toJson().toStdString();
  EXPECT_FALSE(both["backup_space_ok"].toBool());
  EXPECT_EQ(both["backup_reason"].toString(), "备份目标空间不足。");
}

TEST(IngestPlannerTest, DateFoldersOfTheThreeTemplates) {
  EXPECT_EQ(orvane::IngestPlanner::dateFolder("flat_ymd", "2024-01-08"), "2024-01-08");
  EXPECT_EQ(orvane::IngestPlanner::dateFolder("yyyy_ymd", "2024-01-08"), "2024/2024-01-08");
  EXPECT_EQ(orvane::IngestPlanner::dateFolder("yyyy_mm_ymd", "2024-01-08"), "2024/01/2024-01-08");
}

TEST(IngestPlannerTest, ClashingNamesWithinOnePlanAreNumbered) {
  QTemporaryDir tmp;
  ASSERT_TRUE(fixtures::writeFile(tmp.path() + "/card/A/IMG_1.JPG", fixtures::jpeg(10, 10)));
  ASSERT_TRUE(fixtures::writeFile(tmp.path() + "/card/B/IMG_1.JPG", fixtures::jpeg(12, 10)));
  auto items = orvane::IngestPlanner::walk((tmp.path() + "/card").toStdString()).items;
  ASSERT_EQ(items.size(), 2u);
  for (auto& item : items) item.date = "2024-05-20";
  const auto plan = orvane::IngestPlanner::plan(items, (tmp.path() + "/out").toStdString(), "flat_ymd");
  ASSERT_EQ(plan.targets.size(), 2u);
  EXPECT_EQ(*plan.targets[0], (tmp.path() + "/out/2024-05-20/IMG_1.JPG").toStdString());
  EXPECT_EQ(*plan.targets[1], (tmp.path() + "/out/2024-05-20/IMG_1 (2).JPG").toStdString());
  EXPECT_EQ(plan.conflictRenameCount, 1);
}

}  // namespace
