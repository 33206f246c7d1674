#pragma once

#include "bursts/EyeOpennessJudgement.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>

// One face the portrait aid found: where it is, where its eyes are and what it makes of them.
struct PortraitFaceObservationSummary {
  int id = 0;                  // position after sorting, 0 = the largest face
  QRectF visionBoundingBox;    // normalised, origin bottom left
  QPointF eyeFocusTopLeft;     // where to zoom for the eyes, normalised, origin top left
  float confidence = 0;
  std::optional<float> faceCaptureQuality;
  std::optional<double> leftEyeAspectRatio;
  std::optional<double> rightEyeAspectRatio;
  EyeOpennessJudgement judgement = EyeOpennessJudgement::undetermined;
  QString evidenceText;

  double areaRatioPercent() const { return visionBoundingBox.width() * visionBoundingBox.height() * 100; }
  bool operator==(const PortraitFaceObservationSummary&) const = default;
};

// The faces of one decoded frame, largest first, and a note on the run.
struct PortraitVisionAnalysisResult {
  QString path;
  int pixelWidth = 0;
  int pixelHeight = 0;
  bool isOriginalFullResolution = false;
  QList<PortraitFaceObservationSummary> faces;
  QString statusNote;

  bool isEmpty() const { return faces.isEmpty(); }
  bool operator==(const PortraitVisionAnalysisResult&) const = default;
};
