#pragma once

#include "http/HttpServer.h"
#include "index/Database.h"
#include "index/ServiceContext.h"
#include "jobs/JobRegistry.h"

#include <QString>
#include <QUrl>

#include <atomic>
#include <memory>
#include <thread>

// The service's routes on a free loopback port inside the test process, over a database in
// the given folder, so a test can reach into the index and the job registry. Clients find
// its token where they look by default.
class InProcessService {
 public:
  explicit InProcessService(const QString& folder);
  ~InProcessService();
  InProcessService(const InProcessService&) = delete;
  InProcessService& operator=(const InProcessService&) = delete;

  bool start();
  // Stops serving (a service that went away); start() serves again on the same port.
  void stop();
  QUrl url(const QString& path) const;

  orvane::Database db;
  orvane::JobRegistry jobs;
  orvane::ServiceContext context;

 private:
  std::unique_ptr<orvane::HttpServer> server_;
  std::thread thread_;
  std::atomic<bool> listenEnded_ = false;
  int port_ = 0;
};
