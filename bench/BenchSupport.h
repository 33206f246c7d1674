#pragma once

// What the service benchmarks share: percentiles of timings, and the service's routes served
// on a loopback port over a database, with a client that carries the access token.
#include "AccessToken.h"
#include "Database.h"
#include "HttpServer.h"
#include "JobRegistry.h"
#include "Routes.h"

#include <httplib.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

namespace bench {

struct Figures {
  std::vector<double> ms;
  void add(double v) { ms.push_back(v); }
  double at(double q) {
    std::sort(ms.begin(), ms.end());
    return ms.empty() ? 0
                          : ms[std::min(ms.size() - 1, static_cast<size_t>(q * static_cast<double>(ms.size())))];
  }
};

class ServedIndex {
 public:
  ServedIndex(orvane::Database& db, const std::string& dir)
      : context_{db, jobs_, dir}, token_(orvane::AccessToken::loadOrCreate(dir)), server_("127.0.0.1", 0, token_) {
    orvane::installRoutes(server_.routes(), context_);
    const int port = server_.bindToAnyPort();
    serving_ = std::thread([this] { server_.listenAfterBind(); });
    client_ = std::make_unique<httplib::Client>("127.0.0.1", port);
    client_->set_default_headers({{orvane::AccessToken::kHeader, token_}});
    client_->set_read_timeout(60, 0);
  }
  ~ServedIndex() {
    server_.stop();
    serving_.join();
  }
  ServedIndex(const ServedIndex&) = delete;
  ServedIndex& operator=(const ServedIndex&) = delete;

  httplib::Client& client() { return *client_; }

 private:
  orvane::JobRegistry jobs_;
  orvane::ServiceContext context_;
  std::string token_;
  orvane::HttpServer server_;
  std::thread serving_;
  std::unique_ptr<httplib::Client> client_;
};

}  // namespace bench
