#include "ServiceOrigin.h"

#include <QHostAddress>

bool ServiceOrigin::carriesToken(const QUrl& url) {
  if (url.scheme() != QLatin1String("http") || !url.userInfo().isEmpty()) return false;
  const QString host = url.host();
  return host == QLatin1String("localhost") || QHostAddress(host).isLoopback();
}
