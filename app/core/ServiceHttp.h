#pragma once

#include "core/Json.h"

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
  bool tooLarge = false;  // the body passed the request's cap and the request was abandoned

  bool isHttp() const { return status >= 100; }
  bool isOk() const { return status == 200; }
  bool isSuccess() const { return status >= 200 && status <= 299; }
  // The service's own words for a refusal: the body's "detail" text (or its "msg" when detail is
  // an object), when the body carries a non-empty one.
  std::optional<QString> detail() const;
};

// A reply read as a record of type T. `value` holds the record when the reply carries one (status
// 200, or any 2xx or any HTTP status when the request says so) and its body decodes strictly; otherwise
// `http` tells what came instead.
template <class T>
struct JsonReply {
  HttpReply http;
  std::optional<T> value;
  bool anyStatus = false;  // the request took the record with any HTTP status

  // A reply that should have held the record but did not decode.
  bool isUnreadable() const { return !value && http.isHttp() && (http.isOk() || anyStatus); }
};

// How a typed request reads its reply.
struct JsonRequestOptions {
  // Caps the request from start to end, besides the idle timeout.
  std::optional<std::chrono::milliseconds> whole;
  // The record comes with any HTTP status, not only with 200.
  bool anyStatus = false;
  // The record comes with any status from 200 to 299.
  bool anySuccess = false;
};

// A request to a web service outside this machine: its own headers (a User-Agent), an idle and
// a whole timeout, and a cap on the reply's body, since such replies are read whole.
struct OutsideRequest {
  QUrl url;
  QByteArray verb = "GET";
  QByteArray body;
  QByteArray contentType;
  QList<std::pair<QByteArray, QByteArray>> headers;
  std::chrono::milliseconds idleTimeout{4500};
  std::chrono::milliseconds wholeTimeout{6500};
  qint64 maxBodyBytes = 2 * 1024 * 1024;
};

// The one way the program talks to the core service (and, through outside(), to the few web
// services a user may switch on). Every request carries the per-user access token where the
// service proved itself (ServiceOrigin); a port whose listener went away has it prove itself
// again first. Timeouts are idle timeouts, measured by our own timer.
class ServiceHttp {
 public:
  using Query = QList<std::pair<QString, QString>>;
  using Timeout = std::chrono::milliseconds;
  enum class CachePolicy { ReloadIgnoringLocalCache, UseLocalCache };

  static constexpr const char* kDefaultBaseUrl = "http://127.0.0.1:8792";
  static constexpr const char* kTokenHeader = "X-Orvane-Token";

  using JsonOptions = JsonRequestOptions;

  static QUrl defaultBaseUrl();
  // The idle timeout of a request whose reply waits on work over `files` files of the user's:
  // `base`, and `perFile` for each of them. The service answers such a request only when the
  // work is done; a photographer's external drive over USB 2 reads and writes a camera file
  // in about a second, and a request given up early would tell of a failure while the work
  // goes on to the end.
  static Timeout forFiles(Timeout base, qsizetype files, Timeout perFile);

  // base + path (as path components) + query items in the given order. Keys and values are
  // fully percent-encoded, so a '+', '&', '#' or '%' in a file path arrives intact.
  static QUrl endpoint(const QUrl& base, const QString& path, const Query& query = {});

  // `timeout` is an idle timeout; `whole`, when given, also caps the request from start to end
  // however steadily bytes move.
  static QCoro::Task<HttpReply> get(QUrl url, Timeout timeout,
                                    CachePolicy cache = CachePolicy::ReloadIgnoringLocalCache,
                                    std::optional<Timeout> whole = std::nullopt);
  // A GET that carries no token whatever the port's trust: asks a listener to prove itself.
  static QCoro::Task<HttpReply> getWithoutToken(QUrl url, Timeout timeout);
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
  // A request to an outside service: never carries the access token (it goes only to the
  // service's own loopback origin), follows no redirect, and gives up on a body over the cap.
  static QCoro::Task<HttpReply> outside(OutsideRequest request);

  // The typed forms: the reply's body decoded as T with the service's snake_case keys.
  template <class T>
  static QCoro::Task<JsonReply<T>> getJson(QUrl url, Timeout timeout, JsonOptions options = {});
  template <class T>
  static QCoro::Task<JsonReply<T>> postJson(QUrl url, QJsonObject body, Timeout timeout, JsonOptions options = {});
  template <class T>
  static QCoro::Task<JsonReply<T>> postEmptyJson(QUrl url, Timeout timeout, JsonOptions options = {});

  // The access token of this user's service, re-read when its file changes.
  static QByteArray accessToken();
  // The calling thread's network manager.
  static QNetworkAccessManager& network();

 private:
  template <class T>
  static JsonReply<T> decoded(HttpReply reply, JsonOptions options);
  static QCoro::Task<HttpReply> send(QUrl url, QByteArray verb, QByteArray body, QByteArray contentType,
                                     Timeout timeout, CachePolicy cache, std::optional<Timeout> whole,
                                     QList<std::pair<QByteArray, QByteArray>> headers = {}, qint64 maxBodyBytes = -1,
                                     bool mayCarryToken = true);
};

template <class T>
JsonReply<T> ServiceHttp::decoded(HttpReply reply, JsonOptions options) {
  JsonReply<T> result{std::move(reply), std::nullopt, options.anyStatus};
  if (result.http.isOk() || (options.anySuccess && result.http.isSuccess()) || (options.anyStatus && result.http.isHttp())) {
    result.value = json::decode<T>(result.http.body, json::Keys::Wire);
  }
  return result;
}

template <class T>
QCoro::Task<JsonReply<T>> ServiceHttp::getJson(QUrl url, Timeout timeout, JsonOptions options) {
  HttpReply reply = co_await get(std::move(url), timeout, CachePolicy::ReloadIgnoringLocalCache, options.whole);
  co_return decoded<T>(std::move(reply), options);
}

template <class T>
QCoro::Task<JsonReply<T>> ServiceHttp::postJson(QUrl url, QJsonObject body, Timeout timeout, JsonOptions options) {
  HttpReply reply = co_await postJson(std::move(url), std::move(body), timeout, options.whole);
  co_return decoded<T>(std::move(reply), options);
}

template <class T>
QCoro::Task<JsonReply<T>> ServiceHttp::postEmptyJson(QUrl url, Timeout timeout, JsonOptions options) {
  HttpReply reply = co_await send(std::move(url), QByteArrayLiteral("POST"), {}, {}, timeout,
                                  CachePolicy::ReloadIgnoringLocalCache, options.whole);
  co_return decoded<T>(std::move(reply), options);
}
