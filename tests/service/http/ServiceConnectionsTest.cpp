#include "index/Database.h"
#include "journal/Operations.h"

#include "CoreServiceProcess.h"

#include <httplib.h>

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class ServiceConnectionsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(service.start()) << service.output().toStdString(); }

  std::unique_ptr<httplib::Client> client() const {
    auto c = std::make_unique<httplib::Client>("127.0.0.1", service.port());
    c->set_default_headers({{"X-Orvane-Token", service.token().toStdString()}});
    c->set_read_timeout(30, 0);
    return c;
  }
  // Whether the start-up probe answers 200.
  bool probeAnswers() const {
    const auto res = client()->Get("/api/gallery/progress");
    return res && res->status == 200;
  }
  int connect() const {
    const int sock = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(service.port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    return sock;
  }

  QTemporaryDir data;
  CoreServiceProcess service{data.path() + "/core"};
};

// It stops before anything is touched: a fresh data folder is not even created.
TEST_F(ServiceConnectionsTest, ASecondServiceOnTheSamePortStopsWithAClearError) {
  QTemporaryDir other;
  const QString fresh = other.path() + "/fresh";
  QProcess second;
  CoreServiceProcess::launch(second, fresh, service.port());
  ASSERT_TRUE(second.waitForFinished(10000)) << "the second service kept running";
  EXPECT_EQ(second.exitCode(), 1);
  EXPECT_TRUE(second.readAll().contains("already in use"));
  EXPECT_FALSE(QFileInfo::exists(fresh)) << "the second service made its data folder (and index and token)";

  // Every request still reaches the first service, whose token it carries.
  for (int i = 0; i < 30; ++i) {
    const auto res = client()->Get("/api/gallery/progress");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
  }
}

// A second service started on the first one's port and data folder leaves before it touches
// anything: settling unfinished operations (which installing the routes does) would mark the
// first service's running edit as cut short.
TEST_F(ServiceConnectionsTest, ASecondServiceThatCannotHaveThePortSettlesNothing) {
  const std::string opId = orvane::Operations::newId("time_edit");
  {
    orvane::Database db((service.dataDir() + "/index.sqlite").toStdString());
    orvane::Operation op{opId, "time_edit", "running", orvane::Operations::now(), orvane::Operations::now(), {}};
    op.entries.push_back({"/nowhere/a.jpg", "/nowhere/a.jpg", "", "", "pending", "", "embedded", ""});
    db.write([&](orvane::Connection& c) { orvane::Operations::record(c, op); });
  }
  QProcess second;
  CoreServiceProcess::launch(second, service.dataDir(), service.port());
  ASSERT_TRUE(second.waitForFinished(10000)) << "the second service kept running";
  EXPECT_EQ(second.exitCode(), 1);
  orvane::Database db((service.dataDir() + "/index.sqlite").toStdString());
  const auto op = orvane::Operations::find(db.reader(), opId);
  ASSERT_TRUE(op);
  EXPECT_EQ(op->status, "running");
  EXPECT_EQ(op->entries[0].status, "pending");
}

TEST_F(ServiceConnectionsTest, TricklingConnectionsWithoutATokenNeitherBlockTheProbeNorStayOpen) {
  std::vector<int> socks;
  for (int i = 0; i < 40; ++i) socks.push_back(connect());
  std::atomic<bool> stop{false};
  std::atomic<int> rounds{0};
  // A request line, then one header byte now and then, never the end of the headers.
  std::thread trickler([&] {
    for (int sock : socks) ::send(sock, "GET /api/gallery/progress HTTP/1.1\r\nX-Slow: ", 44, MSG_NOSIGNAL);
    while (!stop) {
      for (int sock : socks) ::send(sock, "a", 1, MSG_NOSIGNAL);
      ++rounds;
      std::this_thread::sleep_for(200ms);
    }
  });
  // The probe goes once every connection has trickled twice.
  for (const auto until = std::chrono::steady_clock::now() + 30s; rounds < 2 && std::chrono::steady_clock::now() < until;) {
    std::this_thread::sleep_for(2ms);
  }
  EXPECT_GE(rounds.load(), 2);
  // One more trickling connection, then the probe: it is answered while that one still holds
  // its connection (the service closes it only at its time limit), not once they are gone.
  const int newest = connect();
  ::send(newest, "GET /api/gallery/progress HTTP/1.1\r\nX-Slow: a", 45, MSG_NOSIGNAL);
  EXPECT_TRUE(probeAnswers());
  pollfd open{newest, POLLIN, 0};
  EXPECT_EQ(::poll(&open, 1, 0), 0) << "the probe was answered only once the trickling connections were closed";
  ::close(newest);

  // Each one ends well within a request's time limit.
  const auto deadline = Clock::now() + 12s;
  int closed = 0;
  for (int sock : socks) {
    for (;;) {
      pollfd fd{sock, POLLIN, 0};
      char byte;
      if (::poll(&fd, 1, 100) > 0 && ::recv(sock, &byte, 1, MSG_DONTWAIT) <= 0) {
        ++closed;
        break;
      }
      if (Clock::now() > deadline) break;
    }
  }
  stop = true;
  trickler.join();
  for (int sock : socks) ::close(sock);
  EXPECT_EQ(closed, 40);
}

