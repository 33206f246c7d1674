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

namespace {
// Set on the sending thread of an exchange: its reader has begun taking the reply off the socket.
thread_local const std::atomic<bool>* replyTaken = nullptr;

// The server's answer (or its close) is there to read, or already read.
bool answered(int sock) {
  pollfd readable{sock, POLLIN, 0};
  return ::poll(&readable, 1, 0) == 1 || (replyTaken && *replyTaken);
}

// Reads one reply into text: up to its body's stated length, or the end of the connection.
// True when it came whole; `taken` is set before the first bytes leave the socket.
bool readReply(int sock, std::string& text, std::atomic<bool>* taken = nullptr) {
  char buffer[4096];
  for (;;) {
    pollfd readable{sock, POLLIN, 0};
    if (::poll(&readable, 1, 20'000) != 1) return false;
    if (taken) *taken = true;  // before the bytes leave the socket, where the sender looks for them
    const ssize_t n = ::recv(sock, buffer, sizeof buffer, 0);
    if (n <= 0) return !text.empty();
    text.append(buffer, static_cast<size_t>(n));
    const size_t end = text.find("\r\n\r\n");
    const size_t length = text.find("Content-Length: ");
    if (end != std::string::npos && length != std::string::npos && length < end &&
        text.size() >= end + 4 + std::strtoul(text.c_str() + length + 16, nullptr, 10)) {
      return true;
    }
  }
}
}  // namespace

Reply exchange(int port, const std::string& head, const std::function<bool(int sock)>& sendBody,
               const std::string& prelude) {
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
  if (!prelude.empty()) {
    // Its answer is read whole here, before the exchange's own threads share the socket.
    std::string text;
    if (::send(sock, prelude.data(), prelude.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(prelude.size()) ||
        !readReply(sock, text)) {
      ::close(sock);
      return reply;
    }
  }
  std::atomic<bool> allSent{false};
  std::atomic<bool> taken{false};
  std::thread sender([&] {
    replyTaken = &taken;
    const bool headSent = ::send(sock, head.data(), head.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(head.size());
    allSent = headSent && (!sendBody || sendBody(sock));
  });
  std::string text;
  readReply(sock, text, &taken);
  ::shutdown(sock, SHUT_RDWR);
  sender.join();
  ::close(sock);
  // Told by the sender, not by when this thread woke: under load it may wake long after the
  // reply came, when the sender has since sent the rest.
  reply.beforeAllSent = !text.empty() && !allSent;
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
  // Looked at before the last bytes go: an answer already there came before the body ended.
  if (answered(sock)) return false;
  return ::send(sock, "0\r\n\r\n", 5, MSG_NOSIGNAL) == 5;
}

}  // namespace rawhttp
