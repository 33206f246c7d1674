#include "http/ServiceOptions.h"

#include "http/HttpServer.h"

#include <cstdlib>

namespace orvane {

namespace {

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

std::string ServiceOptions::defaultDataDir() {
  std::string base = env("XDG_DATA_HOME");
  if (base.empty()) base = env("HOME") + "/.local/share";
  return base + "/orvane-core";
}

ServiceOptions ServiceOptions::fromEnvironment(const std::vector<std::string>& args, std::string& error) {
  ServiceOptions options;
  for (const auto& arg : args) {
    if (arg == "--server-only") {
      options.serverOnly = true;
    } else {
      error = "unknown argument: " + arg;
    }
  }
  if (const auto host = env("ORVANE_HOST"); !host.empty()) options.host = host;
  // The service trusts its callers only because they are on this machine.
  if (!HttpServer::isLoopbackHost(options.host)) error = "ORVANE_HOST must be a loopback address, not " + options.host;
  if (const auto port = env("ORVANE_PORT"); !port.empty()) {
    try {
      options.port = std::stoi(port);
    } catch (...) {
      options.port = -1;
    }
    if (options.port <= 0 || options.port > 65535) error = "ORVANE_PORT is not a port: " + port;
  }
  options.dataDir = env("ORVANE_CORE_DATA_DIR");
  if (options.dataDir.empty()) options.dataDir = defaultDataDir();
  return options;
}

}  // namespace orvane
