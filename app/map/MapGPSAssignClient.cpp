#include "MapGPSAssignClient.h"

#include "core/NotificationHub.h"
#include "core/ServiceHttp.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <chrono>

using namespace std::chrono_literals;

QCoro::Task<GPSWriteOutcome> MapGPSAssignClient::assign(QUrl baseUrl, QStringList paths, MapCoordinate coordinate,
                                                        bool writeFiles, QMap<QString, QString> captureTimes) {
  const bool withTimes = !captureTimes.isEmpty();
  QJsonObject body{{QStringLiteral("file_paths"), QJsonArray::fromStringList(paths)},
                   {QStringLiteral("latitude"), coordinate.latitude},
                   {QStringLiteral("longitude"), coordinate.longitude},
                   {QStringLiteral("write_exif"), writeFiles || withTimes},
                   {QStringLiteral("update_file_time"), withTimes}};
  if (withTimes) {
    QJsonObject times;
    for (auto it = captureTimes.cbegin(); it != captureTimes.cend(); ++it) times.insert(it.key(), it.value());
    body.insert(QStringLiteral("capture_times"), times);
  }
  const QUrl url = ServiceHttp::endpoint(baseUrl, QStringLiteral("api/map/assign-gps"));
  const HttpReply reply = co_await ServiceHttp::postJson(url, body, ServiceHttp::forFiles(120s, paths.size(), 1s));
  if (!reply.isHttp()) co_return GPSWriteOutcome{false, QStringLiteral("请求失败：") + reply.errorText};
  const QJsonObject parsed = QJsonDocument::fromJson(reply.body).object();
  if (!reply.isOk()) {
    co_return GPSWriteOutcome{false, reply.detail().value_or(QStringLiteral("GPS 写入失败 (HTTP %1)").arg(reply.status))};
  }
  NotificationHub::shared().post(Notifications::IndexChanged,
                                 {{Notifications::ChangedDomainsKey, QStringList{QStringLiteral("gallery"), QStringLiteral("gps")}}});
  const QStringList left = notPlaced(parsed);
  co_return GPSWriteOutcome{true, successText(parsed, writeFiles || withTimes, int(paths.size() - left.size())), left};
}

QStringList MapGPSAssignClient::notPlaced(const QJsonObject& reply) {
  QStringList out;
  for (const QJsonValue& v : reply.value(QStringLiteral("skipped_items")).toArray()) {
    const QJsonObject item = v.toObject();
    const QJsonValue path = item.value(QStringLiteral("path"));
    if (path.isString() && item.value(QStringLiteral("placed")) == QJsonValue(false)) out << path.toString();
  }
  return out;
}

QString MapGPSAssignClient::successText(const QJsonObject& reply, bool wroteFiles, int count) {
  // Photos the service left alone say why, after what was done.
  QString left;
  for (const QJsonValue& v : reply.value(QStringLiteral("skipped_items")).toArray()) {
    const QJsonObject item = v.toObject();
    if (item.value(QStringLiteral("placed")) != QJsonValue(false)) continue;
    if (left.isEmpty()) left = item.value(QStringLiteral("reason")).toString();
  }
  const int leftCount = int(notPlaced(reply).size());
  const auto withLeft = [&](QString text) {
    if (leftCount == 0) return text;
    if (text.endsWith(QStringLiteral(" ✓"))) text.chop(2);
    if (text.endsWith(QStringLiteral("✓"))) text.chop(1);
    return text + QStringLiteral(" · %1 张未写入：%2").arg(leftCount).arg(left);
  };
  const QString plain = QStringLiteral("已写入图库索引（%1 张）✓").arg(count);
  if (!wroteFiles) return withLeft(plain);
  // A counter that is missing or not a whole number counts as none.
  const auto counter = [&](const char* key) {
    const QJsonValue v = reply.value(QLatin1String(key));
    return v.isDouble() && v.toDouble() == double(v.toInteger()) ? int(v.toInteger()) : 0;
  };
  QStringList parts;
  if (const int n = counter("exif_updated"); n > 0) parts << QStringLiteral("无损写入 EXIF %1 张").arg(n);
  if (const int n = counter("time_updated"); n > 0) parts << QStringLiteral("同步修正胶片时间 %1 张").arg(n);
  // Sidecars by kind: HEIC and HEIF are no RAW files (their own bytes cannot take the position here).
  const int sidecars = counter("xmp_written"), raw = counter("xmp_written_raw"), heic = counter("xmp_written_heic");
  if (raw > 0) parts << QStringLiteral("RAW 生成 XMP %1 张").arg(raw);
  if (heic > 0) parts << QStringLiteral("HEIC 生成 XMP %1 张").arg(heic);
  if (const int n = sidecars - raw - heic; n > 0) parts << QStringLiteral("其他格式生成 XMP %1 张").arg(n);
  if (const int n = counter("skipped_offline"); n > 0) parts << QStringLiteral("%1 张离线仅写索引").arg(n);
  const int failed = counter("failed");
  if (failed > 0) parts << QStringLiteral("%1 张写入失败").arg(failed);
  if (parts.isEmpty()) return withLeft(plain);
  return withLeft(parts.join(QStringLiteral(" · ")) + (failed == 0 ? QStringLiteral(" ✓") : QString()));
}
