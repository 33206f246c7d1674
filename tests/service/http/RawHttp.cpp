#include "RawHttp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace rawhttp {

Reply exchange(int port, const std::string& head, const std::function<bool(int sock)>& sendBody) {
  Reply reply;
  const int sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (::connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(sock);
    return reply;
  }
  std::atomic<bool> allSent{false};
  std::thread sender([&] {
    const bool headSent = ::send(sock, head.data(), head.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(head.size());
    allSent = headSent && (!sendBody || sendBody(sock));
  });
  std::string text;
  char buffer[4096];
  for (;;) {
    pollfd readable{sock, POLLIN, 0};
    if (::poll(&readable, 1, 20'000) != 1) break;
    const ssize_t n = ::recv(sock, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    if (text.empty()) reply.beforeAllSent = !allSent;
    text.append(buffer, static_cast<size_t>(n));
    const size_t end = text.find("\r\n\r\n");
    const size_t length = text.find("Content-Length: ");
    if (end != std::string::npos && length != std::string::npos && length < end &&
        text.size() >= end + 4 + std::strtoul(text.c_str() + length + 16, nullptr, 10)) {
      break;
    }
  }
  ::shutdown(sock, SHUT_RDWR);
  sender.join();
  ::close(sock);
  // "HTTP/1.1 413 Payload Too Large"
  if (text.size() > 12) reply.status = std::atoi(text.substr(9, 3).c_str());
  if (const size_t end = text.find("\r\n\r\n"); end != std::string::npos) reply.body = text.substr(end + 4);
  return reply;
}

bool sendChunked(int sock, std::size_t total, std::size_t chunk, std::atomic<std::size_t>* sent) {
  char size[32];
  const int n = std::snprintf(size, sizeof size, "%zx\r\n", chunk);
  const std::string piece = std::string(size, static_cast<size_t>(n)) + std::string(chunk, 'x') + "\r\n";
  for (std::size_t done = 0; done < total; done += chunk) {
    if (::send(sock, piece.data(), piece.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(piece.size())) return false;
    if (sent) *sent += chunk;
  }
  return ::send(sock, "0\r\n\r\n", 5, MSG_NOSIGNAL) == 5;
}

}  // namespace rawhttp
