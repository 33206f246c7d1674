#pragma once

#include <QByteArray>
#include <QUrl>

#include <qcoro/qcorotask.h>

class ListeningSockets;

// Tells whether what listens on the service's port is this user's own orvane-core, before
// any request that carries the access token goes there: the listening socket must belong
// to this user, and the listener must prove it holds the token without being sent it (it
// answers a fresh nonce with an HMAC keyed by the token).
class ServiceIdentity {
 public:
  enum class Verdict {
    nobody,    // nothing listens on the port
    ours,      // this user's service
    stranger,  // something else, or a service that cannot prove it holds our token
  };

  static QCoro::Task<Verdict> check(QUrl base, const ListeningSockets& sockets);

  // The proof a service holding `token` gives for `nonce` on `port`, as lower-case hex.
  static QByteArray proof(const QByteArray& token, int port, const QByteArray& nonce);
};
