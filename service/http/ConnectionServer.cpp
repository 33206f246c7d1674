#include "http/ConnectionServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <thread>
#include <vector>

namespace orvane {

namespace {

using Clock = std::chrono::steady_clock;

thread_local std::atomic<bool>* currentProven = nullptr;
thread_local int currentSock = -1;
// The request head as it came off the wire, for the header values the parser trims.
thread_local const std::string* currentHead = nullptr;
constexpr std::size_t kMaxRecordedHead = 64 * 1024;

// Waits until the socket can be read (or written); false on timeout, error or hang-up.
bool waitFor(int sock, short events, std::chrono::milliseconds timeout) {
  pollfd fd{sock, events, 0};
  int ready;
  do {
    ready = ::poll(&fd, 1, static_cast<int>(std::max<std::int64_t>(0, timeout.count())));
  } while (ready < 0 && errno == EINTR);
  return ready > 0 && (fd.revents & (events | POLLHUP | POLLERR)) != 0;
}

void addressOf(const sockaddr_storage& address, std::string& ip, int& port) {
  char text[INET6_ADDRSTRLEN] = {};
  if (address.ss_family == AF_INET) {
    const auto& in = reinterpret_cast<const sockaddr_in&>(address);
    ::inet_ntop(AF_INET, &in.sin_addr, text, sizeof text);
    port = ntohs(in.sin_port);
  } else if (address.ss_family == AF_INET6) {
    const auto& in6 = reinterpret_cast<const sockaddr_in6&>(address);
    ::inet_ntop(AF_INET6, &in6.sin6_addr, text, sizeof text);
    port = ntohs(in6.sin6_port);
  }
  ip = text;
}

// One connection's byte stream. Every read waits at most until the request's deadline, so a
// request whose bytes trickle in ends at its limit; reads are buffered, since the request
// line and headers are read one byte at a time.
class DeadlineStream : public httplib::Stream {
 public:
  DeadlineStream(int sock, std::chrono::milliseconds writeTimeout) : sock_(sock), writeTimeout_(writeTimeout) {}

  void setReadDeadline(Clock::time_point deadline) { deadline_ = deadline; }
  // Records the bytes of the next request head (request line and headers).
  void recordHead() {
    head_.clear();
    recording_ = true;
  }
  const std::string& head() const { return head_; }
  bool hasBuffered() const { return begin_ < end_; }

  bool is_readable() const override { return hasBuffered() || waitFor(sock_, POLLIN, remaining()); }
  bool is_writable() const override { return waitFor(sock_, POLLOUT, writeTimeout_); }

  ssize_t read(char* ptr, size_t size) override {
    if (!hasBuffered()) {
      // A client that waits for an interim answer (100 Continue) before it sends more gets it.
      if (!flush()) return -1;
      // Tried first, since the caller mostly knows there is something to read: a poll for
      // each read is a system call more for every request.
      ssize_t n = receive(MSG_DONTWAIT);
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        if (!waitFor(sock_, POLLIN, remaining())) return -1;
        n = receive(0);
      }
      if (n <= 0) return n;
      begin_ = 0;
      end_ = static_cast<size_t>(n);
    }
    const size_t n = std::min(size, end_ - begin_);
    std::copy_n(buffer_ + begin_, n, ptr);
    if (recording_) {
      head_.append(ptr, n);
      if (head_.size() >= kMaxRecordedHead || (head_.size() >= 4 && head_.ends_with("\r\n\r\n"))) recording_ = false;
    }
    begin_ += n;
    return static_cast<ssize_t>(n);
  }

  // The server writes a reply's head and its body apart. Each write sent at once wakes the
  // client for the head alone, and the thread that is to send the body may lose its core in
  // between; so the head waits here and leaves with the body's first part in one send.
  void holdNextHead(bool hold = true) { holdHead_ = hold; }
  ssize_t write(const char* ptr, size_t size) override {
    if (holdHead_ && held_.empty() && size <= kMaxHeld) {
      holdHead_ = false;
      held_.assign(ptr, size);
      return static_cast<ssize_t>(size);
    }
    holdHead_ = false;
    iovec parts[2] = {{held_.data(), held_.size()}, {const_cast<char*>(ptr), size}};
    if (!sendAll(parts, 2)) return -1;
    held_.clear();
    return static_cast<ssize_t>(size);
  }
  // Sends what is held: at the end of each request, and before waiting for the client.
  bool flush() {
    if (held_.empty()) return true;
    iovec part{held_.data(), held_.size()};
    const bool sent = sendAll(&part, 1);
    held_.clear();
    return sent;
  }

