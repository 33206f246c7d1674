#include "AccessToken.h"
#include "Database.h"
#include "HttpServer.h"
#include "JobRegistry.h"
#include "Routes.h"
#include "ServiceOptions.h"

#include <csignal>
#include <filesystem>
#include <iostream>
#include <thread>

using namespace orvane;

int main(int argc, char** argv) {
  std::string error;
  const ServiceOptions options = ServiceOptions::fromEnvironment({argv + 1, argv + argc}, error);
  if (!error.empty()) {
    std::cerr << "orvane-core: " << error << std::endl;
    return 2;
  }

  // Stop on SIGTERM/SIGINT from a thread of our own: the server's stop() is not
  // async-signal-safe.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  try {
    std::filesystem::create_directories(options.dataDir);
    std::filesystem::permissions(options.dataDir, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    Database db(options.dataDir + "/index.sqlite");
    JobRegistry jobs;
    ServiceContext context{db, jobs, options.dataDir};
    HttpServer server(options.host, options.port, AccessToken::loadOrCreate(options.dataDir));
    installRoutes(server.routes(), context);

    std::thread([&server, signals] {
      int received = 0;
      sigwait(&signals, &received);
      server.stop();
    }).detach();

    std::cout << "orvane-core listening on " << options.host << ":" << options.port << " data "
              << options.dataDir << std::endl;
    if (!server.listen()) {
      std::cerr << "orvane-core: cannot listen on " << options.host << ":" << options.port << std::endl;
      return 1;
    }
    jobs.stopAll();
    std::cout << "orvane-core stopped" << std::endl;
  } catch (const std::exception& e) {
    std::cerr << "orvane-core: " << e.what() << std::endl;
    return 1;
  }
  return 0;
}
