// Ends its application while one of its requests is still on its way, as a user quitting
// mid-request does, to a listener of its own:
//   (no argument)  the listener accepts the request and never answers;
//   closes         the listener reads the request, with its body, and closes the connection
//                  unanswered, as a service that stops does: to send it again, Qt's HTTP thread
//                  asks the application's thread for the body once more, and waits for it.
// Exits 0 when the request's connection and Qt's HTTP thread end with the application, 1 when
// one of them outlives it.

#include "core/ServiceHttp.h"

#include "ThreadStays.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonObject>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

using namespace std::chrono_literals;

namespace {

// Whether Qt's HTTP thread still ran once the application's network manager had gone.
bool httpThreadOutlivedItsManager = false;

int acceptWhileRunning(int listener, QDeadlineTimer deadline) {
  while (!deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    pollfd ready{listener, POLLIN, 0};
    if (::poll(&ready, 1, 10) > 0) return ::accept(listener, nullptr, nullptr);
  }
  return -1;
}

// Reads one request, head and body (by its Content-Length), while the application runs.
bool readRequest(int connection, QDeadlineTimer deadline) {
  std::string received;
  while (!deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    pollfd ready{connection, POLLIN, 0};
    if (::poll(&ready, 1, 10) <= 0) continue;
    char buffer[4096];
    const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    received.append(buffer, size_t(n));
    const size_t head = received.find("\r\n\r\n");
    if (head == std::string::npos) continue;
    size_t length = 0;
    if (const char* field = std::strstr(received.c_str(), "Content-Length: ")) length = std::stoul(field + 16);
    if (received.size() >= head + 4 + length) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const bool closes = argc > 1 && std::strcmp(argv[1], "closes") == 0;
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
    // Added before the first request, so it runs after the application's end has let go of the
    // network manager (post routines run last added first): a manager's end waits for its HTTP
    // thread, unless that thread waits for this one.
    qAddPostRoutine([] { httpThreadOutlivedItsManager = threadStays("QNetworkAccessM"); });
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/api/slow").arg(ntohs(address.sin_port)));
    if (closes) {
      [[maybe_unused]] auto task = ServiceHttp::postJson(url, QJsonObject{{QStringLiteral("reason"), QStringLiteral("exit")}}, 30s);
    } else {
      ServiceHttp::postEmptyDetached(url, 30s);
    }
    connection = acceptWhileRunning(listener, QDeadlineTimer(10s));
    if (connection < 0) {
      std::fputs("the request never arrived\n", stderr);
      return 2;
    }
    if (closes) {
      if (!readRequest(connection, QDeadlineTimer(10s))) {
        std::fputs("the request's body never arrived\n", stderr);
        return 2;
      }
      // Unanswered, as the application ends: Qt's HTTP thread, to send the request again, asks
      // the application's thread for the body, which no longer looks at its events.
      ::close(connection);
      connection = -1;
      std::this_thread::sleep_for(300ms);
    }
  }
  // The application is gone; Qt's HTTP thread must have gone with its manager.
  if (httpThreadOutlivedItsManager || threadStays("QNetworkAccessM")) {
    std::fputs("Qt's HTTP thread outlived the application\n", stderr);
    return 1;
  }
  if (closes) return 0;
  // And the request's connection (read to its end).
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
