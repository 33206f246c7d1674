/*
 * Checks the bar that tells what is known about the faces in the current frame and moves the
 * culling session's viewport to their eyes. A scripted detector feeds a real cache, the cache
 * feeds the bar, and the bar writes its focus and zoom into the session, where the tests read
 * them. Analysis runs asynchronously, so each test first sets the detector's face count, then
 * hands the bar its inputs, then pumps the event loop until a result is in.
 */
#include "bursts/BurstProCullingSession.h"
#include "bursts/BurstProZoomMath.h"
#include "bursts/PortraitVisionAssistBar.h"
#include "bursts/PortraitVisionCache.h"
#include "design/DSElidedLabel.h"
#include "design/DSPillButton.h"

#include "EventLoop.h"

#include <QLayout>

#include <gtest/gtest.h>

namespace {

// Answers with as many faces as asked for, each a little smaller than the one before.
class CountingDetector : public FaceLandmarkDetection {
 public:
  std::variant<FaceDetectionReport, QString> detect(const QImage&) override {
    FaceDetectionReport report;
    for (int i = 0; i < faces.load(); ++i) {
      FaceLandmarkObservation f;
      // Areas shrink with i (0.06, 0.0504, 0.0416), so sorting largest first keeps this order and
      // chooser index 2 is the third box made here. Four boxes fit the unit square; a fifth would
      // start at x = 1.1.
      f.boundingBox = QRectF(0.1 + 0.25 * i, 0.3, 0.2 - 0.02 * i, 0.3 - 0.02 * i);
      f.confidence = 0.95f;
      // Eyes at the middle of the box, wide open.
      f.leftEye = {{0.55, 0.5}, {0.6, 0.55}, {0.7, 0.55}, {0.75, 0.5}, {0.7, 0.45}, {0.6, 0.45}};
      // Both outlines are 0.2 wide and 0.1 high in box units, an aspect ratio of 0.5.
      f.rightEye = {{0.25, 0.5}, {0.3, 0.55}, {0.4, 0.55}, {0.45, 0.5}, {0.4, 0.45}, {0.3, 0.45}};
      report.faces << f;
    }
    return report;
  }
  std::atomic<int> faces{1};
};

// The bitmap stays 64x48 whatever w and h say, so an expected zoom built from w and h fails if the
// bar measures the bitmap instead.
BurstProDecodedImage decoded(const QString& path, int w, int h, bool full) {
  QImage image(64, 48, QImage::Format_RGB32);
  image.fill(Qt::gray);
  return {path, image, w, h, full};
}

// Declaration order matters: the cache points at the detector and the bar at the session and
// cache, so the bar is destroyed first.
class PortraitVisionAssistBarTest : public ::testing::Test {
 protected:
  CountingDetector detector;
  PortraitVisionCache cache{&detector};
  BurstProCullingSession session;
  PortraitVisionAssistBar bar{session, &cache};
};

}  // namespace

TEST_F(PortraitVisionAssistBarTest, SaysWhatItWaitsFor) {
  bar.show();
  bar.setInputs(std::nullopt, "/a.jpg", BurstMediaAvailability::resolving(), {500, 400}, 1);
  EXPECT_EQ(bar.stateText(), "正在后台检测原片可读性与配对…");
  // The text names the file without its folder, followed by the reason given.
  bar.setInputs(std::nullopt, "/Volumes/Card/DSC_0001.NEF", BurstMediaAvailability::unavailable("读卡器无响应"), {500, 400}, 1);
  EXPECT_EQ(bar.stateText(), "原文件当前离线或不可读（DSC_0001.NEF：读卡器无响应），未执行人像识别");
  bar.setInputs(std::nullopt, "/a.jpg", BurstMediaAvailability::available("/a.jpg"), {500, 400}, 1);
  EXPECT_EQ(bar.stateText(), "等待当前图像解码…");
  // A readable original is not enough: without a decoded image there is nothing to analyse, so the
  // key stays "none".
  EXPECT_EQ(bar.analysisKey(), "none");
  EXPECT_TRUE(bar.evidenceText().isEmpty());
}

