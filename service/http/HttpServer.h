#pragma once

#include "http/ConnectionServer.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace orvane {

// The service's HTTP front: loopback only, and every request checked before routing.
class HttpServer {
 public:
  // Without a token nothing is served until setToken: the port can be bound first, before
  // anything on disk is touched.
  HttpServer(std::string host, int port, std::string token = {});

  // Before listening.
  void setToken(std::string token) { token_ = std::move(token); }

  httplib::Server& routes() { return server_; }
  // Run on each new request thread before it serves (before listening).
  void prepareThreads(std::function<void()> prepare) { server_.setThreadPreparation(std::move(prepare)); }
  // Binds the address, this service alone; empty when it could, else why not.
  std::string bind();
  // Binds to a free port (tests); the port is returned, -1 on failure.
  int bindToAnyPort();
  // Serves until stop().
  bool listenAfterBind();
  // Stops listening and closes every connection.
  void stop();

  // Whether a request may be served: the token header matches, the Host header names this
  // loopback address and port, and no browser Origin is present. Sets the refusal on res.
  bool admit(const httplib::Request& req, httplib::Response& res) const;

  static bool isLoopbackHost(const std::string& host);

 private:
  void install();

  std::string host_;
  int port_;
  std::string token_;
  ConnectionServer server_;
};

namespace http {

void sendJson(httplib::Response& res, const nlohmann::json& body, int status = 200);
// Sets key to the value when there is one.
template <class T>
void put(nlohmann::json& j, const char* key, const std::optional<T>& value) {
  if (value) j[key] = *value;
}
// The JSON text replies carry; invalid UTF-8 in strings is replaced, never thrown on.
std::string dumpJson(const nlohmann::json& value);
// {"detail": text}, the error form clients show.
void sendError(httplib::Response& res, int status, const std::string& detail);
std::string query(const httplib::Request& req, const std::string& key, const std::string& fallback = {});
long long queryInt(const httplib::Request& req, const std::string& key, long long fallback);
// "true"/"1" or "false"/"0"; absent gives the fallback, anything else is refused (400).
bool queryFlag(const httplib::Request& req, const std::string& key, bool fallback);

}  // namespace http

}  // namespace orvane
