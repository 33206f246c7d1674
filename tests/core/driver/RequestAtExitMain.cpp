// Sends a request that its own listener accepts and never answers, and ends its application
// while the request waits, as a user quitting mid-request does. Exits 0 when the request's
// connection closes with the application, 1 when it outlives it.

#include "core/ServiceHttp.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

using namespace std::chrono_literals;

int main(int argc, char** argv) {
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 4) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    std::perror("listener");
    return 2;
  }
  int connection = -1;
  {
    QCoreApplication app(argc, argv);
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/api/slow").arg(ntohs(address.sin_port)));
    ServiceHttp::postEmptyDetached(url, 30s);
    const QDeadlineTimer deadline(10s);
    while (connection < 0 && !deadline.hasExpired()) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      pollfd ready{listener, POLLIN, 0};
      if (::poll(&ready, 1, 10) > 0) connection = ::accept(listener, nullptr, nullptr);
    }
    if (connection < 0) {
      std::fputs("the request never arrived\n", stderr);
      return 2;
    }
  }
  // The application is gone; the request's connection must be too (read to its end).
  char buffer[4096];
  for (;;) {
    pollfd ready{connection, POLLIN, 0};
    if (::poll(&ready, 1, 3000) <= 0) {
      std::fputs("the request's connection outlived the application\n", stderr);
      return 1;
    }
    if (::recv(connection, buffer, sizeof buffer, 0) <= 0) return 0;
  }
}
