#include "ServiceHttp.h"

#include "Paths.h"
#include "ServiceIdentity.h"
#include "ServiceOrigin.h"
#include "platform/ListeningSockets.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <qcoro/qcoronetworkreply.h>

#include <algorithm>
#include <unordered_set>

namespace {

// Chinese texts of the transport errors a user can meet.
QString describeTransportError(QNetworkReply::NetworkError error, bool timedOut, const QString& fallback) {
  if (timedOut) return QStringLiteral("请求超时。");
  switch (error) {
    case QNetworkReply::ConnectionRefusedError:
      return QStringLiteral("未能连接到服务器。");
    case QNetworkReply::RemoteHostClosedError:
      return QStringLiteral("网络连接已中断。");
    case QNetworkReply::HostNotFoundError:
      return QStringLiteral("未能找到使用指定主机名的服务器。");
    case QNetworkReply::OperationCanceledError:
      return QStringLiteral("已取消");
    default:
      return fallback;
  }
}

}  // namespace

std::optional<QString> HttpReply::detail() const {
  const QJsonValue value = QJsonDocument::fromJson(body).object().value(QStringLiteral("detail"));
  const QString text =
      value.isObject() ? value.toObject().value(QStringLiteral("msg")).toString() : value.toString();
  if (text.isEmpty()) return std::nullopt;
  return text;
}

QUrl ServiceHttp::defaultBaseUrl() {
  QUrl url(QString::fromLatin1(kDefaultBaseUrl));
  // A second instance (the QA run beside a running app) picks its own port.
  bool ok = false;
  const int port = qEnvironmentVariableIntValue("ORVANE_PORT", &ok);
  if (ok && port > 0 && port < 65536) url.setPort(port);
  return url;
}

ServiceHttp::Timeout ServiceHttp::forFiles(Timeout base, qsizetype files, Timeout perFile) {
  // At most a day: a service that stopped answering is still given up on.
  const auto perFileMs = std::max<std::int64_t>(perFile.count(), 0);
  const auto count = std::clamp<std::int64_t>(files, 0, 1'000'000);
  return std::min(base + Timeout(count * perFileMs), std::max(base, Timeout(std::chrono::hours(24))));
}

QUrl ServiceHttp::endpoint(const QUrl& base, const QString& path, const Query& query) {
  QUrl url(base);
  QString fullPath = url.path();
  if (!fullPath.endsWith(QLatin1Char('/'))) fullPath += QLatin1Char('/');
  fullPath += path;
  url.setPath(fullPath);
  if (!query.isEmpty()) {
    QByteArray encoded;
    for (const auto& [key, value] : query) {
      if (!encoded.isEmpty()) encoded += '&';
      encoded += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
    }
    url.setQuery(QString::fromLatin1(encoded), QUrl::StrictMode);
  }
  return url;
}

QByteArray ServiceHttp::accessToken() {
  static QMutex mutex;
  static QByteArray token;
  static QString cachedPath;
  static QDateTime cachedMtime;
  const QMutexLocker lock(&mutex);
  const QString path = Paths::serviceTokenFile();
  const QFileInfo info(path);
  const QDateTime mtime = info.exists() ? info.lastModified() : QDateTime();
  if (path != cachedPath || mtime != cachedMtime || token.isEmpty()) {
    QFile file(path);
    token = file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
    cachedPath = path;
    cachedMtime = mtime;
  }
  return token;
}

