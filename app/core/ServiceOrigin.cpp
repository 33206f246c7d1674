#include "ServiceOrigin.h"

#include <QHash>
#include <QHostAddress>
#include <QMutex>
#include <QNetworkReply>
#include <QSet>

namespace {

QMutex mutex;
QSet<int> trustedPorts;
QSet<int> lapsedPorts;
int movedFrom = -1;
int movedTo = -1;
// Requests on their way with the token, by port.
QHash<QNetworkReply*, int> carriers;

bool isLoopbackHttp(const QUrl& url) {
  if (url.scheme() != QLatin1String("http") || !url.userInfo().isEmpty()) return false;
  const QString host = url.host();
  return host == QLatin1String("localhost") || QHostAddress(host).isLoopback();
}

// With mutex held. The abort is queued to the reply's own thread, after Qt's own queued start
// of the request, so that an aborted request is not started after all; the network thread gets
// it before anything this thread does next (such as telling the user the service ended).
void callOffLocked(int port) {
  for (auto it = carriers.begin(); it != carriers.end();) {
    if (it.value() != port) {
      ++it;
      continue;
    }
    QNetworkReply* reply = it.key();
    it = carriers.erase(it);
    // A reply being deleted elsewhere waits on the mutex in its destroyed() before it is gone.
    QMetaObject::invokeMethod(reply, [reply] { reply->abort(); }, Qt::QueuedConnection);
  }
}

}  // namespace

bool ServiceOrigin::carriesToken(const QUrl& url) {
  if (!isLoopbackHttp(url)) return false;
  const QMutexLocker lock(&mutex);
  return trustedPorts.contains(url.port(80));
}

void ServiceOrigin::trust(const QUrl& base) {
  const QMutexLocker lock(&mutex);
  trustedPorts.insert(base.port(80));
  lapsedPorts.remove(base.port(80));
}

void ServiceOrigin::distrust(const QUrl& base) {
  const QMutexLocker lock(&mutex);
  trustedPorts.remove(base.port(80));
  lapsedPorts.remove(base.port(80));
  callOffLocked(base.port(80));
}

void ServiceOrigin::lapse(const QUrl& base) {
  if (!isLoopbackHttp(base)) return;
  const QMutexLocker lock(&mutex);
  trustedPorts.remove(base.port(80));
  lapsedPorts.insert(base.port(80));
  callOffLocked(base.port(80));
}

void ServiceOrigin::carrying(QNetworkReply* reply, const QUrl& url) {
  {
    const QMutexLocker lock(&mutex);
    carriers.insert(reply, url.port(80));
  }
  // Direct, in whichever thread the reply ends or is deleted.
  const auto forget = [reply] {
    const QMutexLocker lock(&mutex);
    carriers.remove(reply);
  };
  QObject::connect(reply, &QNetworkReply::finished, forget);
  QObject::connect(reply, &QObject::destroyed, forget);
}

bool ServiceOrigin::isLapsed(const QUrl& url) {
  if (!isLoopbackHttp(url)) return false;
  const QMutexLocker lock(&mutex);
  return lapsedPorts.contains(url.port(80));
}

void ServiceOrigin::moveService(const QUrl& from, const QUrl& to) {
  const QMutexLocker lock(&mutex);
  movedFrom = from.port(80);
  movedTo = to.port(80);
}

QUrl ServiceOrigin::resolved(QUrl url) {
  if (!isLoopbackHttp(url)) return url;
  const QMutexLocker lock(&mutex);
  if (movedFrom > 0 && url.port(80) == movedFrom) url.setPort(movedTo);
  return url;
}
