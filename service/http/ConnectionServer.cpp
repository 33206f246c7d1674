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
// What the stream knows of the request's body: the most it may hold.
thread_local std::uint64_t currentBodyRoom = 0;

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

// What a request head says of its body, or why it is refused.
struct HeadFacts {
  int status = 0;     // the refusal's status, 0 when the head is taken
  std::string fault;  // its reason, in the user's words
  bool chunked = false;
  std::optional<std::uint64_t> contentLength;
};

HeadFacts refusedHead(int status, std::string fault) {
  HeadFacts facts;
  facts.status = status;
  facts.fault = std::move(fault) + "，未处理。";
  return facts;
}

// A header's name as a reason quotes it: token characters only (nothing to escape in JSON),
// and not too long to read.
std::string quotedName(std::string_view name) {
  constexpr std::size_t kLongest = 64;
  return "“" + std::string(name.substr(0, kLongest)) + (name.size() > kLongest ? "…" : "") + "”";
}

bool isTokenText(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return isTokenChar(static_cast<unsigned char>(c)); });
}

bool isControl(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (u < 0x20 && c != '\t') || u == 0x7f;
}

// The parser reads a line up to a bare LF, skips one it cannot read and keeps a name with the
// blanks before its colon: each is a header the checks by name would not see as the parser
// does. So a head counts only when every line ends in CRLF and is "name: value" with a name of
// token characters and a value free of control characters; each fault is refused with a
// reason that names it.
HeadFacts readHeadFacts(std::string_view head) {
  static const std::string kNoColon = "请求头中有一行的名称后面没有冒号（每行应为“名称: 值”）";
  static const std::string kTwoEnds = "请求头同时有 Content-Length 和 Transfer-Encoding: chunked，请求体在哪里结束说不清";
  HeadFacts facts;
  const std::size_t requestLineEnd = head.find("\r\n");
  for (std::size_t i = 0; i < head.size(); ++i) {
    if (head[i] == '\n' && (i == 0 || head[i - 1] != '\r')) return refusedHead(400, "请求头中有单独的换行符（每行应以回车换行结尾）");
    if (head[i] == '\r' && (i + 1 == head.size() || head[i + 1] != '\n')) return refusedHead(400, "请求头中有单独的回车符");
  }
  for (std::size_t start = requestLineEnd + 2; start + 2 < head.size();) {
    const std::size_t end = head.find("\r\n", start);
    const std::string_view line = head.substr(start, end - start);
    start = end + 2;
    if (line.front() == ' ' || line.front() == '\t') return refusedHead(400, "请求头中有折行（以空格或制表符开头的续行）");
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return refusedHead(400, kNoColon);
    if (colon == 0) return refusedHead(400, "请求头中有一行没有名称（冒号前为空）");
    const std::string_view name = line.substr(0, colon);
    if (!isTokenText(name)) {
      const std::size_t last = name.find_last_not_of(" \t");
      if (last != std::string_view::npos && last + 1 < name.size() && isTokenText(name.substr(0, last + 1))) {
        return refusedHead(400, "请求头" + quotedName(name.substr(0, last + 1)) + "的名称与冒号之间有空格");
      }
      // "Origin http://…": a name, a blank, and the colon only inside the value.
      if (isTokenText(name.substr(0, name.find_first_of(" \t")))) return refusedHead(400, kNoColon);
      return refusedHead(400, "请求头的名称中有不允许的字符（空格、控制字符或标点）");
    }
    std::string_view value = line.substr(colon + 1);
    if (std::any_of(value.begin(), value.end(), isControl)) {
      return refusedHead(400, "请求头" + quotedName(name) + "的值中有控制字符");
    }
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    // Two ways to end the body, or one told twice, leave its end in doubt; the parser takes
    // no coding but "chunked".
    if (equalsIgnoringCase(name, "Transfer-Encoding")) {
      if (facts.chunked) return refusedHead(400, "请求头中有两个 Transfer-Encoding");
      if (!equalsIgnoringCase(value, "chunked")) return refusedHead(400, "请求体的传输编码只能是 chunked");
      if (facts.contentLength) return refusedHead(400, kTwoEnds);
      facts.chunked = true;
    } else if (equalsIgnoringCase(name, "Content-Length")) {
      if (facts.contentLength) return refusedHead(400, "请求头中有两个 Content-Length");
      if (facts.chunked) return refusedHead(400, kTwoEnds);
      std::uint64_t length = 0;
      const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), length);
      if (error != std::errc() || end != value.data() + value.size() || value.empty()) {
        return refusedHead(400, "Content-Length 应为一个不带符号的整数");
      }
      facts.contentLength = length;
    } else if (equalsIgnoringCase(name, "Content-Encoding") && !equalsIgnoringCase(value, "identity")) {
      // The parser would inflate it whole into memory, whatever it grows to.
      return refusedHead(415, "不接受压缩的请求体（Content-Encoding）");
    }
  }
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

  // The data its chunks have declared so far.
  std::uint64_t declared() const { return total_; }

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

