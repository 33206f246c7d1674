#include "cull/CullSignalDisplays.h"

#include "QStringPrinter.h"

#include <gtest/gtest.h>

namespace {

using namespace cullsignals;

CullPhoto withMetrics(CullAnalysisMetrics metrics) {
  CullPhoto photo;
  photo.analysisMetrics = metrics;
  return photo;
}

TEST(CullSignalDisplaysTest, ThresholdsClampingAndPercentText) {
  const struct {
    double value;
    const char* text;
    CullAIVerdict general;  // the colour, by the verdict that shares it
    CullAIVerdict eye;
  } cases[] = {
      {0.7, "70", CullAIVerdict::select, CullAIVerdict::select},
      {0.6999, "70", CullAIVerdict::cantTell, CullAIVerdict::select},  // orange, though it reads 70
      {0.45, "45", CullAIVerdict::cantTell, CullAIVerdict::cantTell},
      {0.4499, "45", CullAIVerdict::reject, CullAIVerdict::cantTell},
      {0.3, "30", CullAIVerdict::reject, CullAIVerdict::cantTell},
      {0.2, "20", CullAIVerdict::reject, CullAIVerdict::reject},
      {0.55, "55", CullAIVerdict::cantTell, CullAIVerdict::select},
      {1.4, "100", CullAIVerdict::select, CullAIVerdict::select},  // clamped to a full bar
      {-0.2, "0", CullAIVerdict::reject, CullAIVerdict::reject},   // clamped to a stub
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(percentText(c.value), c.text);
    const double v = clamped(c.value);
    EXPECT_EQ(generalColor(v).resolve(true), cullverdict::tint(c.general).resolve(true));
    EXPECT_EQ(eyeColor(v).resolve(true), cullverdict::tint(c.eye).resolve(true));
  }
  EXPECT_EQ(clamped(std::nullopt), 0);
  EXPECT_EQ(clamped(std::numeric_limits<double>::quiet_NaN()), 0);
}

TEST(CullSignalDisplaysTest, BarsFollowMetricsAndTheFace) {
  CullPhoto none;
  EXPECT_EQ(bars(none).placeholder, "还没有技术分析");
  none.analysisScore = 62;
  EXPECT_EQ(bars(none).placeholder, "这次分析没有返回分信号");
  EXPECT_FALSE(chips(none));  // the strip reads "未复核"

  // Without a face the eye line gives way to the note, whatever the score.
  CullAnalysisMetrics m;
  m.normSharpness = 0.8;
  m.eyeOpenScore = 0.9;
  m.compositionScore = 0.5;
  const Bars noFace = bars(withMetrics(m));
  ASSERT_EQ(noFace.rows.size(), 3u);
  EXPECT_TRUE(noFace.faceNote);
  EXPECT_EQ(noFace.rows[1].title, "曝光");
  EXPECT_FALSE(noFace.rows[1].value);  // missing exposure: a stub in the dim secondary colour
  EXPECT_LT(noFace.rows[1].color.resolve(true).alphaF(), 0.3);
  const auto noFaceChips = *chips(withMetrics(m));
  ASSERT_EQ(noFaceChips.size(), 1u);  // no 眼 without a face, no 曝 without exposure
  EXPECT_EQ(noFaceChips[0].label, "锐");

  m.hasFace = true;
  m.exposureScore = 0.4;
  const Bars face = bars(withMetrics(m));
  ASSERT_EQ(face.rows.size(), 4u);
  EXPECT_FALSE(face.faceNote);
  EXPECT_EQ(face.rows[2].title, "眼睛");
  QStringList labels;
  const auto faceChips = chips(withMetrics(m));
  for (const ChipItem& item : *faceChips) labels << item.label;
  EXPECT_EQ(labels, (QStringList{"锐", "眼", "曝"}));

  EXPECT_EQ(shownReasons({"a", "b", "c", "d", "e"}), (QStringList{"a", "b"}));
  EXPECT_TRUE(shownReasons({}).isEmpty());
}

}  // namespace
