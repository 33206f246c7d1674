#include "http/AccessToken.h"
#include "http/HttpServer.h"
#include "http/ServiceOptions.h"
#include "index/Database.h"
#include "journal/Backups.h"
#include "jobs/JobRegistry.h"
#include "media/MediaProbe.h"
#include "media/ThumbnailRenderer.h"
#include "routes/Routes.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <thread>

using namespace orvane;

namespace {
int stopPipe[2] = {-1, -1};
constexpr auto kStopGrace = std::chrono::milliseconds(1000);
}

int main(int argc, char** argv) {
  ThumbnailRenderer::settleEnvironment(argv[0]);
  std::string error;
  const ServiceOptions options = ServiceOptions::fromEnvironment({argv + 1, argv + argc}, error);
  // A backup bound it cannot keep is refused before anything is touched, never passed over.
  if (error.empty()) error = Backups::Bound::environmentFault();
  if (!error.empty()) {
    std::cerr << "orvane-core: " << error << std::endl;
    return 2;
  }

  // SIGTERM/SIGINT only write a byte to a pipe; a thread of our own reads it and stops the
  // server, whose stop() is not async-signal-safe. A handler works whichever thread the
  // kernel picks, also threads that libraries started before main().
  if (::pipe2(stopPipe, O_CLOEXEC) != 0) return 1;
  struct sigaction action {};
  action.sa_handler = [](int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(stopPipe[1], &byte, 1);
  };
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
  // exiv2's XMP toolkit is set up (with its lock) before any thread of ours can parse a file.
  MediaProbe::initializeLibraries();

  try {
    // The port first, before anything on disk is touched: a second service that cannot have it
    // must neither create a data folder, index or token, nor settle the first one's unfinished
    // operations (which installing the routes does).
    HttpServer server(options.host, options.port);
    if (const std::string refused = server.bind(); !refused.empty()) {
      std::cerr << "orvane-core: " << refused << std::endl;
      return 1;
    }
    // libvips and its format modules take a tenth of a second and more to start, and nothing
    // needs them until the first thumbnail: they start beside the index and the routes, and a
    // render that comes first waits for them.
    std::jthread libraries([] {
      try {
        ThumbnailRenderer::initialise();
      } catch (const std::exception&) {
        // The first render tries again and answers with the reason.
      }
    });
    std::filesystem::create_directories(options.dataDir);
    std::filesystem::permissions(options.dataDir, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    server.setToken(AccessToken::loadOrCreate(options.dataDir));
    Database db(options.dataDir + "/index.sqlite");
    JobRegistry jobs;
    ServiceContext context{db, jobs, options.dataDir};
    // However main leaves (an error included), the jobs end before the context they work in.
    struct StopJobs {
      JobRegistry& jobs;
      ~StopJobs() { jobs.stopAll(); }
    } stopJobs{jobs};
    // Set once the stop thread is done with the server, which main must not destroy before.
    std::atomic<bool> stopping{false}, stopped{false};
    std::thread([&server, &jobs, &stopping, &stopped] {
      char byte = 0;
      while (::read(stopPipe[0], &byte, 1) < 0 && errno == EINTR) {
      }
      stopping = true;
      jobs.requestStopAll();
      server.stop();
      stopped = true;
      // A stop waits for requests and jobs to finish, and a decoder deep in one file may not
      // notice for a while; the application kills the service soon after asking, so after
      // this long the service ends without them. Every write is a transaction: none is lost.
      std::this_thread::sleep_for(kStopGrace);
      std::cerr << "orvane-core: stopping took too long; exiting without waiting" << std::endl;
      std::_Exit(0);
    }).detach();

    installRoutes(server.routes(), context);
    // Most requests read the index, on a connection of their thread's own.
    server.prepareThreads([&db] { db.reader(); });

    std::cout << "orvane-core listening on " << options.host << ":" << options.port << " data "
              << options.dataDir << std::endl;
    // A stop asked for while the routes were installed found no listening server to stop.
    if (!stopping) server.listenAfterBind();
    for (auto waited = std::chrono::milliseconds(0); stopping && !stopped && waited < kStopGrace;
         waited += std::chrono::milliseconds(5)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    jobs.stopAll();
    std::cout << "orvane-core stopped" << std::endl;
  } catch (const std::exception& e) {
    std::cerr << "orvane-core: " << e.what() << std::endl;
    return 1;
  }
  return 0;
}
