#pragma once

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace orvane {

// The service's HTTP front: loopback only, and every request checked before routing.
class HttpServer {
 public:
  HttpServer(std::string host, int port, std::string token);

  httplib::Server& routes() { return server_; }
  // Binds and serves until stop(); false when the address cannot be bound.
  bool listen();
  // Binds to a free port (tests); the port is returned, -1 on failure.
  int bindToAnyPort();
  bool listenAfterBind();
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
  httplib::Server server_;
};

namespace http {

void sendJson(httplib::Response& res, const nlohmann::json& body, int status = 200);
// {"detail": text}, the error form clients show.
void sendError(httplib::Response& res, int status, const std::string& detail);
std::string query(const httplib::Request& req, const std::string& key, const std::string& fallback = {});
long long queryInt(const httplib::Request& req, const std::string& key, long long fallback);

}  // namespace http

}  // namespace orvane