  // Asked by the server for every request: the connection's addresses do not change.
  void get_remote_ip_and_port(std::string& ip, int& port) const override { remote_.get(sock_, ::getpeername, ip, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { local_.get(sock_, ::getsockname, ip, port); }
  socket_t socket() const override { return sock_; }

 private:
  ssize_t receive(int flags) {
    ssize_t n;
    do {
      n = ::recv(sock_, buffer_, sizeof buffer_, flags);
    } while (n < 0 && errno == EINTR);
    return n;
  }

  // Sends every byte of the parts, waiting at most the write timeout each time the socket's
  // buffer is full.
  bool sendAll(iovec* parts, int count) {
    msghdr message{};
    while (count > 0 && parts->iov_len == 0) ++parts, --count;
    while (count > 0) {
      message.msg_iov = parts;
      message.msg_iovlen = static_cast<size_t>(count);
      const ssize_t n = ::sendmsg(sock_, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n < 0) {
        if (errno == EINTR) continue;
        if ((errno == EAGAIN || errno == EWOULDBLOCK) && waitFor(sock_, POLLOUT, writeTimeout_)) continue;
        return false;
      }
      size_t sent = static_cast<size_t>(n);
      for (; count > 0 && sent >= parts->iov_len; ++parts, --count) sent -= parts->iov_len;
      if (count > 0) {
        parts->iov_base = static_cast<char*>(parts->iov_base) + sent;
        parts->iov_len -= sent;
      }
    }
    return true;
  }

  std::chrono::milliseconds remaining() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now());
  }

  int sock_;
  std::chrono::milliseconds writeTimeout_;
  Clock::time_point deadline_ = Clock::now();
  char buffer_[4096];
  size_t begin_ = 0;
  size_t end_ = 0;
  std::string head_;
  bool recording_ = false;
  static constexpr size_t kMaxHeld = 16 * 1024;
  bool holdHead_ = false;
  std::string held_;
  // One end's address, read once.
  struct Address {
    bool known = false;
    std::string ip;
    int port = 0;
    void get(int sock, int (*read)(int, sockaddr*, socklen_t*), std::string& toIp, int& toPort) {
      if (!known) {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        if (read(sock, reinterpret_cast<sockaddr*>(&address), &length) == 0) addressOf(address, ip, port);
        known = true;
      }
      toIp = ip;
      toPort = port;
    }
  };
  mutable Address remote_, local_;
};

// Keeps a thread free for the next connection, up to a bound; beyond it connections wait their
// turn. A new thread first prepares what requests use on it (its index connection), while it
// is still the spare, so a client's first request does not wait for that.
class GrowingPool : public httplib::TaskQueue {
 public:
  GrowingPool(std::size_t maxThreads, std::function<void()> prepare)
      : maxThreads_(maxThreads), prepare_(std::move(prepare)) {}

  void enqueue(std::function<void()> fn) override {
    {
      const std::lock_guard lock(mutex_);
      jobs_.push_back(std::move(fn));
      if (idle_ <= jobs_.size() && threads_.size() < maxThreads_) threads_.emplace_back([this] { work(); });
    }
    wake_.notify_one();
  }

  void shutdown() override {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    // No thread starts once stopping is set, so the list no longer changes.
    for (auto& thread : threads_) thread.join();
  }

 private:
  void work() {
    // A failure here is met again, and answered, by the request that needs it.
    try {
      if (prepare_) prepare_();
    } catch (...) {
    }
    std::unique_lock lock(mutex_);
    for (;;) {
      ++idle_;
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      --idle_;
      if (jobs_.empty()) return;
      auto job = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      job();
      lock.lock();
    }
  }