TEST_F(ServiceConnectionsTest, ManyBusyKeepAliveClientsLeaveTheProbeAnswering) {
  std::atomic<bool> stop{false};
  std::atomic<int> answered{0};
  std::vector<std::thread> clients;
  for (int i = 0; i < 48; ++i) {
    clients.emplace_back([&] {
      auto c = client();
      c->set_keep_alive(true);
      while (!stop) {
        if (const auto res = c->Get("/api/cache/revision-state"); res && res->status == 200) ++answered;
      }
    });
  }
  // The probe goes once the clients keep the service busy: each has had answers.
  for (const auto until = std::chrono::steady_clock::now() + 30s; answered <= 4 * 48 && std::chrono::steady_clock::now() < until;) {
    std::this_thread::sleep_for(2ms);
  }
  // They never let go while it waits: it is answered beside them or not at all.
  EXPECT_TRUE(probeAnswers());
  stop = true;
  for (auto& c : clients) c.join();
  EXPECT_GT(answered.load(), 48);
}

// Compression only costs time on the loopback: a client asking for it gets the plain reply.
TEST_F(ServiceConnectionsTest, RepliesAreNotCompressedWhateverTheClientAccepts) {
  auto c = client();
  c->set_decompress(false);
  for (const char* accepted : {"gzip, deflate", "br", "gzip;q=1.0, identity;q=0.5"}) {
    const auto res = c->Get("/api/gallery?limit=5", {{"Accept-Encoding", accepted}});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_FALSE(res->has_header("Content-Encoding")) << accepted;
    EXPECT_EQ(res->body.front(), '{') << accepted;
  }
}

// A number the service reads at start is refused unless it is exactly one: digits only (a
// blank, a sign, a fraction or a unit are no part of it). It stops before anything is touched.
TEST(ServiceStartSettings, ANumberThatIsNotExactlyAWholeNumberIsRefused) {
  const QString port = QString::number(CoreServiceProcess::freePort());
  const struct {
    const char* variable;
    QString value;
    const char* reason;
  } cases[] = {
      {"ORVANE_BACKUP_MAX_DAYS", " 5", "is not a number of days"},
      {"ORVANE_BACKUP_MAX_DAYS", "5 ", "is not a number of days"},
      {"ORVANE_BACKUP_MAX_DAYS", "+5", "is not a number of days"},
      {"ORVANE_BACKUP_MAX_DAYS", "5x", "is not a number of days"},
      {"ORVANE_BACKUP_MAX_MB", "\t100", "is not a size in MB"},
      {"ORVANE_BACKUP_MAX_MB", "1e3", "is not a size in MB"},
      {"ORVANE_PORT", " " + port, "is not a port"},
      {"ORVANE_PORT", port + "x", "is not a port"},
      {"ORVANE_PORT", "0x1f90", "is not a port"},
  };
  for (const auto& c : cases) {
    const std::string shown = std::string(c.variable) + "=" + c.value.toStdString();
    QTemporaryDir data;
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ORVANE_CORE_DATA_DIR", data.path() + "/core");
    env.insert("ORVANE_PORT", port);
    env.insert(c.variable, c.value);
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(CoreServiceProcess::binary(), {"--server-only"});
    ASSERT_TRUE(process.waitForFinished(30000)) << shown << ": it started";
    const std::string said = process.readAll().toStdString();
    EXPECT_EQ(process.exitCode(), 2) << shown;
    EXPECT_NE(said.find(shown + " " + c.reason), std::string::npos) << said;
    EXPECT_FALSE(QFileInfo::exists(data.path() + "/core")) << shown << ": the data folder was made";
  }
}

}  // namespace
