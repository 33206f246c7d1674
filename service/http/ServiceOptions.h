#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orvane {

// How the service was asked to run: the environment ("ORVANE_HOST", "ORVANE_PORT",
// "ORVANE_CORE_DATA_DIR") and the arguments.
struct ServiceOptions {
  std::string host = "127.0.0.1";
  int port = 8792;
  std::string dataDir;  // default ~/.local/share/orvane-core
  bool serverOnly = false;

  // Empty error means the options are usable.
  static ServiceOptions fromEnvironment(const std::vector<std::string>& args, std::string& error);
  static std::string defaultDataDir();
};

}  // namespace orvane
