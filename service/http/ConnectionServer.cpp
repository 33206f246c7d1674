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
#include <charconv>
#include <cstdint>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <limits>
#include <string_view>
#include <thread>
#include <vector>

namespace orvane {

namespace {

using Clock = std::chrono::steady_clock;

thread_local std::atomic<bool>* currentProven = nullptr;
thread_local int currentSock = -1;
// The request head as it came off the wire, for the header values the parser trims.
thread_local const std::string* currentHead = nullptr;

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

bool isTokenChar(unsigned char c) {
  return std::isalnum(c) || std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

// What a request head says of its body, once every line of it is well formed.
struct HeadFacts {
  bool wellFormed = false;
  bool chunked = false;
  std::optional<std::uint64_t> contentLength;
};

// The parser reads a line up to a bare LF, skips one it cannot read and keeps a name with the
// blanks before its colon: each is a header the checks by name would not see as the parser
// does. So a head counts only when every line ends in CRLF and is "name: value" with a name of
// token characters and a value free of control characters.
HeadFacts readHeadFacts(std::string_view head) {
  HeadFacts facts;
  const std::size_t requestLineEnd = head.find("\r\n");
  for (std::size_t i = 0; i < head.size(); ++i) {
    if (head[i] == '\n' && (i == 0 || head[i - 1] != '\r')) return facts;
    if (head[i] == '\r' && (i + 1 == head.size() || head[i + 1] != '\n')) return facts;
  }
  for (std::size_t start = requestLineEnd + 2; start + 2 < head.size();) {
    const std::size_t end = head.find("\r\n", start);
    const std::string_view line = head.substr(start, end - start);
    start = end + 2;
    const std::size_t colon = line.find(':');
    if (colon == 0 || colon == std::string_view::npos) return facts;
    const std::string_view name = line.substr(0, colon);
    if (!std::all_of(name.begin(), name.end(), [](char c) { return isTokenChar(static_cast<unsigned char>(c)); })) return facts;
    std::string_view value = line.substr(colon + 1);
    for (const char c : value) {
      const auto u = static_cast<unsigned char>(c);
      if ((u < 0x20 && c != '\t') || u == 0x7f) return facts;
    }
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    // Two ways to end the body, or one told twice, leave its end in doubt; the parser takes
    // no coding but "chunked".
    if (equalsIgnoringCase(name, "Transfer-Encoding")) {
      if (!equalsIgnoringCase(value, "chunked") || facts.chunked || facts.contentLength) return facts;
      facts.chunked = true;
    } else if (equalsIgnoringCase(name, "Content-Length")) {
      std::uint64_t length = 0;
      const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), length);
      if (error != std::errc() || end != value.data() + value.size() || facts.contentLength || facts.chunked) return facts;
      facts.contentLength = length;
    }
  }
  facts.wellFormed = true;
  return facts;
}

// Counts the data of a chunked body as its bytes pass, from each chunk's declared size, so
// that a body is refused as soon as it declares more than the limit. Framing it cannot read
// the way the parser would is refused too.
class ChunkedCount {
 public:
  enum class Verdict { Reading, Over, Malformed };

  explicit ChunkedCount(std::uint64_t limit = 0) : limit_(limit) {}

  Verdict take(const char* bytes, std::size_t n) {
    for (std::size_t i = 0; i < n && verdict_ == Verdict::Reading && state_ != State::Done;) {
      const char c = bytes[i];
      switch (state_) {
        case State::Size:
        case State::Extension:
          // The parser keeps a size line whole in memory: a long one is no chunk of ours.
          if (++lineLength_ > kMaxSizeLine || (c != '\r' && c != '\t' && static_cast<unsigned char>(c) < 0x20)) {
            verdict_ = Verdict::Malformed;
          } else if (c == '\r' && digits_) {
            state_ = State::SizeEnd;
          } else if (state_ == State::Size) {
            if (const int digit = hexValue(c); digit >= 0) {
              const auto d = static_cast<std::uint64_t>(digit);
              size_ = size_ > (kUnbounded - d) / 16 ? kUnbounded : size_ * 16 + d;
              digits_ = true;
            } else if (digits_ && (c == ';' || c == ' ' || c == '\t')) {
              state_ = State::Extension;
            } else {
              verdict_ = Verdict::Malformed;
            }
          }
          ++i;
          break;
        case State::SizeEnd:
          if (c != '\n') {
            verdict_ = Verdict::Malformed;
            break;
          }
          ++i;
          total_ = total_ > kUnbounded - size_ ? kUnbounded : total_ + size_;
          if (total_ > limit_) verdict_ = Verdict::Over;
          state_ = size_ == 0 ? State::Done : State::Data;
          left_ = size_;
          break;
        case State::Data: {
          const std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(left_, n - i));
          left_ -= step;
          i += step;
          if (left_ == 0) state_ = State::DataCr;
          break;
        }
        case State::DataCr:
        case State::DataLf:
          if (c != (state_ == State::DataCr ? '\r' : '\n')) {
            verdict_ = Verdict::Malformed;
            break;
          }
          ++i;
          if (state_ == State::DataCr) {
            state_ = State::DataLf;
          } else {
            state_ = State::Size;
            size_ = 0;
            digits_ = false;
            lineLength_ = 0;
          }
          break;
        case State::Done:
          break;
      }
    }
    return verdict_;
  }

