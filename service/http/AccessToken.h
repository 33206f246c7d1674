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
  // Compares in constant time; only the exact token matches.
  static bool matches(const std::string& expected, const std::string& given);

  // Where a client asks the service to prove it holds the token without sending it.
  static constexpr const char* kProofPath = "/api/service/proof";
  // The proof for a client's nonce: hex HMAC-SHA256 keyed by the token over
  // "orvane-core:<port>:<nonce>", so that a proof relayed from a service on another port
  // does not pass for this one.
  static std::string proof(const std::string& token, int port, const std::string& nonce);
  // A nonce the service answers: 32 to 128 hex digits.
  static bool isNonce(const std::string& nonce);
};

}  // namespace orvane
