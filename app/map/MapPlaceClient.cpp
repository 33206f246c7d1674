/*
 * Turns a coordinate into a short place name in two attempts. reverse() asks the HTTP service
 * first; if that gives no usable label, it looks the position up in the gazetteer on a Qt pool
 * thread and shortens the placemark through label(). A failure at either step travels as an empty
 * optional, so a caller cannot tell a network error from a place without a name.
 */
#include "MapPlaceClient.h"

#include "core/ServiceHttp.h"

#include "places/Gazetteer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

MapPlaceClient::MapPlaceClient(QUrl baseUrl) : base_(std::move(baseUrl)) {}

QUrl MapPlaceClient::defaultBaseUrl() { return ServiceHttp::defaultBaseUrl(); }

QCoro::Task<std::optional<QString>> MapPlaceClient::reverse(double latitude, double longitude) const {
  if (auto name = co_await serviceLabel(latitude, longitude)) co_return name;
  const std::optional<MapPlacemark> placemark = co_await geocode(latitude, longitude);
  if (!placemark) co_return std::nullopt;
  co_return label(*placemark);
}

QCoro::Task<std::optional<QString>> MapPlaceClient::serviceLabel(double latitude, double longitude) const {
  // Six decimals are about 0.1 m of latitude, and asprintf writes a decimal point whatever the
  // locale.
  const QUrl url = ServiceHttp::endpoint(base_, QStringLiteral("api/places/reverse"),
                                         {{QStringLiteral("lat"), QString::asprintf("%.6f", latitude)},
                                          {QStringLiteral("lon"), QString::asprintf("%.6f", longitude)}});
  const HttpReply reply = co_await ServiceHttp::get(url, kTimeout, ServiceHttp::CachePolicy::ReloadIgnoringLocalCache,
                                                    kTimeout);
  if (reply.status < 200 || reply.status >= 300) co_return std::nullopt;
  const QJsonDocument doc = QJsonDocument::fromJson(reply.body);
  // Reading before the check is harmless: a body that is not a JSON object yields an undefined
  // value, which the next test refuses.
  const QJsonValue value = doc.object().value(QStringLiteral("label"));
  if (!doc.isObject() || !value.isString()) co_return std::nullopt;
  const QString trimmed = value.toString().trimmed();
  if (trimmed.isEmpty()) co_return std::nullopt;
  co_return trimmed;
}

std::optional<MapPlacemark> MapPlaceClient::geocodeNow(double latitude, double longitude) {
  const auto match = orvane::Gazetteer::shared().place(latitude, longitude);
  if (!match) return std::nullopt;
  MapPlacemark placemark;
  // Only the locality is filled, so label() returns this one text, trimmed.
  placemark.locality = QString::fromStdString(match->place->label());
  return placemark;
}

QCoro::Task<std::optional<MapPlacemark>> MapPlaceClient::geocode(double latitude, double longitude) {
  // Named: a lambda written inside the co_await expression is destroyed twice by GCC 12.
  const auto lookup = [latitude, longitude] { return geocodeNow(latitude, longitude); };
  QFuture<std::optional<MapPlacemark>> future = QtConcurrent::run(lookup);
  co_return co_await future;
}

std::optional<QString> MapPlaceClient::label(const MapPlacemark& placemark) {
  QStringList collected;
  const auto take = [&](const std::optional<QString>& value) {
    if (!value) return;
    // Trimmed before the duplicate test, so "Paris " and "Paris" count once.
    const QString trimmed = value->trimmed();
    if (!trimmed.isEmpty() && !collected.contains(trimmed)) collected << trimmed;
  };
  if (!placemark.areasOfInterest.isEmpty()) take(placemark.areasOfInterest.front());
  take(placemark.name);
  take(placemark.subLocality);
  take(placemark.locality);
  if (collected.isEmpty()) return std::nullopt;
  // With name and sub-locality both "Museum" and locality "Paris" this gives "Museum · Paris"; a
  // single entry comes out without a separator.
  return collected.mid(0, 2).join(QStringLiteral(" · "));
}
