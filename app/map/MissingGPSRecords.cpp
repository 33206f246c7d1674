#include "MissingGPSRecords.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace {

QString text(const QJsonObject& o, const char* key, const QString& fallback = {}) {
  const QJsonValue v = o.value(QLatin1String(key));
  return v.isString() ? v.toString() : fallback;
}

int integer(const QJsonObject& o, const char* key, int fallback) {
  const QJsonValue v = o.value(QLatin1String(key));
  if (!v.isDouble()) return fallback;
  const double d = v.toDouble();
  return d == std::floor(d) ? static_cast<int>(d) : fallback;
}

std::optional<double> number(const QJsonObject& o, const char* key) {
  const QJsonValue v = o.value(QLatin1String(key));
  if (!v.isDouble() || !std::isfinite(v.toDouble())) return std::nullopt;
  return v.toDouble();
}

bool valid(double lat, double lon) { return std::abs(lat) <= 90 && std::abs(lon) <= 180; }

std::optional<GPSAnchorPoint> anchor(const QJsonValue& value) {
  if (!value.isObject()) return std::nullopt;
  const QJsonObject o = value.toObject();
  const auto lat = number(o, "latitude");
  const auto lon = number(o, "longitude");
  if (!lat || !lon || !valid(*lat, *lon)) return std::nullopt;
  return GPSAnchorPoint{text(o, "file_path"), text(o, "file_name"), text(o, "capture_time"), {*lat, *lon}};
}

std::optional<MissingGPSPhotoItem> photo(const QJsonValue& value) {
  if (!value.isObject()) return std::nullopt;
  const QJsonObject o = value.toObject();
  const QString path = text(o, "file_path");
  if (path.isEmpty()) return std::nullopt;
  return MissingGPSPhotoItem{path, text(o, "file_name", QFileInfo(path).fileName()), text(o, "capture_time"),
                             text(o, "camera_model"), text(o, "ai_category")};
}

std::optional<MissingGPSCluster> cluster(const QJsonValue& value) {
  if (!value.isObject()) return std::nullopt;
  const QJsonObject o = value.toObject();
  MissingGPSCluster c;
  if (!o.value(QLatin1String("id")).isString()) return std::nullopt;
  c.id = text(o, "id");
  for (const QJsonValue& p : o.value(QLatin1String("photos")).toArray()) {
    if (auto item = photo(p)) c.photos.push_back(std::move(*item));
  }
  const QJsonValue paths = o.value(QLatin1String("all_file_paths"));
  if (paths.isArray()) {
    for (const QJsonValue& p : paths.toArray()) {
      if (p.isString()) c.filePaths << p.toString();
    }
  } else {
    for (const MissingGPSPhotoItem& p : c.photos) c.filePaths << p.filePath;
  }
  // A cluster sent with paths alone still shows its first photos.
  if (c.photos.empty()) {
    for (const QString& path : c.filePaths.mid(0, 60)) c.photos.push_back({path, QFileInfo(path).fileName()});
  }
  c.date = text(o, "date");
  c.timeLabel = text(o, "time_label");
  c.photoCount = integer(o, "photo_count", static_cast<int>(c.filePaths.size()));
  c.coverPath = text(o, "cover_path", c.photos.empty() ? QString() : c.photos.front().filePath);
  c.cameraModel = text(o, "camera_model");
  const auto lat = number(o, "suggested_lat");
  const auto lon = number(o, "suggested_lon");
  // Never a proposal at 0°, 0°: that is a camera without a fix, not a place.
  if (lat && lon && valid(*lat, *lon) && (std::abs(*lat) > 1e-6 || std::abs(*lon) > 1e-6)) c.suggested = MapCoordinate{*lat, *lon};
  c.radiusMeters = number(o, "radius_m").value_or(500);
  const QString confidence = text(o, "confidence");
  if (confidence == u"high" || confidence == u"medium" || confidence == u"low") c.confidence = confidence;
  c.reason = text(o, "reason");
  c.prevAnchor = anchor(o.value(QLatin1String("prev_anchor")));
  c.nextAnchor = anchor(o.value(QLatin1String("next_anchor")));
  return c;
}

}  // namespace

QString MissingGPSCluster::confidenceTitle() const {
  if (confidence == u"high") return QStringLiteral("高置信推断");
  if (confidence == u"medium") return QStringLiteral("AI 路线关联");
  if (confidence == u"low") return QStringLiteral("范围参考");
  return QStringLiteral("手动选点");
}

QColor MissingGPSCluster::confidenceColor() const {
  if (confidence == u"high") return QColor(0x34, 0xC7, 0x59);
  if (confidence == u"medium") return QColor(0xFF, 0x9F, 0x0A);
  if (confidence == u"low") return QColor(0xFF, 0x45, 0x3A);
  return QColor(0x8E, 0x8E, 0x93);
}

std::optional<MissingGPSReply> MissingGPSReply::parse(const QByteArray& body) {
  const QJsonDocument doc = QJsonDocument::fromJson(body);
  if (doc.isArray()) return MissingGPSReply{};
  if (!doc.isObject()) return std::nullopt;
  const QJsonObject o = doc.object();
  MissingGPSReply reply;
  reply.totalMissing = integer(o, "total_missing_photos", 0);
  reply.inferable = integer(o, "inferable_photos", 0);
  reply.excludedSummary = text(o, "excluded_summary");
  reply.acceptedCount = integer(o, "accepted_count", reply.totalMissing);
  reply.dbRevision = integer(o, "db_revision", 0);
  for (const QJsonValue& c : o.value(QLatin1String("clusters")).toArray()) {
    if (auto parsed = cluster(c)) reply.clusters.push_back(std::move(*parsed));
  }
  return reply;
}
