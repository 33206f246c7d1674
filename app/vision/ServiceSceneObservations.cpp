#include "ServiceSceneObservations.h"

#include "core/ServiceHttp.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

ServiceSceneObservations::ServiceSceneObservations(QUrl baseUrl) : base_(std::move(baseUrl)) {}

QCoro::Task<std::vector<SceneObservation>> ServiceSceneObservations::observe(QString path) const {
  std::vector<SceneObservation> list;
  if (path.isEmpty()) co_return list;
  const QUrl url = ServiceHttp::endpoint(base_, QStringLiteral("api/scene/observations"), {{QStringLiteral("path"), path}});
  const HttpReply reply = co_await ServiceHttp::get(url, kTimeout, ServiceHttp::CachePolicy::ReloadIgnoringLocalCache,
                                                    kTimeout);
  if (!reply.isOk()) co_return list;
  const QJsonArray items = QJsonDocument::fromJson(reply.body).object().value(QStringLiteral("observations")).toArray();
  for (const QJsonValue& item : items) {
    const QJsonObject o = item.toObject();
    const QJsonValue identifier = o.value(QStringLiteral("identifier"));
    const QJsonValue confidence = o.value(QStringLiteral("confidence"));
    if (identifier.isString() && confidence.isDouble()) list.push_back({identifier.toString(), confidence.toDouble()});
  }
  co_return list;
}
