#include "CoreServiceProcess.h"
#include "ProcessStatus.h"
#include "RawHttp.h"
#include "core/ServiceIdentity.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Probe {
  std::string host;
  bool withToken;
  std::string origin;
  int status;
};

// The status of a GET sent with exactly these header lines, or -1.
int rawStatus(int port, const std::string& headers) {
  return rawhttp::exchange(port, "GET /api/gallery/progress HTTP/1.1\r\n" + headers + "Connection: close\r\n\r\n").status;
}

// The Host and token lines of a request the service admits.
std::string admittedLines(const CoreServiceProcess& service) {
  return "Host: 127.0.0.1:" + std::to_string(service.port()) + "\r\nX-Orvane-Token: " + service.token().toStdString() +
         "\r\n";
}

}  // namespace

TEST(ServiceSecurity, TokenHostAndOriginChecks) {
  QTemporaryDir data;
  CoreServiceProcess service(data.path() + "/core");
  ASSERT_TRUE(service.start()) << service.output().toStdString();
  const std::string token = service.token().toStdString();
  ASSERT_EQ(token.size(), 64u);
  EXPECT_EQ(QFileInfo(service.dataDir() + "/access-token").permissions() & 0x0077, 0) << "token file is the user's alone";

  const std::string port = std::to_string(service.port());
  const Probe cases[] = {
      {"127.0.0.1:" + port, true, "", 200},
      {"localhost:" + port, true, "", 200},
      {"127.0.0.1:" + port, false, "", 401},
      {"evil.example:" + port, true, "", 403},   // DNS rebinding
      {"127.0.0.1:1", true, "", 403},
      {"127.0.0.1:" + port, true, "http://evil.example", 403},  // a page in a browser
  };
  for (const auto& c : cases) {
    httplib::Client client("127.0.0.1", service.port());
    httplib::Headers headers{{"Host", c.host}};
    if (c.withToken) headers.emplace("X-Orvane-Token", token);
    if (!c.origin.empty()) headers.emplace("Origin", c.origin);
    const auto res = client.Get("/api/gallery/progress", headers);
    ASSERT_TRUE(res) << c.host;
    EXPECT_EQ(res->status, c.status) << c.host << " token=" << c.withToken << " origin=" << c.origin;
  }

  // Only the exact token: the HTTP parser's trimming must not make "token " pass.
  for (const std::string& given : {std::string(64, 'a'), token + " ", token + "\t", token + "  ", token.substr(0, 63)}) {
    httplib::Client wrong("127.0.0.1", service.port());
    const auto res = wrong.Get("/api/gallery/progress", {{"X-Orvane-Token", given}});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 401) << "[" << given << "]";
  }
  httplib::Client twice("127.0.0.1", service.port());
  const auto doubled = twice.Get("/api/gallery/progress", {{"X-Orvane-Token", token}, {"X-Orvane-Token", token}});
  ASSERT_TRUE(doubled);
  EXPECT_EQ(doubled->status, 401);

  // Headers as a page or a proxy may send them, which the HTTP parser smooths over: an empty
  // Origin is still a browser's, and of two Host headers either may be the one meant.
  const std::string host = "Host: 127.0.0.1:" + port + "\r\n";
  const struct {
    std::string headers;
    int status;
  } raw[] = {
      {host, 200},
      {host + "Origin:\r\n", 403},
      {host + "Origin: \r\n", 403},
      {host + "Host: evil.example:" + port + "\r\n", 403},
      {"Host: evil.example:" + port + "\r\n" + host, 403},
      {host + host, 403},
  };
  for (const auto& c : raw) {
    EXPECT_EQ(rawStatus(service.port(), c.headers + "X-Orvane-Token: " + token + "\r\n"), c.status) << c.headers;
  }
}

