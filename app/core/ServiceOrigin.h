#pragma once

#include <QUrl>

// Where the core service answers, as far as its access token is concerned.
class ServiceOrigin {
 public:
  // Whether a request to url carries the access token: only plain HTTP to this machine's
  // loopback, where the service listens, never any other address a caller hands in (a
  // thumbnail's address, a link).
  static bool carriesToken(const QUrl& url);
};
