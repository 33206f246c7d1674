#include "ServiceOrigin.h"

#include <QHostAddress>
#include <QMutex>
#include <QSet>

namespace {

QMutex mutex;
QSet<int> trustedPorts;
QSet<int> lapsedPorts;
int movedFrom = -1;
int movedTo = -1;

bool isLoopbackHttp(const QUrl& url) {
  if (url.scheme() != QLatin1String("http") || !url.userInfo().isEmpty()) return false;
  const QString host = url.host();
  return host == QLatin1String("localhost") || QHostAddress(host).isLoopback();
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
}

void ServiceOrigin::lapse(const QUrl& base) {
  if (!isLoopbackHttp(base)) return;
  const QMutexLocker lock(&mutex);
  trustedPorts.remove(base.port(80));
  lapsedPorts.insert(base.port(80));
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
