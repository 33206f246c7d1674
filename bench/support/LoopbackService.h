#pragma once

// A real service on a free loopback port over a context the benchmark built, each instance
// with its own empty thumbnail cache.

#include "http/HttpServer.h"
#include "index/ServiceContext.h"
#include "routes/Routes.h"

#include <string>
#include <thread>

namespace bench {

class LoopbackService {
 public:
  LoopbackService(orvane::ServiceContext& context, const std::string& token) : server_("127.0.0.1", 0, token) {
    orvane::installRoutes(server_.routes(), context);
    port_ = server_.bindToAnyPort();
    serving_ = std::thread([this] { server_.listenAfterBind(); });
  }
  ~LoopbackService() {
    server_.stop();
    serving_.join();
  }
  int port() const { return port_; }

 private:
  orvane::HttpServer server_;
  int port_ = 0;
  std::thread serving_;
};

}  // namespace bench
