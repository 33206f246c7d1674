// glib names struct fields "signals", which Qt defines as a keyword (the precompiled Qt
// headers come first).
#undef signals
#include <vips/vips8>

#include "CoreServiceProcess.h"
#include "MediaFixtures.h"
#include "index/Database.h"
#include "index/Indexer.h"

#include <httplib.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A real service over a library folder that is a registered root.
class ServiceUnderLoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(service.start()) << service.output().toStdString();
    library = data.path() + "/library";
    orvane::Database db((service.dataDir() + "/index.sqlite").toStdString());
    db.write([&](orvane::Connection& c) {
      c.prepare("INSERT INTO roots (root_path, added_at, updated_at) VALUES (?1, 0, 0)").bind(1, library.toStdString()).run();
    });
  }

  std::unique_ptr<httplib::Client> client() const {
    auto c = std::make_unique<httplib::Client>("127.0.0.1", service.port());
    c->set_default_headers({{"X-Orvane-Token", service.token().toStdString()}});
    c->set_read_timeout(60, 0);
    return c;
  }
  httplib::Result thumbnail(const QString& name, int size) const {
    return client()->Get("/api/thumbnail", {{"path", (library + "/" + name).toStdString()}, {"size", std::to_string(size)}},
                         httplib::Headers{});
  }
  // Photos of a few sizes in the library, indexed.
  void indexPhotos(int count) {
    for (int i = 0; i < count; ++i) {
      ASSERT_TRUE(fixtures::writeJpeg(library + QStringLiteral("/%1/p%2.jpg").arg(i % 10).arg(i), 400 + (i % 7) * 150,
                                      300 + (i % 5) * 120));
    }
    orvane::Database db((service.dataDir() + "/index.sqlite").toStdString());
    orvane::Indexer(db, service.dataDir().toStdString()).scanRoot(library.toStdString(), nullptr);
  }
  QJsonObject sceneRun(bool start = false) const {
    const auto res = start ? client()->Post("/api/ai/apple_refresh?limit=0") : client()->Get("/api/ai/apple_refresh/status");
    return res && res->status == 200 ? QJsonDocument::fromJson(QByteArray::fromStdString(res->body)).object() : QJsonObject();
  }
  // Until at least `count` clients hold connections to the service at once, or every asker has
  // its answer: the askers' requests are under way, however slowly their threads started.
  bool underWay(int count, const std::function<bool()>& allAnswered) const {
    const auto until = Clock::now() + 60s;
    while (Clock::now() < until) {
      if (service.openConnections() >= count || allAnswered()) return true;
      std::this_thread::sleep_for(2ms);
    }
    return false;
  }
  bool waitForSceneRun(std::chrono::seconds limit) const {
    const auto until = Clock::now() + limit;
    while (Clock::now() < until) {
      if (const QString status = sceneRun()["status"].toString(); status != "running" && !status.isEmpty()) return true;
      QThread::msleep(100);
    }
    return false;
  }
  std::int64_t unclassified() const {
    orvane::Database db((service.dataDir() + "/index.sqlite").toStdString());
    auto st = db.reader().prepare("SELECT count(*) FROM files WHERE semantic_category = '未分类'");
    return st.step() ? st.int64(0) : -1;
  }
  // The most memory the service has held at once, in bytes.
  std::int64_t peakMemory() const {
    QFile status(QStringLiteral("/proc/%1/status").arg(service.processId()));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
      if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
  }

  QTemporaryDir data;
  CoreServiceProcess service{data.path() + "/core"};
  QString library;
};

TEST_F(ServiceUnderLoadTest, ImageBombsAmongOrdinaryRequestsAreRefusedAndTheProbeStillAnswers) {
  QStringList names;
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(fixtures::writeFile(library + QStringLiteral("/bomb%1.gif").arg(i), fixtures::gifClaiming(65535, 65535)));
    ASSERT_TRUE(fixtures::writeFile(library + QStringLiteral("/bomb%1.png").arg(i), fixtures::pngClaiming(1000000, 1000000)));
    names << QStringLiteral("bomb%1.gif").arg(i) << QStringLiteral("bomb%1.png").arg(i);
  }
  for (int i = 0; i < 40; ++i) {
    ASSERT_TRUE(fixtures::writeJpeg(library + QStringLiteral("/photo%1.jpg").arg(i), 1200, 800));
    names << QStringLiteral("photo%1.jpg").arg(i);
  }

  std::mutex mutex;
  std::map<QString, std::pair<int, std::string>> replies;
  std::vector<std::thread> askers;
  for (const QString& name : names) {
    askers.emplace_back([&, name] {
      const auto res = thumbnail(name, 300);
      const std::lock_guard lock(mutex);
      replies[name] = res ? std::pair(res->status, res->body) : std::pair(0, std::string());
    });
  }
  EXPECT_TRUE(underWay(8, [&] {
    const std::lock_guard lock(mutex);
    return replies.size() == std::size_t(names.size());
  }));
  const auto probe = client()->Get("/api/gallery/progress");
  ASSERT_TRUE(probe);
  EXPECT_EQ(probe->status, 200);
  for (auto& asker : askers) asker.join();

  for (const auto& [name, reply] : replies) {
    SCOPED_TRACE(name.toStdString());
    if (name.startsWith("bomb")) {
      EXPECT_EQ(reply.first, 415);
      EXPECT_NE(reply.second.find("图片过大"), std::string::npos) << reply.second;
    } else {
      EXPECT_EQ(reply.first, 200);
    }
  }
  EXPECT_LT(peakMemory(), std::int64_t{2} << 30);
}

