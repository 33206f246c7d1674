#include "CoreServiceProcess.h"
#include "DngWriter.h"
#include "EventLoop.h"
#include "InProcessService.h"
#include "MediaFixtures.h"
#include "core/ServiceHttp.h"
#include "index/Database.h"
#include "thumbnails/ThumbnailRoutes.h"

#include <httplib.h>

#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

class ThumbnailRoutesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(service_.start()) << service_.output().toStdString();
    ASSERT_TRUE(QDir().mkpath(library()) && QDir().mkpath(outside()));
    orvane::Database db((service_.dataDir() + "/index.sqlite").toStdString());
    db.write([&](orvane::Connection& c) {
      c.prepare("INSERT INTO roots (root_path, added_at, updated_at) VALUES (?1, 0, 0)").bind(1, library().toStdString()).run();
      // An indexed file outside the roots, a photo of the library, and an entry a watcher
      // once took in through a folder link.
      for (const QString& path : {outside() + "/indexed.jpg", library() + "/photo.jpg", library() + "/linkdir/secret.jpg"}) {
        c.prepare("INSERT INTO files (path, name, ext, dir, group_key, size, mtime, stack_id, indexed_at) "
                  "VALUES (?1, 'x.jpg', 'jpg', ?2, ?1, 1, 0, 's', 0)")
            .bind(1, path.toStdString())
            .bind(2, QFileInfo(path).path().toStdString())
            .run();
      }
    });
  }

  // An open keep-alive connection holds the service's shutdown for seconds.
  void TearDown() override { ServiceHttp::network().clearConnectionCache(); }

  QString library() const { return dir_.filePath(QStringLiteral("library")); }
  QString outside() const { return dir_.filePath(QStringLiteral("outside")); }

  static void writePhoto(const QString& path, QColor colour, QSize size = {600, 400}) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    ASSERT_TRUE(image.save(path, "JPEG")) << path.toStdString();
  }

  HttpReply thumbnail(const ServiceHttp::Query& query) {
    return await(ServiceHttp::get(ServiceHttp::endpoint(service_.baseUrl(), QStringLiteral("api/thumbnail"), query), 20s));
  }

  QTemporaryDir dir_;
  CoreServiceProcess service_;
};

