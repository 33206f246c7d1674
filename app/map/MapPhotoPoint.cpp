#include "MapPhotoPoint.h"

#include "MapDateParser.h"

#include "core/DisplayText.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double kFullSizePixels = 36'000'000.0;
constexpr double kSizePoints = 18.0;
constexpr double kBridgeBonus = 4.0;

bool isUnknownCategory(const QString& trimmed) {
  return trimmed.isEmpty() || trimmed == QStringLiteral("未分类") || trimmed == QStringLiteral("Unknown");
}

}  // namespace

MapPhotoPoint MapPhotoPoint::make(QString filePath, QString fileName, std::optional<QString> captureTime,
                                  std::optional<QString> cameraModel, std::optional<QString> sourceVolume,
                                  double latitude, double longitude, std::optional<QString> semanticCategory,
                                  std::optional<double> sharpnessScore, std::optional<qint64> width,
                                  std::optional<qint64> height, std::optional<QDateTime> captureDate) {
  MapPhotoPoint p;
  p.filePath = std::move(filePath);
  p.fileName = std::move(fileName);
  p.captureTime = std::move(captureTime);
  p.cameraModel = std::move(cameraModel);
  p.sourceVolume = std::move(sourceVolume);
  p.latitude = latitude;
  p.longitude = longitude;
  p.semanticCategory = std::move(semanticCategory);
  p.sharpnessScore = sharpnessScore;
  p.width = width;
  p.height = height;
  p.captureDate = std::move(captureDate);
  p.pickScore = pickScoreOf(p.sharpnessScore, p.width, p.height, kBridgeBonus);
  return p;
}

void MapPhotoPoint::deriveDecoded() {
  captureDate = MapDateParser::date(captureTime);
  pickScore = pickScoreOf(sharpnessScore, width, height, categoryBonus(semanticCategory));
}

double MapPhotoPoint::pickScoreOf(std::optional<double> sharpness, std::optional<qint64> width,
                                  std::optional<qint64> height, double bonus) {
  const double sharp = sharpness && *sharpness >= 0 ? *sharpness : 0;
  // In doubles: dimensions whose product leaves 64 bits still only cap the term.
  const double pixels = std::max(0.0, static_cast<double>(width.value_or(0)) * static_cast<double>(height.value_or(0)));
  return sharp + std::min(pixels / kFullSizePixels, 1.0) * kSizePoints + bonus;
}

double MapPhotoPoint::categoryBonus(const std::optional<QString>& category) {
  if (!category) return 0;
  const QString trimmed = category->trimmed();
  if (isUnknownCategory(trimmed)) return 0;
  if (trimmed.contains(QStringLiteral("风光")) || trimmed.contains(QStringLiteral("全景"))) return 8;
  if (trimmed.contains(QStringLiteral("建筑")) || trimmed.contains(QStringLiteral("夜景"))) return 5;
  return 0;
}

bool MapPhotoPoint::hasSameContent(const MapPhotoPoint& o) const {
  return filePath == o.filePath && fileName == o.fileName && captureTime == o.captureTime &&
         captureDate == o.captureDate && cameraModel == o.cameraModel && sourceVolume == o.sourceVolume &&
         latitude == o.latitude && longitude == o.longitude && semanticCategory == o.semanticCategory &&
         sharpnessScore == o.sharpnessScore && width == o.width && height == o.height && pickScore == o.pickScore;
}

std::optional<QString> MapPhotoPoint::aiCategory() const {
  if (!semanticCategory) return std::nullopt;
  QString trimmed = semanticCategory->trimmed();
  if (isUnknownCategory(trimmed)) return std::nullopt;
  return trimmed;
}

qint64 MapPhotoPoint::pixelCount() const {
  qint64 product = 0;
  if (__builtin_mul_overflow(width.value_or(0), height.value_or(0), &product)) {
    // Only signs that differ overflow to the negative side.
    const bool negative = (width.value_or(0) < 0) != (height.value_or(0) < 0);
    return negative ? 0 : std::numeric_limits<qint64>::max();
  }
  return std::max<qint64>(0, product);
}

QString MapPhotoPoint::dateLabel() const {
  return captureDate ? MapDateParser::dayLabel(*captureDate) : QStringLiteral("时间未知");
}

QString MapPhotoPoint::timeLabel() const {
  return captureDate ? MapDateParser::timeLabel(*captureDate) : QStringLiteral("—");
}

QString MapPhotoPoint::coordinateLabel() const {
  return displaytext::coordinate(latitude, longitude);
}

QString MapPhotoPoint::cameraLabel() const {
  const QString model = cameraModel.value_or(QString()).trimmed();
  if (model.isEmpty() || model == QStringLiteral("未知设备") || model == QStringLiteral("Unknown")) {
    return QStringLiteral("相机未知");
  }
  return model;
}