// Every header a request sends is checked: one put past a long run of others, or written so
// that the HTTP parser and the checks would read it apart, is refused with the request.
TEST(ServiceSecurity, HeadersPastALongHeadOrOddlyWrittenDoNotSlipThroughTheChecks) {
  QTemporaryDir data;
  CoreServiceProcess service(data.path() + "/core");
  ASSERT_TRUE(service.start()) << service.output().toStdString();
  const std::string port = std::to_string(service.port());
  const std::string firsts = admittedLines(service);
  std::string padding;
  for (int i = 0; padding.size() <= 64 * 1024; ++i) padding += "X-Pad-" + std::to_string(i) + ": " + std::string(100, 'p') + "\r\n";
  const struct {
    const char* name;
    std::string headers;
    int status;
  } cases[] = {
      {"an Origin past 64 KB", firsts + padding + "Origin: http://evil.com\r\n", 431},
      {"a second Host past 64 KB", firsts + padding + "Host: evil.com:" + port + "\r\n", 431},
      {"a second token past 64 KB", firsts + padding + "X-Orvane-Token: " + std::string(64, 'a') + "\r\n", 431},
      {"an Origin with a blank before its colon", firsts + "Origin : http://evil.com\r\n", 400},
      {"a token with a blank before its colon", "Host: 127.0.0.1:" + port + "\r\nX-Orvane-Token : x\r\n", 400},
  };
  for (const auto& c : cases) {
    const rawhttp::Reply reply = rawhttp::exchange(service.port(), "GET /api/gallery/progress HTTP/1.1\r\n" + c.headers + "Connection: close\r\n\r\n");
    EXPECT_EQ(reply.status, c.status) << c.name << ": " << reply.body;
  }
  EXPECT_EQ(rawStatus(service.port(), firsts), 200) << "the service still answers";
}

// A chunked body is read no further than the 64 MB the service takes: a client sending 200 MB
// gets 413 while it is still sending, and the service's memory grows by no more than that.
TEST(ServiceSecurity, AChunkedBodyPastTheLimitIsRefusedWithoutGrowingTheService) {
  QTemporaryDir data;
  CoreServiceProcess service(data.path() + "/core");
  ASSERT_TRUE(service.start()) << service.output().toStdString();
  const std::string status = "/proc/" + std::to_string(service.processId()) + "/status";
  const long peakBefore = procFileKiB(status.c_str(), "VmHWM:");
  ASSERT_GT(peakBefore, 0);
  const std::string head = "POST /api/duplicates/trash HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(service.port()) +
                           "\r\nX-Orvane-Token: " + service.token().toStdString() +
                           "\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n";
  // Sent on a connection that has shown the token: a first request's shorter time limit would
  // otherwise race 64 MB on a loaded machine.
  const rawhttp::Reply reply = rawhttp::exchange(
      service.port(), head, [](int sock) { return rawhttp::sendChunked(sock, 200u << 20, 64 * 1024); },
      "GET /api/gallery/progress HTTP/1.1\r\n" + admittedLines(service) + "\r\n");
  EXPECT_EQ(reply.status, 413) << reply.body;
  EXPECT_NE(reply.body.find("64 MB"), std::string::npos) << reply.body;
  EXPECT_TRUE(reply.beforeAllSent);
  const long grown = procFileKiB(status.c_str(), "VmHWM:") - peakBefore;
  // The 64 MB it takes are held once (the string it is read into is sized before); held twice
  // over while that string grew, or all 200 MB, would be far more.
  EXPECT_LT(grown, 100 * 1024) << "the service's peak memory grew by " << grown / 1024 << " MB";
  EXPECT_EQ(rawStatus(service.port(), "Host: 127.0.0.1:" + std::to_string(service.port()) +
                                          "\r\nX-Orvane-Token: " + service.token().toStdString() + "\r\n"),
            200);
}