TEST_F(ThumbnailRoutesTest, ServesRenderedPicturesOfLibraryFilesOnly) {
  writePhoto(library() + "/photo.jpg", Qt::red);
  writePhoto(outside() + "/secret.jpg", Qt::green);
  writePhoto(outside() + "/indexed.jpg", Qt::blue);
  QFile notes(library() + "/notes.txt");
  ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
  notes.write("private words\n");
  notes.close();
  ASSERT_TRUE(QFile::link(outside() + "/secret.jpg", library() + "/link.jpg"));
  // A folder link whose ".." leads outside, beside a photo of the library's name.
  ASSERT_TRUE(QDir().mkpath(outside() + "/deep"));
  writePhoto(outside() + "/deep/secret.jpg", Qt::green);
  writePhoto(outside() + "/photo.jpg", Qt::green);
  ASSERT_TRUE(QFile::link(outside() + "/deep", library() + "/linkdir"));

  struct Case {
    QString path;
    QString size;  // empty: no "size" item
    int status;
    int longerEdge = 0;
  };
  const Case cases[] = {
      {library() + "/photo.jpg", "200", 200, 200},
      {library() + "/photo.jpg", "", 200, 480},
      {library() + "/photo.jpg", "5000", 200, 600},
      {outside() + "/indexed.jpg", "100", 200, 100},
      {library() + "/missing.jpg", "100", 404},
      {library() + "/notes.txt", "100", 415},
      {outside() + "/secret.jpg", "100", 403},
      {library() + "/../outside/secret.jpg", "100", 400},
      {library() + "/link.jpg", "100", 403},
      {library() + "/linkdir/../photo.jpg", "100", 400},
      {library() + QStringLiteral("/link.jpg%1/../photo.jpg").arg(QChar(0)), "100", 400},
      {library() + "/linkdir/secret.jpg", "100", 403},
      {"/etc/passwd", "100", 403},
      {"photo.jpg", "100", 400},
      {library() + "/photo.jpg", "0", 400},
      {library() + "/photo.jpg", "-3", 400},
      {library() + "/photo.jpg", "big", 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE((c.path + " size " + c.size).toStdString());
    ServiceHttp::Query query = {{"path", c.path}};
    if (!c.size.isEmpty()) query.append({"size", c.size});
    const HttpReply reply = thumbnail(query);
    EXPECT_EQ(reply.status, c.status) << reply.body.toStdString();
    EXPECT_FALSE(reply.body.contains("private words"));
    EXPECT_FALSE(reply.body.contains("root:"));
    if (c.status == 200) {
      const QImage image = QImage::fromData(reply.body, "JPEG");
      EXPECT_EQ(std::max(image.width(), image.height()), c.longerEdge);
      EXPECT_LT(image.pixelColor(image.width() / 2, image.height() / 2).green(), 128) << "a file outside the library";
    }
  }
}

// FFmpeg and the codecs it brings are not loaded before the first video needs them: they were
// a third of the libraries every launch loaded before the service could answer.
TEST_F(ThumbnailRoutesTest, VideosLoadFfmpegWhenTheFirstOneIsRendered) {
  const auto loaded = [&] {
    QFile maps(QStringLiteral("/proc/%1/maps").arg(service_.processId()));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libavformat");
  };
  writePhoto(library() + "/photo.jpg", Qt::red);
  ASSERT_EQ(thumbnail({{"path", library() + "/photo.jpg"}, {"size", "64"}}).status, 200);
  EXPECT_FALSE(loaded());

  ASSERT_TRUE(fixtures::writeVideo(library() + "/clip.mp4", 1.0, 160, 120));
  const HttpReply reply = thumbnail({{"path", library() + "/clip.mp4"}, {"size", "64"}});
  ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
  const QImage picture = QImage::fromData(reply.body);
  EXPECT_EQ(picture.width(), 64);
  EXPECT_EQ(picture.height(), 48);
  EXPECT_TRUE(loaded());
}

TEST_F(ThumbnailRoutesTest, RawfixDevelopsTheSensorDataAndIsCachedApart) {
  writePhoto(library() + "/photo.jpg", Qt::red);
  EXPECT_EQ(thumbnail({{"path", library() + "/photo.jpg"}, {"size", "2400"}, {"rawfix", "2"}}).status, 200);

  // A RAW whose camera preview (red, 60 × 40) is smaller than asked, over a grey sensor.
  QImage preview(60, 40, QImage::Format_RGB888);
  preview.fill(Qt::red);
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) && preview.save(&buffer, "JPEG", 95));
  const QString raw = library() + "/shot.dng";
  ASSERT_TRUE(fixtures::writeDng(raw.toStdString(), 320, 240, 1, jpeg.toStdString(), 60, 40));
  const auto picture = [&](const ServiceHttp::Query& query) {
    const HttpReply reply = thumbnail(query);
    EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
    return QImage::fromData(reply.body, "JPEG");
  };
  for (int round = 0; round < 2; ++round) {
    const QImage camera = picture({{"path", raw}, {"size", "200"}});
    EXPECT_EQ(camera.width(), 60);
    EXPECT_GT(camera.pixelColor(30, 20).red(), 200);
    const QImage developed = picture({{"path", raw}, {"size", "200"}, {"rawfix", "2"}});
    EXPECT_EQ(developed.width(), 160);  // the sensor at half size
    const QColor grey = developed.pixelColor(80, 60);
    EXPECT_LT(std::abs(grey.red() - grey.green()), 20);
  }
}

TEST_F(ThumbnailRoutesTest, AnyCharacterOfAFileNameArrivesIntact) {
  const QStringList names = {"a+b.jpg", "a&size=9.jpg", "#1.jpg", "100%.jpg", "%41.jpg", "with space.jpg",
                             "中文 照片.jpg", "mixed +&#%?= 名字.jpg"};
  for (const QString& name : names) {
    SCOPED_TRACE(name.toStdString());
    const QString path = library() + "/" + name;
    writePhoto(path, Qt::red, {300, 200});
    const HttpReply reply = thumbnail({{"path", path}, {"size", "150"}});
    ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
    EXPECT_EQ(QImage::fromData(reply.body, "JPEG").width(), 150);
  }
}

