#include "http/ConnectionServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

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

}  // namespace
