/*
 * Sends one cull request through ServiceHttp and turns failures into text for the user. The body
 * of a failed reply passes through errorDetail into CullError::detail, which friendly then joins
 * with the status.
 */
#include "CullRequest.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

namespace cullrequest {

// The request is taken by value, so the coroutine frame keeps its own copy while it is suspended.
QCoro::Task<HttpReply> send(Request request) {
  // Every argument is a named value: GCC 12 mishandles temporaries inside co_await.
  const QUrl url = request.url;
  const ServiceHttp::Timeout timeout = request.timeout;
  // PATCH without a body sends an empty object, while GET and DELETE ignore a body.
  const QJsonObject body = request.body.value_or(QJsonObject());
  HttpReply reply;
  if (request.verb == "GET") {
    reply = co_await ServiceHttp::get(url, timeout);
  } else if (request.verb == "DELETE") {
    reply = co_await ServiceHttp::deleteResource(url, timeout);
  } else if (request.verb == "PATCH") {
    reply = co_await ServiceHttp::patchJson(url, body, timeout);
  } else if (request.body) {
    reply = co_await ServiceHttp::postJson(url, body, timeout);
  } else {
    reply = co_await ServiceHttp::postEmpty(url, timeout);
  }
  co_return reply;
}

QString errorDetail(const QByteArray& body) {
  HttpReply reply;
  reply.body = body;
  if (auto detail = reply.detail()) return *detail;
  // An empty "detail" (or an empty "msg" inside it) says nothing; the status alone is shown.
  const QJsonValue detail = QJsonDocument::fromJson(body).object().value(QStringLiteral("detail"));
  if (detail.isString() || detail.toObject().value(QStringLiteral("msg")).isString()) return {};
  QStringDecoder utf8(QStringDecoder::Utf8);
  const QString text = utf8.decode(body);
  // Bytes that are not valid UTF-8 give an empty text, so friendly shows only the status.
  return utf8.hasError() ? QString() : text;
}

QString friendly(const CullError& error) {
  switch (error.kind) {
    case CullError::Kind::http:
      // arg() fills only the suffix, so a %1 inside the detail text stays as it is.
      if (!error.detail.isEmpty()) return error.detail + QStringLiteral("（%1）").arg(error.status);
      return QStringLiteral("本地服务返回 %1").arg(error.status);
    case CullError::Kind::transport:
      if (error.timedOut) return QStringLiteral("请求超时，照片引擎可能正在忙");
      return error.description;
    case CullError::Kind::badResponse:
      return QStringLiteral("服务器响应无效。");
    case CullError::Kind::decode:
      break;
  }
  return QStringLiteral("未能读取数据，因为它的格式不正确。");
}

}  // namespace cullrequest