// Each way a head can be malformed is refused with a reason of its own that names the fault,
// before anything is routed.
TEST(ServiceSecurity, EachMalformedHeadIsRefusedWithAReasonNamingItsFault) {
  QTemporaryDir data;
  CoreServiceProcess service(data.path() + "/core");
  ASSERT_TRUE(service.start()) << service.output().toStdString();
  const std::string firsts = admittedLines(service);
  const std::string get = "GET /api/gallery/progress HTTP/1.1\r\n" + firsts;
  const std::string post = "POST /api/macos/trash HTTP/1.1\r\n" + firsts + "Content-Type: application/json\r\n";
  const std::string body = R"({"file_paths":[]})";
  const std::string length = "Content-Length: " + std::to_string(body.size()) + "\r\n";
  const std::string chunked = "Transfer-Encoding: chunked\r\n";
  const std::string chunks = "11\r\n" + body + "\r\n0\r\n\r\n";
  const struct {
    const char* fault;
    std::string request;
    int status;
    const char* reason;
  } cases[] = {
      {"well formed", post + length + "\r\n" + body, 200, ""},
      {"well formed in chunks", post + chunked + "\r\n" + chunks, 200, ""},
      {"a blank before a colon", get + "Origin : http://evil.com\r\n\r\n", 400, "请求头“Origin”的名称与冒号之间有空格"},
      {"a bare line feed", get + "X-A: 1\nOrigin: http://evil.com\r\n\r\n", 400, "单独的换行符"},
      {"a bare carriage return", get + "X-A: 1\rOrigin: http://evil.com\r\n\r\n", 400, "单独的回车符"},
      {"a folded line", get + "X-A: 1\r\n Origin: http://evil.com\r\n\r\n", 400, "折行"},
      {"no colon", get + "Origin http://evil.com\r\n\r\n", 400, "没有冒号"},
      {"no name", get + ": http://evil.com\r\n\r\n", 400, "没有名称"},
      {"a name with a character names may not hold", get + "X(A): 1\r\n\r\n", 400, "名称中有不允许的字符"},
      {"a control character in a value", get + "X-A: a\x01" "b\r\n\r\n", 400, "请求头“X-A”的值中有控制字符"},
      {"two lengths", post + length + length + "\r\n" + body, 400, "两个 Content-Length"},
      {"a length beside chunks", post + length + chunked + "\r\n" + chunks, 400, "同时有 Content-Length 和 Transfer-Encoding"},
      {"chunks beside a length", post + chunked + length + "\r\n" + chunks, 400, "同时有 Content-Length 和 Transfer-Encoding"},
      {"chunks told twice", post + chunked + chunked + "\r\n" + chunks, 400, "两个 Transfer-Encoding"},
      {"another coding", post + "Transfer-Encoding: gzip, chunked\r\n\r\n" + chunks, 400, "传输编码只能是 chunked"},
      {"a length with a sign", post + "Content-Length: +17\r\n\r\n" + body, 400, "Content-Length 应为"},
      // The parser would inflate it whole in memory, however large it grows.
      {"a compressed body", post + "Content-Encoding: gzip\r\n" + length + "\r\n" + body, 415, "不接受压缩的请求体"},
  };
  for (const auto& c : cases) {
    const rawhttp::Reply reply = rawhttp::exchange(service.port(), c.request);
    EXPECT_EQ(reply.status, c.status) << c.fault << ": " << reply.body;
    const auto answer = nlohmann::json::parse(reply.body, nullptr, false);
    const std::string detail = answer.is_object() ? answer.value("detail", "") : "";
    if (c.status != 200) {
      EXPECT_NE(detail.find(c.reason), std::string::npos) << c.fault << ": " << reply.body;
    }
  }
}

// What all bodies being read hold at once is bounded for the whole service: eight clients
// each sending 150 MB in chunks at once are refused while they send (413 past a body's own
// limit, 503 past the bound they share), the service stays small, and an ordinary request
// and a small body are answered meanwhile.
TEST(ServiceSecurity, EightHugeChunkedBodiesAtOnceLeaveTheServiceSmallAndOthersAnswered) {
  QTemporaryDir data;
  CoreServiceProcess service(data.path() + "/core");
  ASSERT_TRUE(service.start()) << service.output().toStdString();
  const std::string firsts = admittedLines(service);
  const std::string head = "POST /api/duplicates/trash HTTP/1.1\r\n" + firsts +
                           "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n";
  // Each on a connection that has shown the token, as the application's are: the last bodies
  // read go on to 64 MB, which a loaded machine may not pass within a first request's time limit.
  const std::string proof = "GET /api/gallery/progress HTTP/1.1\r\n" + firsts + "\r\n";
  constexpr int kClients = 8;
  std::array<std::atomic<std::size_t>, kClients> sent{};
  std::array<std::atomic<bool>, kClients> answered{};
  std::vector<rawhttp::Reply> replies(kClients);
  std::vector<std::thread> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.emplace_back([&, i] {
      replies[i] = rawhttp::exchange(
          service.port(), head,
          [&, i](int sock) { return rawhttp::sendChunked(sock, std::size_t{150} << 20, 64 * 1024, &sent[i]); },
          proof);
      answered[i] = true;
    });
  }
  // Meanwhile: once each client has sent some of its body (or had its answer).
  const auto under = [&] {
    for (int i = 0; i < kClients; ++i) {
      if (!answered[i] && sent[i] < (std::size_t{1} << 20)) return false;
    }
    return true;
  };
  for (const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
       !under() && std::chrono::steady_clock::now() < until;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(rawStatus(service.port(), firsts), 200);
  const std::string small = R"({"file_paths":[]})";
  const rawhttp::Reply ordinary = rawhttp::exchange(
      service.port(), "POST /api/macos/trash HTTP/1.1\r\n" + firsts + "Content-Type: application/json\r\nContent-Length: " +
                          std::to_string(small.size()) + "\r\nConnection: close\r\n\r\n" + small);
  EXPECT_EQ(ordinary.status, 200) << ordinary.body;
  for (auto& client : clients) client.join();

  for (int i = 0; i < kClients; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(replies[i].status == 413 || replies[i].status == 503) << replies[i].status << " " << replies[i].body;
    EXPECT_TRUE(replies[i].beforeAllSent) << "answered only once the client was through";
  }
  const long peak = procFileKiB(("/proc/" + std::to_string(service.processId()) + "/status").c_str(), "VmHWM:");
  EXPECT_LT(peak, 250 * 1024) << "the service held " << peak / 1024 << " MB at its peak";
  ASSERT_TRUE(service.isRunning());
}