namespace {

thread_local QNetworkAccessManager* threadManager = nullptr;

// Called on the application's thread as the application object is destroyed. The manager's end
// deletes the requests still on their way, then stops Qt's HTTP thread and waits for it. That
// thread may be waiting for this one: a request whose connection closed unanswered (a service
// that stops) is sent again, and its body is asked of the request's own thread first. Only the
// request's deletion releases that wait; a request kept past its manager kept the HTTP thread
// waiting past the manager's five-second deadline and into the process's exit, where it ran
// into Qt's destroyed globals.
void releaseApplicationManager() {
  delete threadManager;
  threadManager = nullptr;
}

// Addresses inside the frames of the coroutines that wait for a reply. A request deleted before
// its reply (at the application's end, above) leaves its coroutine waiting for good: listed here,
// its frame is still held by the process, not taken for lost memory by a leak check.
struct AwaitedReplies {
  QMutex mutex;
  std::unordered_set<const void*> frames;
};
AwaitedReplies& awaitedReplies() {
  static auto* const awaited = new AwaitedReplies;  // never destroyed: a worker may end after the globals
  return *awaited;
}
class AwaitingReply {
 public:
  AwaitingReply() {
    const QMutexLocker lock(&awaitedReplies().mutex);
    awaitedReplies().frames.insert(this);
  }
  ~AwaitingReply() {
    const QMutexLocker lock(&awaitedReplies().mutex);
    awaitedReplies().frames.erase(this);
  }
  AwaitingReply(const AwaitingReply&) = delete;
  AwaitingReply& operator=(const AwaitingReply&) = delete;
};

}  // namespace

QNetworkAccessManager& ServiceHttp::network() {
  // One manager per thread, as Qt requires. Each runs an HTTP thread of Qt's that must end
  // before the process does, or a request still in flight runs into Qt's destroyed globals:
  // a worker's manager goes with its thread, the application thread's (which never finishes)
  // with the application object.
  if (!threadManager) {
    auto* manager = new QNetworkAccessManager;
    manager->setAutoDeleteReplies(false);
    QThread* thread = QThread::currentThread();
    const QCoreApplication* app = QCoreApplication::instance();
    if (app != nullptr && thread == app->thread()) {
      qAddPostRoutine(releaseApplicationManager);
    } else if (thread != nullptr) {
      QObject::connect(thread, &QThread::finished, manager, &QObject::deleteLater);
    }
    threadManager = manager;
  }
  return *threadManager;
}

QCoro::Task<HttpReply> ServiceHttp::get(QUrl url, Timeout timeout, CachePolicy cache, std::optional<Timeout> whole) {
  co_return co_await send(std::move(url), QByteArrayLiteral("GET"), {}, {}, timeout, cache, whole);
}

QCoro::Task<HttpReply> ServiceHttp::getWithoutToken(QUrl url, Timeout timeout) {
  co_return co_await send(std::move(url), QByteArrayLiteral("GET"), {}, {}, timeout, CachePolicy::ReloadIgnoringLocalCache,
                          std::nullopt, {}, -1, false);
}

QCoro::Task<HttpReply> ServiceHttp::postJson(QUrl url, QJsonObject body, Timeout timeout,
                                             std::optional<Timeout> whole) {
  co_return co_await send(std::move(url), QByteArrayLiteral("POST"), QJsonDocument(body).toJson(QJsonDocument::Compact),
                          QByteArrayLiteral("application/json"), timeout, CachePolicy::ReloadIgnoringLocalCache, whole);
}

QCoro::Task<HttpReply> ServiceHttp::patchJson(QUrl url, QJsonObject body, Timeout timeout) {
  co_return co_await send(std::move(url), QByteArrayLiteral("PATCH"), QJsonDocument(body).toJson(QJsonDocument::Compact),
                          QByteArrayLiteral("application/json"), timeout, CachePolicy::ReloadIgnoringLocalCache,
                          std::nullopt);
}

QCoro::Task<HttpReply> ServiceHttp::deleteResource(QUrl url, Timeout timeout) {
  co_return co_await send(std::move(url), QByteArrayLiteral("DELETE"), {}, {}, timeout,
                          CachePolicy::ReloadIgnoringLocalCache, std::nullopt);
}

QCoro::Task<HttpReply> ServiceHttp::postEmpty(QUrl url, Timeout timeout) {
  co_return co_await send(std::move(url), QByteArrayLiteral("POST"), {}, {}, timeout,
                          CachePolicy::ReloadIgnoringLocalCache, std::nullopt);
}

void ServiceHttp::postEmptyDetached(const QUrl& url, Timeout timeout) {
  // The task runs to its end on its own; nobody reads the reply.
  [[maybe_unused]] auto task = postEmpty(url, timeout);
}

