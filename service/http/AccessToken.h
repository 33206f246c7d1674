#pragma once

#include <string>

namespace orvane {

// The per-user secret that every request must carry. It lives in a 0600 file in the
// service's data folder; only this user's programs can read it, so only they can talk
// to this user's service on the shared loopback port.
class AccessToken {
 public:
  static constexpr const char* kHeader = "X-Orvane-Token";
  static constexpr const char* kFileName = "access-token";

  // Reads the token file in dataDir, creating it with a fresh random token when missing.
  static std::string loadOrCreate(const std::string& dataDir);
  // Compares in constant time.
  static bool matches(const std::string& expected, const std::string& given);
};

}  // namespace orvane