std::string megabytes(std::uint64_t bytes) { return std::to_string(bytes >> 20) + " MB"; }

// Why a request is answered without the parser: its status and reason.
struct Refusal {
  int status = 0;  // 0: not refused
  std::string detail;
};

// The request bodies every connection holds at once, counted against one bound: a body's
// first kOwnBody bytes are its own, so an ordinary request never waits or fails for others'
// bodies; what lies past them is taken from the bound as the body declares it, and a body
// that finds no room is refused at once (nothing waits for room). A body holds what it has
// declared: the string the parser reads it into is sized once (sizeCurrentBody), and the pages
// it has not yet written take no memory.
class BodyShare {
 public:
  BodyShare(std::atomic<std::uint64_t>& held, std::uint64_t bound) : held_(held), bound_(bound) {}
  BodyShare(const BodyShare&) = delete;
  BodyShare& operator=(const BodyShare&) = delete;
  ~BodyShare() { release(); }

  // The body has reached `size` bytes, or says it will: false when the bound has no room.
  bool cover(std::uint64_t size) {
    const std::uint64_t wanted = size > ConnectionServer::kOwnBody ? size - ConnectionServer::kOwnBody : 0;
    if (wanted <= taken_) return true;
    const std::uint64_t more = wanted - taken_;
    std::uint64_t held = held_.load();
    do {
      if (more > bound_ || held > bound_ - more) return false;
    } while (!held_.compare_exchange_weak(held, held + more));
    taken_ += more;
    return true;
  }
  // The body is gone (its request ended).
  void release() {
    held_ -= taken_;
    taken_ = 0;
  }
  std::uint64_t bound() const { return bound_; }

 private:
  std::atomic<std::uint64_t>& held_;
  const std::uint64_t bound_;
  std::uint64_t taken_ = 0;
};

// One connection's byte stream. Every read waits at most until the request's deadline, so a
// request whose bytes trickle in ends at its limit; reads are buffered, since the request
// line and headers are read one byte at a time. Each request's head is read whole and checked
// before the parser sees it, and its body counted as the parser reads it.
class DeadlineStream : public httplib::Stream {
 public:
  enum class Head { Ok, Closed, Refused };

  DeadlineStream(int sock, std::chrono::milliseconds writeTimeout, std::atomic<std::uint64_t>& bodiesHeld,
                 std::uint64_t bodiesBound)
      : sock_(sock), writeTimeout_(writeTimeout), buffer_(kReceive), share_(bodiesHeld, bodiesBound) {}

