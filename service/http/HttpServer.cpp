#include "http/HttpServer.h"

#include "base/ErrorText.h"
#include "base/JsonText.h"
#include "base/WholeNumber.h"
#include "http/AccessToken.h"
#include "http/RequestBody.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace orvane {

HttpServer::HttpServer(std::string host, int port, std::string token)
    : host_(std::move(host)), port_(port), token_(std::move(token)) {
  install();
}

bool HttpServer::isLoopbackHost(const std::string& host) {
  return host == "127.0.0.1" || host == "localhost" || host == "::1";
}

void HttpServer::install() {
  // Heavy work runs on job threads and bounded pools; the connection server starts a request
  // thread per connection, so the start-up probe answers at once while thumbnails and pages
  // are served.
  server_.set_keep_alive_max_count(1000);
  // Idle keep-alive connections hold a request thread; a short timeout lets a stop finish
  // well inside the 1.5 s the application waits before it kills the service.
  server_.set_keep_alive_timeout(1);
  server_.set_write_timeout(15, 0);
  // Bodies are lists of paths at most; a larger one is refused (413): one of stated length
  // before it is read, a chunked one as soon as its chunks pass the limit. All bodies being
  // read at once share the connection server's bound on top of it (503 past it).
  server_.set_payload_max_length(64u << 20);
  server_.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    return admit(req, res) ? httplib::Server::HandlerResponse::Unhandled : httplib::Server::HandlerResponse::Handled;
  });
  server_.Get(AccessToken::kProofPath, [this](const httplib::Request& req, httplib::Response& res) {
    const std::string nonce = req.get_param_value("nonce");
    if (token_.empty()) return http::sendError(res, 503, "本地服务还没有准备好。");
    if (req.method != "GET" || !AccessToken::isNonce(nonce)) return http::sendError(res, 400, "nonce 应为 32 到 128 位小写十六进制数字。");
    http::sendJson(res, {{"service", "orvane-core"}, {"proof", AccessToken::proof(token_, port_, nonce)}});
  });
  server_.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
    std::string detail = "本地服务处理请求时出错，请查看服务日志。";
    try {
      std::rethrow_exception(ep);
    } catch (const http::Refusal& refusal) {
      return http::sendError(res, refusal.status(), refusal.what());
    } catch (const std::exception& e) {
      detail = exceptionText(e, detail);
    } catch (...) {
    }
    http::sendError(res, 500, detail);
  });
}

bool HttpServer::admit(const httplib::Request& req, httplib::Response& res) const {
  // The headers as sent: the parser drops an empty one and keeps only some of a repeated one.
  const auto sent = [&req](const char* name) {
    if (auto raw = ConnectionServer::currentRawHeaders(name)) return std::move(*raw);
    std::vector<std::string> parsed;
    for (std::size_t i = 0; i < req.get_header_value_count(name); ++i) parsed.push_back(req.get_header_value(name, i));
    return parsed;
  };
  // A page in a browser can reach loopback; it always sends an Origin (an empty one too), our
  // clients never do.
  if (!sent("Origin").empty()) {
    http::sendError(res, 403, "不接受来自网页的跨站请求。");
    return false;
  }
  // Refuses DNS-rebinding: the one Host header must name this loopback address and port (a
  // second one may be what a proxy or the page meant).
  const std::vector<std::string> hosts = sent("Host");
  const std::string suffix = ":" + std::to_string(port_);
  bool hostOk = false;
  if (hosts.size() == 1) {
    std::string hostHeader = hosts.front();
    while (!hostHeader.empty() && (hostHeader.back() == ' ' || hostHeader.back() == '\t')) hostHeader.pop_back();
    if (hostHeader.size() > suffix.size() &&
        hostHeader.compare(hostHeader.size() - suffix.size(), suffix.size(), suffix) == 0) {
      std::string name = hostHeader.substr(0, hostHeader.size() - suffix.size());
      if (name == "[::1]") name = "::1";
      hostOk = name == "127.0.0.1" || name == "localhost" || name == "::1";
    }
  }
  if (!hostOk) {
    http::sendError(res, 403, "请求的 Host 不是本机的照片服务地址。");
    return false;
  }
  // The one route served without the token: the proof that this service holds it.
  if (req.path == AccessToken::kProofPath) return true;
  // The token as sent: the parser's trimming would let "token " pass for the token.
  const std::optional<std::string> raw = ConnectionServer::currentRawHeader(AccessToken::kHeader);
  if (token_.empty() || !AccessToken::matches(token_, raw ? *raw : req.get_header_value(AccessToken::kHeader))) {
    http::sendError(res, 401, "缺少访问令牌或令牌不正确。");
    return false;
  }
  ConnectionServer::markCurrentProven();
  // Every client is on this machine: compressing a reply costs far more time than the bytes it
  // saves on the loopback. The request object is the server's own, writable one, and its body
  // is read after this.
  auto& request = const_cast<httplib::Request&>(req);
  request.headers.erase("Accept-Encoding");
  ConnectionServer::sizeCurrentBody(request.body);
  return true;
}