TEST_F(ThumbnailRoutesTest, FileChangedOrReplacedInPlaceIsRenderedAgain) {
  const QString path = library() + "/edited.jpg";
  const QDateTime taken = QDateTime::currentDateTime().addSecs(-3600);
  // Writes a photo of one colour, padded to one length after its end marker, taken at one time.
  const auto writeAs = [&](QColor colour, QDateTime modified) {
    writePhoto(path, colour);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite | QIODevice::Append));
    file.write(QByteArray(20000 - file.size(), '\0'));
    ASSERT_TRUE(file.flush());
    ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
  };
  const auto colourOf = [&] {
    return QImage::fromData(thumbnail({{"path", path}, {"size", "100"}}).body, "JPEG").pixelColor(50, 30);
  };
  writeAs(Qt::red, taken);
  EXPECT_GT(colourOf().red(), 200);

  writeAs(Qt::blue, QDateTime::currentDateTime().addSecs(5));
  EXPECT_GT(colourOf().blue(), 200);

  // A replacement of the same length that keeps the old modification time.
  writeAs(Qt::green, taken);
  EXPECT_GT(colourOf().green(), 200);
}

// Holds the renders of either lane on their renderers until released: what a test looks at
// while renders are under way, however fast or loaded the machine.
struct RenderGate {
  std::mutex mutex;
  std::condition_variable changed;
  bool holdLarge = false, holdCommon = false;
  int heldLarge = 0, heldCommon = 0;

  void pass(bool largeLane) {
    std::unique_lock lock(mutex);
    bool& hold = largeLane ? holdLarge : holdCommon;
    int& held = largeLane ? heldLarge : heldCommon;
    if (!hold) return;
    ++held;
    changed.notify_all();
    changed.wait(lock, [&] { return !hold; });
    --held;
  }
  // Until `count` renders of the lane are held; false when they never are.
  bool awaitHeld(bool largeLane, int count) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 60s, [&] { return (largeLane ? heldLarge : heldCommon) >= count; });
  }
  void release() {
    const std::lock_guard lock(mutex);
    holdLarge = holdCommon = false;
    changed.notify_all();
  }
};

// The service's routes in this process over a library root, its renders passing a gate.
class ThumbnailLanesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(service.start());
    ASSERT_TRUE(QDir().mkpath(library));
    service.db.write([&](orvane::Connection& c) {
      c.prepare("INSERT INTO roots (root_path, added_at, updated_at) VALUES (?1, 0, 0)").bind(1, library.toStdString()).run();
    });
    orvane::setRenderHookForTests([gate = gate](bool largeLane) { gate->pass(largeLane); });
  }
  void TearDown() override {
    gate->release();
    for (auto& asker : askers) asker.join();
    orvane::setRenderHookForTests({});
  }

  httplib::Result get(const std::string& path, const httplib::Params& params = {}) const {
    httplib::Client client("127.0.0.1", service.url(QString()).port());
    client.set_default_headers({{"X-Orvane-Token", ServiceHttp::accessToken().toStdString()}});
    client.set_read_timeout(60, 0);
    return client.Get(path, params, httplib::Headers{});
  }
  int thumbnail(const QString& name, int size) const {
    const auto res = get("/api/thumbnail", {{"path", (library + "/" + name).toStdString()}, {"size", std::to_string(size)}});
    return res ? res->status : 0;
  }
  // Asks for a thumbnail on a thread of its own; its status lands in `status`.
  void ask(const QString& name, int size, std::atomic<int>& status) {
    askers.emplace_back([this, name, size, &status] { status = thumbnail(name, size); });
  }

  QTemporaryDir dir;
  InProcessService service{dir.path()};
  QString library = dir.path() + "/library";
  std::shared_ptr<RenderGate> gate = std::make_shared<RenderGate>();
  std::vector<std::thread> askers;
};

