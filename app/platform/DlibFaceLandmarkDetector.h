#pragma once

#include "platform/FaceLandmarkDetection.h"

// Faces with dlib's frontal HOG detector and its 68-point landmark model (Debian's
// libdlib-data), on a copy of the picture at most kDetectionEdge pixels on its longer side.
// Only detections at or above the detector's own threshold (score 0) are kept. Confidence is
// the logistic of the score: one just over the threshold reads below 0.7, so its eyes are not
// judged; a clear one (score 0.5 and up) reads above 0.75. Capture quality is our
// own measure of the face crop's sharpness and size. Both models load once, on first use.
class DlibFaceLandmarkDetector final : public FaceLandmarkDetection {
 public:
  static constexpr int kDetectionEdge = 1200;
  static constexpr const char* kDefaultModel = "/usr/share/dlib/shape_predictor_68_face_landmarks.dat";

  explicit DlibFaceLandmarkDetector(QString modelPath = QString::fromLatin1(kDefaultModel));
  std::variant<FaceDetectionReport, QString> detect(const QImage& image) override;

  // The program-wide detector.
  static DlibFaceLandmarkDetector& shared();
  static float confidenceOfScore(double score);

 private:
  QString modelPath_;
};