TEST_F(PortraitVisionAssistBarTest, ChoosesAFaceAndJumpsToItsEyesAtOneToOne) {
  detector.faces = 3;
  bar.show();
  bar.setInputs(decoded("/a.jpg", 4000, 3000, true), "/a.jpg", BurstMediaAvailability::available("/a.jpg"), {500, 400}, 1);
  ASSERT_TRUE(runUntil([&] { return bar.result().has_value() && !bar.isAnalyzing(); }));
  EXPECT_EQ(bar.chooserTitles(), QStringList({"#1", "#2", "#3"}));
  EXPECT_EQ(bar.verdictText(), "眼部睁开（参考）");
  EXPECT_TRUE(bar.evidenceText().startsWith("检测依据：人脸置信 0.95"));
  // The line is cut in the middle at the bar's width, again at every resize.
  const DSElidedLabel& evidence = bar.evidenceLabel();
  bar.layout()->setSizeConstraint(QLayout::SetNoConstraint);  // a window narrower than its row
  // Any minimum the layout has already set would still clamp the resize to 260.
  bar.setMinimumSize(0, 0);
  bar.resize(260, bar.height());
  EXPECT_TRUE(evidence.isElided());
  EXPECT_TRUE(evidence.text().startsWith("检测")) << evidence.text().toStdString();
  EXPECT_TRUE(evidence.text().endsWith(bar.evidenceText().right(2))) << evidence.text().toStdString();
  bar.resize(1400, bar.height());
  EXPECT_EQ(evidence.text(), bar.evidenceText());
  EXPECT_EQ(bar.locateButton().text(), "定位眼部 1:1");
  EXPECT_EQ(bar.fileNoteText(), "原片可读 · 支持眼部 1:1");

  bar.chooseFace(2);
  EXPECT_EQ(bar.selectedFaceIndex(), 2);
  const auto& face = bar.result()->faces[2];
  EXPECT_EQ(session.viewport().normalizedFocus, face.eyeFocusTopLeft);
  // The scale comes from the declared 4000x3000 pixels.
  EXPECT_DOUBLE_EQ(session.viewport().zoomScale, BurstProZoomMath::oneToOneScale({4000, 3000}, {500, 400}, 1));

  // A new bitmap with one face: its face is the active one.
  detector.faces = 1;
  bar.setInputs(decoded("/b.jpg", 1200, 800, false), "/b.jpg", BurstMediaAvailability::available("/b.jpg"), {500, 400}, 1);
  // The path is compared because the result for /a.jpg may still be in place when the wait begins.
  ASSERT_TRUE(runUntil([&] { return bar.result() && bar.result()->path == "/b.jpg" && !bar.isAnalyzing(); }));
  // The earlier choice, 2, would lie past the end of a one-face list.
  EXPECT_EQ(bar.selectedFaceIndex(), 0);
  EXPECT_TRUE(bar.chooserTitles().isEmpty());
  EXPECT_EQ(bar.fileNoteText(), "原片可读（定位眼部可展开 1:1）");
  bar.setInputs(decoded("/b.jpg", 1200, 800, false), "/b.jpg", BurstMediaAvailability::unavailable("离线"), {500, 400}, 1);
  EXPECT_EQ(bar.locateButton().text(), "预览比例定位眼部");
  EXPECT_EQ(bar.fileNoteText(), "原片离线 · 仅预览比例（非原片 1:1）");
  bar.locateActiveFace();
  // With the original offline, 1:1 refers to the preview's own 1200x800 pixels.
  EXPECT_DOUBLE_EQ(session.viewport().zoomScale, BurstProZoomMath::oneToOneScale({1200, 800}, {500, 400}, 1));

  // Hidden, it forgets; shown again, it analyses anew (from the cache).
  bar.hide();
  EXPECT_FALSE(bar.result());
  bar.show();
  ASSERT_TRUE(runUntil([&] { return bar.result().has_value(); }));
}