 private:
  enum class State { Size, Extension, SizeEnd, Data, DataCr, DataLf, Done };
  static constexpr std::uint64_t kUnbounded = std::numeric_limits<std::uint64_t>::max();
  static constexpr std::size_t kMaxSizeLine = 1024;

  static int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  std::uint64_t limit_;
  State state_ = State::Size;
  Verdict verdict_ = Verdict::Reading;
  std::uint64_t size_ = 0;
  bool digits_ = false;
  std::size_t lineLength_ = 0;
  std::uint64_t left_ = 0;
  std::uint64_t total_ = 0;
};

// One connection's byte stream. Every read waits at most until the request's deadline, so a
// request whose bytes trickle in ends at its limit; reads are buffered, since the request
// line and headers are read one byte at a time. Each request's head is read whole and checked
// before the parser sees it, and its body counted as the parser reads it.
class DeadlineStream : public httplib::Stream {
 public:
  enum class Head { Ok, Closed, TooLarge, Malformed, BodyTooLarge };

  DeadlineStream(int sock, std::chrono::milliseconds writeTimeout)
      : sock_(sock), writeTimeout_(writeTimeout), buffer_(kReceive) {}

  void setReadDeadline(Clock::time_point deadline) { deadline_ = deadline; }
  // Reads the next request's head (request line and headers, up to the blank line) into the
  // buffer, at most maxHead bytes, and checks it. A body that says it is larger than maxBody
  // is refused unread; a body of no stated length is counted against it as it is read.
  Head readHead(std::size_t maxHead, std::uint64_t maxBody) {
    head_.clear();
    headLeft_ = 0;
    bodyRule_ = BodyRule::None;
    bodyRefusal_ = 0;
    std::size_t searched = 0;
    for (;;) {
      const std::string_view buffered(buffer_.data() + begin_, end_ - begin_);
      if (const std::size_t blank = buffered.find("\r\n\r\n", searched); blank != std::string_view::npos) {
        if (blank + 4 > maxHead) return Head::TooLarge;
        head_.assign(buffered.substr(0, blank + 4));
        break;
      }
      if (buffered.size() >= maxHead) return Head::TooLarge;
      searched = buffered.size() < 3 ? 0 : buffered.size() - 3;
      // Room for more: what is buffered moves to the front, and the buffer grows up to the limit.
      if (begin_ > 0) {
        std::copy(buffer_.begin() + static_cast<std::ptrdiff_t>(begin_), buffer_.begin() + static_cast<std::ptrdiff_t>(end_), buffer_.begin());
        end_ -= begin_;
        begin_ = 0;
      }
      if (buffer_.size() - end_ < kReceive) buffer_.resize(end_ + kReceive);
      if (!flush()) return Head::Closed;
      ssize_t n = receive(MSG_DONTWAIT, end_);
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        if (!waitFor(sock_, POLLIN, remaining())) return Head::Closed;
        n = receive(0, end_);
      }
      if (n <= 0) return Head::Closed;
      end_ += static_cast<std::size_t>(n);
    }
    const HeadFacts facts = readHeadFacts(head_);
    if (!facts.wellFormed) return Head::Malformed;
    if (facts.contentLength && *facts.contentLength > maxBody) return Head::BodyTooLarge;
    headLeft_ = head_.size();
    bodyLimit_ = maxBody;
    bodyRead_ = 0;
    if (facts.chunked) {
      bodyRule_ = BodyRule::Chunked;
      chunks_ = ChunkedCount(maxBody);
    } else if (!facts.contentLength) {
      bodyRule_ = BodyRule::UntilClose;
    }
    return Head::Ok;
  }
  const std::string& head() const { return head_; }
  bool hasBuffered() const { return begin_ < end_; }
  // The status a body was refused with while the parser read it (413 past the limit, 400 for
  // framing it cannot read), 0 when it was not. The parser's own reply is then dropped.
  int bodyRefusal() const { return bodyRefusal_; }

  bool is_readable() const override { return hasBuffered() || waitFor(sock_, POLLIN, remaining()); }
  bool is_writable() const override { return waitFor(sock_, POLLOUT, writeTimeout_); }

  ssize_t read(char* ptr, size_t size) override {
    if (bodyRefusal_ != 0) return -1;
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
    std::copy_n(buffer_.data() + begin_, n, ptr);
    begin_ += n;
    const size_t ofHead = std::min(headLeft_, n);
    headLeft_ -= ofHead;
    if (n > ofHead && !countBody(ptr + ofHead, n - ofHead)) return -1;
    return static_cast<ssize_t>(n);
  }

  // The server writes a reply's head and its body apart. Each write sent at once wakes the
  // client for the head alone, and the thread that is to send the body may lose its core in
  // between; so the head waits here and leaves with the body's first part in one send.
  void holdNextHead(bool hold = true) { holdHead_ = hold; }
  ssize_t write(const char* ptr, size_t size) override {
    if (bodyRefusal_ != 0) return static_cast<ssize_t>(size);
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
  // Sends bytes of our own at once, past the parser and its reply.
  bool sendNow(const std::string& bytes) {
    held_.clear();
    iovec part{const_cast<char*>(bytes.data()), bytes.size()};
    return sendAll(&part, 1);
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
  enum class BodyRule { None, Chunked, UntilClose };

  // Counts body bytes the parser takes; false once the body is refused.
  bool countBody(const char* bytes, std::size_t n) {
    if (bodyRule_ == BodyRule::Chunked) {
      const ChunkedCount::Verdict verdict = chunks_.take(bytes, n);
      if (verdict == ChunkedCount::Verdict::Over) bodyRefusal_ = 413;
      if (verdict == ChunkedCount::Verdict::Malformed) bodyRefusal_ = 400;
    } else if (bodyRule_ == BodyRule::UntilClose) {
      bodyRead_ += n;
      if (bodyRead_ > bodyLimit_) bodyRefusal_ = 413;
    }
    return bodyRefusal_ == 0;
  }

  // Receives into the buffer from `at` on.
  ssize_t receive(int flags, std::size_t at = 0) {
    ssize_t n;
    do {
      n = ::recv(sock_, buffer_.data() + at, buffer_.size() - at, flags);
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
  static constexpr size_t kReceive = 4096;
  std::vector<char> buffer_;
  size_t begin_ = 0;
  size_t end_ = 0;
  std::string head_;
  size_t headLeft_ = 0;  // bytes of the head the parser has yet to read
  BodyRule bodyRule_ = BodyRule::None;
  std::uint64_t bodyLimit_ = 0;
  std::uint64_t bodyRead_ = 0;
  ChunkedCount chunks_;
  int bodyRefusal_ = 0;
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

// Answers a request the parser is not to see, closes the sending side, and reads on (dropping
// it) until the client stops or a second passes: closed with unread bytes, the connection
// would be reset and the client could lose the answer.
bool refuse(DeadlineStream& stream, int sock, int status, std::uint64_t maxBody) {
  std::string reason = "Bad Request";
  std::string detail = "请求头格式不正确（每行应为“名称: 值”，名称与冒号之间不能有空格），未处理。";
  if (status == 431) {
    reason = "Request Header Fields Too Large";
    detail = "请求头超过 " + std::to_string(ConnectionServer::kMaxHead / 1024) + " KB，未处理。";
  } else if (status == 413) {
    reason = "Payload Too Large";
    detail = "请求体超过 " + std::to_string(maxBody >> 20) + " MB，未处理。";
  } else if (stream.bodyRefusal() == 400) {
    detail = "请求体的分块格式不正确，未处理。";
  }
  const std::string body = "{\"detail\":\"" + detail + "\"}";
  const std::string reply = "HTTP/1.1 " + std::to_string(status) + " " + reason +
                            "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                            "\r\nConnection: close\r\n\r\n" + body;
  const bool sent = stream.sendNow(reply);
  ::shutdown(sock, SHUT_WR);
  const auto until = Clock::now() + std::chrono::seconds(1);
  char sink[16384];
  while (waitFor(sock, POLLIN, std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now())) &&
         ::recv(sock, sink, sizeof sink, 0) > 0) {
  }
  return sent;
}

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
    if (colon < end && equalsIgnoringCase(std::string_view(head).substr(start, colon - start), name)) {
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
    const DeadlineStream::Head head = stream.readHead(kMaxHead, payload_max_length_);
    if (head == DeadlineStream::Head::Closed) break;
    if (head != DeadlineStream::Head::Ok) {
      const int status = head == DeadlineStream::Head::TooLarge ? 431 : head == DeadlineStream::Head::Malformed ? 400 : 413;
      served = refuse(stream, sock, status, payload_max_length_);
      break;
    }
    stream.holdNextHead();
    bool closed = false;
    served = process_request(stream, left == 1, closed, nullptr);
    if (stream.bodyRefusal() != 0) {
      served = refuse(stream, sock, stream.bodyRefusal(), payload_max_length_);
      break;
    }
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
