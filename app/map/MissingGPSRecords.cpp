#include "MissingGPSRecords.h"

#include "GPSDateParser.h"
#include "GPSPlaceSearchEngine.h"
#include "design/DS.h"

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
  c.date = text(o, "date");
  // A cluster sent with paths alone still shows its first photos, at its day and camera.
  if (c.photos.empty()) {
    for (const QString& path : c.filePaths.mid(0, 60))
      c.photos.push_back({path, QFileInfo(path).fileName(), c.date, text(o, "camera_model")});
  }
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

namespace {
const QString kLibraryScheme = QStringLiteral("phasset://");
}

QString MapGPSSources::title(MapGPSSource source) {
  return source == MapGPSSource::system ? QStringLiteral("系统相册") : QStringLiteral("本地文件夹");
}

QString MapGPSSources::icon(MapGPSSource source) {
  return source == MapGPSSource::system ? QStringLiteral("photo.on.rectangle") : QStringLiteral("internaldrive");
}

bool MapGPSSources::isLibraryPath(const QString& path) { return path.startsWith(kLibraryScheme); }

QString MapGPSSources::assetIDOf(const QString& path) { return isLibraryPath(path) ? path.mid(kLibraryScheme.size()) : QString(); }

QString MapGPSSources::shortTime(const QString& captureTime) {
  return captureTime.size() < 16 ? captureTime : captureTime.mid(11, 5);
}

const QSet<QString>& gpsStudioRawExtensions() {
  static const QSet<QString> extensions{"rw2", "dng", "arw", "cr2", "cr3", "nef", "nrw",
                                        "orf", "raf", "pef", "srw", "rwl", "iiq", "3fr"};
  return extensions;
}

QString GPSAnchorPoint::id() const {
  return filePath + QLatin1Char('-') + GPSPlaceSearchEngine::shortestWithFraction(coordinate.latitude) +
         QLatin1Char('-') + GPSPlaceSearchEngine::shortestWithFraction(coordinate.longitude);
}

std::optional<QDateTime> GPSAnchorPoint::parsedDate() const { return GPSDateParser::parse(captureTime); }

std::optional<QDateTime> MissingGPSPhotoItem::parsedDate() const { return GPSDateParser::parse(captureTime); }

QString MissingGPSPhotoItem::hoverHelpText() const {
  const QString path = localPath();
  if (path.isEmpty()) return fileName;
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  return fileName + QLatin1Char('\n') + (slash > 0 ? path.left(slash) : QStringLiteral("/"));
}

QString MissingGPSDaySummary::shortDate() const {
  const QStringList pieces = date.split(QLatin1Char('-'), Qt::SkipEmptyParts);
  return pieces.size() == 3 ? pieces[1] + QLatin1Char('.') + pieces[2] : date;
}

QStringList MissingGPSCluster::assetIDs() const {
  QStringList ids;
  const QStringList& paths = filePaths;
  for (const QString& path : paths) {
    if (const QString id = MapGPSSources::assetIDOf(path); !id.isEmpty()) ids << id;
  }
  if (ids.isEmpty()) {
    for (const MissingGPSPhotoItem& p : photos) {
      if (const QString id = p.assetID(); !id.isEmpty()) ids << id;
    }
  }
  return ids;
}

namespace {
// Where a mounted volume's name stands in a path's components ("/" first): /Volumes/X,
// /media/<user>/X, /run/media/<user>/X and /mnt/X; 0 for a path on no volume.
qsizetype volumeNameAt(const QStringList& components) {
  const auto at = [&](qsizetype i, QStringView name) { return components.size() > i && components[i] == name; };
  if (at(1, u"Volumes") || at(1, u"mnt")) return 2;
  if (at(1, u"media")) return 3;
  if (at(1, u"run") && at(2, u"media")) return 4;
  return 0;
}
}  // namespace

std::optional<GPSSourceLocationSummary> MissingGPSCluster::sourceLocationSummary() const {
  if (source != MapGPSSource::local) return std::nullopt;
  QStringList paths = filePaths;
  if (paths.isEmpty()) {
    for (const MissingGPSPhotoItem& p : photos) {
      if (!p.filePath.isEmpty()) paths << p.filePath;
    }
  }
  if (paths.isEmpty()) return std::nullopt;
  QStringList labels;
  int raws = 0;
  bool volume = false;
  for (const QString& path : paths) {
    if (gpsStudioRawExtensions().contains(QFileInfo(path).suffix().toLower())) ++raws;
    // "/" first, then the path's own components.
    QStringList components{QStringLiteral("/")};
    components += path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString label;
    if (const qsizetype root = volumeNameAt(components); root > 0 && components.size() >= root + 2) {
      const QString& name = components[root];
      const QString& parent = components[components.size() - 2];
      label = name == parent ? name : name + QStringLiteral(" / ") + parent;
      volume = true;
    } else {
      label = components.size() >= 3 ? components[components.size() - 2] : QString();
    }
    if (!label.isEmpty() && !labels.contains(label)) labels << label;
  }
  if (labels.isEmpty()) return std::nullopt;
  GPSSourceLocationSummary summary;
  summary.icon = volume ? QStringLiteral("externaldrive") : QStringLiteral("folder");
  summary.label = labels.size() == 1 ? labels.front() : QStringLiteral("%1 等 %2 处").arg(labels.front()).arg(labels.size());
  if (raws > 0) summary.rawTag = raws == paths.size() ? QStringLiteral("RAW") : QStringLiteral("含 RAW");
  return summary;
}

QString MissingGPSCluster::confidenceTitle() const {
  if (confidence == u"high") return QStringLiteral("高置信推断");
  if (confidence == u"medium") return QStringLiteral("AI 路线关联");
  if (confidence == u"low") return QStringLiteral("范围参考");
  return QStringLiteral("手动选点");
}

DynamicColor MissingGPSCluster::confidenceColor() const {
  if (confidence == u"high") return DS::Color::success;
  if (confidence == u"medium") return DS::Color::accent;
  if (confidence == u"low") return DynamicColor{{0.22f, 0.50f, 0.86f, 1}, {0.22f, 0.50f, 0.86f, 1}};
  return DS::System::secondaryLabel;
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
