/*
 * Turns a free-text place query into one geocoder request per word and gathers the answers into a
 * single list. The search splits the query, has searchUrl build a bounded address for each word,
 * awaits the replies one after another and reads the usable results into items. A word whose
 * request or JSON fails is skipped, so the caller gets nullopt only when no word was answered with
 * an array.
 */
#include "HttpLocalSearchProvider.h"

#include "core/ServiceHttp.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace {

const QByteArray kUserAgent = QByteArrayLiteral("OrvaneAI/1.0");

}  // namespace

HttpLocalSearchProvider::HttpLocalSearchProvider(QUrl base) : base_(std::move(base)) {}

QUrl HttpLocalSearchProvider::searchUrl(const QUrl& base, const QString& word, MapCoordinate center, double spanMeters) {
  // Half the span in degrees at 111319.49 m per degree: a span of 2000 m gives about 0.00898° to
  // the north and to the south.
  const double dLat = spanMeters / 2 / 111319.49;
  // A degree of longitude shrinks with the cosine of the latitude, so at 60° the same 1000 m take
  // about 0.01797°. The floor of 0.01 keeps the divisor away from zero at the poles.
  const double dLon = spanMeters / 2 / (111319.49 * std::max(0.01, std::cos(center.latitude * M_PI / 180)));
  QUrl url = base;
  url.setPath(base.path().endsWith('/') ? base.path() + "search" : base.path() + "/search");
  // Written out whole so the word's '+', '&' or '%' arrive percent-encoded, as written.
  // The encoded word is joined last: its "%2B" must not meet arg()'s place markers.
  const QString viewbox = QStringLiteral("%1,%2,%3,%4")
                              .arg(center.longitude - dLon, 0, 'f', 6)
                              .arg(center.latitude + dLat, 0, 'f', 6)
                              .arg(center.longitude + dLon, 0, 'f', 6)
                              .arg(center.latitude - dLat, 0, 'f', 6);
  const QString query = QStringLiteral("q=") + QString::fromLatin1(QUrl::toPercentEncoding(word)) +
                        QStringLiteral("&format=jsonv2&viewbox=") + viewbox +
                        QStringLiteral("&bounded=1&limit=4&addressdetails=1");
  url.setQuery(query, QUrl::StrictMode);
  return url;
}

QCoro::Task<std::optional<std::vector<LocalSearchItem>>> HttpLocalSearchProvider::search(QString query,
                                                                                         MapCoordinate center,
                                                                                         double spanMeters) const {
  // Copied before the first co_await, so the loop does not reach through this once the coroutine
  // has been suspended.
  const QUrl base = base_;
  std::vector<LocalSearchItem> items;
  // Separates "answered, nothing found" from "not answered": an empty array sets it and gives an
  // empty list, while a blank query sends no request and ends as nullopt.
  bool anyAnswer = false;
  for (const QString& word : query.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    OutsideRequest request;
    request.url = searchUrl(base, word, center, spanMeters);
    request.headers = {{"User-Agent", kUserAgent}};
    const HttpReply reply = co_await ServiceHttp::outside(std::move(request));
    if (!reply.isOk()) continue;
    const QJsonDocument doc = QJsonDocument::fromJson(reply.body);
    if (!doc.isArray()) continue;
    anyAnswer = true;
    for (const QJsonValue& value : doc.array()) {
      const QJsonObject o = value.toObject();
      bool latOk = false, lonOk = false;
      const double lat = o.value("lat").toString().toDouble(&latOk);
      const double lon = o.value("lon").toString().toDouble(&lonOk);
      if (!latOk || !lonOk) continue;
      QString name = o.value("name").toString();
      if (name.isEmpty()) name = o.value("display_name").toString().section(QLatin1Char(','), 0, 0).trimmed();
      const QJsonObject address = o.value("address").toObject();
      std::optional<QString> locality;
      for (const char* key : {"city", "town", "village"}) {
        if (address.value(key).isString()) {
          locality = address.value(key).toString();
          break;
        }
      }
      // Results are appended as they come, so a place found by two words is listed twice.
      items.push_back({name, locality, {lat, lon}});
    }
  }
  if (!anyAnswer) co_return std::nullopt;
  co_return items;
}
