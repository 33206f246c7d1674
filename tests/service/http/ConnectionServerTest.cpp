#include "http/ConnectionServer.h"

#include "RawHttp.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using orvane::ConnectionServer;

// A loopback connection: the client's end and the server's accepted end.
struct Pair {
  int client = -1, server = -1;
  Pair() {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(listener, 1) == 0 &&
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        server = ::accept(listener, nullptr, nullptr);
      }
    }
    ::close(listener);
  }
  ~Pair() {
    if (client >= 0) ::close(client);
    if (server >= 0) ::close(server);
  }
  // Until the server's end sees the client's hang-up (bounded).
  bool awaitHangUp() const {
    pollfd fd{server, POLLRDHUP, 0};
    return ::poll(&fd, 1, 5000) == 1;
  }
};

TEST(ConnectionServerTest, ClientGoneTellsAClosedOrResetConnectionFromALiveOne) {
  {
    Pair live;
    ASSERT_GE(live.server, 0);
    EXPECT_FALSE(ConnectionServer::clientGone(live.server));
    // A request waiting to be read is no hang-up.
    ASSERT_EQ(::send(live.client, "GET / HTTP/1.1\r\n", 16, 0), 16);
    pollfd readable{live.server, POLLIN, 0};
    ASSERT_EQ(::poll(&readable, 1, 5000), 1);
    EXPECT_FALSE(ConnectionServer::clientGone(live.server));
  }
  {
    Pair closed;
    ASSERT_GE(closed.server, 0);
    ::close(closed.client);
    closed.client = -1;
    ASSERT_TRUE(closed.awaitHangUp());
    EXPECT_TRUE(ConnectionServer::clientGone(closed.server));
  }
  {
    Pair reset;
    ASSERT_GE(reset.server, 0);
    const linger abort{1, 0};
    ::setsockopt(reset.client, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    ::close(reset.client);
    reset.client = -1;
    ASSERT_TRUE(reset.awaitHangUp());
    EXPECT_TRUE(ConnectionServer::clientGone(reset.server));
  }
  EXPECT_EQ(ConnectionServer::currentSocket(), -1) << "outside a request";
}

// A reply leaves in one send, head and body together: a client woken for the head alone
// waited again for the body, and the thread that was to send it could lose its core between.
// Longer bodies and replies without one arrive whole as well.
TEST(ConnectionServerTest, ReplyLeavesInOneSendHeadAndBodyTogether) {
  ConnectionServer server;
  server.set_keep_alive_max_count(1000);
  const std::string small(12000, 's'), large(3'000'000, 'l');
  server.Get("/small", [&](const httplib::Request&, httplib::Response& res) { res.set_content(small, "text/plain"); });
  server.Get("/large", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(large.size(), "text/plain", [&](size_t offset, size_t length, httplib::DataSink& sink) {
      return sink.write(large.data() + offset, std::min<size_t>(length, 100'000));
    });
  });
  server.Get("/none", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
  const int port = server.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  std::thread listening([&] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::yield();

  const int sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  ASSERT_EQ(::connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // One request on the kept-alive connection; the first read's bytes and the reply whole.
  const auto ask = [&](const std::string& path, std::size_t bodyLength, std::string& first) {
    const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    EXPECT_EQ(::send(sock, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));
    std::string reply;
    std::vector<char> buffer(1 << 20);
    for (;;) {
      pollfd readable{sock, POLLIN, 0};
      if (::poll(&readable, 1, 10'000) != 1) break;
      const ssize_t n = ::recv(sock, buffer.data(), buffer.size(), 0);
      if (n <= 0) break;
      if (reply.empty()) first.assign(buffer.data(), static_cast<size_t>(n));
      reply.append(buffer.data(), static_cast<size_t>(n));
      const size_t headEnd = reply.find("\r\n\r\n");
      if (headEnd != std::string::npos && reply.size() >= headEnd + 4 + bodyLength) break;
    }
    return reply;
  };
  // Without it the client reads the head alone now and then: a hundred requests show it.
  for (int i = 0; i < 100; ++i) {
    std::string first;
    const std::string reply = ask("/small", small.size(), first);
    ASSERT_TRUE(reply.ends_with("\r\n\r\n" + small)) << reply.substr(0, 200);
    EXPECT_EQ(first, reply) << "request " << i << ": the first read had " << first.size() << " of " << reply.size() << " bytes";
  }
  std::string first;
  EXPECT_TRUE(ask("/large", large.size(), first).ends_with("\r\n\r\n" + large));
  const std::string none = ask("/none", 0, first);
  EXPECT_TRUE(none.starts_with("HTTP/1.1 204")) << none;
  EXPECT_TRUE(ask("/small", small.size(), first).ends_with(small));

  ::close(sock);
  server.stop();
  listening.join();
}

// A ConnectionServer on a free loopback port whose POST /echo answers the length of the body
// it was handed.
class EchoServer {
 public:
  explicit EchoServer(std::size_t payloadLimit, std::uint64_t bodiesBound = ConnectionServer::kBodiesBound) {
    server.set_payload_max_length(payloadLimit);
    server.setBodiesBound(bodiesBound);
    server.Get("/echo", [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/plain"); });
    server.Post("/echo", [this](const httplib::Request& req, httplib::Response& res) {
      ++handled;
      res.set_content(std::to_string(req.body.size()), "text/plain");
    });
    port = server.bind_to_any_port("127.0.0.1");
    listening = std::thread([this] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::yield();
  }
  ~EchoServer() {
    server.stop();
    listening.join();
  }
  rawhttp::Reply exchange(const std::string& head, const std::function<bool(int)>& sendBody = {}) const {
    return rawhttp::exchange(port, head, sendBody);
  }

  ConnectionServer server;
  int port = 0;
  std::atomic<int> handled{0};
  std::thread listening;
};

// The checks by header name (token, Host, Origin) read the head as sent: a head the parser
// would read otherwise, or past what the checks see, is refused before the parser has it.
TEST(ConnectionServerTest, HeadsOverTheLimitOrThatTheParserWouldReadOtherwiseAreRefused) {
  EchoServer raw(1 << 20);
  const std::string start = "GET /echo HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  const auto padding = [](std::size_t bytes) {
    std::string lines;
    for (int i = 0; lines.size() < bytes; ++i) lines += "X-Pad-" + std::to_string(i) + ": " + std::string(200, 'p') + "\r\n";
    return lines;
  };
  const struct {
    const char* name;
    std::string head;
    int status;
  } cases[] = {
      {"plain", start + "\r\n", 200},
      {"under the limit", start + padding(ConnectionServer::kMaxHead - 1024) + "\r\n", 200},
      {"over the limit", start + padding(ConnectionServer::kMaxHead) + "Origin: http://evil.example\r\n\r\n", 431},
      {"a blank before the colon", start + "Origin : http://evil.example\r\n\r\n", 400},
      {"a bare LF", start + "X-A: 1\nOrigin: http://evil.example\r\n\r\n", 400},
      {"a bare CR", start + "X-A: 1\rOrigin: http://evil.example\r\n\r\n", 400},
      {"a control character", start + "X-A: 1\x7f\r\n\r\n", 400},
      {"a folded line", start + "X-A: 1\r\n Origin: http://evil.example\r\n\r\n", 400},
      {"no colon", start + "Origin http://evil.example\r\n\r\n", 400},
      {"two lengths", "POST /echo HTTP/1.1\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\nabc", 400},
      {"a length and chunks", "POST /echo HTTP/1.1\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n", 400},
      {"another coding", "POST /echo HTTP/1.1\r\nTransfer-Encoding: gzip, chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n", 400},
      {"a compressed body", "POST /echo HTTP/1.1\r\nContent-Encoding: deflate\r\nContent-Length: 3\r\n\r\nabc", 415},
      {"an uncompressed body said so", "POST /echo HTTP/1.1\r\nContent-Encoding: identity\r\nContent-Length: 3\r\n\r\nabc", 200},
  };
  for (const auto& c : cases) {
    const rawhttp::Reply reply = raw.exchange(c.head);
    EXPECT_EQ(reply.status, c.status) << c.name << ": " << reply.body;
    if (c.status != 200) {
      EXPECT_NE(reply.body.find("\"detail\""), std::string::npos) << c.name << ": " << reply.body;
    }
  }
  EXPECT_EQ(raw.handled.load(), 1) << "a refused request reached its handler";
}

// A chunked body is counted as it comes: past the limit it is answered 413 while the client
// is still sending, none of it kept, and no handler runs; within it, it arrives whole.
TEST(ConnectionServerTest, AChunkedBodyPastTheLimitIsRefusedWhileItIsSent) {
  constexpr std::size_t kLimit = 1 << 20;
  EchoServer raw(kLimit);
  const std::string head = "POST /echo HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n";

  const rawhttp::Reply within = raw.exchange(head, [](int sock) { return rawhttp::sendChunked(sock, kLimit, 4096); });
  EXPECT_EQ(within.status, 200);
  EXPECT_EQ(within.body, std::to_string(kLimit));

  // 64 MB in small chunks: the answer comes long before the client is through.
  const rawhttp::Reply past = raw.exchange(head, [](int sock) { return rawhttp::sendChunked(sock, 64 * kLimit, 4096); });
  EXPECT_EQ(past.status, 413) << past.body;
  EXPECT_NE(past.body.find("1 MB"), std::string::npos) << past.body;
  EXPECT_TRUE(past.beforeAllSent);

  // One chunk that declares more than the limit is refused before its data comes at all.
  const rawhttp::Reply declared = raw.exchange(head + "200000\r\n" + std::string(100, 'x'));
  EXPECT_EQ(declared.status, 413) << declared.body;
  // A length over the limit is refused unread.
  const rawhttp::Reply length = raw.exchange("POST /echo HTTP/1.1\r\nContent-Length: 2000000\r\n\r\nabc");
  EXPECT_EQ(length.status, 413) << length.body;

  // Sizes the parser would read another way than the count are refused, not guessed at.
  for (const std::string& body : {std::string("0x10\r\n"), std::string(" 10\r\n"), std::string("10\n"),
                                  std::string("3\r\nabcX\r\n"), std::string("1;") + std::string(2000, 'e') + "\r\n"}) {
    const rawhttp::Reply reply = raw.exchange(head + body + std::string(16, 'y') + "\r\n0\r\n\r\n");
    EXPECT_EQ(reply.status, 400) << body.substr(0, 12) << ": " << reply.body;
  }
  EXPECT_EQ(raw.handled.load(), 1) << "a refused body reached its handler";
}

// The bodies being read share one bound past each one's own first kOwnBody bytes: a body
// that finds no room is answered 503 at once, whatever its framing, and gives back what it
// took; a small one always passes.
TEST(ConnectionServerTest, BodiesPastTheBoundTheyShareAreRefusedAtOnce) {
  constexpr std::uint64_t kBound = 1 << 20;
  EchoServer raw(8 << 20, kBound);
  const std::string chunked = "POST /echo HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n";
  const auto withLength = [](std::size_t bytes) {
    return "POST /echo HTTP/1.1\r\nContent-Length: " + std::to_string(bytes) + "\r\n\r\n" + std::string(bytes, 'b');
  };
  const std::size_t fits = kBound + ConnectionServer::kOwnBody;
  const struct {
    const char* name;
    std::function<rawhttp::Reply()> send;
    int status;
  } cases[] = {
      {"chunks that fit", [&] { return raw.exchange(chunked, [&](int sock) { return rawhttp::sendChunked(sock, fits, 4096); }); }, 200},
      {"chunks past it", [&] { return raw.exchange(chunked, [&](int sock) { return rawhttp::sendChunked(sock, 4 * kBound, 4096); }); }, 503},
      {"a length that fits, after a refusal", [&] { return raw.exchange(withLength(fits)); }, 200},
      {"a length past it", [&] { return raw.exchange(withLength(fits + 1)); }, 503},
      {"a length that fits, again", [&] { return raw.exchange(withLength(fits)); }, 200},
  };
  for (const auto& c : cases) {
    // A body gives back its share once its request has ended, just after the answer went: the
    // next one is sent once the server is through with the one before.
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (raw.server.openConnections() > 0 && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const rawhttp::Reply reply = c.send();
    EXPECT_EQ(reply.status, c.status) << c.name << ": " << reply.body;
    if (c.status == 503) {
      EXPECT_NE(reply.body.find("1 MB"), std::string::npos) << c.name << ": " << reply.body;
    }
  }
  EXPECT_EQ(raw.handled.load(), 3);

  EchoServer none(8 << 20, 0);
  EXPECT_EQ(none.exchange(withLength(ConnectionServer::kOwnBody)).status, 200) << "a small body is its own";
  EXPECT_EQ(none.exchange(withLength(ConnectionServer::kOwnBody + 1)).status, 503);
}

// A request that stops arriving is answered 408 at its time limit, with a reason that names
// what was being waited for and for how long; the parser's own empty answer never leaves and
// no handler runs. The cases wait side by side.
TEST(ConnectionServerTest, ARequestThatStallsIsAnsweredRequestTimeoutWithTheWait) {
  EchoServer raw(1 << 20);
  const std::string post = "POST /echo HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  const struct {
    const char* name;
    std::string request;
    const char* reason;
  } cases[] = {
      {"a body short of its length", post + "Content-Length: 10\r\n\r\nabc", "请求体在 5 秒内没有传完"},
      {"chunks without their end", post + "Transfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n", "请求体在 5 秒内没有传完"},
      {"a head without its end", post + "Content-Length: 3\r\nX-A: ", "请求头在 5 秒内没有传完"},
  };
  std::vector<rawhttp::Reply> replies(std::size(cases));
  std::vector<std::thread> askers;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    askers.emplace_back([&, i] { replies[i] = raw.exchange(cases[i].request); });
  }
  for (auto& asker : askers) asker.join();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(replies[i].status, 408) << cases[i].name << ": " << replies[i].body;
    EXPECT_NE(replies[i].body.find(cases[i].reason), std::string::npos) << cases[i].name << ": " << replies[i].body;
  }
  EXPECT_EQ(raw.handled.load(), 0) << "a stalled request reached its handler";
  // A whole request on a new connection is served as ever.
  EXPECT_EQ(raw.exchange(post + "Content-Length: 3\r\n\r\nabc").status, 200);
}

}  // namespace
