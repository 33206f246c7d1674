#include "core/LoopbackChatModel.h"

#include "core/ServiceHttp.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace ondevice {

namespace {

// A cached answer of the probe holds this long.
constexpr qint64 kAvailabilityMs = 30000;

}  // namespace

std::optional<QUrl> LoopbackChatModel::loopbackEndpoint(const QString& endpoint) {
  const QUrl url(endpoint.trimmed(), QUrl::StrictMode);
  if (!url.isValid() || url.scheme() != QStringLiteral("http") || !url.userInfo().isEmpty()) return std::nullopt;
  const QString host = url.host();
  if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) != 0) {
    const QHostAddress address(host);
    if (address.isNull() || !address.isLoopback()) return std::nullopt;
  }
  QUrl base = url;
  base.setPath(QString());
  base.setQuery(QString());
  base.setFragment(QString());
  return base;
}

std::unique_ptr<LoopbackChatModel> LoopbackChatModel::make(const QString& endpoint, QString model) {
  return make(endpoint, std::move(model), Timeouts{});
}

std::unique_ptr<LoopbackChatModel> LoopbackChatModel::make(const QString& endpoint, QString model, Timeouts timeouts) {
  const auto base = loopbackEndpoint(endpoint);
  if (!base) return nullptr;
  return std::unique_ptr<LoopbackChatModel>(new LoopbackChatModel(*base, std::move(model), timeouts));
}

LoopbackChatModel::LoopbackChatModel(QUrl base, QString model, Timeouts timeouts)
    : base_(std::move(base)), model_(std::move(model)), timeouts_(timeouts) {}

QCoro::Task<Availability> LoopbackChatModel::availability() {
  const QDateTime now = QDateTime::currentDateTimeUtc();
  if (known_ && knownAt_.msecsTo(now) < kAvailabilityMs) co_return *known_;
  const HttpReply reply = co_await ServiceHttp::get(ServiceHttp::endpoint(base_, QStringLiteral("v1/models")),
                                                    timeouts_.probe, ServiceHttp::CachePolicy::ReloadIgnoringLocalCache,
                                                    timeouts_.probe);
  known_ = reply.status >= 200 && reply.status < 300 ? Availability::Available : Availability::ModelNotReady;
  knownAt_ = QDateTime::currentDateTimeUtc();
  co_return *known_;
}

QCoro::Task<std::optional<QString>> LoopbackChatModel::respond(QString instructions, QString prompt,
                                                                GenerationOptions options) {
  QJsonObject body{
      {QStringLiteral("messages"),
       QJsonArray{QJsonObject{{QStringLiteral("role"), QStringLiteral("system")}, {QStringLiteral("content"), instructions}},
                  QJsonObject{{QStringLiteral("role"), QStringLiteral("user")}, {QStringLiteral("content"), prompt}}}},
      {QStringLiteral("temperature"), options.temperature},
      {QStringLiteral("max_tokens"), options.maximumResponseTokens},
      {QStringLiteral("stream"), false}};
  // Servers that hold one model take any name; "local" stands when none was given.
  body.insert(QStringLiteral("model"), model_.isEmpty() ? QStringLiteral("local") : model_);
  const HttpReply reply = co_await ServiceHttp::postJson(ServiceHttp::endpoint(base_, QStringLiteral("v1/chat/completions")),
                                                         body, timeouts_.answer, timeouts_.answer);
  if (reply.status < 200 || reply.status >= 300) co_return std::nullopt;
  const QJsonDocument doc = QJsonDocument::fromJson(reply.body);
  const QJsonValue content = doc.object()
                                 .value(QStringLiteral("choices"))
                                 .toArray()
                                 .at(0)
                                 .toObject()
                                 .value(QStringLiteral("message"))
                                 .toObject()
                                 .value(QStringLiteral("content"));
  if (!content.isString()) co_return std::nullopt;
  co_return content.toString();
}

}  // namespace ondevice