// The service proves it holds the token without anyone sending it: an HMAC of the client's
// nonce, bound to the service's port.
TEST(ServiceSecurity, ProvesItHoldsTheTokenWithoutReceivingIt) {
  QTemporaryDir data;
  CoreServiceProcess service(data.path() + "/core");
  ASSERT_TRUE(service.start()) << service.output().toStdString();
  httplib::Client client("127.0.0.1", service.port());
  const std::string nonce(64, 'c');
  const auto res = client.Get("/api/service/proof?nonce=" + nonce);
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200) << res->body;
  const auto body = nlohmann::json::parse(res->body);
  EXPECT_EQ(body.value("proof", ""), ServiceIdentity::proof(service.token(), service.port(), QByteArray::fromStdString(nonce)).toStdString());
  EXPECT_NE(body.value("proof", ""), ServiceIdentity::proof(service.token(), service.port() + 1, QByteArray::fromStdString(nonce)).toStdString());
  for (const std::string& bad : {std::string(), std::string(31, 'a'), std::string(64, 'G'), std::string(129, 'a'), std::string(64, 'A')}) {
    const auto refused = client.Get("/api/service/proof?nonce=" + bad);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 400) << bad;
  }
}

TEST(ServiceSecurity, KeepsItsTokenAcrossRestartsAndRefusesNonLoopbackHosts) {
  QTemporaryDir data;
  QByteArray first;
  {
    CoreServiceProcess service(data.path());
    ASSERT_TRUE(service.start());
    first = service.token();
  }
  CoreServiceProcess again(data.path());
  ASSERT_TRUE(again.start());
  EXPECT_EQ(again.token(), first);

  QProcess process;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("ORVANE_HOST", "0.0.0.0");
  env.insert("ORVANE_CORE_DATA_DIR", data.path());
  process.setProcessEnvironment(env);
  process.start(CoreServiceProcess::binary(), {"--server-only"});
  ASSERT_TRUE(process.waitForFinished(5000));
  EXPECT_EQ(process.exitCode(), 2);
}

TEST(ServiceSecurity, ATokenFileThatIsALinkIsRefusedAndItsTargetLeftAlone) {
  QTemporaryDir data;
  const QString target = data.path() + "/elsewhere.txt";
  QFile file(target);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QByteArray(64, 'a'));
  file.close();
  ASSERT_TRUE(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                  QFileDevice::ReadOther));
  ASSERT_TRUE(QDir().mkpath(data.path() + "/core"));
  ASSERT_TRUE(QFile::link(target, data.path() + "/core/access-token"));

  QProcess process;
  CoreServiceProcess::launch(process, data.path() + "/core", CoreServiceProcess::freePort());
  ASSERT_TRUE(process.waitForFinished(5000)) << "the service started over a linked token file";
  EXPECT_EQ(process.exitCode(), 1);
  EXPECT_TRUE(process.readAll().contains("symbolic link"));
  EXPECT_TRUE(QFileInfo(target).permissions() & QFileDevice::ReadOther) << "the link's target was changed";
}