  const std::size_t maxThreads_;
  const std::function<void()> prepare_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> threads_;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

}  // namespace

ConnectionServer::ConnectionServer() {
  new_task_queue = [this] { return new GrowingPool(kMaxWorkers, prepareThread_); };
  // One listener per port: without SO_REUSEPORT a second service on the port fails to bind
  // instead of silently taking a share of the connections.
  set_socket_options([](socket_t sock) {
    const int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
}

ConnectionServer::~ConnectionServer() = default;

int ConnectionServer::currentSocket() { return currentSock; }

bool ConnectionServer::clientGone(int sock) {
  // A client that closes its end sends FIN (read hang-up); one that resets it, an error.
  pollfd fd{sock, POLLRDHUP, 0};
  int ready;
  do {
    ready = ::poll(&fd, 1, 0);
  } while (ready < 0 && errno == EINTR);
  return ready > 0 && (fd.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

void ConnectionServer::markCurrentProven() {
  if (currentProven) currentProven->store(true);
}

std::optional<std::vector<std::string>> ConnectionServer::currentRawHeaders(std::string_view name) {
  if (!currentHead) return std::nullopt;
  const std::string& head = *currentHead;
  std::vector<std::string> found;
  // Header lines start after the request line; the head ends with an empty line.
  for (size_t line = head.find("\r\n"); line != std::string::npos && line + 2 < head.size();) {
    const size_t start = line + 2;
    const size_t end = head.find("\r\n", start);
    if (end == std::string::npos || end == start) break;
    const size_t colon = head.find(':', start);
    if (colon != std::string::npos && colon < end && colon - start == name.size() &&
        std::equal(name.begin(), name.end(), head.begin() + static_cast<std::ptrdiff_t>(start),
                   [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b)); })) {
      size_t value = colon + 1;
      while (value < end && (head[value] == ' ' || head[value] == '\t')) ++value;
      found.push_back(head.substr(value, end - value));
    }
    line = end;
  }
  return found;
}

std::optional<std::string> ConnectionServer::currentRawHeader(std::string_view name) {
  const auto all = currentRawHeaders(name);
  if (!all) return std::nullopt;
  // Twice: neither counts.
  return all->size() == 1 ? all->front() : std::string();
}

void ConnectionServer::closeConnections() {
  const std::lock_guard lock(mutex_);
  for (auto& connection : connections_) ::shutdown(connection.socket, SHUT_RDWR);
}

int ConnectionServer::systemBacklog() {
  int backlog = SOMAXCONN;
  std::ifstream in("/proc/sys/net/core/somaxconn");
  if (int system = 0; in >> system && system > backlog) backlog = system;
  return backlog;
}

void ConnectionServer::widenBacklog() {
  const socket_t sock = svr_sock_;
  if (sock != INVALID_SOCKET) ::listen(sock, systemBacklog());
}

std::size_t ConnectionServer::openConnections() const {
  const std::lock_guard lock(mutex_);
  return connections_.size();
}

std::list<ConnectionServer::Connection>::iterator ConnectionServer::admit(int sock) {
  const std::lock_guard lock(mutex_);
  std::size_t unproven = 0;
  auto oldest = connections_.end();
  for (auto it = connections_.begin(); it != connections_.end(); ++it) {
    if (it->proven || it->evicted) continue;
    ++unproven;
    if (oldest == connections_.end()) oldest = it;  // the list is in order of arrival
  }
  if (unproven >= kMaxUnproven) {
    oldest->evicted = true;
    ::shutdown(oldest->socket, SHUT_RDWR);
  }
  connections_.emplace_back();
  auto it = std::prev(connections_.end());
  it->socket = sock;
  it->since = Clock::now();
  return it;
}

bool ConnectionServer::process_and_close_socket(int sock) {
  const auto connection = admit(sock);
  // Anything written beside a reply's single send (a long body's further parts) would wait
  // with Nagle's algorithm for the client's delayed acknowledgement, 40 ms on Linux.
  const int on = 1;
  ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  currentProven = &connection->proven;
  currentSock = sock;
  DeadlineStream stream(sock, std::chrono::seconds(write_timeout_sec_));
  currentHead = &stream.head();
  const auto keepAlive = std::chrono::seconds(keep_alive_timeout_sec_);
  bool served = false;
  for (std::size_t left = keep_alive_max_count_; left > 0 && svr_sock_ != INVALID_SOCKET; --left) {
    if (!stream.hasBuffered() && !waitFor(sock, POLLIN, left == keep_alive_max_count_ ? kFirstRequestLimit : keepAlive)) {
      break;
    }
    stream.setReadDeadline(Clock::now() + (connection->proven ? kRequestLimit : kFirstRequestLimit));
    stream.recordHead();
    stream.holdNextHead();
    bool closed = false;
    served = process_request(stream, left == 1, closed, nullptr);
    if (!stream.flush()) served = false;
    stream.holdNextHead(false);
    if (!served || closed) break;
  }
  currentProven = nullptr;
  currentSock = -1;
  currentHead = nullptr;
  {
    const std::lock_guard lock(mutex_);
    connections_.erase(connection);
  }
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
  return served;
}

}  // namespace orvane
