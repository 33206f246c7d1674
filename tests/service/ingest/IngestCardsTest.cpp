#include "base/Volumes.h"
#include "ingest/CameraCards.h"

#include "core/ServiceHttp.h"

#include "EventLoop.h"
#include "InProcessService.h"
#include "MediaFixtures.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// The cards route over a mount table of the test's own: a removable card on USB with a
// "dcim" folder, and a fixed ext4 disk; plus a folder in the card root taken for a card.
class IngestCardsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp.isValid());
    root = tmp.path();
    const QString disk = root + "/sys/devices/pci0000:00/usb1/1-1/block/sdc";
    ASSERT_TRUE(QDir().mkpath(disk + "/sdc1"));
    ASSERT_TRUE(fixtures::writeFile(disk + "/removable", "1\n"));
    ASSERT_TRUE(fixtures::writeFile(disk + "/sdc1/partition", "1\n"));
    ASSERT_TRUE(QDir().mkpath(root + "/sys/dev/block"));
    ASSERT_TRUE(QFile::link(disk + "/sdc1", root + "/sys/dev/block/8:33"));
    ASSERT_TRUE(fixtures::writeJpeg(root + "/media/CARD/dcim/100CANON/IMG_1.JPG", 16, 16));
    ASSERT_TRUE(fixtures::writeJpeg(root + "/media/CARD/dcim/100CANON/IMG_2.JPG", 16, 16));
    ASSERT_TRUE(fixtures::writeFile(root + "/media/CARD/dcim/100CANON/notes.txt", "x"));
    ASSERT_TRUE(fixtures::writeJpeg(root + "/media/Archive/DCIM/a.jpg", 16, 16));
    ASSERT_TRUE(fixtures::writeJpeg(root + "/cards/EOS_DIGITAL/x.jpg", 16, 16));
    const QByteArray table = "28 1 254:0 / / rw - ext4 /dev/vda rw\n"
                             "90 28 8:33 / " + root.toUtf8() + "/media/CARD rw - vfat /dev/fake-sdc1 rw\n"
                             "91 28 254:16 / " + root.toUtf8() + "/media/Archive rw - ext4 /dev/fake-vdb rw\n";
    ASSERT_TRUE(fixtures::writeFile(root + "/mountinfo", table));
    orvane::Volumes::setSources({.mountInfo = (root + "/mountinfo").toStdString(),
                                 .sysDevBlock = (root + "/sys/dev/block").toStdString(),
                                 .byUuid = (root + "/by-uuid").toStdString(),
                                 .userFolders = {(root + "/media/").toStdString()}});
    qputenv(orvane::CameraCards::kCardRootVariable, (root + "/cards").toUtf8());
    ASSERT_TRUE(QDir().mkpath(root + "/service"));
    service = std::make_unique<InProcessService>(root + "/service");
    ASSERT_TRUE(service->start());
  }
  void TearDown() override {
    service.reset();
    qunsetenv(orvane::CameraCards::kCardRootVariable);
    orvane::Volumes::setSources({});
  }

  QTemporaryDir tmp;
  QString root;
  std::unique_ptr<InProcessService> service;
};

TEST_F(IngestCardsTest, ListsMountedVolumesAndTellsCameraCardsApart) {
  const HttpReply reply = await(ServiceHttp::get(service->url("api/ingest/cards"), 10s));
  ASSERT_EQ(reply.status, 200);
  std::map<QString, QJsonObject> cards;
  for (const auto& c : QJsonDocument::fromJson(reply.body).object()["cards"].toArray()) {
    cards[c.toObject()["name"].toString()] = c.toObject();
  }
  ASSERT_EQ(cards.size(), 3u);

  const QJsonObject card = cards["CARD"];
  EXPECT_EQ(card["mount_path"].toString(), root + "/media/CARD");
  EXPECT_TRUE(card["removable"].toBool());
  EXPECT_EQ(card["bus"].toString(), "USB");
  EXPECT_TRUE(card["has_dcim"].toBool());  // "dcim" in lower case
  EXPECT_TRUE(card["is_camera_card"].toBool());
  EXPECT_EQ(card["media_count_hint"].toInt(), 2);
  EXPECT_GT(card["total_bytes"].toInteger(), 0);

  // A fixed disk with a DCIM folder is a disk, not a card.
  const QJsonObject archive = cards["Archive"];
  EXPECT_TRUE(archive["has_dcim"].toBool());
  EXPECT_FALSE(archive["is_camera_card"].toBool());
  EXPECT_FALSE(archive["removable"].toBool());

  // A folder of the card root, named as a camera names its cards.
  const QJsonObject eos = cards["EOS_DIGITAL"];
  EXPECT_FALSE(eos["has_dcim"].toBool());
  EXPECT_TRUE(eos["is_camera_card"].toBool());
  EXPECT_EQ(eos["media_count_hint"].toInt(), 1);
}

TEST(CameraCardsTest, CameraNames) {
  for (const char* name : {"EOS_DIGITAL", "NIKON D850", "LUMIX", "Untitled_Sony", "SONY"}) {
    orvane::Volume v;
    v.name = name;
    EXPECT_EQ(orvane::CameraCards::isCameraCard(v, false), std::string(name) != "Untitled_Sony") << name;
  }
  orvane::Volume sd;
  sd.name = "NO NAME";
  sd.bus = "SD 卡";
  EXPECT_TRUE(orvane::CameraCards::isCameraCard(sd, true));
  EXPECT_FALSE(orvane::CameraCards::isCameraCard(sd, false));
}

}  // namespace
