#include "http/ServiceOptions.h"

#include "base/WholeNumber.h"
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
    const auto number = wholeNumber(port);
    if (!number || *number <= 0 || *number > 65535) {
      error = "ORVANE_PORT=" + port + " is not a port (digits only: 1 to 65535; unset: 8792)";
    } else {
      options.port = static_cast<int>(*number);
    }
  }
  options.dataDir = env("ORVANE_CORE_DATA_DIR");
  if (options.dataDir.empty()) options.dataDir = defaultDataDir();
  return options;
}

}  // namespace orvane