std::string HttpServer::bind() {
  if (server_.bind_to_port(host_, port_)) {
    server_.widenBacklog();
    return {};
  }
  // The server keeps the reason to itself; a bind of our own tells a busy port apart.
  const int probe = ::socket(host_ == "::1" ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int error = 0;
  if (probe >= 0) {
    sockaddr_storage address{};
    socklen_t length = 0;
    if (host_ == "::1") {
      auto& in6 = reinterpret_cast<sockaddr_in6&>(address);
      in6.sin6_family = AF_INET6;
      in6.sin6_port = htons(static_cast<uint16_t>(port_));
      in6.sin6_addr = in6addr_loopback;
      length = sizeof in6;
    } else {
      auto& in = reinterpret_cast<sockaddr_in&>(address);
      in.sin_family = AF_INET;
      in.sin_port = htons(static_cast<uint16_t>(port_));
      in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      length = sizeof in;
    }
    if (::bind(probe, reinterpret_cast<sockaddr*>(&address), length) != 0) error = errno;
    ::close(probe);
  }
  const std::string where = host_ + ":" + std::to_string(port_);
  if (error == EADDRINUSE) return "port " + where + " is already in use (is another orvane-core running?)";
  return "cannot listen on " + where + (error ? std::string(": ") + std::strerror(error) : std::string());
}

int HttpServer::bindToAnyPort() {
  port_ = server_.bind_to_any_port(host_);
  if (port_ > 0) server_.widenBacklog();
  return port_;
}

bool HttpServer::listenAfterBind() { return server_.listen_after_bind(); }

void HttpServer::stop() {
  server_.stop();
  server_.closeConnections();
}

namespace http {

void sendJson(httplib::Response& res, const nlohmann::json& body, int status) {
  res.status = status;
  res.set_content(dumpJson(body), "application/json");
}

std::string dumpJson(const nlohmann::json& value) { return jsonText(value); }

void sendError(httplib::Response& res, int status, const std::string& detail) {
  sendJson(res, {{"detail", detail}}, status);
}

std::string query(const httplib::Request& req, const std::string& key, const std::string& fallback) {
  return req.has_param(key) ? req.get_param_value(key) : fallback;
}

long long queryInt(const httplib::Request& req, const std::string& key, long long fallback) {
  if (!req.has_param(key)) return fallback;
  return wholeNumber(req.get_param_value(key)).value_or(fallback);
}

bool queryFlag(const httplib::Request& req, const std::string& key, bool fallback) {
  if (!req.has_param(key)) return fallback;
  const std::string value = req.get_param_value(key);
  if (value == "true" || value == "1") return true;
  if (value == "false" || value == "0") return false;
  throw Refusal(400, "查询参数 " + key + " 应为 true 或 false。");
}

}  // namespace http

}  // namespace orvane
