#pragma once

// What the service benchmarks share: percentiles of timings, the service's routes on a free
// loopback port in the benchmark's own process, and running another program with its output
// in a file.
#include "support/Figures.h"
#include "support/LoopbackService.h"
#include "support/RunProgram.h"

#include "http/AccessToken.h"
#include "index/Database.h"
#include "index/ServiceContext.h"
#include "jobs/JobRegistry.h"
#include "routes/Routes.h"

#include <httplib.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace bench {

// Every route over `db`, served until the object goes; `client` carries the access token.
class LocalService {
 public:
  LocalService(orvane::Database& db, const std::string& dataDir)
      : context_{db, jobs_, dataDir},
        token_((std::filesystem::create_directories(dataDir), orvane::AccessToken::loadOrCreate(dataDir))),
        service_(context_, token_),
        client_(std::make_unique<httplib::Client>("127.0.0.1", service_.port())) {
    client_->set_default_headers({{orvane::AccessToken::kHeader, token_}});
    client_->set_read_timeout(120, 0);
  }
  LocalService(const LocalService&) = delete;
  LocalService& operator=(const LocalService&) = delete;

  httplib::Client& client() { return *client_; }
  int port() const { return service_.port(); }
  const std::string& token() const { return token_; }

 private:
  // Members go in reverse: the server stops before the jobs are stopped.
  orvane::JobRegistry jobs_;
  orvane::ServiceContext context_;
  std::string token_;
  LoopbackService service_;
  std::unique_ptr<httplib::Client> client_;
};

using support::runProgram;

}  // namespace bench