// A stop does not wait for the renders under way: it ends them with the service, so that the
// application, which kills the service soon after asking, finds it gone.
TEST_F(ServiceUnderLoadTest, TermStopsTheServiceWithoutWaitingForTheRendersUnderWay) {
  // PNGs are decoded whole: each keeps a renderer busy for a second or more, and 32 of them
  // keep every renderer busy for several rounds.
  QDir().mkpath(library);
  for (int i = 0; i < 8; ++i) {
    vips::VImage::black(7000, 7000, vips::VImage::option()->set("bands", 3))
        .linear(1, i * 20)
        .cast(VIPS_FORMAT_UCHAR)
        .pngsave((library + QStringLiteral("/large%1.png").arg(i)).toUtf8().constData());
  }
  std::vector<std::thread> askers;
  std::atomic<int> answered{0};
  std::atomic<int> rendered{0};
  for (int i = 0; i < 32; ++i) {
    askers.emplace_back([&, i] {
      const auto res = thumbnail(QStringLiteral("large%1.png").arg(i % 8), 100 + i);
      if (res && res->status == 200) ++rendered;
      ++answered;
    });
  }
  EXPECT_TRUE(underWay(8, [&] { return answered == 32; }));

  service.terminate();
  EXPECT_TRUE(service.waitForStopped(30000));
  EXPECT_EQ(service.exitCode(), 0) << "it ended on its own";
  for (auto& asker : askers) asker.join();
  // Had it waited for every render, every asker would have its picture.
  EXPECT_LT(rendered.load(), 32);
}

// Renders on many threads at once (the scene run's and 16 clients'): libvips' vector code
// used to corrupt the heap under such load after some tens of thousands of renders.
TEST_F(ServiceUnderLoadTest, ASceneRunAndSixteenThumbnailClientsRunSideBySide) {
  constexpr int kPhotos = 160;
  indexPhotos(kPhotos);
  ASSERT_EQ(sceneRun(true)["status"], "running");

  std::atomic<int> renders{0};
  std::atomic<int> failures{0};
  std::vector<std::thread> clients;
  constexpr int kEach = 40;
  for (int c = 0; c < 16; ++c) {
    clients.emplace_back([&, c] {
      for (int i = c; i < 16 * kEach; i += 16) {
        // Sizes change so that the cache answers few of them.
        const auto res = thumbnail(QStringLiteral("%1/p%2.jpg").arg(i % kPhotos % 10).arg(i % kPhotos), 64 + (i * 7) % 300);
        ++(res && res->status == 200 ? renders : failures);
      }
    });
  }
  for (auto& client : clients) client.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(renders, 16 * kEach);
  ASSERT_TRUE(service.isRunning()) << service.output().toStdString();
  ASSERT_TRUE(waitForSceneRun(120s));
  const QJsonObject run = sceneRun();
  EXPECT_EQ(run["status"], "done");
  EXPECT_EQ(run["processed"].toInt(), kPhotos);
  EXPECT_EQ(run["unreadable"].toInt(), 0);
}

TEST_F(ServiceUnderLoadTest, ASceneRunCutByTheServicesEndGoesOnWhenItIsBack) {
  indexPhotos(400);
  ASSERT_EQ(sceneRun(true)["status"], "running");
  service.stop();
  ASSERT_GT(unclassified(), 0) << "the run ended before the service did";

  ASSERT_TRUE(service.start()) << service.output().toStdString();
  ASSERT_TRUE(waitForSceneRun(60s));
  EXPECT_EQ(sceneRun()["status"], "done");
  EXPECT_EQ(unclassified(), 0);
  // It is not started a third time.
  service.stop();
  ASSERT_TRUE(service.start());
  EXPECT_EQ(sceneRun()["status"], "idle");
}

