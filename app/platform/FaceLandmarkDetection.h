#pragma once

#include <QImage>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>
#include <variant>

// On-device face finding, as the portrait aid asks for it. Coordinates are normalised 0…1
// with the origin at the bottom left: face boxes relative to the picture, landmark points
// relative to their face's box.
struct FaceLandmarkObservation {
  QRectF boundingBox;
  float confidence = 0;
  // Outline points of each eye; pupils only when the detector finds them.
  QList<QPointF> leftEye;
  QList<QPointF> rightEye;
  QList<QPointF> leftPupil;
  QList<QPointF> rightPupil;
};

struct FaceCaptureQualityObservation {
  QRectF boundingBox;
  float quality = 0;  // 0…1, higher is a better capture
};

struct FaceDetectionReport {
  QList<FaceLandmarkObservation> faces;  // in the detector's order
  QList<FaceCaptureQualityObservation> qualities;
};

// A detector runs on any thread; one call at a time per thread. An error text when the
// detection could not run (its model missing, say).
class FaceLandmarkDetection {
 public:
  virtual ~FaceLandmarkDetection() = default;
  virtual std::variant<FaceDetectionReport, QString> detect(const QImage& image) = 0;
};
