#pragma once

#include "vision/MapCoordinate.h"

#include "core/Json.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <type_traits>

// One located photo of the map, as the core service sends it (or as the photo library bridge
// makes it). Its capture date and pick score are worked out once, when the point is made.
// Identity is the file path: == compares paths only; hasSameContent compares everything.
struct MapPhotoPoint {
  QString filePath;  // a file path, or "phasset://" and a photo library identifier
  QString fileName;
  std::optional<QString> captureTime;  // as sent
  std::optional<QString> cameraModel;
  std::optional<QString> sourceVolume;
  double latitude = 0;
  double longitude = 0;
  std::optional<QString> semanticCategory;  // as sent, untrimmed
  std::optional<double> sharpnessScore;
  std::optional<qint64> width;
  std::optional<qint64> height;
  std::optional<QDateTime> captureDate;  // captureTime parsed; UTC
  double pickScore = 0;

  // A point from given values with a ready capture date, as the photo library bridge makes
  // them: a fixed bonus of 4 stands in for the category's.
  static MapPhotoPoint make(QString filePath, QString fileName, std::optional<QString> captureTime,
                            std::optional<QString> cameraModel, std::optional<QString> sourceVolume, double latitude,
                            double longitude, std::optional<QString> semanticCategory,
                            std::optional<double> sharpnessScore, std::optional<qint64> width,
                            std::optional<qint64> height, std::optional<QDateTime> captureDate);

  const QString& id() const { return filePath; }
  bool operator==(const MapPhotoPoint& other) const { return filePath == other.filePath; }
  bool hasSameContent(const MapPhotoPoint& other) const;

  MapCoordinate coordinate() const { return {latitude, longitude}; }
  // The category trimmed; none when empty, "未分类" or "Unknown".
  std::optional<QString> aiCategory() const;
  // width × height, a missing side counting 0; never below 0.
  qint64 pixelCount() const;

  QString dateLabel() const;        // "yyyy.MM.dd", "时间未知" without a date
  QString timeLabel() const;        // "HH:mm", "—" without a date
  QString coordinateLabel() const;  // "31.2304°N  121.4737°E"
  QString cameraLabel() const;      // the model trimmed, "相机未知" when unknown

  // sharpness (0 when absent or negative) + pixels / 36 MP capped at 18 + the bonus.
  static double pickScoreOf(std::optional<double> sharpness, std::optional<qint64> width, std::optional<qint64> height,
                            double bonus);
  // 8 for landscapes and panoramas, 5 for architecture and night scenes, else 0.
  static double categoryBonus(const std::optional<QString>& category);

  template <class Fields>
  void fields(Fields& f) {
    f.required("filePath", filePath);
    f.required("fileName", fileName);
    f.optional("captureTime", captureTime);
    f.optional("cameraModel", cameraModel);
    f.optional("sourceVolume", sourceVolume);
    f.required("latitude", latitude);
    f.required("longitude", longitude);
    f.optional("semanticCategory", semanticCategory);
    f.optional("sharpnessScore", sharpnessScore);
    f.optional("width", width);
    f.optional("height", height);
    if constexpr (std::is_same_v<Fields, json::Decoder>) {
      if (f.ok()) deriveDecoded();
    }
  }

 private:
  void deriveDecoded();
};
