#include "cull/CullAnalysis.h"
#include "scene/SceneClassifier.h"

#include <opencv2/imgproc.hpp>

#include <QFile>

#include <cmath>

#include <gtest/gtest.h>

namespace {

using orvane::CullAnalysis;

// A landscape: bright sky over dark ground, their edge tilted by `degrees`, with some grain.
cv::Mat landscape(double degrees) {
  cv::Mat bgr(800, 1200, CV_8UC3, cv::Scalar(210, 190, 170));
  const double slope = std::tan(degrees * CV_PI / 180.0);
  std::vector<cv::Point> ground{{0, 800}, {1200, 800}};
  ground.push_back({1200, static_cast<int>(400 - 600 * slope)});
  ground.push_back({0, static_cast<int>(400 + 600 * slope)});
  cv::fillConvexPoly(bgr, ground, cv::Scalar(50, 80, 60), cv::LINE_AA);
  cv::Mat grain(bgr.size(), CV_8UC3);
  cv::randn(grain, cv::Scalar::all(0), cv::Scalar::all(6));
  return bgr + grain;
}

}  // namespace

// Where the frame shows a horizon it is scored for how level it is; a frame without one
// gets no score.
TEST(CullAnalysis, HorizonScoreWhereTheFrameShowsOne) {
  const auto level = CullAnalysis::measure(landscape(0)).horizonLevel;
  ASSERT_TRUE(level);
  EXPECT_GT(*level, 0.9);
  const auto slight = CullAnalysis::measure(landscape(1.5)).horizonLevel;
  ASSERT_TRUE(slight);
  EXPECT_LT(*slight, *level);
  EXPECT_GT(*slight, 0.5);
  const auto tilted = CullAnalysis::measure(landscape(6)).horizonLevel;
  ASSERT_TRUE(tilted);
  EXPECT_LT(*tilted, 0.2);

  cv::Mat plain(800, 1200, CV_8UC3);
  cv::randn(plain, cv::Scalar::all(120), cv::Scalar::all(20));
  EXPECT_FALSE(CullAnalysis::measure(plain).horizonLevel);
}

// Faces on the real portraits that Debian's packages install (python3-skimage, opencv-doc):
// the astronaut is one whole face, the footballer one at least; a cup of coffee has none.
TEST(CullAnalysis, FindsTheFacesOfRealPortraits) {
  struct Case {
    const char* path;
    int minFaces;
    int maxFaces;
  };
  const Case cases[] = {
      {"/usr/lib/python3/dist-packages/skimage/data/astronaut.png", 1, 1},
      {"/usr/share/doc/opencv-doc/examples/data/messi5.jpg", 1, 2},
      {"/usr/lib/python3/dist-packages/skimage/data/coffee.png", 0, 0},
  };
  int tried = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    if (!QFile::exists(QString::fromUtf8(c.path))) continue;
    ++tried;
    const cv::Mat bgr = orvane::SceneClassifier::loadPixels(c.path, CullAnalysis::kMeasureEdge);
    ASSERT_FALSE(bgr.empty());
    const CullAnalysis::Measure m = CullAnalysis::measure(bgr);
    EXPECT_GE(m.faces, c.minFaces);
    EXPECT_LE(m.faces, c.maxFaces);
    if (m.faces > 0) EXPECT_FALSE(m.faceCut);
  }
  EXPECT_GT(tried, 0) << "no test portraits installed";
}
