#pragma once

#include "core/Json.h"
#include "core/ServiceHttp.h"

#include <QByteArray>
#include <QString>
#include <QtConcurrent/QtConcurrentRun>

#include <optional>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

// How the duplicates workspace reads the service's replies: any status from 200 to 299
// counts, a record is decoded strictly and off the main thread, and a failure is described
// in the words the toasts and messages put after their own prefix.
namespace duplicates_reply {

inline const QString kBadURL = QStringLiteral("URL 无效。");
inline const QString kUnreadable = QStringLiteral("未能读取数据，因为它的格式不正确。");

inline bool succeeded(const HttpReply& reply) { return reply.status >= 200 && reply.status <= 299; }

// Why a reply is no success: the transport's words, or the status the service answered.
inline QString failureOf(const HttpReply& reply) {
  if (!reply.isHttp()) return reply.errorText;
  return QStringLiteral("服务器响应无效（HTTP %1）。").arg(reply.status);
}

// (Coroutines here take their values by copy and build results field by field: GCC destroys
// temporaries of braced initialisers and moved-from captures inside coroutine frames twice.)
template <class T>
QCoro::Task<std::optional<T>> decodeOffThread(QByteArray body) {
  QFuture<std::optional<T>> decoding = QtConcurrent::run([body] { return json::decode<T>(body); });
  std::optional<T> value = co_await decoding;
  co_return value;
}

// The decoded record of a successful reply, or the description of what went wrong.
template <class T>
struct Outcome {
  std::optional<T> value;
  QString error;
};

template <class T>
QCoro::Task<Outcome<T>> read(HttpReply reply) {
  Outcome<T> outcome;
  if (!succeeded(reply)) {
    outcome.error = failureOf(reply);
    co_return outcome;
  }
  outcome.value = co_await decodeOffThread<T>(reply.body);
  if (!outcome.value) outcome.error = kUnreadable;
  co_return outcome;
}

}  // namespace duplicates_reply
