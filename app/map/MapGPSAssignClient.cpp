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
  const HttpReply reply = co_await ServiceHttp::postJson(url, body, 120s);
  if (!reply.isHttp()) co_return GPSWriteOutcome{false, QStringLiteral("请求失败：") + reply.errorText};
  const QJsonObject parsed = QJsonDocument::fromJson(reply.body).object();
  if (!reply.isOk()) {
    co_return GPSWriteOutcome{false, reply.detail().value_or(QStringLiteral("GPS 写入失败 (HTTP %1)").arg(reply.status))};
  }
  NotificationHub::shared().post(Notifications::IndexChanged,
                                 {{Notifications::ChangedDomainsKey, QStringList{QStringLiteral("gallery"), QStringLiteral("gps")}}});
  co_return GPSWriteOutcome{true, successText(parsed, writeFiles || withTimes, int(paths.size()))};
}

QString MapGPSAssignClient::successText(const QJsonObject& reply, bool wroteFiles, int count) {
  const QString plain = QStringLiteral("已写入图库索引（%1 张）✓").arg(count);
  if (!wroteFiles) return plain;
  // A counter that is missing or not a whole number counts as none.
  const auto counter = [&](const char* key) {
    const QJsonValue v = reply.value(QLatin1String(key));
    return v.isDouble() && v.toDouble() == double(v.toInteger()) ? int(v.toInteger()) : 0;
  };
  QStringList parts;
  if (const int n = counter("exif_updated"); n > 0) parts << QStringLiteral("无损写入 EXIF %1 张").arg(n);
  if (const int n = counter("time_updated"); n > 0) parts << QStringLiteral("同步修正胶片时间 %1 张").arg(n);
  if (const int n = counter("xmp_written"); n > 0) parts << QStringLiteral("RAW 生成 XMP %1 张").arg(n);
  if (const int n = counter("skipped_offline"); n > 0) parts << QStringLiteral("%1 张离线仅写索引").arg(n);
  const int failed = counter("failed");
  if (failed > 0) parts << QStringLiteral("%1 张写入失败").arg(failed);
  if (parts.isEmpty()) return plain;
  return parts.join(QStringLiteral(" · ")) + (failed == 0 ? QStringLiteral(" ✓") : QString());
}
