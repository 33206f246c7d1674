#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>
#include <utility>

#include <qcoro/qcorotask.h>

class QNetworkAccessManager;

// One reply of the core service, success or not.
struct HttpReply {
  int status = -1;     // the HTTP status; -1 when no HTTP reply came (transport error, time-out)
  QByteArray body;
  QString errorText;   // why no reply came, for display
  bool timedOut = false;

  bool isHttp() const { return status >= 100; }
  bool isOk() const { return status == 200; }
};

// The one way the program talks to the core service. Every request carries the per-user
// access token; timeouts are idle timeouts, measured by our own timer.
class ServiceHttp {
 public:
  using Query = QList<std::pair<QString, QString>>;
  using Timeout = std::chrono::milliseconds;
  enum class CachePolicy { ReloadIgnoringLocalCache, UseLocalCache };

  static constexpr const char* kDefaultBaseUrl = "http://127.0.0.1:8792";
  static constexpr const char* kTokenHeader = "X-Orvane-Token";

  static QUrl defaultBaseUrl();
  // base + path (as path components) + query items in the given order. Keys and values are
  // fully percent-encoded, so a '+', '&', '#' or '%' in a file path arrives intact.
  static QUrl endpoint(const QUrl& base, const QString& path, const Query& query = {});

  // `timeout` is an idle timeout; `whole`, when given, also caps the request from start to end
  // however steadily bytes move.
  static QCoro::Task<HttpReply> get(QUrl url, Timeout timeout,
                                    CachePolicy cache = CachePolicy::ReloadIgnoringLocalCache,
                                    std::optional<Timeout> whole = std::nullopt);
  // A JSON body with "Content-Type: application/json".
  static QCoro::Task<HttpReply> postJson(QUrl url, QJsonObject body, Timeout timeout,
                                         std::optional<Timeout> whole = std::nullopt);
  // A JSON body sent with PATCH.
  static QCoro::Task<HttpReply> patchJson(QUrl url, QJsonObject body, Timeout timeout);
  // A DELETE without a body.
  static QCoro::Task<HttpReply> deleteResource(QUrl url, Timeout timeout);
  // An empty POST with "Content-Length: 0".
  static QCoro::Task<HttpReply> postEmpty(QUrl url, Timeout timeout);
  // An empty POST whose outcome nobody waits for.
  static void postEmptyDetached(const QUrl& url, Timeout timeout);

  // The access token of this user's service, re-read when its file changes.
  static QByteArray accessToken();
  // The calling thread's network manager.
  static QNetworkAccessManager& network();

 private:
  static QCoro::Task<HttpReply> send(QUrl url, QByteArray verb, QByteArray body, QByteArray contentType,
                                     Timeout timeout, CachePolicy cache, std::optional<Timeout> whole);
};
