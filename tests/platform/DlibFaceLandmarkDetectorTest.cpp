#include "platform/DlibFaceLandmarkDetector.h"

#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

namespace {

// Test photos that Debian packages install (python3-skimage, opencv-doc).
const QString kSkimage = QStringLiteral("/usr/lib/python3/dist-packages/skimage/data/");
const QString kOpencvDoc = QStringLiteral("/usr/share/doc/opencv-doc/examples/data/");

struct Case {
  QString path;
  int faces;
  // Where the face's centre lies, top-left origin, normalised; ignored without a face.
  QRectF centreWithin;
  // Enlarged to this width first (0: as it is), as a camera's frame would be.
  int width = 0;
};

}  // namespace

// Only faces the detector stands behind are kept: on the astronaut's portrait the mission
// patch on her sleeve is no face, the one face is hers and is sure enough to judge; pictures
// without a person give nothing.
TEST(DlibFaceLandmarkDetector, KeepsOnlyTheFacesTheDetectorStandsBehind) {
  const std::vector<Case> cases{
      {kSkimage + "astronaut.png", 1, QRectF(0.3, 0.1, 0.3, 0.3)},
      {kOpencvDoc + "messi5.jpg", 1, QRectF(0.3, 0.05, 0.4, 0.5), 1600},
      {kSkimage + "coffee.png", 0, {}},
      {kOpencvDoc + "building.jpg", 0, {}},
  };
  int tried = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    QImage image(c.path);
    if (image.isNull()) continue;
    if (c.width > 0) image = image.scaledToWidth(c.width, Qt::SmoothTransformation);
    ++tried;
    const auto outcome = DlibFaceLandmarkDetector::shared().detect(image);
    ASSERT_TRUE(std::holds_alternative<FaceDetectionReport>(outcome)) << std::get<QString>(outcome).toStdString();
    const FaceDetectionReport& report = std::get<FaceDetectionReport>(outcome);
    ASSERT_EQ(report.faces.size(), c.faces);
    for (const FaceLandmarkObservation& face : report.faces) {
      const QRectF& box = face.boundingBox;
      const QPointF centre(box.center().x(), 1 - box.center().y());
      EXPECT_TRUE(c.centreWithin.contains(centre)) << centre.x() << ", " << centre.y();
      EXPECT_GE(face.confidence, 0.7f);
    }
  }
  EXPECT_GT(tried, 0) << "no test photos installed";
}

TEST(DlibFaceLandmarkDetector, ConfidenceOfAScoreJustOverTheThresholdStaysBelowTheJudgingGate) {
  EXPECT_LT(DlibFaceLandmarkDetector::confidenceOfScore(0.0), 0.7f);
  EXPECT_LT(DlibFaceLandmarkDetector::confidenceOfScore(0.3), 0.7f);
  EXPECT_GT(DlibFaceLandmarkDetector::confidenceOfScore(0.5), 0.75f);
  EXPECT_GT(DlibFaceLandmarkDetector::confidenceOfScore(1.5), 0.99f);
}
