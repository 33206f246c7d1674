#include "http/ConnectionServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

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

}  // namespace
