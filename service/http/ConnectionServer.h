#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// cpp-httplib's server with connections kept in bounds, so that no client can hold the
// service's threads:
// - a request must arrive whole within a time limit, however slowly its bytes trickle (one
//   that stops short is answered 408 with the wait), and an idle keep-alive connection closes
//   after the keep-alive timeout;
// - connections that have not yet shown the access token are one client together: at most
//   kMaxUnproven of them are served at once, a newer one closing the oldest, so they can
//   never take the threads the application's requests need;
// - worker threads are started as connections come, up to kMaxWorkers, so keep-alive clients
//   do not wait for each other;
// - a request's head is read whole and checked before the parser sees it: one over kMaxHead
//   is answered 431, one with a line the parser would read otherwise than the checks by header
//   name (a bare LF, a blank before a colon, two lengths) 400 with a reason naming the fault,
//   a compressed body (which the parser would inflate whole, whatever its size) 415;
// - a body over the payload limit is answered 413, a chunked one as soon as its chunks
//   declare more; and all bodies being read at once share one bound, past which a body is
//   answered 503 at once (each body's first kOwnBody bytes are its own, so ordinary requests
//   never meet it). A refused request's further bytes are read and dropped for at most a
//   second, so that the client can read the answer, and the connection closes.
class ConnectionServer : public httplib::Server {
 public:
  static constexpr std::size_t kMaxWorkers = 256;
  static constexpr std::size_t kMaxUnproven = 16;
  static constexpr std::size_t kMaxHead = 64 * 1024;
  static constexpr std::uint64_t kBodiesBound = 64u << 20;
  static constexpr std::uint64_t kOwnBody = 64u << 10;
  static constexpr std::chrono::seconds kFirstRequestLimit{5};
  static constexpr std::chrono::seconds kRequestLimit{15};

  ConnectionServer();
  ~ConnectionServer() override;

  // The connection of the request this thread handles has shown the token.
  static void markCurrentProven();
  // Sizes the string the parser reads the body of the request this thread handles into, before
  // it reads: to the body's stated length, or to the most a chunked body may hold (pages never
  // written take no memory). Grown as it came, the string would hold the body twice over each
  // time it doubled.
  static void sizeCurrentBody(std::string& body);
  // The value of header `name` in the request this thread handles, exactly as sent (the
  // parser drops trailing blanks): empty when absent or sent more than once; nothing when the
  // request did not come through this server.
  static std::optional<std::string> currentRawHeader(std::string_view name);
  // Every value of header `name` in that request, as sent and in order (an empty one too,
  // which the parser drops); nothing when the request did not come through this server.
  static std::optional<std::vector<std::string>> currentRawHeaders(std::string_view name);
  // The socket of the connection whose request this thread handles, -1 outside one. It stays
  // open while the request is being handled.
  static int currentSocket();
  // Whether the client at the other end of sock has closed or broken the connection: it can
  // no longer read an answer.
  static bool clientGone(int sock);
  // The bound on what all bodies being read hold at once, past their own first kOwnBody
  // bytes; set before listening.
  void setBodiesBound(std::uint64_t bytes) { bodiesBound_ = bytes; }
  // Run on each new request thread before it serves; set before listening.
  void setThreadPreparation(std::function<void()> prepare) { prepareThread_ = std::move(prepare); }
  // Closes every open connection (at stop, so their threads end at once).
  void closeConnections();
  std::size_t openConnections() const;
  // Lets the kernel queue as many connections as the system allows, so that a crowd of clients
  // connecting at once is not dropped (cpp-httplib asks for 5). Called once the port is bound.
  void widenBacklog();
  static int systemBacklog();

 private:
  struct Connection {
    int socket;
    std::chrono::steady_clock::time_point since;
    std::atomic<bool> proven{false};
    bool evicted = false;
  };

  bool process_and_close_socket(int sock) override;
  std::list<Connection>::iterator admit(int sock);

  mutable std::mutex mutex_;
  std::list<Connection> connections_;
  std::atomic<std::uint64_t> bodiesHeld_{0};
  std::uint64_t bodiesBound_ = kBodiesBound;
  std::function<void()> prepareThread_;
};

}  // namespace orvane