// Photos larger than any camera's render on a lane of their own: while every render of that
// lane is held, an ordinary thumbnail is still rendered and answered.
TEST_F(ThumbnailLanesTest, AnOrdinaryThumbnailIsNotQueuedBehindHugeRenders) {
  gate->holdLarge = true;
  constexpr int kHuge = 6;
  std::array<std::atomic<int>, kHuge> huge{};
  for (int i = 0; i < kHuge; ++i) {
    // Their headers claim 121 megapixels: more than any camera's, within what is rendered.
    ASSERT_TRUE(fixtures::writeFile(library + QStringLiteral("/huge%1.png").arg(i), fixtures::pngClaiming(11000, 11000)));
    ask(QStringLiteral("huge%1.png").arg(i), 240, huge[i]);
  }
  ASSERT_TRUE(fixtures::writeJpeg(library + "/small.jpg", 1200, 800));
  ASSERT_TRUE(gate->awaitHeld(true, 1)) << "no render went to the lane of huge photos";

  EXPECT_EQ(thumbnail("small.jpg", 240), 200);
  for (const auto& status : huge) EXPECT_EQ(status.load(), 0) << "a huge render was answered while its lane was held";
}

// The start-up probe is answered while every renderer is busy and more renders wait: request
// threads never all wait for renders.
TEST_F(ThumbnailLanesTest, TheStartupProbeAnswersWhileEveryRendererIsBusy) {
  gate->holdCommon = true;
  constexpr int kAskers = 48;
  std::array<std::atomic<int>, kAskers> statuses{};
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(fixtures::writeJpeg(library + QStringLiteral("/p%1.jpg").arg(i), 640, 480));
  for (int i = 0; i < kAskers; ++i) ask(QStringLiteral("p%1.jpg").arg(i % 8), 200 + i, statuses[i]);
  // The common lane has a renderer per core, and at least two.
  const int renderers = static_cast<int>(std::max(2u, std::thread::hardware_concurrency()));
  ASSERT_TRUE(gate->awaitHeld(false, std::min(renderers, kAskers)));

  const auto probe = get("/api/gallery/progress");
  ASSERT_TRUE(probe);
  EXPECT_EQ(probe->status, 200);
  gate->release();
  for (auto& asker : askers) asker.join();
  askers.clear();
  // Held past the request limit on a loaded machine, a render answers 503; nothing else fails.
  for (const auto& status : statuses) EXPECT_TRUE(status == 200 || status == 503) << status;
}

// A cached thumbnail of an indexed photo is served on the index's word from before, until
// anything is written to the index: a photo that leaves it is refused at once, cached or not.
TEST(ThumbnailServingTest, CachedPhotoThatLeavesTheIndexIsRefused) {
  QTemporaryDir dir;
  InProcessService service(dir.path());
  ASSERT_TRUE(service.start());
  // Outside every root: only the index makes it a photo of the library.
  const QString photo = dir.filePath(QStringLiteral("indexed.jpg"));
  QImage image(300, 200, QImage::Format_RGB32);
  image.fill(Qt::red);
  ASSERT_TRUE(image.save(photo, "JPEG"));
  const auto hold = [&](bool held) {
    service.db.write([&](orvane::Connection& c) {
      if (!held) return c.prepare("DELETE FROM files WHERE path = ?1").bind(1, photo.toStdString()).run();
      c.prepare("INSERT INTO files (path, name, ext, dir, group_key, size, mtime, stack_id, indexed_at) "
                "VALUES (?1, 'indexed.jpg', 'jpg', ?2, ?1, 1, 0, 's', 0)")
          .bind(1, photo.toStdString())
          .bind(2, dir.path().toStdString())
          .run();
    });
  };
  const auto status = [&] {
    const QUrl url = ServiceHttp::endpoint(service.url(QString()), QStringLiteral("api/thumbnail"),
                                           {{"path", photo}, {"size", "100"}});
    return await(ServiceHttp::get(url, 20s)).status;
  };
  hold(true);
  EXPECT_EQ(status(), 200);
  EXPECT_EQ(status(), 200);  // from the cache
  hold(false);
  EXPECT_EQ(status(), 403);
  hold(true);
  EXPECT_EQ(status(), 200);
  EXPECT_EQ(status(), 200);
  ServiceHttp::network().clearConnectionCache();
}

}  // namespace
