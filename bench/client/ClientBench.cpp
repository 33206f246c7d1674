// Times the service's replies as the application receives them: gallery pages, cached
// thumbnails and a small POST through the application's own Qt client (ServiceHttp), eight
// clients at once, side by side with the same requests from a raw loopback client that sets
// TCP_NODELAY and asks for no compression. The index is a synthetic library; the thumbnails
// come from real JPEGs written beside it.
#include "../BenchSupport.h"
#include "../support/SyntheticLibrary.h"

#include "core/ServiceHttp.h"
#include "../support/BenchHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QJsonObject>
#include <QPainter>
#include <QThread>

#include <qcoro/qcorotask.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kClients = 8;
constexpr int kThumbnails = 64;

// Real JPEGs of a camera's aspect, listed in the index so the service serves them.
std::vector<std::string> writePhotos(orvane::Database& db, const fs::path& folder) {
  fs::create_directories(folder);
  std::vector<std::string> paths;
  for (int i = 0; i < kThumbnails; ++i) {
    QImage image(1800, 1200, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(image.rect(), QColor::fromHsv((i * 37) % 360, 120, 200));
    painter.fillRect(QRect(200 + i * 7, 300, 600, 400), QColor::fromHsv((i * 53) % 360, 200, 90));
    painter.end();
    const std::string path = (folder / ("frame_" + std::to_string(i) + ".jpg")).string();
    image.save(QString::fromStdString(path), "JPEG", 88);
    paths.push_back(path);
  }
  db.write([&](orvane::Connection& c) {
    auto insert = c.prepare(
        "INSERT INTO files (path, name, ext, dir, group_key, size, mtime, width, height, media_type, stack_id, "
        "online, indexed_at) VALUES (?1, ?2, 'jpg', ?3, ?1, 1, 0, 1800, 1200, 'photo', 'frame_' || ?2, 1, 0)");
    for (const auto& p : paths) {
      insert.reset();
      insert.bind(1, p).bind(2, fs::path(p).filename().string()).bind(3, folder.string()).run();
    }
  });
  return paths;
}

struct Request {
  std::string target;  // path and query
  std::string body;    // a POST's JSON body, or empty for a GET
};

// Runs the requests split over kClients threads, each with its own connection; the times in ms.
bench::Figures overThreads(const std::vector<Request>& requests,
                           const std::function<std::function<double(const Request&)>()>& makeClient) {
  bench::Figures figures;
  std::mutex mutex;
  std::atomic<int> failed{0};
  std::vector<QThread*> threads;
  for (int t = 0; t < kClients; ++t) {
    threads.push_back(QThread::create([&, t] {
      auto send = makeClient();
      std::vector<double> mine;
      for (size_t i = static_cast<size_t>(t); i < requests.size(); i += kClients) {
        const double ms = send(requests[i]);
        if (ms < 0) ++failed;
        else mine.push_back(ms);
      }
      const std::lock_guard lock(mutex);
      for (double ms : mine) figures.add(ms);
    }));
  }
  for (QThread* thread : threads) thread->start();
  for (QThread* thread : threads) {
    thread->wait();
    delete thread;
  }
  if (failed > 0) std::printf("  %d requests failed\n", failed.load());
  return figures;
}

std::function<double(const Request&)> qtClient(const QUrl& base) {
  return [base](const Request& r) {
    const QUrl url(base.toString() + QString::fromStdString(r.target), QUrl::StrictMode);
    const auto t0 = Clock::now();
    HttpReply reply;
    if (r.body.empty()) {
      reply = QCoro::waitFor(ServiceHttp::get(url, std::chrono::seconds(60)));
    } else {
      QJsonObject body{{QStringLiteral("expected_db_revision"), 1}};
      reply = QCoro::waitFor(ServiceHttp::postJson(url, body, std::chrono::seconds(60)));
    }
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    return reply.isOk() ? ms : -1.0;
  };
}

std::function<double(const Request&)> rawClient(int port, const std::string& token) {
  auto client = std::make_shared<httplib::Client>("127.0.0.1", port);
  client->set_tcp_nodelay(true);
  client->set_keep_alive(true);
  client->set_default_headers({{orvane::AccessToken::kHeader, token}});
  return [client](const Request& r) {
    const auto t0 = Clock::now();
    const auto res = r.body.empty() ? client->Get(r.target) : client->Post(r.target, r.body, "application/json");
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    return res && res->status == 200 ? ms : -1.0;
  };
}

void report(const char* what, bench::Figures qt, bench::Figures raw) {
  std::printf("%-22s Qt client p50 %7.2f ms p99 %7.2f ms | raw client p50 %7.2f ms p99 %7.2f ms | p99 ratio %.1fx\n",
              what, qt.at(0.5), qt.at(0.99), raw.at(0.5), raw.at(0.99), qt.at(0.99) / std::max(raw.at(0.99), 1e-3));
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int photos = argc > 1 ? std::atoi(argv[1]) : 100000;
  const fs::path dir = fs::temp_directory_path() / ("orvane-bench-client-" + std::to_string(::getpid()));
  bench::homeAt(dir);
  fs::create_directories(dir);
  {
    orvane::Database db((dir / "index.sqlite").string());
    bench::library::fill(db, photos);
    const std::vector<std::string> frames = writePhotos(db, dir / "photos");
    // The Qt client reads its token where the service keeps it.
    qputenv("ORVANE_CORE_DATA_DIR", QByteArray::fromStdString((dir / "service").string()));
    bench::LocalService service(db, (dir / "service").string());
    const QUrl base(QStringLiteral("http://127.0.0.1:%1").arg(service.port()));
    std::printf("%d photos, %d clients at once\n", photos, kClients);

    std::vector<Request> pages;
    for (int i = 0; i < 800; ++i) {
      const int offset = 120 * ((i * 7919) % (i % 2 == 0 ? 20 : 800));
      pages.push_back({"/api/gallery?category=ALL&camera=ALL&source=ALL&year=ALL&month=ALL&limit=120&offset=" +
                           std::to_string(offset) + "&online_only=1",
                       {}});
    }
    std::vector<Request> thumbnails;
    for (int round = 0; round < 25; ++round) {
      for (const auto& f : frames) {
        thumbnails.push_back({"/api/thumbnail?size=480&path=" + bench::library::encode(f), {}});
      }
    }
    std::vector<Request> posts(800, Request{"/api/cache/revision-guard", R"({"expected_db_revision":1})"});

    // Counted once and rendered once, so both clients time warm replies.
    service.client().Get(pages.front().target);
    for (const auto& f : frames) service.client().Get("/api/thumbnail?size=480&path=" + bench::library::encode(f));

    const auto qt = [&] { return qtClient(base); };
    const auto raw = [&] { return rawClient(service.port(), service.token()); };
    // Interleaved rounds, so a busy moment of the machine falls on both.
    bench::Figures qtPages, rawPages, qtThumbs, rawThumbs, qtPosts, rawPosts;
    for (int round = 0; round < 3; ++round) {
      for (double v : overThreads(pages, qt).ms) qtPages.add(v);
      for (double v : overThreads(pages, raw).ms) rawPages.add(v);
      for (double v : overThreads(thumbnails, qt).ms) qtThumbs.add(v);
      for (double v : overThreads(thumbnails, raw).ms) rawThumbs.add(v);
      for (double v : overThreads(posts, qt).ms) qtPosts.add(v);
      for (double v : overThreads(posts, raw).ms) rawPosts.add(v);
    }
    report("api/gallery page", qtPages, rawPages);
    report("cached api/thumbnail", qtThumbs, rawThumbs);
    report("small POST", qtPosts, rawPosts);
  }
  if (!std::getenv("ORVANE_BENCH_KEEP")) fs::remove_all(dir);
  return 0;
}
