#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <list>
#include <memory>
#include <mutex>

namespace orvane {

// cpp-httplib's server with connections kept in bounds, so that no client can hold the
// service's threads:
// - a request must arrive whole within a time limit, however slowly its bytes trickle, and an
//   idle keep-alive connection closes after the keep-alive timeout;
// - connections that have not yet shown the access token are one client together: at most
//   kMaxUnproven of them are served at once, a newer one closing the oldest, so they can
//   never take the threads the application's requests need;
// - worker threads are started as connections come, up to kMaxWorkers, so keep-alive clients
//   do not wait for each other.
class ConnectionServer : public httplib::Server {
 public:
  static constexpr std::size_t kMaxWorkers = 256;
  static constexpr std::size_t kMaxUnproven = 16;
  static constexpr std::chrono::seconds kFirstRequestLimit{5};
  static constexpr std::chrono::seconds kRequestLimit{15};

  ConnectionServer();
  ~ConnectionServer() override;

  // The connection of the request this thread handles has shown the token.
  static void markCurrentProven();
  // Closes every open connection (at stop, so their threads end at once).
  void closeConnections();
  std::size_t openConnections() const;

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
};

}  // namespace orvane
