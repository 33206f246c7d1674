#include "HttpServer.h"

#include "AccessToken.h"
#include "RequestBody.h"

#include <thread>

namespace orvane {

HttpServer::HttpServer(std::string host, int port, std::string token)
    : host_(std::move(host)), port_(port), token_(std::move(token)) {
  install();
}

bool HttpServer::isLoopbackHost(const std::string& host) {
  return host == "127.0.0.1" || host == "localhost" || host == "::1";
}

void HttpServer::install() {
  // Heavy work runs on job threads and bounded pools; many request threads keep the
  // start-up probe answering at once while thumbnails and pages are served.
  const unsigned threads = std::max(16u, std::thread::hardware_concurrency() * 4);
  server_.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  server_.set_keep_alive_max_count(1000);
  // Idle keep-alive connections hold a request thread; a short timeout lets a stop finish
  // well inside the 1.5 s the application waits before it kills the service.
  server_.set_keep_alive_timeout(1);
  server_.set_read_timeout(30, 0);
  server_.set_write_timeout(60, 0);
  server_.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    return admit(req, res) ? httplib::Server::HandlerResponse::Unhandled : httplib::Server::HandlerResponse::Handled;
  });
  server_.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
    std::string detail = "internal error";
    try {
      std::rethrow_exception(ep);
    } catch (const http::Refusal& refusal) {
      return http::sendError(res, refusal.status(), refusal.what());
    } catch (const std::exception& e) {
      detail = e.what();
    } catch (...) {
    }
    http::sendError(res, 500, detail);
  });
}

bool HttpServer::admit(const httplib::Request& req, httplib::Response& res) const {
  // A page in a browser can reach loopback; it always sends an Origin, our clients never do.
  if (req.has_header("Origin")) {
    http::sendError(res, 403, "cross-origin requests are refused");
    return false;
  }
  // Refuses DNS-rebinding: the Host must name this loopback address and port.
  const std::string hostHeader = req.get_header_value("Host");
  const std::string suffix = ":" + std::to_string(port_);
  bool hostOk = false;
  if (hostHeader.size() > suffix.size() && hostHeader.compare(hostHeader.size() - suffix.size(), suffix.size(), suffix) == 0) {
    std::string name = hostHeader.substr(0, hostHeader.size() - suffix.size());
    if (name == "[::1]") name = "::1";
    hostOk = name == "127.0.0.1" || name == "localhost" || name == "::1";
  }
  if (!hostOk) {
    http::sendError(res, 403, "unexpected Host header");
    return false;
  }
  if (!AccessToken::matches(token_, req.get_header_value(AccessToken::kHeader))) {
    http::sendError(res, 401, "missing or wrong access token");
    return false;
  }
  return true;
}

bool HttpServer::listen() { return server_.listen(host_, port_); }

int HttpServer::bindToAnyPort() {
  port_ = server_.bind_to_any_port(host_);
  return port_;
}

bool HttpServer::listenAfterBind() { return server_.listen_after_bind(); }

void HttpServer::stop() { server_.stop(); }

namespace http {

void sendJson(httplib::Response& res, const nlohmann::json& body, int status) {
  res.status = status;
  res.set_content(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), "application/json");
}

void sendError(httplib::Response& res, int status, const std::string& detail) {
  sendJson(res, {{"detail", detail}}, status);
}

std::string query(const httplib::Request& req, const std::string& key, const std::string& fallback) {
  return req.has_param(key) ? req.get_param_value(key) : fallback;
}

long long queryInt(const httplib::Request& req, const std::string& key, long long fallback) {
  if (!req.has_param(key)) return fallback;
  try {
    size_t used = 0;
    const std::string text = req.get_param_value(key);
    const long long value = std::stoll(text, &used);
    return used == text.size() ? value : fallback;
  } catch (...) {
    return fallback;
  }
}

}  // namespace http

}  // namespace orvane
