#pragma once

#include <QUrl>

class QNetworkReply;

// Where the core service answers, as far as its access token is concerned.
class ServiceOrigin {
 public:
  // Whether a request to url carries the access token: only plain HTTP to this machine's
  // loopback, on a port where this user's own service proved itself (trust), never any
  // other address a caller hands in (a thumbnail's address, a link) nor whatever else
  // answers on the port.
  static bool carriesToken(const QUrl& url);

  // The service on base's port has proved it holds the token; distrust takes that back.
  static void trust(const QUrl& base);
  static void distrust(const QUrl& base);
  // The listener on base's port went away (our child ended, a request found nobody there):
  // whatever listens there next proves itself before a request carries the token again.
  static void lapse(const QUrl& base);
  static bool isLapsed(const QUrl& url);

  // reply leaves with the token for url's port. Qt's network thread connects only some time
  // after the request was handed over (and connects again to resend one whose connection
  // closed), so a request made just before the port lapsed could reach whatever listens there
  // next: lapse and distrust call off those still on their way.
  static void carrying(QNetworkReply* reply, const QUrl& url);

  // The service moved from `from` to `to` (the port was held by a stranger): requests
  // addressed to the old port go to the new one.
  static void moveService(const QUrl& from, const QUrl& to);
  // url, addressed where the service answers now.
  static QUrl resolved(QUrl url);
};
