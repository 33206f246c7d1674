#pragma once

#include "core/Json.h"
#include "core/ServiceHttp.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <optional>

#include <qcoro/qcorotask.h>

// Why a cull request failed. friendly() turns it into the text the user sees.
struct CullError {
  enum class Kind {
    http,         // a status outside 200…299, with the reply's detail text (possibly empty)
    badResponse,  // no HTTP reply at all
    decode,       // a reply (or image) that is not what was asked for
    transport,    // the connection failed or timed out
  };

  Kind kind = Kind::transport;
  int status = -1;
  QString detail;       // http: from the reply body
  QString description;  // transport: the platform's text
  bool timedOut = false;

  static CullError http(int status, QString detail) { return {Kind::http, status, std::move(detail), {}, false}; }
  static CullError decode() { return {Kind::decode, -1, {}, {}, false}; }
  static CullError badResponse() { return {Kind::badResponse, -1, {}, {}, false}; }
  static CullError transport(const HttpReply& reply) {
    return {Kind::transport, -1, {}, reply.errorText, reply.timedOut};
  }
};

// What a cull request came back with: the decoded value, or why there is none.
template <class T>
struct CullOutcome {
  std::optional<T> value;
  CullError error;

  bool ok() const { return value.has_value(); }
};

namespace cullrequest {

// One request of the cull protocol. A body is sent as JSON with its Content-Type; without
// one, no header is added.
struct Request {
  QByteArray verb;  // "GET", "POST", "PATCH", "DELETE"
  QUrl url;
  std::optional<QJsonObject> body;
  ServiceHttp::Timeout timeout;
};

QCoro::Task<HttpReply> send(Request request);

// The text of a failed reply's body: its "detail" text, or the "msg" of a "detail" object,
// else the body itself as UTF-8, else empty.
QString errorDetail(const QByteArray& body);
// The text shown for a failure.
QString friendly(const CullError& error);

inline bool isSuccess(int status) { return status >= 200 && status <= 299; }

// Checks the status, then decodes the whole reply strictly.
template <class T>
CullOutcome<T> interpret(const HttpReply& reply) {
  CullOutcome<T> outcome;
  if (!reply.isHttp()) {
    outcome.error = CullError::transport(reply);
  } else if (!isSuccess(reply.status)) {
    outcome.error = CullError::http(reply.status, errorDetail(reply.body));
  } else if (auto value = json::decode<T>(reply.body, json::Keys::Wire)) {
    outcome.value = std::move(*value);
  } else {
    outcome.error = CullError::decode();
  }
  return outcome;
}

// The same for a reply that may be JSON null, which gives an empty value.
template <class T>
CullOutcome<std::optional<T>> interpretNullable(const HttpReply& reply) {
  if (reply.isHttp() && isSuccess(reply.status) && reply.body.trimmed() == "null") {
    return {std::optional<std::optional<T>>(std::optional<T>()), {}};
  }
  CullOutcome<T> plain = interpret<T>(reply);
  CullOutcome<std::optional<T>> outcome;
  outcome.error = plain.error;
  if (plain.value) outcome.value = std::optional<T>(std::move(*plain.value));
  return outcome;
}

}  // namespace cullrequest