// Grey, grey with alpha, CMYK, 16-bit and paletted photos through the scene run: a grey
// photo's pixels used to reach OpenCV as two bands read as three, and the service died.
TEST_F(ServiceUnderLoadTest, ASceneRunOverGreyCmykSixteenBitAndPalettedPhotosFinishes) {
  ASSERT_TRUE(QDir().mkpath(library));
  const vips::VImage grey = vips::VImage::gaussnoise(900, 600, vips::VImage::option()->set("mean", 120)->set("sigma", 40))
                                .cast(VIPS_FORMAT_UCHAR)
                                .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_B_W));
  const vips::VImage colour = grey.bandjoin(grey.linear(0.5, 30).cast(VIPS_FORMAT_UCHAR))
                                  .bandjoin(grey.linear(-1, 255).cast(VIPS_FORMAT_UCHAR))
                                  .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
  const vips::VImage cmyk = colour.bandjoin(grey).copy(
      vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_CMYK));
  auto sixteen = [](const vips::VImage& image, VipsInterpretation as) {
    return (image.cast(VIPS_FORMAT_USHORT) * 257).cast(VIPS_FORMAT_USHORT).copy(vips::VImage::option()->set("interpretation", as));
  };
  auto save = [&](const vips::VImage& image, const QString& name) {
    image.write_to_file((library + "/" + name).toUtf8().constData());
  };
  save(grey, "grey.jpg");
  save(grey, "grey.tif");
  save(grey.bandjoin_const({255}), "grey-alpha.png");
  save(cmyk, "cmyk.jpg");
  save(cmyk, "cmyk.tif");
  save(sixteen(colour, VIPS_INTERPRETATION_RGB16), "colour16.png");
  save(sixteen(colour, VIPS_INTERPRETATION_RGB16), "colour16.tif");
  save(sixteen(grey, VIPS_INTERPRETATION_GREY16), "grey16.png");
  colour.pngsave((library + "/palette.png").toUtf8().constData(), vips::VImage::option()->set("palette", true));
  constexpr int kPhotos = 9;
  orvane::Database db((service.dataDir() + "/index.sqlite").toStdString());
  orvane::Indexer(db, service.dataDir().toStdString()).scanRoot(library.toStdString(), nullptr);

  ASSERT_EQ(sceneRun(true)["status"], "running");
  ASSERT_TRUE(waitForSceneRun(60s)) << service.output().toStdString();
  ASSERT_TRUE(service.isRunning()) << service.output().toStdString();
  const QJsonObject run = sceneRun();
  EXPECT_EQ(run["status"], "done");
  EXPECT_EQ(run["processed"].toInt(), kPhotos);
  EXPECT_EQ(run["unreadable"].toInt(), 0);
  EXPECT_EQ(unclassified(), 0);
}

// Photos larger than any camera's are rendered on a lane of their own, a few at a time: two
// dozen of them asked at once keep the service's memory low, and none fails but for time.
// (That an ordinary thumbnail is not queued behind them: ThumbnailLanesTest.)
TEST_F(ServiceUnderLoadTest, TwoDozenHugeRendersAtOnceKeepTheServiceSmall) {
  ASSERT_TRUE(QDir().mkpath(library));
  const QString huge = library + "/huge.png";
  vips::VImage::black(11000, 11000).pngsave(huge.toUtf8().constData(), vips::VImage::option()->set("compression", 1));
  constexpr int kHuge = 24;
  for (int i = 0; i < kHuge; ++i) {
    // Names of their own (hard links), so that no render is answered from the cache.
    ASSERT_EQ(::link(huge.toUtf8().constData(), (library + QStringLiteral("/huge%1.png").arg(i)).toUtf8().constData()), 0);
  }
  std::atomic<int> hugeFailed{0};
  std::vector<std::thread> askers;
  for (int i = 0; i < kHuge; ++i) {
    askers.emplace_back([&, i] {
      const auto res = thumbnail(QStringLiteral("huge%1.png").arg(i), 240);
      // Past the request limit a waiting render answers 503; nothing else may fail.
      if (!res || (res->status != 200 && res->status != 503)) ++hugeFailed;
    });
  }
  for (auto& asker : askers) asker.join();
  EXPECT_EQ(hugeFailed, 0);
  ASSERT_TRUE(service.isRunning());
  EXPECT_LT(peakMemory(), std::int64_t{500} << 20);
}

}  // namespace