  // The request must have arrived whole within `limit` from now.
  void setReadDeadline(std::chrono::seconds limit) {
    limit_ = limit;
    deadline_ = Clock::now() + limit;
  }
  // Reads the next request's head (request line and headers, up to the blank line) into the
  // buffer, at most maxHead bytes, and checks it. A body that says it is larger than maxBody
  // is refused unread; a body of no stated length is counted against it as it is read.
  Head readHead(std::size_t maxHead, std::uint64_t maxBody) {
    head_.clear();
    headLeft_ = 0;
    bodyRule_ = BodyRule::None;
    refusal_ = {};
    std::size_t searched = 0;
    const auto tooLarge = [&] {
      refusal_ = {431, "请求头超过 " + std::to_string(maxHead / 1024) + " KB，未处理。"};
      return Head::Refused;
    };
    for (;;) {
      const std::string_view buffered(buffer_.data() + begin_, end_ - begin_);
      if (const std::size_t blank = buffered.find("\r\n\r\n", searched); blank != std::string_view::npos) {
        if (blank + 4 > maxHead) return tooLarge();
        head_.assign(buffered.substr(0, blank + 4));
        break;
      }
      if (buffered.size() >= maxHead) return tooLarge();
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
        if (!waitFor(sock_, POLLIN, remaining())) return timedOut("请求头") ? Head::Refused : Head::Closed;
        n = receive(0, end_);
      }
      if (n <= 0) return Head::Closed;
      end_ += static_cast<std::size_t>(n);
    }
    const HeadFacts facts = readHeadFacts(head_);
    if (facts.status != 0) {
      refusal_ = {facts.status, facts.fault};
      return Head::Refused;
    }
    bodyLimit_ = maxBody;
    if (facts.contentLength && *facts.contentLength > maxBody) {
      refuseBody(413);
      return Head::Refused;
    }
    headLeft_ = head_.size();
    bodyRead_ = 0;
    contentLength_ = facts.contentLength.value_or(0);
    if (facts.chunked) {
      bodyRule_ = BodyRule::Chunked;
      chunks_ = ChunkedCount(maxBody);
    } else if (!facts.contentLength) {
      bodyRule_ = BodyRule::UntilClose;
    } else {
      bodyRule_ = BodyRule::Length;
    }
    return Head::Ok;
  }
  const std::string& head() const { return head_; }
  bool hasBuffered() const { return begin_ < end_; }
  // Why the head, or the body while the parser read it, was refused (status 0 when it was
  // not). The parser's own reply to a refused body is dropped.
  const Refusal& refusal() const { return refusal_; }
  // The request has ended and its body is gone.
  void bodyGone() { share_.release(); }
  // The most the body of the request being read may hold: its stated length, or the limit for
  // one sent in chunks. Nothing for a request that states none: most have no body at all.
  std::uint64_t bodyRoom() const {
    if (bodyRule_ == BodyRule::Length) return contentLength_;
    return bodyRule_ == BodyRule::Chunked ? bodyLimit_ : 0;
  }

  bool is_readable() const override { return hasBuffered() || waitFor(sock_, POLLIN, remaining()); }
  bool is_writable() const override { return waitFor(sock_, POLLOUT, writeTimeout_); }

  ssize_t read(char* ptr, size_t size) override {
    if (refusal_.status != 0) return -1;
    if (!hasBuffered()) {
      // A client that waits for an interim answer (100 Continue) before it sends more gets it.
      if (!flush()) return -1;
      // Tried first, since the caller mostly knows there is something to read: a poll for
      // each read is a system call more for every request.
      ssize_t n = receive(MSG_DONTWAIT);
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        if (!waitFor(sock_, POLLIN, remaining())) {
          timedOut("请求体");
          return -1;
        }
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
    if (refusal_.status != 0) return static_cast<ssize_t>(size);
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
  enum class BodyRule { None, Length, Chunked, UntilClose };

  // Counts body bytes the parser takes, and covers what the body holds or declares within
  // the service's bound on bodies; false once the body is refused.
  bool countBody(const char* bytes, std::size_t n) {
    std::uint64_t size = contentLength_;
    if (bodyRule_ == BodyRule::Chunked) {
      const ChunkedCount::Verdict verdict = chunks_.take(bytes, n);
      if (verdict == ChunkedCount::Verdict::Over) return refuseBody(413);
      if (verdict == ChunkedCount::Verdict::Malformed) return refuseBody(400);
      size = chunks_.declared();
    } else if (bodyRule_ == BodyRule::UntilClose) {
      bodyRead_ += n;
      if (bodyRead_ > bodyLimit_) return refuseBody(413);
      size = bodyRead_;
    }
    return share_.cover(size) || refuseBody(503);
  }

  // Always false: the body goes no further.
  bool refuseBody(int status) {
    share_.release();
    if (status == 413) {
      refusal_ = {413, "请求体超过 " + megabytes(bodyLimit_) + "，未处理。"};
    } else if (status == 503) {
      refusal_ = {503, "本地服务正在接收的请求体合计已达 " + megabytes(share_.bound()) + " 的上限，这个请求未处理，请稍后重试。"};
    } else {
      refusal_ = {400, "请求体的分块格式不正确，未处理。"};
    }
    return false;
  }

  // A wait for the client's next bytes that ended at the request's deadline: refused (408) by
  // what was being waited for, and true. Not a poll that failed otherwise.
  bool timedOut(const char* what) {
    if (remaining().count() > 0) return false;
    refusal_ = {408, std::string(what) + "在 " + std::to_string(limit_.count()) + " 秒内没有传完，未处理。"};
    share_.release();
    return true;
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
  std::chrono::seconds limit_{0};
  static constexpr size_t kReceive = 4096;
  std::vector<char> buffer_;
  size_t begin_ = 0;
  size_t end_ = 0;
  std::string head_;
  size_t headLeft_ = 0;  // bytes of the head the parser has yet to read
  BodyRule bodyRule_ = BodyRule::None;
  std::uint64_t bodyLimit_ = 0;
  std::uint64_t bodyRead_ = 0;
  std::uint64_t contentLength_ = 0;
  ChunkedCount chunks_;
  BodyShare share_;
  Refusal refusal_;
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

// Answers a request the parser is not to see and closes the sending side. Its bytes still
// coming are then read and dropped, until the client stops or a second passes: closed with
// unread bytes, the connection would be reset and the client could lose the answer. Nothing
// of them is kept.
bool refuse(DeadlineStream& stream, int sock) {
  const Refusal& refusal = stream.refusal();
  const char* reason = refusal.status == 431   ? "Request Header Fields Too Large"
                       : refusal.status == 413 ? "Payload Too Large"
                       : refusal.status == 415 ? "Unsupported Media Type"
                       : refusal.status == 408 ? "Request Timeout"
                       : refusal.status == 503 ? "Service Unavailable"
                                               : "Bad Request";
  const std::string body = "{\"detail\":\"" + refusal.detail + "\"}";
  const std::string reply = "HTTP/1.1 " + std::to_string(refusal.status) + " " + reason +
                            "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                            (refusal.status == 503 ? "\r\nRetry-After: 1" : "") + "\r\nConnection: close\r\n\r\n" + body;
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

void ConnectionServer::sizeCurrentBody(std::string& body) {
  if (currentBodyRoom > body.capacity()) body.reserve(static_cast<std::size_t>(currentBodyRoom));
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
  DeadlineStream stream(sock, std::chrono::seconds(write_timeout_sec_), bodiesHeld_, bodiesBound_);
  currentHead = &stream.head();
  const auto keepAlive = std::chrono::seconds(keep_alive_timeout_sec_);
  bool served = false;
  for (std::size_t left = keep_alive_max_count_; left > 0 && svr_sock_ != INVALID_SOCKET; --left) {
    if (!stream.hasBuffered() && !waitFor(sock, POLLIN, left == keep_alive_max_count_ ? kFirstRequestLimit : keepAlive)) {
      break;
    }
    stream.setReadDeadline(connection->proven ? kRequestLimit : kFirstRequestLimit);
    const DeadlineStream::Head head = stream.readHead(kMaxHead, payload_max_length_);
    if (head == DeadlineStream::Head::Closed) break;
    if (head == DeadlineStream::Head::Refused) {
      served = refuse(stream, sock);
      break;
    }
    stream.holdNextHead();
    currentBodyRoom = stream.bodyRoom();
    bool closed = false;
    served = process_request(stream, left == 1, closed, nullptr);
    // The request, and its body with it, is gone.
    stream.bodyGone();
    if (stream.refusal().status != 0) {
      served = refuse(stream, sock);
      break;
    }
    if (!stream.flush()) served = false;
    stream.holdNextHead(false);
    if (!served || closed) break;
  }
  currentProven = nullptr;
  currentSock = -1;
  currentHead = nullptr;
  currentBodyRoom = 0;
  {
    const std::lock_guard lock(mutex_);
    connections_.erase(connection);
  }
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
  return served;
}

}  // namespace orvane
