#include "ServiceIdentity.h"

#include "core/ServiceHttp.h"
#include "core/ServiceOrigin.h"
#include "platform/ListeningSockets.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

#include <unistd.h>

using namespace std::chrono_literals;

namespace {

constexpr auto kProofTimeout = 3s;

bool equalInConstantTime(const QByteArray& a, const QByteArray& b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (qsizetype i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

// 32 random bytes as hex, from the system's generator.
QByteArray freshNonce() {
  quint32 words[8];
  QRandomGenerator::system()->fillRange(words);
  return QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex();
}

QUrl proofUrl(const QUrl& base, const QByteArray& nonce) {
  return ServiceHttp::endpoint(base, QStringLiteral("api/service/proof"), {{QStringLiteral("nonce"), QString::fromLatin1(nonce)}});
}

}  // namespace

QByteArray ServiceIdentity::proof(const QByteArray& token, int port, const QByteArray& nonce) {
  const QByteArray message = "orvane-core:" + QByteArray::number(port) + ':' + nonce;
  return QMessageAuthenticationCode::hash(message, token, QCryptographicHash::Sha256).toHex();
}

QCoro::Task<ServiceIdentity::Verdict> ServiceIdentity::check(QUrl base, const ListeningSockets& sockets) {
  const int port = base.port(80);
  const QList<uint> owners = sockets.ownersOf(static_cast<quint16>(port));
  if (owners.isEmpty()) co_return Verdict::nobody;
  const uint self = ::getuid();
  for (uint owner : owners) {
    if (owner != self) {
      ServiceOrigin::distrust(base);
      co_return Verdict::stranger;
    }
  }

  const QByteArray nonce = freshNonce();
  // Not trusted yet, so the request goes without the token.
  const QUrl url = proofUrl(base, nonce);
  const HttpReply reply = co_await ServiceHttp::getWithoutToken(url, kProofTimeout);
  // Refused: the listener went away between the table and the request.
  if (!reply.isHttp() && !reply.timedOut && sockets.ownersOf(static_cast<quint16>(port)).isEmpty()) {
    co_return Verdict::nobody;
  }
  const QByteArray token = ServiceHttp::accessToken();
  const QByteArray given = QJsonDocument::fromJson(reply.body).object().value(QStringLiteral("proof")).toString().toLatin1();
  if (reply.isOk() && !token.isEmpty() && equalInConstantTime(given, proof(token, port, nonce))) co_return Verdict::ours;
  // Whatever trust the port had, a listener that cannot prove itself loses it.
  ServiceOrigin::distrust(base);
  co_return Verdict::stranger;
}