QCoro::Task<HttpReply> ServiceHttp::outside(OutsideRequest r) {
  co_return co_await send(std::move(r.url), std::move(r.verb), std::move(r.body), std::move(r.contentType),
                          r.idleTimeout, CachePolicy::UseLocalCache, r.wholeTimeout, std::move(r.headers),
                          r.maxBodyBytes, false);
}

QCoro::Task<HttpReply> ServiceHttp::send(QUrl url, QByteArray verb, QByteArray body, QByteArray contentType,
                                         Timeout timeout, CachePolicy cache, std::optional<Timeout> whole,
                                         QList<std::pair<QByteArray, QByteArray>> headers, qint64 maxBodyBytes,
                                         bool mayCarryToken) {
  url = ServiceOrigin::resolved(std::move(url));
  if (mayCarryToken && ServiceOrigin::isLapsed(url)) {
    // The listener went away since it proved itself: whoever listens now proves itself first.
    QUrl origin = url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
    const ServiceIdentity::Verdict verdict = co_await ServiceIdentity::check(origin, ListeningSockets::system());
    if (verdict == ServiceIdentity::Verdict::ours) ServiceOrigin::trust(origin);
  }
  const bool withToken = mayCarryToken && ServiceOrigin::carriesToken(url);
  QNetworkRequest request(url);
  if (withToken) {
    request.setRawHeader(kTokenHeader, accessToken());
  } else {
    // An outside service gets no cookie back and keeps none: one request cannot be tied to the next.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
  }
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                       cache == CachePolicy::ReloadIgnoringLocalCache ? QNetworkRequest::AlwaysNetwork
                                                                      : QNetworkRequest::PreferCache);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  if (!contentType.isEmpty()) request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
  for (const auto& [name, value] : headers) request.setRawHeader(name, value);
  if (verb == "POST" || verb == "PATCH") request.setHeader(QNetworkRequest::ContentLengthHeader, body.size());

  QNetworkReply* reply = verb == "GET" ? network().get(request) : network().sendCustomRequest(request, verb, body);
  QPointer<QNetworkReply> guard(reply);
  if (withToken) ServiceOrigin::carrying(reply, url);

  // The idle timer: restarted whenever bytes move, like a URL request's timeout interval.
  bool timedOut = false;
  QTimer idle;
  idle.setSingleShot(true);
  idle.setInterval(timeout);
  const auto giveUp = [&timedOut, reply] {
    timedOut = true;
    reply->abort();
  };
  QObject::connect(&idle, &QTimer::timeout, reply, giveUp);
  QObject::connect(reply, &QNetworkReply::downloadProgress, &idle, [&idle] { idle.start(); });
  // A body over the cap (announced or arriving) is not read on.
  bool tooLarge = false;
  if (maxBodyBytes >= 0) {
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [&tooLarge, reply, maxBodyBytes](qint64 received, qint64 total) {
      if (received > maxBodyBytes || total > maxBodyBytes) {
        tooLarge = true;
        reply->abort();
      }
    });
  }
  QObject::connect(reply, &QNetworkReply::uploadProgress, &idle, [&idle] { idle.start(); });
  idle.start();
  QTimer cap;
  if (whole) {
    cap.setSingleShot(true);
    cap.setInterval(*whole);
    QObject::connect(&cap, &QTimer::timeout, reply, giveUp);
    cap.start();
  }

  if (!reply->isFinished()) {
    const AwaitingReply awaiting;
    co_await reply;
  }

  HttpReply result;
  if (!guard) {
    result.errorText = QStringLiteral("已取消");
    co_return result;
  }
  idle.stop();
  cap.stop();
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (tooLarge) {
    result.tooLarge = true;
    result.errorText = QStringLiteral("回复过大");
  } else if (status.isValid() && !timedOut) {
    result.status = status.toInt();
    result.body = reply->readAll();
  } else {
    result.timedOut = timedOut;
    result.errorText = describeTransportError(reply->error(), timedOut, reply->errorString());
    // Nobody listens where the service proved itself: the port may be anyone's next.
    if (withToken && reply->error() == QNetworkReply::ConnectionRefusedError) ServiceOrigin::lapse(url);
  }
  reply->deleteLater();
  co_return result;
}
